#include "logos/LogoFeatures.h"
#include "SyntheticLogos.h"
#include "logos/LogoMatching.h"
#include "features/PointDescriptor.h"
#include "retrieval/BinaryDescriptorsHashKeys.h"
#include "toolset/ImageHelpers.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>
#include <vector>

using namespace Image;
using TestSupport::BinaryDescriptor;
using TestSupport::InternalErrorSource;

namespace {

CFeaturePointWithDescriptor pointAt(double x, double y)
{
    CFeaturePoint p;
    p.Position = CFloatPoint{x, y};
    return {p, BinaryDescriptor(0x0F)};
}

CFeaturePoint oriented(double size, double angle)
{
    CFeaturePoint p;
    p.Size = size;
    p.Angle = angle;
    return p;
}

TEST(LogoPointIds, PackRoundedPositionsAndCountsOfEqualPositions)
{
    CBinaryDescriptorsHashKeys keys;
    keys.Initialize(512, 36, 14);
    BObj::CArray<CInvertedLshIndexItem> items;
    CreateLogoIndexItems(5, {pointAt(10.4, 20.6), pointAt(10.0, 21.4), pointAt(4095.4, 0)}, keys, items);
    ASSERT_EQ(items.Size(), 3);
    const int64_t high = int64_t{5} << 32;
    EXPECT_EQ(items[0].Id, high + (10 << 20) + (21 << 8) + 0);
    EXPECT_EQ(items[1].Id, high + (10 << 20) + (21 << 8) + 1);
    EXPECT_EQ(items[2].Id, high + (int64_t{4095} << 20));
    EXPECT_EQ(items[0].AuxData, -1);
    EXPECT_EQ(items[0].HashKeys.Size(), 14);

    struct CCase {
        const char* Fault;
        int ImageId;
        double X;
        double Y;
    };
    for(const CCase& c : {CCase{"x rounds to 4096", 0, 4095.5, 0}, CCase{"negative y", 0, 3, -0.5},
                          CCase{"negative image id", -1, 3, 3}}) {
        SCOPED_TRACE(c.Fault);
        EXPECT_NE(InternalErrorSource([&] { CreateLogoIndexItems(c.ImageId, {pointAt(c.X, c.Y)}, keys, items); }), "");
    }
    BObj::CArray<CFeaturePointWithDescriptor> crowded;
    for(int i = 0; i < 257; ++i) {
        crowded.Add(pointAt(7, 7));
    }
    EXPECT_NE(InternalErrorSource([&] { CreateLogoIndexItems(0, crowded, keys, items); }), "");
}

TEST(LogoPoseHistogram, BinsRotationAndScale)
{
    struct CRotation {
        double Pattern;
        double Image;
        int Bin;
    };
    for(const CRotation& c : {CRotation{0.1, 0.2, 35}, CRotation{0.2, 0.1, 0}, CRotation{0, 0, 0},
                              CRotation{2 * std::numbers::pi - 0.001, 0, 35}, CRotation{0.6, 0, 3},
                              CRotation{std::numbers::pi, 0, 18}}) {
        EXPECT_EQ(LogoRotationBin(c.Pattern, c.Image), c.Bin) << c.Pattern << " " << c.Image;
    }
    struct CScale {
        double Pattern;
        double Image;
        int Bin;
    };
    for(const CScale& c : {CScale{12, 10, 1}, CScale{30, 10, 4}, CScale{9.4, 10, 0}, CScale{9.5, 10, 1},
                           CScale{2, 10, 0}, CScale{24.4, 10, 3}, CScale{24.5, 10, 4}}) {
        EXPECT_EQ(LogoScaleBin(c.Pattern, c.Image), c.Bin) << c.Pattern << " " << c.Image;
    }
    EXPECT_EQ(LogoPoseCell(oriented(30, 0.2), oriented(10, 0.1)), 4 * 36 + 0);
}

CLogoPoseHistogram histogramOf(std::initializer_list<std::pair<int, int>> cells)
{
    CLogoPoseHistogram histogram{};
    for(const auto& [cell, count] : cells) {
        histogram[cell] = count;
    }
    return histogram;
}

TEST(LogoPoseCandidates, GrowAroundPeaksWithWrappedRotation)
{
    CLogoUsedCells used{};
    CLogoPoseCandidate candidate;
    ASSERT_TRUE(GrowLogoPoseCandidate(histogramOf({{35, 4}}), 35, 4, used, candidate));
    EXPECT_EQ(candidate.Cells, (std::vector<int>{0, 34, 35, 36, 36 + 34, 36 + 35}));
    EXPECT_EQ(candidate.Total, 4);
    EXPECT_TRUE(used[34] && used[36 + 35]);
    EXPECT_NE(InternalErrorSource([&] { GrowLogoPoseCandidate(histogramOf({}), 35, 4, used, candidate); }), "");

    struct CCase {
        const char* Histogram;
        CLogoPoseHistogram Counts;
        int MinMatches;
        std::vector<int> Totals;
    };
    const CCase cases[] = {
        {"second peak at half of the first", histogramOf({{40, 9}, {100, 4}}), 4, {9, 4}},
        {"second peak below half", histogramOf({{40, 9}, {100, 3}}), 3, {9}},
        {"neighbours join the peak", histogramOf({{40, 9}, {41, 2}, {76, 1}}), 4, {12}},
        {"a rejected peak stops the search", histogramOf({{40, 9}, {100, 5}, {150, 5}}), 6, {9}},
        {"a first peak below the minimum", histogramOf({{40, 3}}), 4, {}},
        {"empty", histogramOf({}), 4, {}},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Histogram);
        std::vector<int> totals;
        for(const CLogoPoseCandidate& found : FindLogoPoseCandidates(c.Counts, c.MinMatches)) {
            totals.push_back(found.Total);
        }
        EXPECT_EQ(totals, c.Totals);
    }
}

