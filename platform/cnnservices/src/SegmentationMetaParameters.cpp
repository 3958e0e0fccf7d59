/*
 * Carries the size limits and class names of a segmentation model and archives them in a fixed
 * order. The setters assert that a number is at least 1, and loading applies the same lower bound
 * to stored numbers before any field changes.
 */
#include "cnnservices/SegmentationMetaParameters.h"
#include "brioobj/Archive.h"
#include "brioobj/Registration.h"
#include "vexml/StoredLimits.h"

namespace Image::Cnn {

void CSegmentationMetaParameters::SetMaxSize(int value)
{
    BObjAssert(value >= 1);
    maxSize = value;
}

void CSegmentationMetaParameters::SetSizeMultiple(int value)
{
    BObjAssert(value >= 1);
    sizeMultiple = value;
}

void CSegmentationMetaParameters::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    if(archive.IsStoring()) {
        archive << maxSize << sizeMultiple << classNames;
        return;
    }
    // The values are read into locals, so numbers that fail the checks never reach the fields.
    int loadedMaxSize = 0;
    int loadedMultiple = 0;
    BObj::CArray<BObj::CString> loadedNames;
    archive >> loadedMaxSize >> loadedMultiple >> loadedNames;
    // Both drive the size of the image given to the network.
    VexML::CheckStoredValue(archive, loadedMaxSize, 1, VexML::MaxStoredSide);
    // The upper bound applies to loaded values only; the setters check just the lower one.
    VexML::CheckStoredValue(archive, loadedMultiple, 1, VexML::MaxStoredSide);
    maxSize = loadedMaxSize;
    sizeMultiple = loadedMultiple;
    loadedNames.MoveTo(classNames);
}

BOBJ_REGISTER_CLASS(CSegmentationMetaParameters, SegmentationMetaParametersName);

} // namespace Image::Cnn
