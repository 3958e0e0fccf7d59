#include "SyntheticLogos.h"
#include "logos/LogoFeatures.h"
#include "logos/LogoFinder.h"
#include "support/ErrorChecks.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>

using namespace Image;
using namespace TestSupport;

namespace {

constexpr int SceneWidth = 1200;
constexpr int SceneHeight = 900;

BObj::CPtr<ILogoFinder> newFinder()
{
    return BObj::CreateObject<ILogoFinder>(u"Image.Analysis.LogoFinder");
}

// Patterns are made once per feature type: extraction is the slow part.
BObj::CPtr<CLogoPattern> logoPattern(int featureType)
{
    static BObj::CPtr<CLogoPattern> patterns[2];
    if(patterns[featureType] == nullptr) {
        const BObj::CPtr<IImage> logo = MakeLogoImage();
        patterns[featureType] = MakeLogoPattern(logo.Ptr(), featureType, u"textured");
    }
    return patterns[featureType];
}

double cornerError(const CLogoDetection& detection, const CLogoPlacement& placement)
{
    const BObj::CFastArray<CFPoint, 4> expected = placement.Corners();
    double worst = 0;
    for(int i = 0; i < 4; ++i) {
        worst = std::max(worst, std::hypot(detection.Corners[i].x - expected[i].x, detection.Corners[i].y - expected[i].y));
    }
    return worst;
}

class LogoFinderSearch : public testing::TestWithParam<int> {};

TEST_P(LogoFinderSearch, FindsTheLogoAtItsTransformInInputCoordinates)
{
    const BObj::CPtr<ILogoFinder> finder = newFinder();
    finder->AddPattern(3, logoPattern(GetParam()).Ptr());
    // 30 degrees, scale 0.7, off centre; the scene is shrunk for the search,
    // so the corners come back through the preparation's converter.
    const CLogoPlacement placement = CentredPlacement(30, 0.7, 560, 470);
    const BObj::CPtr<IImage> scene = MakeLogoScene(SceneWidth, SceneHeight, 11, {placement});
    const CLogoFinderParams params;
    BObj::CArray<CLogoDetection> results;
    finder->Find(scene.Ptr(), params, results);
    ASSERT_EQ(results.Size(), 1);
    const CLogoDetection& detection = results[0];
    EXPECT_EQ(detection.PatternId, 3);
    ASSERT_EQ(detection.Corners.Size(), 4);
    EXPECT_LE(cornerError(detection, placement), 3.0);
    EXPECT_GE(detection.Matches.Size(), params.MinMatchesCount);
    EXPECT_GE(detection.Correlation, 0.85);
    // Matched image points lie where the placement puts their pattern points.
    for(const CLogoPointMatch& match : detection.Matches) {
        const CFPoint expected = placement.Map(CFPoint(match.PatternPoint.x, match.PatternPoint.y));
        EXPECT_LE(std::hypot(match.ImagePoint.x - expected.x, match.ImagePoint.y - expected.y), 6.0);
    }
}

TEST_P(LogoFinderSearch, TwoCopiesGiveTwoDetectionsAndAnotherTextureNone)
{
    const BObj::CPtr<ILogoFinder> finder = newFinder();
    finder->AddPattern(1, logoPattern(GetParam()).Ptr());
    const std::vector<CLogoPlacement> placements = {CentredPlacement(30, 0.5, 320, 450),
                                                    CentredPlacement(-10, 0.55, 880, 430)};
    const BObj::CPtr<IImage> scene = MakeLogoScene(SceneWidth, SceneHeight, 12, placements);
    BObj::CArray<CLogoDetection> results;
    finder->Find(scene.Ptr(), CLogoFinderParams(), results);
    ASSERT_EQ(results.Size(), 2);
    for(const CLogoPlacement& placement : placements) {
        const double nearest = std::min(cornerError(results[0], placement), cornerError(results[1], placement));
        EXPECT_LE(nearest, 3.0);
    }

    const BObj::CPtr<IImage> empty = MakeLogoScene(SceneWidth, SceneHeight, 13, {});
    BObj::CArray<CLogoDetection> none;
    finder->Find(empty.Ptr(), CLogoFinderParams(), none);
    EXPECT_EQ(none.Size(), 0);
}

INSTANTIATE_TEST_SUITE_P(FeatureTypes, LogoFinderSearch, testing::Values(LogoFeatureTypeBrisk, LogoFeatureTypeSift),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == LogoFeatureTypeBrisk ? "Brisk" : "Sift");
                         });

} // namespace
