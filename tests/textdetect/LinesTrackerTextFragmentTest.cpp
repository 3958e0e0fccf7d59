/*
 * Builds text fragments from small hand-made words and checks each step that prepares them for
 * line tracking, with coordinates chosen so that results can be worked out by hand. The steps run
 * in the order the tests follow: objects become fragments, a main direction is found, fragments
 * and guide lines are split along and across it, a group is normalised, and segments and bridges
 * are collected from it. Functions that fill a caller's array expect it to be empty on entry,
 * which several tests check by passing one that already holds results. Precondition tests accept
 * whatever source the internal error reports, as long as there is one.
 */
#include "LinesTrackerFixtures.h"
#include "support/ErrorChecks.h"
#include "geometry/Quadrangle.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

using namespace Image;
using namespace LinesTrackerTest;
using TestSupport::InternalErrorSource;
using TextDetectTest::Box;
using TextDetectTest::Corners;

// A detected object that is not a text object.
class CPlainObject : public IDetectedObject {
public:
    BObj::CPtr<IRegion> GetRegion() const override { return nullptr; }
    BObj::CRect GetBoundingRect() const override { return BObj::CRect(0, 0, 10, 10); }
    Zentrope::Geometry::CFPolygon GetFloatQuadrangle() const override { return {}; }
    // A valid quadrangle, the corner pixels of the rectangle above, so that a refusal of this
    // object comes from its type and not from its shape.
    CPolygon GetQuadrangle() const override { return Box(0, 0, 9, 9); }
    double GetConfidence() const override { return 1; }
    void ConvertCoordinates(const ICoordinatesConverter*, bool) override {}
    BObj::CPtr<IDetectedObject> Clone() const override { return nullptr; }
};

// The upright box in normal corner order.
CPolygon Upright(int left, int top, int right, int bottom)
{
    CPolygon box = Box(left, top, right, bottom);
    // Normalises in place. The bridge tests refer to sides by index, so the corners must start at
    // the top left: side 0 is the top, 1 the right, 2 the bottom and 3 the left.
    Zentrope::Geometry::NormalizeQuadrangle(box);
    return box;
}

// The box and centre line stay the same whatever the direction, so they need not agree with it.
// Use it only where the result depends on Direction and Index; Height and Length are not set here.
CLinesTrackerTextFragment Fragment(const CFloatVector& direction)
{
    CLinesTrackerTextFragment fragment;
    fragment.Direction = direction;
    fragment.Quadrangle = Upright(0, 0, 40, 10);
    fragment.CenterPolyline = CPolyline{{0, 5}, {40, 5}};
    return fragment;
}

CLinesTrackerTextFragments Directions(std::initializer_list<CFloatVector> directions)
{
    CLinesTrackerTextFragments fragments;
    int index = 0;
    for(const CFloatVector& direction : directions) {
        fragments.Add(Fragment(direction));
        // Set on the stored element after Add. The number is the position in the list, which lets
        // a test tell fragments apart once they have been split.
        fragments.Last().Index = index++;
    }
    return fragments;
}

std::vector<int> IndexesOf(const CLinesTrackerTextFragments& fragments)
{
    std::vector<int> indexes;
    for(const CLinesTrackerTextFragment& fragment : fragments) {
        indexes.push_back(fragment.Index);
    }
    return indexes;
}

// The turned word is built on a 3-4-5 triangle: the side (30, 40) is exactly 50 long and the side
// (-8, 6) exactly 10, so lengths can be compared without a tolerance.
TEST(LinesTrackerTextFragments, RecordsTakeTheExactSidesTheCentreLineAndThePosition)
{
    // A word turned by atan(4/3): long sides 50, short sides 10.
    const CLinesTrackerTextFragments fragments = Fragments({Word(10, 20, 50, 30),
        TextObject(Corners({{30, 40}, {0, 0}, {-8, 6}, {22, 46}}), CPolyline{{-4, 3}, {11, 23}, {26, 43}})});
    ASSERT_EQ(fragments.Size(), 2);
    EXPECT_EQ(fragments[0].Height, 10);
    EXPECT_EQ(fragments[0].Length, 40);
    // Direction runs from the first to the last centre point and is not scaled to length 1: (50,
    // 25) - (10, 25) gives (40, 0).
    EXPECT_EQ(fragments[0].Direction, CFloatVector(40, 0));
    EXPECT_EQ(PointsOf(fragments[0].Quadrangle), (std::vector<BObj::CPoint>{{10, 20}, {50, 20}, {50, 30}, {10, 30}}));
    EXPECT_EQ(fragments[0].Index, 0);
    EXPECT_EQ(fragments[1].Height, 10);
    EXPECT_EQ(fragments[1].Length, 50);
    EXPECT_EQ(fragments[1].Direction, CFloatVector(30, 40));
    EXPECT_EQ(PointsOf(fragments[1].CenterPolyline), (std::vector<BObj::CPoint>{{-4, 3}, {11, 23}, {26, 43}}));
    EXPECT_EQ(fragments[1].Index, 1);
}

