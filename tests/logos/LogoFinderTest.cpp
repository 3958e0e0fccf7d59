/*
 * Runs the logo finder on made-up scenes whose logos lie at known placements, and checks the
 * detections against them. The search tests run once for each feature type and share patterns that
 * are extracted on first use. The registry test needs no extraction: it builds small patterns by
 * hand and checks which ones the finder refuses and that a refusal leaves it unchanged. Find
 * appends to the array it is given, so a test that counts detections has to know what the array
 * already holds.
 */
#include "SyntheticLogos.h"
#include "logos/LogoFeatures.h"
#include "logos/LogoFinder.h"
#include "features/PointDescriptor.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>

using namespace Image;
using TestSupport::BinaryDescriptor;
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
    // The feature type is itself the index, so it must be 0 or 1. The patterns live until the
    // program ends and are shared by the tests, which therefore must not change them.
    static BObj::CPtr<CLogoPattern> patterns[2];
    if(patterns[featureType] == nullptr) {
        const BObj::CPtr<IImage> logo = MakeLogoImage();
        patterns[featureType] = MakeLogoPattern(logo.Ptr(), featureType, u"textured");
    }
    return patterns[featureType];
}

// Gives the largest of the four corner distances. Corner i is compared with corner i, so the right
// quadrilateral listed from another corner counts as a large error. The detection must have four
// corners.
double cornerError(const CLogoDetection& detection, const CLogoPlacement& placement)
{
    const BObj::CFastArray<CFPoint, 4> expected = placement.Corners();
    double worst = 0;
    for(int i = 0; i < 4; ++i) {
        worst = std::max(worst, std::hypot(detection.Corners[i].x - expected[i].x, detection.Corners[i].y - expected[i].y));
    }
    return worst;
}

// The parameter is the feature type.
class LogoFinderSearch : public testing::TestWithParam<int> {};

TEST_P(LogoFinderSearch, FindsTheLogoAtItsTransformInInputCoordinates)
{
    const BObj::CPtr<ILogoFinder> finder = newFinder();
    // An id of 3 for the only pattern makes the check on PatternId tell the caller's id from the
    // pattern's position in the finder.
    finder->AddPattern(3, logoPattern(GetParam()).Ptr());
    // 30 degrees, scale 0.7, off centre; the scene is shrunk for the search,
    // so the corners come back through the preparation's converter.
    const CLogoPlacement placement = CentredPlacement(30, 0.7, 560, 470);
    const BObj::CPtr<IImage> scene = MakeLogoScene(SceneWidth, SceneHeight, 11, {placement});
    const CLogoFinderParams params;
    BObj::CArray<CLogoDetection> results;
    finder->Find(scene.Ptr(), params, results);
    // Stops the test here if nothing was found, as the lines below read the first result.
    ASSERT_EQ(results.Size(), 1);
    const CLogoDetection& detection = results[0];
    EXPECT_EQ(detection.PatternId, 3);
    ASSERT_EQ(detection.Corners.Size(), 4);
    EXPECT_LE(cornerError(detection, placement), 3.0);
    EXPECT_GE(detection.Matches.Size(), params.MinMatchesCount);
    EXPECT_GE(detection.Correlation, 0.85);
    // Matched image points lie where the placement puts their pattern points.
    for(const CLogoPointMatch& match : detection.Matches) {
        // A single match may be off by 6 pixels, twice what is allowed for the corners.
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
        // The order of the detections is not fixed, so each placement takes the nearer one. The
        // centres are 560 pixels apart, so one detection cannot satisfy both placements within 3
        // pixels.
        const double nearest = std::min(cornerError(results[0], placement), cornerError(results[1], placement));
        EXPECT_LE(nearest, 3.0);
    }

    const BObj::CPtr<IImage> empty = MakeLogoScene(SceneWidth, SceneHeight, 13, {});
    // A separate array, since the first one still holds two detections.
    BObj::CArray<CLogoDetection> none;
    finder->Find(empty.Ptr(), CLogoFinderParams(), none);
    EXPECT_EQ(none.Size(), 0);
}

