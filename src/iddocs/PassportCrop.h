// The passport crop: finds the two pages of an open passport (a spread).
//
// Corners 0, 1, 2, 3 of a page's crop hypothesis are top-left, top-right,
// bottom-right, bottom-left of the upright page. In a spread found by the
// crop, page 0 lies above page 1 and page 0's corners 3 and 2 are page 1's
// corners 0 and 1 (the edge the two pages share).
#pragma once
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include "image/CoordinatesConverter.h"
#include "image/Image.h"
#include "image/Services.h"

namespace Image {

// The methods of IPassportCrop::Crop.
enum TPassportCropMode {
    // The six-keypoint network (the reader's mode).
    PCM_Keypoints = 0,
    // Page segmentation, the network chosen from the image.
    PCM_Segmentation = 1,
    PCM_PhotoSegmentation = 2,
    PCM_ScanSegmentation = 3,
    PCM_KeypointsOnly = 4,
};

// A spread of two pages; every result is a new reference owned by the
// caller, and a page index outside [0, page count) is an internal error.
class IPassportCropHypothesis : public virtual BObj::IObject {
public:
    // Both pages with the perspective removed, page 0 above page 1; the
    // converter (may be null) receives the mapping back to the source image.
    virtual BObj::CPtr<IImage> CutSpread(IImage* image, ICompoundCoordinatesConverter* converter) const = 0;
    // That page alone; the image must not be null, the converter may be.
    virtual BObj::CPtr<IImage> CutPage(IImage* image, int pageIndex, ICompoundCoordinatesConverter* converter) const = 0;
    virtual BObj::CPtr<const ICropHypothesis> GetPageCrop(int pageIndex) const = 0;
    // The same object as the read-only one, for changing its corners.
    virtual BObj::CPtr<ICropHypothesis> GetPageCrop(int pageIndex) = 0;
    // Stores a duplicate of the hypothesis as that page.
    virtual void SetPageCrop(int pageIndex, const ICropHypothesis* hypothesis) = 0;
    // Maps the page's corners through the converter (not null), in place.
    virtual void ConvertPageCrop(const ICoordinatesConverter* converter, int pageIndex) = 0;
};

class IPassportCrop : public virtual BObj::IObject {
public:
    // The keypoint modes always return a hypothesis, the segmentation ones
    // may return null; a mode outside TPassportCropMode is an internal error.
    virtual BObj::CPtr<IPassportCropHypothesis> Crop(IImage* image, int mode) = 0;
};

// "Image.Analysis.PassportCrop": one implementation per method (keypoints
// for modes 0 and 4, page segmentation for 1 to 3), made on the first call
// and made anew only when a call switches the method.
class CPassportCrop : public IPassportCrop {
public:
    BObj::CPtr<IPassportCropHypothesis> Crop(IImage* image, int mode) override;

    // The implementation of the last call's method, null before the first.
    const IPassportCrop* GetImplementation() const { return implementation.Ptr(); }

private:
    // The methods an implementation stands for.
    enum TMethod {
        M_Segmentation = 1,
        M_Keypoints = 4,
        M_None = 5,
    };
    BObj::CPtr<IPassportCrop> implementation;
    int method = M_None;
};

} // namespace Image
