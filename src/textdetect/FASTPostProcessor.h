// The FAST text detector's post-processing: the network's two score maps
// become FAST text objects in the coordinates of the image given to the
// detector. One post-processor serves one detection.
#pragma once
#include "detectedobjects/DetectedObjects.h"
#include "textdetect/FASTTextBoxes.h"
#include "textdetect/FASTTextMataparms.h"
#include "image/CoordinatesConverter.h"

namespace Image {

class CFASTPostProcessor {
public:
    // Builds both score maps from the output blob, which must have the size
    // of the converter's working image. Null metaparameters or converter, a
    // missing blob, a blob of other than 2 channels or of another size are
    // internal errors.
    CFASTPostProcessor(const CFASTTextMataparms* metaparams, const VexML::CDnnBlob* blob,
                       ICompoundCoordinatesConverter* converter);

    // The boxes, grown back and mapped to the source image, as a new
    // collection of FAST text objects; boxes thinner than MinBoxSize after
    // the mapping are dropped.
    BObj::CPtr<IDetectedObjects> GetResult() const;

    IImage* GetFirstMap() const { return firstMap.Ptr(); }
    IImage* GetSecondMap() const { return secondMap.Ptr(); }
    const BObj::CRect& GetMapRect() const { return mapRect; }

private:
    // What the post-processing reads of the metaparameters.
    double shrinkRatio;
    int minBoxSize;
    BObj::CPtr<ICompoundCoordinatesConverter> converter;
    BObj::CPtr<IImage> firstMap;
    BObj::CPtr<IImage> secondMap;
    BObj::CRect mapRect;

    void expandAndConvertBoxes(BObj::CArray<CFASTTextBox>& boxes) const;
    BObj::CPtr<IDetectedObjects> createDetectedObjects(const BObj::CArray<CFASTTextBox>& boxes) const;
};

} // namespace Image