TEST(LinesTrackerTextFragments, QuadranglesWithoutNormalOrderGiveFourDistinctCornersOfTheirBounds)
{
    struct {
        CPolygon quadrangle;
        std::vector<BObj::CPoint> corners;
        double height;
        double length;
    } const cases[] = {
        // Collinear corners: the pixel corners of the bounding rectangle.
        {Corners({{0, 0}, {10, 5}, {20, 10}, {30, 15}}), {{0, 0}, {30, 0}, {30, 15}, {0, 15}}, 15, 30},
        // One pixel wide: the pixel corners would coincide; the outline of the pixels stands in.
        {Corners({{5, 0}, {5, 3}, {5, 7}, {5, 10}}), {{5, 0}, {6, 0}, {6, 11}, {5, 11}}, 1, 11},
        // One pixel high.
        {Corners({{2, 4}, {9, 4}, {20, 4}, {30, 4}}), {{2, 4}, {31, 4}, {31, 5}, {2, 5}}, 1, 29},
        // A single pixel.
        {Corners({{3, 3}, {3, 3}, {3, 3}, {3, 3}}), {{3, 3}, {4, 3}, {4, 4}, {3, 4}}, 1, 1},
    };
    for(const auto& c : cases) {
        // The centre line is a one-pixel dummy unrelated to the corners, so the expected Height
        // and Length can come only from the replaced quadrangle: its shorter and its longer side.
        const CLinesTrackerTextFragments fragments = Fragments({TextObject(c.quadrangle, CPolyline{{0, 0}, {1, 0}})});
        ASSERT_EQ(fragments.Size(), 1);
        EXPECT_EQ(PointsOf(fragments[0].Quadrangle), c.corners);
        EXPECT_EQ(fragments[0].Height, c.height);
        EXPECT_EQ(fragments[0].Length, c.length);
    }
}

TEST(LinesTrackerTextFragments, ObjectsWithoutTextOrCentrePointsAreInternalErrors)
{
    const BObj::CPtr<IDetectedObject> plain(new CPlainObject);
    // The plain object follows a valid word, so the type has to be checked for later items too,
    // not just for the first.
    EXPECT_NE(InternalErrorSource([&] { Fragments({Word(0, 0, 40, 10), plain}); }), "");
    EXPECT_NE(InternalErrorSource([&] { Fragments({TextObject(Box(0, 0, 40, 10), CPolyline())}); }), "");
    // The target already holds a fragment; building into it must be refused rather than append to
    // it or overwrite it.
    CLinesTrackerTextFragments filled = Fragments({Word(0, 0, 40, 10)});
    EXPECT_NE(InternalErrorSource([&] { BuildTextFragments(*Collection({Word(0, 0, 40, 10)}), filled); }), "");
}

