// Feature points of a textured scene and of its copy under a known
// projective transform, matched and verified: the adapted RANSAC over the
// matcher's output finds the transform; an unrelated scene finds none.
#include "TexturedScene.h"
#include "features/AdaptedRansac.h"
#include "features/DetectorParams.h"
#include "features/FeaturePointsMatcher.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <array>

namespace {

using BObj::CArray;
using BObj::CPtr;

constexpr int Width = 320;
constexpr int Height = 240;
// From the first image to the second.
constexpr double Warp[9] = {0.92, 0.1, 18, -0.07, 0.97, 12, 0.00015, -0.0001, 1};
// Its inverse, up to scale: the scene point each pixel of the copy shows.
std::array<double, 9> inverseOfWarp()
{
    const double* a = Warp;
    const double det =
        a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) + a[2] * (a[3] * a[7] - a[4] * a[6]);
    // These are the cofactors in transposed order, divided by the determinant. A common factor
    // would not change the mapping, because it cancels in the division by w in through().
    return {(a[4] * a[8] - a[5] * a[7]) / det, (a[2] * a[7] - a[1] * a[8]) / det, (a[1] * a[5] - a[2] * a[4]) / det,
            (a[5] * a[6] - a[3] * a[8]) / det, (a[0] * a[8] - a[2] * a[6]) / det, (a[2] * a[3] - a[0] * a[5]) / det,
            (a[3] * a[7] - a[4] * a[6]) / det, (a[1] * a[6] - a[0] * a[7]) / det, (a[0] * a[4] - a[1] * a[3]) / det};
}

// Applies a 3x3 matrix, stored row by row, in homogeneous coordinates. The divisor w must not be
// zero; for Warp it stays between 0.976 and 1.048 over the whole image. Warp takes (0, 0) to (18,
// 12).
TestSupport::CScenePoint through(const double* h, double x, double y)
{
    const double w = h[6] * x + h[7] * y + h[8];
    return {(h[0] * x + h[1] * y + h[2]) / w, (h[3] * x + h[4] * y + h[5]) / w};
}

// Detects and describes the points of one image and joins the two parallel arrays into one.
// SetImage has to come before detection, and detection before description.
CArray<CFeaturePointWithDescriptor> siftPoints(Image::IImage* image)
{
    const auto extractor = BObj::CreateObject<Image::IFeaturesExtractor>(u"Image.Analysis.SIFTFeaturesExtractor");
    extractor->SetImage(image, nullptr);
    const auto params = BObj::CreateObject<Image::ISIFTDetectorParams>(u"Image.Analysis.SIFTDetectorParams");
    params->SetMaxPointsCount(400);
    CArray<CFeaturePoint> points;
    extractor->DetectFeaturePoints(params.Ptr(), points);
    CArray<CPtr<Image::IPointDescriptor>> descriptors;
    extractor->ComputeDescriptors(nullptr, points, descriptors);
    CArray<CFeaturePointWithDescriptor> result;
    // The loop runs over the points after ComputeDescriptors, which may shorten the list, so index
    // i means the same point in both arrays.
    for(int i = 0; i < points.Size(); ++i) {
        result.Add(CFeaturePointWithDescriptor{points[i], descriptors[i]});
    }
    return result;
}

// With too few matches Inliers stays empty and Model stays all zeros, so the result must be judged
// by its inliers before the model is used.
struct CVerified {
    int MatchesCount = 0;
    CArray<CPointMatch> Inliers;
    double Model[9] = {};
};

CVerified matchAndVerify(Image::IImage* first, Image::IImage* second)
{
    const CArray<CFeaturePointWithDescriptor> a = siftPoints(first);
    const CArray<CFeaturePointWithDescriptor> b = siftPoints(second);
    CArray<CPointMatch> matches;
    BObj::CreateObject<Image::IFeaturePointsMatcher>(u"Image.Analysis.FeaturePointsMatcher")
        ->Match(a, b, Image::IFeaturePointsMatcher::SK_SearchTrees, 300.0, matches);
    CVerified result;
    result.MatchesCount = matches.Size();
    // Below 8 matches no estimate is tried. If that happened to the warped pair, the zero model
    // would give 0 / 0 in through(), and the corner checks would fail along with the inlier count.
    if(matches.Size() >= 8) {
        Image::CAdaptedRansac ransac(CAdaptedRansacSettings{2.3, 3.0, 3.0, 2000});
        // Takes the same point arrays that were given to the matcher, because the matches refer to
        // points in them. Both images have the same size here.
        ransac.Estimate(a, b, matches, BObj::CSize(Width, Height), BObj::CSize(Width, Height));
        ransac.GetResult(result.Model, result.Inliers);
    }
    return result;
}

TEST(MatchAndVerifyTest, FindsTheWarpOfATexturedSceneAndNothingInAnUnrelatedOne)
{
    const TestSupport::CTexturedScene scene(21, Width, Height, 160);
    const auto identity = [](double x, double y) { return TestSupport::CScenePoint{x, y}; };
    const CPtr<Image::IImage> first = TestSupport::RenderScene(scene, Width, Height, identity);
    // The copy is drawn by asking for the scene point behind each pixel, which needs the inverse.
    // The transform to be found from the first image to the copy is then Warp itself.
    const std::array<double, 9> back = inverseOfWarp();
    const CPtr<Image::IImage> warped =
        TestSupport::RenderScene(scene, Width, Height, [&](double x, double y) { return through(back.data(), x, y); });
    const CVerified pair = matchAndVerify(first.Ptr(), warped.Ptr());
    EXPECT_GE(pair.Inliers.Size(), 12) << pair.MatchesCount << " matches";
    // Mapped points are compared rather than the nine numbers, since a projective matrix is fixed
    // only up to a factor. Four corners determine such a transform, and they show errors that are
    // small in the middle of the image at their largest.
    for(const auto& [x, y] :
        {std::pair{0.0, 0.0}, {1.0 * Width, 0.0}, {1.0 * Width, 1.0 * Height}, {0.0, 1.0 * Height}}) {
        const TestSupport::CScenePoint expected = through(Warp, x, y);
        const TestSupport::CScenePoint found = through(pair.Model, x, y);
        EXPECT_NEAR(found.X, expected.X, 3.0) << x << ", " << y;
        EXPECT_NEAR(found.Y, expected.Y, 3.0) << x << ", " << y;
    }

    // Another seed gives another scene, so matches between the two images are accidental.
    const TestSupport::CTexturedScene other(22, Width, Height, 160);
    const CPtr<Image::IImage> unrelated = TestSupport::RenderScene(other, Width, Height, identity);
    const CVerified none = matchAndVerify(first.Ptr(), unrelated.Ptr());
    // Four point pairs are the fewest that fix a projective transform, so fewer inliers than that
    // support no model.
    EXPECT_LT(none.Inliers.Size(), 4) << none.MatchesCount << " matches";
}

} // namespace