CLogoMatchedPair pair(int px, int py, int pk, int qx, int qy, const CFeaturePoint& p, const CFeaturePoint& q)
{
    CLogoMatchedPair result;
    result.PatternItem = PackLogoPointItem(px, py, pk);
    result.ImageItem = PackLogoPointItem(qx, qy, 0);
    result.PatternPoint = {p, BinaryDescriptor(0)};
    result.ImagePoint = {q, BinaryDescriptor(0)};
    return result;
}

TEST(LogoPairs, DuplicatesOfOnePixelPairCountOnceAndCandidatesAverageTheirPose)
{
    const CFeaturePoint p = oriented(10, 0.0);
    const CFeaturePoint q = oriented(10, 0.3);
    BObj::CArray<CLogoMatchedPair> pairs = {pair(5, 5, 0, 50, 50, p, q), pair(5, 5, 1, 50, 50, p, oriented(20, 0.3)),
                                            pair(6, 5, 0, 50, 50, p, q)};
    RemoveDuplicateLogoPairs(pairs);
    ASSERT_EQ(pairs.Size(), 2);
    EXPECT_EQ(pairs[0].ImagePoint.Point.Size, 10);

    // Image angles 0.3 and 0.5 over pattern angle 0, sizes 1.5 and 2.5 times.
    const CFeaturePoint small = oriented(4, 0.0);
    BObj::CArray<CLogoMatchedPair> posed = {pair(1, 1, 0, 10, 10, small, oriented(6, 0.3)),
                                            pair(2, 1, 0, 20, 10, small, oriented(10, 0.5)),
                                            pair(3, 1, 0, 30, 10, small, oriented(4, 3.0))};
    const CLogoPoseCandidate candidate{{LogoPoseCell(small, oriented(6, 0.3)), LogoPoseCell(small, oriented(10, 0.5))},
                                       2};
    const std::vector<CLogoCandidateMatches> matches = AssignLogoPairsToCandidates(posed, {candidate});
    ASSERT_EQ(matches.size(), 1u);
    ASSERT_EQ(matches[0].Pairs.Size(), 2);
    EXPECT_EQ(matches[0].Pairs[1].ImagePoint, BObj::CPoint(20, 10));
    EXPECT_DOUBLE_EQ(matches[0].Scale, 2.0);
    EXPECT_NEAR(matches[0].Rotation, 0.4, 1e-12);
}