TEST(LinesTrackerTextFragments, MainDirectionComesFromTheStrongestWindow)
{
    struct {
        CLinesTrackerTextFragments fragments;
        // Both results have length 1 and are turned so that x + y is not negative: (-10, 0) gives
        // (1, 0), while (8, -6), with the sum 2, keeps its sign and gives (0.8, -0.6).
        CFloatVector main;
        CFloatVector perpendicular;
    } const cases[] = {
        // Bins 10, 10 and 0: windows 9, 10 and 11 tie, 9 wins; right and left add up.
        {Directions({{10, 0}, {-10, 0}, {0, 10}}), {1, 0}, {0, 1}},
        {Directions({{-10, 0}}), {1, 0}, {0, 1}},
        {Directions({{8, -6}}), {0.8, -0.6}, {0.6, 0.8}},
        // (-0.8, 0.6) has a negative sum and is turned.
        {Directions({{6, 8}}), {0.6, 0.8}, {0.8, -0.6}},
        // The heavier window wins over the more numerous one; a point-like
        // fragment adds nothing.
        {Directions({{0, 5}, {0, 5}, {0, 5}, {20, 0}, {0, 0}}), {1, 0}, {0, 1}},
    };
    for(const auto& c : cases) {
        CFloatVector main;
        CFloatVector perpendicular;
        ASSERT_TRUE(FindMainDirection(c.fragments, main, perpendicular));
        EXPECT_NEAR(main.x, c.main.x, 1e-12);
        EXPECT_NEAR(main.y, c.main.y, 1e-12);
        EXPECT_NEAR(perpendicular.x, c.perpendicular.x, 1e-12);
        EXPECT_NEAR(perpendicular.y, c.perpendicular.y, 1e-12);
    }
}

TEST(LinesTrackerTextFragments, WordsRightLeftAndDownGiveTheHorizontalGroupOfTwoAndTheVerticalOfOne)
{
    // The second word's centre line runs from right to left, giving (-10, 0). It must strengthen
    // the horizontal direction, not cancel the first word's (10, 0).
    const CLinesTrackerTextFragments fragments = Fragments({TextObject(Box(0, 0, 10, 4), CPolyline{{0, 2}, {10, 2}}),
        TextObject(Box(20, 0, 30, 4), CPolyline{{30, 2}, {20, 2}}),
        TextObject(Box(40, 0, 44, 10), CPolyline{{42, 0}, {42, 10}})});
    CFloatVector main;
    CFloatVector perpendicular;
    ASSERT_TRUE(FindMainDirection(fragments, main, perpendicular));
    EXPECT_EQ(main, CFloatVector(1, 0));
    EXPECT_EQ(perpendicular, CFloatVector(0, 1));
    CLinesTrackerTextFragments along;
    CLinesTrackerTextFragments across;
    SplitFragmentsByOrientation(main, fragments, along, across);
    EXPECT_EQ(IndexesOf(along), (std::vector<int>{0, 1}));
    EXPECT_EQ(IndexesOf(across), (std::vector<int>{2}));
}

TEST(LinesTrackerTextFragments, NoDirectionWithoutFragmentsOrWithOpposingOnes)
{
    // Start values that no result could equal, since (7, 7) is not of length 1. The checks at the
    // end show that a failed search leaves both outputs untouched.
    CFloatVector main(7, 7);
    CFloatVector perpendicular(7, 7);
    EXPECT_FALSE(FindMainDirection(CLinesTrackerTextFragments(), main, perpendicular));
    EXPECT_FALSE(FindMainDirection(Directions({{0, 0}, {0, 0}}), main, perpendicular));
    // Shorter than 1e-8: no direction.
    EXPECT_FALSE(FindMainDirection(Directions({{1e-9, 0}, {0, -1e-9}}), main, perpendicular));
    EXPECT_EQ(main, CFloatVector(7, 7));
    EXPECT_EQ(perpendicular, CFloatVector(7, 7));
}

TEST(LinesTrackerTextFragments, OrientationSplitIsStrictAtFortyFiveDegreesAndCopiesPointLikeFragments)
{
    const CLinesTrackerTextFragments fragments =
        Directions({{10, 0}, {-10, 0}, {0, 10}, {10, 10}, {0, 0}, {10, -9}, {-3, 10}});
    CLinesTrackerTextFragments along;
    CLinesTrackerTextFragments across;
    SplitFragmentsByOrientation(CFloatVector(1, 0), fragments, along, across);
    // A fragment goes along only if its part along the direction is strictly the larger: (10, -9)
    // does, (10, 10) goes across. The point-like fragment 4 is in both lists, so seven fragments
    // give eight entries.
    EXPECT_EQ(IndexesOf(along), (std::vector<int>{0, 1, 4, 5}));
    EXPECT_EQ(IndexesOf(across), (std::vector<int>{2, 3, 4, 6}));
    // Both targets still hold the first split, which is what the second call must refuse.
    EXPECT_NE(InternalErrorSource([&] { SplitFragmentsByOrientation(CFloatVector(1, 0), fragments, along, across); }),
        "");
}

