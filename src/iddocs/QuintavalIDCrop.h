// Several identity cards (or other small documents) on one image, cut apart
// into one quadrangle each ("Image.Analysis.QuintavalIDCrop"). A
// segmentation network ("QuintavalIDSegmentation.cnnmodel") marks document
// pixels; inside every large blob candidate cut lines are proposed and scored
// by the lines classifier ("QuintavalIDCropLinesClassifier.imodel", class 1
// the lines to cut along); the lines scoring above a threshold are cut out of
// the marked area, and every remaining piece of at least a fiftieth of the
// working area, a mean probability of at least 165 of 255 and sides within
// 1 : 4 is turned into quadrangles by the polygon decomposer. The
// quadrangles are mapped back to the source with their corners truncated.
//
// Choices of this module:
//  - The crop is created without its model files (every registered class of
//    the module can be created as it is); the network is loaded through the
//    patterns manager by the first call, which a missing or unreadable model
//    file fails, and the lines classifier by every call.
//  - The network's main map (values in [0, 1]) is stretched to the working
//    size by the factor that the network's segmentation metaparameters give
//    as their size multiple: the network's output stride.
//  - No candidate line at all (an image without any large blob) fails the
//    call with an internal error rather than giving empty lists.
#pragma once
#include "iddocs/QuintavalIDCropContext.h"
#include "cnn/ImageSegmentator.h"
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"

namespace Image {

inline constexpr const char16_t* QuintavalIDSegmentationModelName = u"QuintavalIDSegmentation.cnnmodel";
inline constexpr const char16_t* QuintavalIDCropLinesClassifierName = u"QuintavalIDCropLinesClassifier.imodel";

class IQuintavalIDCrop : public virtual BObj::IObject {
public:
    // The quadrangles at the threshold 0.5, appended to the caller's array.
    virtual void Crop(IImage* image, BObj::CArray<CQuintavalQuadrangle>& quadrangles) = 0;
    // Three lists, for the thresholds 0.5, 0.95 and 0.2 in this order: the
    // array is resized to three and list i gets the quadrangles of threshold i appended.
    virtual void CropVariants(IImage* image, BObj::CArray<BObj::CArray<CQuintavalQuadrangle>>& lists) = 0;
};

class CQuintavalIDCrop : public IQuintavalIDCrop {
public:
    CQuintavalIDCrop();

    void Crop(IImage* image, BObj::CArray<CQuintavalQuadrangle>& quadrangles) override;
    void CropVariants(IImage* image, BObj::CArray<BObj::CArray<CQuintavalQuadrangle>>& lists) override;

    // The probability image of the image: the network's main map as gray
    // darkness (0 to 255), stretched to the working size.
    BObj::CPtr<IImage> FindProbabilityImage(IImage* image) const;

private:
    mutable Cnn::CImageSegmentator segmentator;
    const BObj::CPtr<Cnn::CSemanticSegmentationPreprocessor> preprocessor;

    // Loads the network and gives the preprocessor its metaparameters, once.
    void loadNetwork() const;

    // One list per threshold, appended to the lists (as many as thresholds).
    void run(IImage* image, const double* thresholds, int count, BObj::CArray<CQuintavalQuadrangle>* lists) const;
};

} // namespace Image