// Pairs of a grid of pattern points and their images under a similarity.
CLogoCandidateMatches similarityPairs(double scale, double degrees, double tx, double ty)
{
    const double a = degrees * std::numbers::pi / 180;
    CLogoCandidateMatches matches;
    for(int y = 0; y <= 100; y += 20) {
        for(int x = 0; x <= 200; x += 25) {
            const int qx = static_cast<int>(std::lround(scale * (std::cos(a) * x - std::sin(a) * y) + tx));
            const int qy = static_cast<int>(std::lround(scale * (std::sin(a) * x + std::cos(a) * y) + ty));
            matches.Pairs.Add({BObj::CPoint(x, y), BObj::CPoint(qx, qy)});
        }
    }
    matches.Scale = scale;
    matches.Rotation = a;
    return matches;
}

TEST(LogoVerification, OneDetectionPerObjectAtTheModelsCorners)
{
    EXPECT_EQ(LogoCandidateBoxSize(BObj::CRect(0, 0, 200, 100), 1, 0), BObj::CSize(200, 100));
    EXPECT_EQ(LogoCandidateBoxSize(BObj::CRect(0, 0, 200, 100), 0.5, std::numbers::pi / 2), BObj::CSize(50, 100));

    const CLogoPatternGeometry geometry{7, BObj::CRect(0, 0, 200, 100), BObj::CSize(200, 100)};
    BObj::CArray<CLogoDetectionCandidate> detections;
    VerifyLogoPoseCandidate(similarityPairs(1, 0, 300, 200), geometry, 4, detections);
    ASSERT_EQ(detections.Size(), 1);
    const CLogoDetection& found = detections[0].Detection;
    EXPECT_EQ(found.PatternId, 7);
    EXPECT_EQ(found.Correlation, -1);
    const CFPoint expected[4] = {{300, 200}, {500, 200}, {500, 300}, {300, 300}};
    for(int i = 0; i < 4; ++i) {
        EXPECT_NEAR(found.Corners[i].x, expected[i].x, 1e-6);
        EXPECT_NEAR(found.Corners[i].y, expected[i].y, 1e-6);
    }
    EXPECT_FALSE(IsDegenerateLogoDetection(found));

    // Four pairs of which only three agree within 3 pixels.
    CLogoCandidateMatches four;
    four.Pairs = {{BObj::CPoint(0, 0), BObj::CPoint(300, 200)}, {BObj::CPoint(100, 0), BObj::CPoint(400, 200)},
                  {BObj::CPoint(0, 100), BObj::CPoint(300, 300)}, {BObj::CPoint(100, 100), BObj::CPoint(420, 330)}};
    VerifyLogoPoseCandidate(four, geometry, 4, detections);
    EXPECT_TRUE(detections.IsEmpty());

    // A pose that shrinks the point box below two pixels gives nothing, and no error.
    VerifyLogoPoseCandidate(similarityPairs(0.004, 0, 300, 200), geometry, 4, detections);
    EXPECT_TRUE(detections.IsEmpty());
}

// The logo seen at a slant: the 200 x 100 pattern's centre (100, 50) lands
// at (300, 200), and w = 1 + kx (x - 100) + ky (y - 50): kx > 0 recedes the
// right side, ky < 0 brings the bottom nearer.
CLogoTransform slantedView(double kx = 0.0015, double ky = 0)
{
    // translate(300, 200) * [[1, 0, 0], [0, 1, 0], [kx, ky, 1]] * translate(-100, -50)
    const double w0 = 1 - 100 * kx - 50 * ky;
    return {1 + 300 * kx, 300 * ky, -100 + 300 * w0, 200 * kx, 1 + 200 * ky, -50 + 200 * w0, kx, ky, w0};
}

CFPoint through(const CLogoTransform& t, double x, double y)
{
    const double w = t[6] * x + t[7] * y + t[8];
    return {(t[0] * x + t[1] * y + t[2]) / w, (t[3] * x + t[4] * y + t[5]) / w};
}

