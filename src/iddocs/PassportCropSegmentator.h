// The passport crop by page segmentation: a semantic-segmentation network
// marks the pixels of page 0 (class 0) and of page 1 (classes 1 and 2; class
// 2 alone is a reference point near the shared edge). From its maps come the
// page centres, the arrangement of the pages, a page mask around each centre
// and, through the image module's generic crop, the two page quadrangles in
// source-image coordinates. The orientation classifier first tells how many
// quarter turns bring the spread upright, so the network sees it upright.
//
// Where a weight sum is zero (a class with no weight anywhere in the map, or
// a corrected centre with no weight on its side of the dividing line) there
// is no centre: Crop returns null, meaning no spread was found. Two equal
// page centres give no dividing line: Crop returns null as well.
#pragma once
#include "iddocs/PassportCrop.h"
#include "cnn/ImageSegmentator.h"
#include "image/ImageServices.h"
#include "image/Services.h"

namespace Image {

class CPassportCropSegmentatorImpl : public IPassportCrop {
public:
    CPassportCropSegmentatorImpl();

    // Modes PCM_Segmentation, PCM_PhotoSegmentation and PCM_ScanSegmentation
    // (others are internal errors); null when no spread was found.
    BObj::CPtr<IPassportCropHypothesis> Crop(IImage* image, int mode) override;

private:
    BObj::CPtr<Cnn::CImageSegmentator> segmentator;
    BObj::CPtr<IImageTransformationServices> transformationServices;
    BObj::CPtr<IImageServices> imageServices;
};

} // namespace Image
