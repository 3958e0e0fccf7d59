/*
 * Tests the convex hull of a region at each step: reading the left and right outline, thinning
 * vertical runs, building the hull of points in outline order or in any order, and turning the
 * result back into a region. Point lists are compared exactly, so the starting vertex and the
 * direction are part of what is checked, not just the set of vertices. Region results are checked
 * by containment, bounding rectangle, area or object identity.
 */
#include "InternalErrorMatcher.h"
#include "RegionTestImages.h"
#include "regions/RegionConvexHull.h"
#include "regions/RegionObjects.h"
#include <vector>

using namespace Image;
using RegionTests::PictureOf;
using RegionTests::RegionFromPicture;
using RegionTests::RegionFromRect;

namespace {

using Points = std::vector<BObj::CPoint>;

Points ToVector(const CHullPoints& hull)
{
    return Points(hull.begin(), hull.end());
}

// Keeps the given order, which matters to the sorted hull function: it reads the points as an
// outline walked in sequence.
BObj::CArray<BObj::CPoint> ToArray(const Points& points)
{
    BObj::CArray<BObj::CPoint> array;
    for(const auto& p : points) {
        array.Add(p);
    }
    return array;
}

} // namespace

// Compares pointers, so an equal copy would fail. The right and bottom of a rectangle are
// exclusive: the first is one column of five rows, the second one row of five columns.
TEST(RegionConvexHullTest, OneRowOrOneColumnRegionIsReturnedItself)
{
    for(const BObj::CRect& rect : {BObj::CRect(3, 2, 4, 7), BObj::CRect(3, 2, 8, 3)}) {
        const BObj::CPtr<IRegion> region = RegionFromRect(rect);
        EXPECT_EQ(CalculateRegionConvexHull(region).Ptr(), region.Ptr());
    }
}

TEST(RegionConvexHullTest, RectangleOutlineAndHull)
{
    const BObj::CPtr<IRegion> region = RegionFromRect(BObj::CRect(2, 3, 7, 8));
    BObj::CArray<BObj::CPoint> left;
    BObj::CArray<BObj::CPoint> right;
    GetRegionOutlinePoints(region.Ptr(), left, right);
    // The pixels span columns 2 to 6 and rows 3 to 7. Each side is one vertical run, so its five
    // rows shrink to the two end points.
    EXPECT_EQ(Points(left.begin(), left.end()), (Points{{2, 3}, {2, 7}}));
    EXPECT_EQ(Points(right.begin(), right.end()), (Points{{6, 3}, {6, 7}}));

    CHullPoints hull;
    CalculateConvexHullOfSortedPoints(ToArray({{6, 3}, {6, 7}, {2, 7}, {2, 3}}), hull);
    EXPECT_EQ(ToVector(hull), (Points{{6, 3}, {6, 7}, {2, 7}, {2, 3}}));

    const BObj::CPtr<IRegion> hullRegion = CalculateRegionConvexHull(region);
    // A hull equal to its region is still a new object here, unlike the one-row and one-column
    // case.
    EXPECT_NE(hullRegion.Ptr(), region.Ptr());
    EXPECT_TRUE(hullRegion->IsEqual(*region));
}

TEST(RegionConvexHullTest, LShapeGetsItsConcaveCornerFilled)
{
    const BObj::CPtr<IRegion> region = RegionFromPicture({
        "##......",
        "##......",
        "##......",
        "##......",
        "##......",
        "##......",
        "########",
        "########",
    }, 10, 20);
    // In picture coordinates the slanted hull edge runs from (1, 0) to (7, 6), so x = y + 1. Row 5
    // reaches column 6, which takes in columns 3 and 5; row 2 reaches only column 3, which leaves
    // out column 6.
    const BObj::CPtr<IRegion> hull = CalculateRegionConvexHull(region);
    EXPECT_EQ(hull->GetBoundingRect(), region->GetBoundingRect());
    EXPECT_TRUE(hull->Contains(*region));
    // Inside the triangle of the corner, and beyond its diagonal.
    EXPECT_TRUE(hull->ContainsPoint(BObj::CPoint(10 + 3, 20 + 5)));
    EXPECT_TRUE(hull->ContainsPoint(BObj::CPoint(10 + 5, 20 + 5)));
    EXPECT_FALSE(hull->ContainsPoint(BObj::CPoint(10 + 7, 20 + 0)));
    EXPECT_FALSE(hull->ContainsPoint(BObj::CPoint(10 + 6, 20 + 2)));
    EXPECT_GT(hull->GetArea(), region->GetArea());
}

TEST(RegionConvexHullTest, RegionLeftOfColumnZeroIsReadShifted)
{
    const BObj::CPtr<IRegion> region = RegionFromPicture({
        "#...",
        "##..",
        "####",
    }, -6, 0);
    BObj::CArray<BObj::CPoint> left;
    BObj::CArray<BObj::CPoint> right;
    GetRegionOutlinePoints(region.Ptr(), left, right);
    EXPECT_EQ(Points(left.begin(), left.end()), (Points{{-6, 0}, {-6, 2}}));
    // Each row ends in a different column, so no right point can be dropped, while the left side
    // loses its middle row.
    EXPECT_EQ(Points(right.begin(), right.end()), (Points{{-6, 0}, {-5, 1}, {-3, 2}}));
    const BObj::CPtr<IRegion> hull = CalculateRegionConvexHull(region);
    EXPECT_TRUE(hull->Contains(*region));
    EXPECT_EQ(hull->GetBoundingRect(), region->GetBoundingRect());
}