TEST(LogoProjectiveRefinement, TheLeastSquaresMapOfExactPairsIsTheirMap)
{
    const CLogoTransform view = slantedView();
    // The corners of the view, by hand: (0, 0) has w = 0.85 and lands at
    // (-100 / 0.85 + 300, -50 / 0.85 + 200) = (182.35, 141.18).
    EXPECT_NEAR(through(view, 0, 0).x, 182.35, 0.01);
    EXPECT_NEAR(through(view, 0, 0).y, 141.18, 0.01);
    BObj::CArray<CFPoint> first;
    BObj::CArray<CFPoint> second;
    for(int y = 0; y <= 100; y += 50) {
        for(int x = 0; x <= 200; x += 40) {
            first.Add(CFPoint(x, y));
            second.Add(through(view, x, y));
        }
    }
    CLogoTransform fitted{};
    ASSERT_TRUE(FitLogoProjectiveTransform(first, second, fitted));
    // The fit is scaled to a last entry of 1, the view's is 0.85.
    for(size_t i = 0; i < 9; ++i) {
        EXPECT_NEAR(fitted[i], view[i] / view[8], 1e-6 * std::max(1.0, std::fabs(view[i]))) << i;
    }
    // Three pairs fix no map; four copies of one point neither.
    BObj::CArray<CFPoint> three = {first[0], first[1], first[2]};
    BObj::CArray<CFPoint> threeImages = {second[0], second[1], second[2]};
    EXPECT_FALSE(FitLogoProjectiveTransform(three, threeImages, fitted));
    BObj::CArray<CFPoint> same = {first[0], first[0], first[0], first[0]};
    EXPECT_FALSE(FitLogoProjectiveTransform(same, same, fitted));
}

// The candidate of a cell's similarity through the logo's centre (100, 50) at
// (300, 200): corners (200, 150) to (400, 250).
CLogoDetectionCandidate centredCandidate()
{
    const double centred[4] = {1, 0, 200, 150};
    CLogoDetectionCandidate candidate;
    candidate.Transform = LogoSimilarityTransform(centred);
    for(const CFPoint& corner : {CFPoint(200, 150), CFPoint(400, 150), CFPoint(400, 250), CFPoint(200, 250)}) {
        candidate.Detection.Corners.Add(corner);
    }
    return candidate;
}

// The pair of a pattern point and its rounded image in the view.
CLogoCandidateMatches::CPair viewPair(const CLogoTransform& view, int x, int y, int shift = 0)
{
    const CFPoint q = through(view, x, y);
    return {BObj::CPoint(x, y),
            BObj::CPoint(static_cast<int>(std::lround(q.x)) + shift, static_cast<int>(std::lround(q.y)))};
}

// A cell's similarity through the logo's centre misses the slanted corners by
// 20 pixels and more; the refinement puts them where the view has them, and
// keeps only the pairs the view carries. Nearer at the bottom (w from 1.225
// at the top to 0.775 at the bottom), corner (0, 100) lies at (300, 200) +
// (-100, 50) / 0.775 = (170.97, 264.52), 32 pixels from the similarity's.
TEST(LogoProjectiveRefinement, ASlantedLogoGetsTheCornersOfItsView)
{
    struct CCase {
        const char* Name;
        double Kx;
        double Ky;
        CFPoint Corner3;
    };
    const CCase cases[] = {
        // w(0) = 0.85: (300 - 100 / 0.85, 200 + 50 / 0.85).
        {"the right side recedes", 0.0015, 0, {182.35, 258.82}},
        {"the bottom is nearer", 0, -0.0045, {170.97, 264.52}},
    };
    const BObj::CSize size(200, 100);
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const CLogoTransform view = slantedView(c.Kx, c.Ky);
        CLogoCandidateMatches matches;
        for(int y = 0; y <= 100; y += 20) {
            for(int x = 0; x <= 200; x += 25) {
                // Every seventh pair is a wrong match 25 pixels away.
                matches.Pairs.Add(viewPair(view, x, y, (x / 25 + y / 20 * 9) % 7 == 3 ? 25 : 0));
            }
        }
        CLogoDetectionCandidate candidate = centredCandidate();
        const CFPoint expected[4] = {through(view, 0, 0), through(view, 200, 0), through(view, 200, 100),
                                     through(view, 0, 100)};
        EXPECT_NEAR(expected[3].x, c.Corner3.x, 0.01);
        EXPECT_NEAR(expected[3].y, c.Corner3.y, 0.01);
        EXPECT_GT(std::hypot(candidate.Detection.Corners[0].x - expected[0].x,
                             candidate.Detection.Corners[0].y - expected[0].y),
                  19.0);
        ASSERT_TRUE(RefineLogoDetection(matches, size, BObj::CSize(1000, 800), candidate));
        for(int i = 0; i < 4; ++i) {
            EXPECT_NEAR(candidate.Detection.Corners[i].x, expected[i].x, 1.0) << i;
            EXPECT_NEAR(candidate.Detection.Corners[i].y, expected[i].y, 1.0) << i;
        }
        int right = 0;
        for(const CLogoPointMatch& match : candidate.Detection.Matches) {
            const CFPoint q = through(view, match.PatternPoint.x, match.PatternPoint.y);
            EXPECT_LE(std::hypot(q.x - match.ImagePoint.x, q.y - match.ImagePoint.y), 1.0);
            ++right;
        }
        // 54 pairs, 8 of them wrong: the other 46 are all kept.
        EXPECT_EQ(right, 46);
    }
}

