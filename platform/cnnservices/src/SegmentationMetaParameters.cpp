#include "cnnservices/SegmentationMetaParameters.h"
#include "brioobj/Archive.h"
#include "brioobj/Registration.h"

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
    int loadedMaxSize = 0;
    int loadedMultiple = 0;
    BObj::CArray<BObj::CString> loadedNames;
    archive >> loadedMaxSize >> loadedMultiple >> loadedNames;
    if(loadedMaxSize < 1 || loadedMultiple < 1) {
        archive.GenerateBadArchive();
    }
    maxSize = loadedMaxSize;
    sizeMultiple = loadedMultiple;
    loadedNames.MoveTo(classNames);
}

BOBJ_REGISTER_CLASS(CSegmentationMetaParameters, SegmentationMetaParametersName);

} // namespace Image::Cnn
