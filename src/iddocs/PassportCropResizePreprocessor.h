// "Image.Analysis.PassportCropResizePreprocessor": brings an image to the
// size a segmentation network's metaparameters ask for, its longer side the
// target size (their maximum size) and its shorter side scaled alike and
// rounded to the nearest multiple of their size multiple, halves up.
//
// A shorter side that rounds to 0 is kept at one size multiple (the image
// module cannot stretch to an empty side).
#pragma once
#include "cnn/ImagePreprocessors.h"

namespace Image {

class CPassportCropResizePreprocessor : public Cnn::CParamsPreprocessor<Cnn::ISegmentationMetaParameters> {
public:
    // The stretched image, or the image itself when it has the size already
    // (then an identity step is appended to a given converter). Internal
    // errors: a null image, no parameters, a size multiple below 1.
    BObj::CPtr<IImage> Preprocess(IImage* image, ICompoundCoordinatesConverter* converter) override;
};

// The size Preprocess makes of an image of `size` for the target side and
// size multiple (both at least 1).
BObj::CSize PassportCropResizedSize(const BObj::CSize& size, int target, int multiple);

} // namespace Image