// Eight pairs near the similarity are the fewest a projective map is fitted
// to: seven leave the detection as it was.
TEST(LogoProjectiveRefinement, EightNearPairsAreTheFewestItTakes)
{
    const CLogoTransform view = slantedView();
    const BObj::CSize size(200, 100);
    CLogoCandidateMatches matches;
    for(const BObj::CPoint& p : {BObj::CPoint(0, 0), BObj::CPoint(200, 0), BObj::CPoint(200, 100), BObj::CPoint(0, 100),
                                 BObj::CPoint(50, 20), BObj::CPoint(150, 20), BObj::CPoint(150, 80),
                                 BObj::CPoint(50, 80)}) {
        matches.Pairs.Add(viewPair(view, p.x, p.y));
    }
    CLogoDetectionCandidate candidate = centredCandidate();
    ASSERT_TRUE(RefineLogoDetection(matches, size, BObj::CSize(1000, 800), candidate));
    EXPECT_EQ(candidate.Detection.Matches.Size(), 8);
    EXPECT_NEAR(candidate.Detection.Corners[0].x, through(view, 0, 0).x, 1.0);

    matches.Pairs.DeleteLast();
    CLogoDetectionCandidate kept = centredCandidate();
    EXPECT_FALSE(RefineLogoDetection(matches, size, BObj::CSize(1000, 800), kept));
    EXPECT_EQ(kept.Transform, centredCandidate().Transform);
    EXPECT_EQ(kept.Detection.Corners[0], CFPoint(200, 150));
}

// Refinements that are refused leave the candidate as it was:
// - pairs from the middle of the logo only, seen with w = 1 + 0.002 (x - 100)
//   + 0.004 (y - 50): they lie within 9 pixels of the similarity, but the view
//   puts corner (0, 0) (w = 0.6) at (300, 200) + (-100, -50) / 0.6 = (133.3,
//   116.7), 74.5 pixels from the similarity's (200, 150), beyond a quarter of
//   the 200-pixel side; the other corners stay within 32 pixels;
// - the logo's mirror image (x to 400 - x): the map that fits it turns the
//   quadrangle the other way round;
// - pairs scattered 10 to 20 pixels off the similarity: no map of four of
//   them carries four others within 3 pixels.
TEST(LogoProjectiveRefinement, RefusedRefinementsLeaveTheCandidate)
{
    const CLogoTransform view = slantedView(0.002, 0.004);
    EXPECT_NEAR(through(view, 0, 0).x, 133.33, 0.01);
    EXPECT_NEAR(through(view, 0, 0).y, 116.67, 0.01);
    EXPECT_NEAR(std::hypot(through(view, 200, 100).x - 400, through(view, 200, 100).y - 250), 31.9, 0.1);
    CLogoCandidateMatches far;
    for(int y = 30; y <= 70; y += 10) {
        for(int x = 60; x <= 140; x += 10) {
            far.Pairs.Add(viewPair(view, x, y));
        }
    }
    CLogoCandidateMatches mirrored;
    CLogoCandidateMatches scattered;
    int k = 0;
    for(int y = 0; y <= 100; y += 25) {
        for(int x = 76; x <= 124; x += 6) {
            mirrored.Pairs.Add({BObj::CPoint(x, y), BObj::CPoint(400 - x, 150 + y)});
            const int dx = (k * 7) % 11 + 10;
            const int dy = (k * 5) % 11 + 10;
            scattered.Pairs.Add({BObj::CPoint(x, y), BObj::CPoint(x + 200 + (k % 2 == 0 ? dx : -dx),
                                                                  y + 150 + (k % 3 == 0 ? dy : -dy))});
            ++k;
        }
    }
    const std::pair<const char*, const CLogoCandidateMatches*> cases[] = {
        {"a corner beyond a quarter side", &far}, {"mirrored", &mirrored}, {"scattered", &scattered}};
    for(const auto& [name, matches] : cases) {
        SCOPED_TRACE(name);
        CLogoDetectionCandidate candidate = centredCandidate();
        EXPECT_FALSE(RefineLogoDetection(*matches, BObj::CSize(200, 100), BObj::CSize(1000, 800), candidate));
        EXPECT_EQ(candidate.Transform, centredCandidate().Transform);
        EXPECT_EQ(candidate.Detection.Corners[0], CFPoint(200, 150));
    }
}