TEST(LinesTrackerTextFragments, GuideLinesSplitByTheirEnds)
{
    // Only the first and last points count: the first guide climbs to y = 50 but its ends differ
    // by (100, 2), so it goes along. The guide of a single point has no direction and goes to both
    // lists.
    const CLinesTrackerPolylines guides = {CPolyline{{0, 0}, {50, 50}, {100, 2}}, CPolyline{{5, 0}, {6, 40}},
        CPolyline{{3, 3}}};
    CLinesTrackerPolylines along;
    CLinesTrackerPolylines across;
    SplitGuideLinesByOrientation(CFloatVector(1, 0), guides, along, across);
    ASSERT_EQ(along.Size(), 2);
    ASSERT_EQ(across.Size(), 2);
    EXPECT_EQ(PointsOf(along[0]), PointsOf(guides[0]));
    EXPECT_EQ(PointsOf(along[1]), PointsOf(guides[2]));
    EXPECT_EQ(PointsOf(across[0]), PointsOf(guides[1]));
    EXPECT_EQ(PointsOf(across[1]), PointsOf(guides[2]));
    // Fresh, empty targets, so that the error can come only from the guide without points.
    CLinesTrackerPolylines more;
    CLinesTrackerPolylines rest;
    EXPECT_NE(InternalErrorSource([&] {
        SplitGuideLinesByOrientation(CFloatVector(1, 0), CLinesTrackerPolylines{CPolyline()}, more, rest);
    }), "");
}

TEST(LinesTrackerTextFragments, NormalisationTurnsBackwardLinesAndShiftsTheGroupToItsBounds)
{
    CLinesTrackerFragmentGroup group;
    group.Fragments = Fragments({Word(100, 50, 140, 60),
        TextObject(Box(150, 52, 200, 66), CPolyline{{200, 59}, {175, 58}, {150, 59}}),
        TextObject(Box(210, 50, 220, 60), CPolyline{{215, 55}})});
    group.GuideLines = {CPolyline{{90, 70}, {230, 45}}};
    group.Direction = CFloatVector(1, 0);
    // The guide line alone sets these bounds, reaching beyond the words on every side. Right and
    // bottom are exclusive: the last points at x = 230 and y = 70 give 231 and 71. The returned
    // rectangle is in the coordinates from before the shift.
    EXPECT_EQ(NormalizeFragmentGroup(group), BObj::CRect(90, 45, 231, 71));
    EXPECT_EQ(group.Size, BObj::CSize(141, 26));
    EXPECT_DOUBLE_EQ(group.MeanHeight, (10 + 14 + 10) / 3.0);
    // Everything moves by (-90, -45), so the corner (100, 50) becomes (10, 5).
    EXPECT_EQ(PointsOf(group.Fragments[0].Quadrangle), (std::vector<BObj::CPoint>{{10, 5}, {50, 5}, {50, 15}, {10, 15}}));
    // Reversed as well as shifted: the former last point (150, 59) now comes first as (60, 14),
    // and Direction turns from (-50, 0) to (50, 0) with it.
    EXPECT_EQ(PointsOf(group.Fragments[1].CenterPolyline), (std::vector<BObj::CPoint>{{60, 14}, {85, 13}, {110, 14}}));
    EXPECT_EQ(group.Fragments[1].Direction, CFloatVector(50, 0));
    EXPECT_EQ(PointsOf(group.Fragments[2].CenterPolyline), (std::vector<BObj::CPoint>{{125, 10}}));
    EXPECT_EQ(PointsOf(group.GuideLines[0]), (std::vector<BObj::CPoint>{{0, 25}, {140, 0}}));

    // Each of these two groups breaks one precondition only: the first has a direction but no
    // fragments, the second has fragments but no direction set.
    CLinesTrackerFragmentGroup empty;
    empty.Direction = CFloatVector(1, 0);
    EXPECT_NE(InternalErrorSource([&] { NormalizeFragmentGroup(empty); }), "");
    CLinesTrackerFragmentGroup undirected;
    undirected.Fragments = Fragments({Word(0, 0, 40, 10)});
    EXPECT_NE(InternalErrorSource([&] { NormalizeFragmentGroup(undirected); }), "");
}