TEST_P(LogoFinderSearch, AppendsToTheResultsAndKeepsCorrelationOffWhenAsked)
{
    const BObj::CPtr<ILogoFinder> finder = newFinder();
    finder->AddPattern(2, logoPattern(GetParam()).Ptr());
    const BObj::CPtr<IImage> scene = MakeLogoScene(SceneWidth, SceneHeight, 14, {CentredPlacement(0, 0.8, 600, 450)});
    CLogoFinderParams params;
    // A threshold of 0 switches the correlation check off, and the detection then reports -1 in
    // place of a measured value.
    params.CorrelationThreshold = 0;
    BObj::CArray<CLogoDetection> results;
    finder->Find(scene.Ptr(), params, results);
    ASSERT_EQ(results.Size(), 1);
    EXPECT_EQ(results[0].Correlation, -1);
    finder->Find(scene.Ptr(), params, results);
    ASSERT_EQ(results.Size(), 2);
    // The second search appends its detection behind the first. The coordinates are compared
    // exactly, so the same scene must give the same result bit for bit.
    EXPECT_EQ(results[1].Corners[2].x, results[0].Corners[2].x);
    EXPECT_EQ(results[1].Matches.Size(), results[0].Matches.Size());

    const BObj::CPtr<IImage> blank = TestSupport::MakeGrayImage(640, 480, [](int, int) { return 0; });
    // A scene without any feature points is not an error and must leave the two earlier detections
    // in place.
    finder->Find(blank.Ptr(), params, results);
    EXPECT_EQ(results.Size(), 2);
}

// The last argument names the instances. GoogleTest needs these names to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(FeatureTypes, LogoFinderSearch, testing::Values(LogoFeatureTypeBrisk, LogoFeatureTypeSift),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == LogoFeatureTypeBrisk ? "Brisk" : "Sift");
                         });

// Each call gives equal values, so these descriptors cannot tell points apart; they serve where
// only the presence and kind of a descriptor matter.
BObj::CPtr<IPointDescriptor> floatDescriptor()
{
    const BObj::CPtr<CPointDescriptor> descriptor(new CPointDescriptor);
    const std::vector<float> values(128, 0.25f);
    descriptor->SetFloat(values.data(), 128);
    return descriptor;
}

// A small pattern of points at the given positions, without extraction.
BObj::CPtr<CLogoPattern> pointsPattern(int featureType, std::initializer_list<CFPoint> positions)
{
    BObj::CArray<CFeaturePointWithDescriptor> points;
    for(const CFPoint& position : positions) {
        CFeaturePoint point;
        point.Position = CFloatPoint{position.x, position.y};
        // A type other than BRISK gets float descriptors, including the unknown type 2 that the
        // registry test passes in.
        points.Add({point, featureType == LogoFeatureTypeBrisk ? BinaryDescriptor(0x33) : floatDescriptor()});
    }
    const BObj::CPtr<CLogoPattern> pattern(new CLogoPattern);
    pattern->SetFeatureType(featureType);
    pattern->SetName(u"points");
    pattern->SetFeaturePoints(points);
    pattern->SetImage(TestSupport::MakeGrayImage(100, 100, [](int, int) { return 0; }).Ptr());
    return pattern;
}

// A SIFT pattern with its image but without points.
BObj::CPtr<CLogoPattern> patternWithoutPoints()
{
    const BObj::CPtr<CLogoPattern> pattern(new CLogoPattern);
    pattern->SetFeatureType(LogoFeatureTypeSift);
    pattern->SetImage(TestSupport::MakeGrayImage(100, 100, [](int, int) { return 0; }).Ptr());
    return pattern;
}

// A SIFT pattern with points but without an image.
BObj::CPtr<CLogoPattern> patternWithoutImage()
{
    const BObj::CPtr<CLogoPattern> pattern(new CLogoPattern);
    pattern->SetFeatureType(LogoFeatureTypeSift);
    // The points are borrowed from a complete pattern, so the image is the only part that is
    // absent.
    pattern->SetFeaturePoints(pointsPattern(LogoFeatureTypeSift, {{3, 3}})->GetFeaturePoints());
    return pattern;
}