// Pairs of an exact similarity: a projective map keeps no more of them, and
// the similarity stays.
TEST(LogoProjectiveRefinement, ASimilarityStaysASimilarity)
{
    const double parameters[4] = {1, 0, 300, 200};
    CLogoDetectionCandidate candidate;
    candidate.Transform = LogoSimilarityTransform(parameters);
    const CFPoint corners[4] = {{300, 200}, {500, 200}, {500, 300}, {300, 300}};
    for(const CFPoint& corner : corners) {
        candidate.Detection.Corners.Add(corner);
    }
    EXPECT_FALSE(
        RefineLogoDetection(similarityPairs(1, 0, 300, 200), BObj::CSize(200, 100), BObj::CSize(1000, 800), candidate));
    EXPECT_EQ(candidate.Transform, LogoSimilarityTransform(parameters));
    for(int i = 0; i < 4; ++i) {
        EXPECT_EQ(candidate.Detection.Corners[i], corners[i]) << i;
    }
}

CLogoDetection detectionWith(std::initializer_list<BObj::CPoint> imagePoints)
{
    CLogoDetection detection;
    for(const CFPoint& corner : {CFPoint(0, 0), CFPoint(200, 0), CFPoint(200, 100), CFPoint(0, 100)}) {
        detection.Corners.Add(corner);
    }
    for(const BObj::CPoint& point : imagePoints) {
        detection.Matches.Add({point, point});
    }
    return detection;
}

TEST(LogoVerification, DropsMatchesAlongOneLineAndMergesOverlaps)
{
    // Shortest side 100: the tolerance is 5 pixels.
    EXPECT_TRUE(IsDegenerateLogoDetection(detectionWith({{0, 0}, {50, 4}, {100, 0}, {150, 4}})));
    EXPECT_FALSE(IsDegenerateLogoDetection(detectionWith({{0, 0}, {50, 14}, {100, 0}, {150, 14}})));
    EXPECT_TRUE(IsDegenerateLogoDetection(detectionWith({{3, 3}, {3, 3}, {3, 3}, {3, 3}})));
    CLogoDetection three = detectionWith({});
    three.Corners.DeleteLast();
    EXPECT_NE(InternalErrorSource([&] { IsDegenerateLogoDetection(three); }), "");

    const auto square = [](double left) {
        BObj::CFastArray<CFPoint, 4> corners;
        for(const CFPoint& corner : {CFPoint(left, 0), CFPoint(left + 100, 0), CFPoint(left + 100, 100), CFPoint(left, 100)}) {
            corners.Add(corner);
        }
        return corners;
    };
    struct CCase {
        double Shift;
        double Tolerance;
        bool Same;
    };
    for(const CCase& c : {CCase{4, 5, true}, CCase{15, 5, true}, CCase{25, 5, false}, CCase{25, 25, true}}) {
        EXPECT_EQ(AreSameLogoDetections(square(0), square(c.Shift), c.Tolerance), c.Same) << c.Shift;
    }
}

