/*
 * Finds the two pages of a passport spread from six points that a network answers for the whole
 * image. Crop runs the network, turns the points into pixel corners and puts two pages into a new
 * hypothesis; IsValidSpread then decides whether that hypothesis or one that halves the image is
 * returned. The storage loaded by the constructor is kept between calls, while the runner is made
 * anew for each.
 */
#include "iddocs/PassportCropKeypointDetector.h"
#include "cnn/Runner.h"
#include "geometry/Quadrangle.h"
#include "modelstore/PatternsManager.h"
#include "brioobj/Factory.h"
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Image {

namespace {

constexpr int KeypointCount = 6;
// The keypoints that make the corners 0 to 3 of pages 0 and 1.
constexpr int PageKeypoints[2][4] = {{0, 5, 4, 1}, {1, 4, 3, 2}};

// Coordinates far outside any image (or not numbers) are held at this bound,
// so that differences and cross products of corners stay exact.
constexpr double CoordinateBound = 1 << 29;

// Rounds down, also below zero: 0 on a side of 1001 gives 500, and -1.5 on a side of 1000 gives
// -250, a pixel outside the image that is kept as it is.
int toPixel(float normalized, int side)
{
    const double pixel = std::floor((normalized + 1.0f) * 0.5f * static_cast<float>(side));
    // Negated so that a NaN, for which the comparison is false, ends here with the low values;
    // converting it to int would be undefined.
    if(!(pixel > -CoordinateBound)) {
        return static_cast<int>(-CoordinateBound);
    }
    return static_cast<int>(std::min(pixel, CoordinateBound));
}

BObj::CPtr<ICropHypothesis> createPage(const BObj::CPoint (&corners)[4], double confidence)
{
    const BObj::CPtr<ICropHypothesis> page = BObj::CreateObject<ICropHypothesis>(u"Image.CropHypothesis");
    for(int c = 0; c < 4; ++c) {
        page->SetCorner(c, corners[c]);
        page->SetCornerMark(c, 0);
    }
    page->SetConfidence(confidence);
    return page;
}

BObj::CPtr<ICropHypothesis> createKeypointPage(const float (&points)[2 * KeypointCount], const int (&keypoints)[4],
    const BObj::CSize& imageSize)
{
    BObj::CPoint corners[4];
    for(int c = 0; c < 4; ++c) {
        // Coordinates are interleaved, so keypoint 5 is read from elements 10 and 11.
        const int k = keypoints[c];
        corners[c] = BObj::CPoint(toPixel(points[2 * k], imageSize.cx), toPixel(points[2 * k + 1], imageSize.cy));
    }
    return createPage(corners, 1.0);
}

BObj::CPtr<IPassportCropHypothesis> createSpread(const BObj::CPtr<ICropHypothesis> (&pages)[2])
{
    const BObj::CPtr<IPassportCropHypothesis> spread =
        BObj::CreateObject<IPassportCropHypothesis>(u"Image.Analysis.PassportCropHypothesis");
    for(int i = 0; i < 2; ++i) {
        spread->SetPageCrop(i, pages[i].Ptr());
    }
    return spread;
}

BObj::CPtr<IPassportCropHypothesis> createFallbackHypothesis(const BObj::CSize& imageSize)
{
    const int w = imageSize.cx;
    // An odd height leaves the spare row to the lower page: 101 splits into 50 and 51.
    const int middle = imageSize.cy / 2;
    const int h = imageSize.cy;
    const BObj::CPoint upper[4] = {{0, 0}, {w, 0}, {w, middle}, {0, middle}};
    const BObj::CPoint lower[4] = {{0, middle}, {w, middle}, {w, h}, {0, h}};
    return createSpread({createPage(upper, 0.0), createPage(lower, 0.0)});
}

bool isConvex(const ICropHypothesis& page)
{
    const CQuadrangle quadrangle({page.GetCorner(0), page.GetCorner(1), page.GetCorner(2), page.GetCorner(3)}, false);
    return quadrangle.IsConvex();
}

std::int64_t cross(const BObj::CPoint& u, const BObj::CPoint& v)
{
    // Widened before multiplying: differences reach 2^30, so a product reaches 2^60, beyond int
    // but within 64 bits.
    return static_cast<std::int64_t>(u.x) * v.y - static_cast<std::int64_t>(u.y) * v.x;
}

BObj::CPoint difference(const BObj::CPoint& a, const BObj::CPoint& b)
{
    return BObj::CPoint(a.x - b.x, a.y - b.y);
}

// Strictly opposite signs, without multiplying the two 64-bit values.
bool oppositeSides(std::int64_t a, std::int64_t b)
{
    return (a > 0 && b < 0) || (a < 0 && b > 0);
}

} // namespace

bool IsValidSpread(const IPassportCropHypothesis& spread)
{
    const BObj::CPtr<const ICropHypothesis> page0 = spread.GetPageCrop(0);
    const BObj::CPtr<const ICropHypothesis> page1 = spread.GetPageCrop(1);
    BObjAssert(page0 != nullptr && page1 != nullptr);
    // Tested before the shared edge is asserted, so a spread with a zero confidence is answered
    // false even if its pages do not meet.
    if(page0->GetConfidence() == 0.0 || page1->GetConfidence() == 0.0) {
        return false;
    }
    if(!isConvex(*page0) || !isConvex(*page1)) {
        return false;
    }
    // Exact equality holds for the pages Crop builds, as both convert the same floats of points 1
    // and 4 with the same image size.
    BObjAssert(page0->GetCorner(3) == page1->GetCorner(0) && page0->GetCorner(2) == page1->GetCorner(1));
    const BObj::CPoint origin = page0->GetCorner(2);
    const BObj::CPoint spine = difference(origin, page0->GetCorner(3));
    // The sign tells the side of the spine's line, 0 being on it. With a spine from (0, 50) to
    // (100, 50), corner (0, 100) gives 5000 and (0, 0) gives -5000.
    const auto side = [&](const ICropHypothesis& page, int corner) {
        return cross(spine, difference(page.GetCorner(corner), origin));
    };
    return oppositeSides(side(*page1, 3), side(*page0, 0)) && oppositeSides(side(*page1, 2), side(*page0, 1));
}

CPassportCropKeypointDetectorImpl::CPassportCropKeypointDetectorImpl() :
    storage(GetAnalysisPatternsManager()->GetCnnStorage<Cnn::IStorage>(PassportCropKeypointsModelName))
{
    BObjAssert(storage != nullptr);
}

BObj::CPtr<IPassportCropHypothesis> CPassportCropKeypointDetectorImpl::Crop(IImage* image, int mode)
{
    BObjAssert(mode == PCM_KeypointsOnly);
    BObjAssert(image != nullptr);
    Cnn::CImageRunner runner(storage.Ptr());
    runner.SetDefaultInputImage(image);
    runner.Run(false);
    const BObj::CPtr<VexML::CDnnBlob> output = runner.GetOutputBlob();
    // Checked before the copy, which fills a fixed array of 12 floats.
    BObjAssert(output != nullptr && output->GetDataSize() == 2 * KeypointCount);
    float points[2 * KeypointCount];
    output->CopyTo(points);

    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const BObj::CSize imageSize(info->GetWidth(), info->GetHeight());
    const BObj::CPtr<IPassportCropHypothesis> spread = createSpread(
        {createKeypointPage(points, PageKeypoints[0], imageSize), createKeypointPage(points, PageKeypoints[1], imageSize)});
    if(IsValidSpread(*spread)) {
        return spread;
    }
    return createFallbackHypothesis(imageSize);
}

} // namespace Image