TEST(RegionConvexHullTest, SimplifyVerticalRunsKeepsTheEndsAndTurns)
{
    BObj::CArray<BObj::CPoint> result;
    SimplifyVerticalRuns(ToArray({{1, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}, {2, 5}}), result);
    EXPECT_EQ(Points(result.begin(), result.end()), (Points{{1, 0}, {1, 2}, {2, 3}, {2, 5}}));
    // A lone point is both ends of its run and must appear once. The four points of the previous
    // call must also be gone from the reused array.
    SimplifyVerticalRuns(ToArray({{4, 4}}), result);
    EXPECT_EQ(Points(result.begin(), result.end()), (Points{{4, 4}}));
    EXPECT_INTERNAL_ERROR(SimplifyVerticalRuns(BObj::CArray<BObj::CPoint>(), result));
}

TEST(RegionConvexHullTest, HullOfPointSets)
{
    struct Case {
        Points input;
        Points hull;
    };
    // Both square cases start at (0, 4) and run through (0, 0) and (4, 0) to (4, 4), clockwise
    // with y pointing down.
    const std::vector<Case> cases = {
        // A duplicate and an inner point.
        {{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 2}, {4, 0}}, {{0, 4}, {0, 0}, {4, 0}, {4, 4}}},
        {{{5, 7}}, {{5, 7}}},
        {{{5, 7}, {5, 7}}, {{5, 7}}},
        {{{3, 9}, {1, 2}}, {{3, 9}, {1, 2}}},
        // Collinear points give the two ends of their line, the far end first.
        {{{2, 2}, {0, 0}, {3, 3}, {1, 1}}, {{3, 3}, {0, 0}}},
        {{{4, 0}, {1, 0}, {9, 0}, {6, 0}}, {{9, 0}, {1, 0}}},
        {{{0, 5}, {0, 1}, {0, 3}}, {{0, 5}, {0, 1}}},
        // Collinear points on the hull's edges are dropped.
        {{{0, 0}, {2, 0}, {4, 0}, {4, 2}, {4, 4}, {2, 4}, {0, 4}, {0, 2}}, {{0, 4}, {0, 0}, {4, 0}, {4, 4}}},
    };
    for(const Case& c : cases) {
        CHullPoints hull;
        CalculateConvexHullOfPoints(ToArray(c.input), hull);
        EXPECT_EQ(ToVector(hull), c.hull);
    }
    CHullPoints hull;
    EXPECT_INTERNAL_ERROR(CalculateConvexHullOfPoints(BObj::CArray<BObj::CPoint>(), hull));
}

TEST(RegionConvexHullTest, HullOfSortedOutlines)
{
    CHullPoints hull;
    // Collinear outline that doubles back: the stack never runs empty.
    CalculateConvexHullOfSortedPoints(ToArray({{0, 0}, {1, 1}, {2, 2}, {1, 1}}), hull);
    EXPECT_EQ(ToVector(hull), (Points{{0, 0}, {2, 2}}));
    // The hull still holds two points from the call before, so this also checks that old output is
    // replaced.
    CalculateConvexHullOfSortedPoints(ToArray({{3, 3}}), hull);
    EXPECT_EQ(ToVector(hull), (Points{{3, 3}}));
    // A clockwise outline with a notch: the notch goes.
    CalculateConvexHullOfSortedPoints(ToArray({{0, 0}, {4, 0}, {2, 2}, {4, 4}, {0, 4}}), hull);
    // At (2, 2) the step (-2, 2) is followed by (2, 2), a cross product of -8, while the corner at
    // (4, 0) turns the other way once the notch is gone, with +16.
    EXPECT_EQ(ToVector(hull), (Points{{0, 0}, {4, 0}, {4, 4}, {0, 4}}));
    EXPECT_INTERNAL_ERROR(CalculateConvexHullOfSortedPoints(BObj::CArray<BObj::CPoint>(), hull));
}

TEST(RegionConvexHullTest, DiagonalLineRegionKeepsItsPixels)
{
    const BObj::CPtr<IRegion> region = RegionFromPicture({
        "#....",
        ".#...",
        "..#..",
        "...#.",
        "....#",
    });
    // The pixel positions lie on one line, so their hull has no area, yet the region made from it
    // must still cover all five pixels. Extra pixels within the bounding rectangle would pass.
    const BObj::CPtr<IRegion> hull = CalculateRegionConvexHull(region);
    EXPECT_TRUE(hull->Contains(*region));
    EXPECT_EQ(hull->GetBoundingRect(), region->GetBoundingRect());
}

TEST(RegionConvexHullTest, MissingOrEmptyRegionIsAnInternalError)
{
    EXPECT_INTERNAL_ERROR(CalculateRegionConvexHull(nullptr));
    EXPECT_INTERNAL_ERROR(CalculateRegionConvexHull(CreateEmptyRegion()));
    BObj::CArray<BObj::CPoint> left;
    BObj::CArray<BObj::CPoint> right;
    EXPECT_INTERNAL_ERROR(GetRegionOutlinePoints(CreateEmptyRegion().Ptr(), left, right));
}