// Repeated image points (merged duplicates bring them) weigh in the line fit
// like any other: the line is the orthogonal regression line of all points.
TEST(LogoVerification, RepeatedImagePointsWeighInTheLineFit)
{
    struct CCase {
        const char* Name;
        std::vector<BObj::CPoint> Points;
        bool Degenerate;
    };
    const BObj::CPoint a(0, 0);
    const BObj::CPoint b(200, 0);
    const BObj::CPoint c(100, 6);
    const CCase cases[] = {
        // The line y = 2 of the three points keeps them within 4 < 5 pixels.
        {"three points", {a, b, c}, true},
        // Five times a and b: the line y = 6 / 11 leaves c 5.45 pixels away.
        {"a and b five times", {a, a, a, a, a, b, b, b, b, b, c}, false},
        // Two places only: the line runs through both.
        {"two places", {a, a, a, c}, true},
        {"one place twice", {c, c}, true},
        {"one match", {c}, true},
        {"no match", {}, true},
    };
    for(const CCase& each : cases) {
        SCOPED_TRACE(each.Name);
        CLogoDetection detection = detectionWith({});
        for(const BObj::CPoint& point : each.Points) {
            detection.Matches.Add({point, point});
        }
        EXPECT_EQ(IsDegenerateLogoDetection(detection), each.Degenerate);
    }
}

TEST(LogoVerification, CorrelationComparesThePatternWithTheFoundArea)
{
    const BObj::CPtr<IImage> pattern = TestSupport::MakeGrayImage(40, 40, [](int x, int y) { return (x * 7 + y * 3) % 200; });
    const BObj::CPtr<IImage> flatPattern = TestSupport::MakeGrayImage(40, 40, [](int, int) { return 90; });
    const BObj::CPtr<IImage> same = TestSupport::MakeGrayImage(100, 100, [](int x, int y) {
        return x >= 20 && y >= 10 && x < 60 && y < 50 ? ((x - 20) * 7 + (y - 10) * 3) % 200 / 2 + 30 : 0;
    });
    const BObj::CPtr<IImage> flat = TestSupport::MakeGrayImage(100, 100, [](int, int) { return 120; });
    const BObj::CPtr<IRegion> region = CreateRectRegion(BObj::CRect(0, 0, 40, 40));
    const double shift[4] = {1, 0, 20, 10};
    const CLogoTransform model = LogoSimilarityTransform(shift);
    double correlation = -1;
    EXPECT_TRUE(CheckLogoCorrelation(pattern.Ptr(), *region, model, same.Ptr(), 0.85, correlation));
    EXPECT_NEAR(correlation, 1.0, 1e-3);
    EXPECT_FALSE(CheckLogoCorrelation(pattern.Ptr(), *region, model, flat.Ptr(), 0.85, correlation));
    EXPECT_EQ(correlation, 0);
    EXPECT_TRUE(CheckLogoCorrelation(flatPattern.Ptr(), *region, model, flat.Ptr(), 0.85, correlation));
    const double away[4] = {1, 0, 500, 500};
    EXPECT_FALSE(CheckLogoCorrelation(pattern.Ptr(), *region, LogoSimilarityTransform(away), same.Ptr(), 0.85, correlation));
    EXPECT_EQ(correlation, 0);
}

// One 15 x 15 square per point, from (x - 7, y - 7) to (x + 8, y + 8) of its
// rounded position, clipped to the image.
TEST(LogoPointSquares, FifteenPixelSquaresClippedToTheImage)
{
    struct CCase {
        const char* Name;
        std::vector<CFeaturePointWithDescriptor> Points;
        BObj::CRect Bounds;
        int Area;
    };
    const CCase cases[] = {
        {"inside", {pointAt(50.4, 60.6)}, {43, 54, 58, 69}, 225},
        {"clipped at the origin", {pointAt(3, 3)}, {0, 0, 11, 11}, 121},
        {"clipped at the far corner", {pointAt(97.5, 98)}, {91, 91, 100, 100}, 81},
        // Two squares 10 apart overlap in 5 x 15 pixels.
        {"overlapping", {pointAt(30, 30), pointAt(40, 30)}, {23, 23, 48, 38}, 2 * 225 - 5 * 15},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Name);
        BObj::CArray<CFeaturePointWithDescriptor> points;
        for(const CFeaturePointWithDescriptor& point : c.Points) {
            points.Add(point);
        }
        const BObj::CPtr<IRegion> region = CreateLogoPointSquaresRegion(points, BObj::CSize(100, 100));
        EXPECT_EQ(region->GetBoundingRect(), c.Bounds);
        EXPECT_EQ(region->GetArea(), c.Area);
    }
}

} // namespace