// A SIFT pattern with `count` points that all round to (7, 7).
BObj::CPtr<CLogoPattern> crowdedPattern(int count)
{
    const BObj::CPtr<CLogoPattern> pattern = pointsPattern(LogoFeatureTypeSift, {{7, 7}});
    BObj::CArray<CFeaturePointWithDescriptor> points;
    for(int i = 0; i < count; ++i) {
        CFeaturePointWithDescriptor point = pattern->GetFeaturePoints()[0];
        // Even copies move to 7.25 and odd ones to 6.75. Both round to 7, so the points share one
        // rounded position without being equal.
        point.Point.Position.x += (i % 2 == 0 ? 0.25 : -0.25);
        points.Add(point);
    }
    pattern->SetFeaturePoints(points);
    return pattern;
}

TEST(LogoFinderRegistry, RefusesPatternsItCannotHoldAndStaysAsItWas)
{
    using TestSupport::InternalErrorSource;
    const BObj::CPtr<ILogoFinder> finder = newFinder();
    BObj::CArray<CLogoDetection> results;
    const BObj::CPtr<IImage> image = TestSupport::MakeGrayImage(64, 64, [](int, int) { return 0; });
    // A search needs at least one registered pattern.
    EXPECT_NE(InternalErrorSource([&] { finder->Find(image.Ptr(), CLogoFinderParams(), results); }), "");
    EXPECT_NE(InternalErrorSource([&] { finder->AddPattern(1, pointsPattern(2, {{3, 3}}).Ptr()); }), "");
    // A failed first pattern does not fix the feature type.
    EXPECT_NE(InternalErrorSource([&] { finder->AddPattern(1, pointsPattern(LogoFeatureTypeBrisk, {{4095.5, 3}}).Ptr()); }),
              "");
    // The first pattern that is accepted fixes the feature type, here SIFT, although a BRISK
    // pattern was tried before. That one failed as 4095.5 rounds to 4096. The two points here both
    // round to (3, 3), which is allowed.
    finder->AddPattern(1, pointsPattern(LogoFeatureTypeSift, {{3, 3}, {3.2, 2.9}}).Ptr());

    struct CCase {
        const char* Fault;
        int Id;
        BObj::CPtr<CLogoPattern> Pattern;
    };
    // Each case breaks one rule and would be accepted otherwise. In the case with two points the
    // first is valid and the second has -0.6, which rounds to -1, so the refusal comes after a
    // good point has been seen.
    const CCase cases[] = {
        {"the other feature type", 2, pointsPattern(LogoFeatureTypeBrisk, {{3, 3}})},
        {"a registered id", 1, pointsPattern(LogoFeatureTypeSift, {{3, 3}})},
        {"a negative id", -2, pointsPattern(LogoFeatureTypeSift, {{3, 3}})},
        {"a point beyond 4095", 2, pointsPattern(LogoFeatureTypeSift, {{10, 10}, {-0.6, 10}})},
        {"no image", 2, patternWithoutImage()},
        {"no points", 2, patternWithoutPoints()},
        {"257 points at one rounded position", 2, crowdedPattern(257)},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Fault);
        EXPECT_NE(InternalErrorSource([&] { finder->AddPattern(c.Id, c.Pattern.Ptr()); }), "");
    }
    // Id 2 was never taken by the failed calls; 256 points at one position fit.
    finder->AddPattern(2, pointsPattern(LogoFeatureTypeSift, {{50, 50}}).Ptr());
    // 256 points are the most that one rounded position can hold; the case with 257 above is the
    // first to fail.
    finder->AddPattern(3, crowdedPattern(256).Ptr());
    // The finder still works after all the refusals. The array was also passed to the failed
    // search at the start, so being empty shows that neither call added to it.
    finder->Find(image.Ptr(), CLogoFinderParams(), results);
    EXPECT_TRUE(results.IsEmpty());
}

} // namespace