TEST(LinesTrackerTextFragments, EdgeSegmentsAreTheLongSidesOfElongatedFragments)
{
    // The words start at (0, 0), so normalising in Group leaves the coordinates as written. The
    // third box is 19 by 10, just short of twice its height, and gives no edges; the fourth, 20 by
    // 10, does.
    const CLinesTrackerFragmentGroup group = Group({
        TextObject(Box(0, 0, 40, 10), CPolyline{{0, 5}, {10, 5}, {30, 6}, {40, 5}}),
        TextObject(Box(50, 0, 60, 40), CPolyline{{55, 0}, {55, 40}}),
        TextObject(Box(70, 0, 89, 10), CPolyline{{70, 5}, {80, 5}, {89, 5}}),
        TextObject(Box(100, 0, 120, 10), CPolyline{{100, 5}, {120, 5}}),
    });
    CLinesTrackerSegments edges;
    CLinesTrackerSegments middles;
    CollectEdgeAndMiddleSegments(group, edges, middles);
    EXPECT_EQ(SegmentsOf(edges), (std::vector<CSegment>{{{0, 0}, {40, 0}}, {{40, 10}, {0, 10}},
        {{60, 0}, {60, 40}}, {{50, 40}, {50, 0}}, {{100, 0}, {120, 0}}, {{120, 10}, {100, 10}}}));
    // In the first word the step of exactly 10, its height, is left out, while the last one, about
    // 10.05 long, is kept. The centre lines of only two points give nothing, although they are 40
    // and 20 long.
    EXPECT_EQ(SegmentsOf(middles), (std::vector<CSegment>{{{10, 5}, {30, 6}}, {{30, 6}, {40, 5}}}));
    EXPECT_NE(InternalErrorSource([&] { CollectEdgeAndMiddleSegments(group, edges, middles); }), "");
}

TEST(LinesTrackerTextFragments, DegenerateFragmentsNeedNoDivisionByTheirHeight)
{
    CLinesTrackerTextFragment fragment;
    struct {
        double height;
        double length;
        bool elongated;
    } const cases[] = {{0, 0, false}, {0, 5, true}, {1, 2, true}, {1, 1.999, false}};
    // The limit of twice the height is inclusive. With both values 0 the comparison 0 >= 0 would
    // hold, yet a fragment without length must not count as elongated.
    for(const auto& c : cases) {
        fragment.Height = c.height;
        fragment.Length = c.length;
        EXPECT_EQ(IsElongatedFragment(fragment), c.elongated) << c.height << " " << c.length;
    }
}

TEST(LinesTrackerTextFragments, BridgesJoinNeighboursAlongTheDirection)
{
    const CLinesTrackerFragmentGroup group = Group({Word(50, 0, 90, 10), Word(0, 0, 40, 10), Word(91, 0, 131, 10),
        Word(140, 0, 150, 10), Word(0, 30, 40, 40)});
    // Cluster order does not matter: the fragments are taken along the direction.
    const CLinesTrackerIndexLists clusters = {{0, 3, 1, 2}, {4}};
    CLinesTrackerSegments bridges;
    // Neighbours are sought within a cluster only, so word 4, alone in its list, gets no bridge.
    CollectBridgeSegments(group, clusters, CFloatVector(1, 0), bridges);
    // 1 -> 0 bridges (50, 5) to (40, 5); 0 -> 2 is one pixel long; 3 is square.
    EXPECT_EQ(SegmentsOf(bridges), (std::vector<CSegment>{{{50, 5}, {40, 5}}}));

    // On equal lengths the first candidate wins: side 1 of A to side 3 of B.
    EXPECT_EQ(GetQuadrangleBridge(Upright(0, 0, 10, 10), Upright(0, 0, 10, 10)), CSegment({10, 5}, {0, 5}));
    // Across the direction the bridge joins sides 2 and 0.
    EXPECT_EQ(GetQuadrangleBridge(Upright(0, 20, 40, 30), Upright(0, 0, 40, 10)), CSegment({20, 20}, {20, 10}));
}

} // namespace
