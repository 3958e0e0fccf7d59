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
//
// The orientation class o means that o clockwise quarter turns bring the
// spread upright: the image is turned so before it is segmented, and the
// corners found are turned back by 4 - o further clockwise quarter turns,
// (x, y) -> (h - y, x) each.
//
// The page masks hold darkness, as every gray image of the image layer:
// the page comes out dark on white, each pixel as dark as its page share
// times its weight (0 white .. 255 black), and everything beyond the
// perpendicular through the other page's centre white.
#pragma once
#include "iddocs/PassportCrop.h"
#include "cnn/ImageSegmentator.h"
#include "image/ImageServices.h"
#include "image/Services.h"

namespace Image {

constexpr const char16_t* PassportPhotoSegmentationModelName = u"PassportPhotoSegmentation.cnnmodel";
constexpr const char16_t* PassportScanSegmentationModelName = u"PassportScanSegmentation.cnnmodel";

// The pages of a spread in the segmentation maps: page 0 is class 0, page 1
// classes 1 and 2.
enum TSegmentedPage {
    SP_First = 0,
    SP_Second = 1,
};

// How the centre of page 1 lies from the centre of page 0.
enum TPagesArrangementCode {
    PAC_FirstAbove = 0, // one above the other, page 0 on top
    PAC_FirstLeft = 1,  // side by side, page 0 on the left
    PAC_FirstBelow = 2, // one above the other, page 0 below
    PAC_FirstRight = 3, // side by side, page 0 on the right
    PAC_Diagonal = 5,   // exactly diagonal: treated as side by side
};

// The arrangement of the page centres: the larger of the horizontal and the
// vertical distance decides; equal distances give PAC_Diagonal.
int PagesArrangementCode(const BObj::CPoint& first, const BObj::CPoint& second);
// The page's size estimate: the median of the distance from page 0's centre
// to the reference point, that of page 1's centre divided by 0.94 and half
// the distance between the centres.
double EstimatePageScale(const BObj::CPoint& first, const BObj::CPoint& second, const BObj::CPoint& reference);
// The window cut around a page centre: half sides R(scale * 2.5 * 1.42) and
// R(scale * 2.5), wider than high for pages one above the other, higher than
// wide otherwise.
BObj::CRect PageWindow(const BObj::CPoint& centre, double scale, bool vertical);
// The size a page window is stretched to: its shorter side brought up to 300
// (the other in proportion), a size whose shorter side is 300 or more kept.
BObj::CSize UpscaledPageSize(const BObj::CSize& size);
// The darkness of a page mask pixel (see above).
float PageMaskDarkness(float pageValue, float weight, bool onPageSide);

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
