// Contour tracing and simplification of image-module regions.
#include "math/RegionSimplifier.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using namespace Image;
using BObj::CArray;
using BObj::CPoint;

namespace {

BObj::CPtr<IRegion> PolygonRegion(const std::vector<CPoint>& corners)
{
    auto region = BObj::CreateObject<IRegion>(u"Image.Region");
    region->SetPolygon(corners.data(), static_cast<int>(corners.size()));
    return region;
}

BObj::CPtr<IRegion> RectRegion(const BObj::CRect& rect)
{
    auto region = BObj::CreateObject<IRegion>(u"Image.Region");
    // Right and bottom are exclusive: {10, 20, 110, 70} covers pixels up to (109, 69).
    region->SetRect(rect);
    return region;
}

std::vector<CPoint> Simplified(const IRegion* region, double a = 1.0, double b = 45.0, double c = 0.2)
{
    CArray<CPoint> result;
    // The output array must be empty on entry, so each call uses a new one.
    RegionSimplifier::Simplify(region, a, b, c, result);
    return std::vector<CPoint>(result.begin(), result.end());
}

} // namespace

TEST(RegionSimplifierTest, ContourRunsClockwiseAndRepeatsItsStart)
{
    CArray<CPoint> contour;
    // Four pixels give six points: after closing at (0, 0) the contour also repeats its second
    // point, (1, 0).
    RegionSimplifier::TraceContour(RectRegion({0, 0, 2, 2}).Ptr(), contour);
    EXPECT_EQ(std::vector<CPoint>(contour.begin(), contour.end()),
        (std::vector<CPoint>{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 0}}));

    // A single pixel has no neighbour: a one-point contour.
    CArray<CPoint> single;
    RegionSimplifier::TraceContour(RectRegion({5, 5, 6, 6}).Ptr(), single);
    EXPECT_EQ(std::vector<CPoint>(single.begin(), single.end()), (std::vector<CPoint>{{5, 5}}));

    CArray<CPoint> none;
    RegionSimplifier::TraceContour(BObj::CreateObject<IRegion>(u"Image.Region").Ptr(), none);
    EXPECT_TRUE(none.IsEmpty());
    // contour still holds the six points from above, and an output array that is not empty is
    // refused.
    EXPECT_THROW(RegionSimplifier::TraceContour(RectRegion({0, 0, 2, 2}).Ptr(), contour), BObj::CInternalError);
}

TEST(RegionSimplifierTest, RectangleGivesItsFourCornerPixels)
{
    EXPECT_EQ(Simplified(RectRegion({10, 20, 110, 70}).Ptr()),
        (std::vector<CPoint>{{10, 20}, {109, 20}, {109, 69}, {10, 69}}));
}

TEST(RegionSimplifierTest, CutCornerIsSquaredOff)
{
    // The top-left corner cut along the diagonal from (15, 20) to (10, 25).
    const auto region = PolygonRegion({{15, 20}, {109, 20}, {109, 69}, {10, 69}, {10, 25}});
    // The cut is sqrt(5^2 + 5^2), about 7 pixels long. Its two ends give way to the point where
    // the neighbouring edges y = 20 and x = 10 meet, (10, 20), so five vertices become four.
    EXPECT_EQ(Simplified(region.Ptr()), (std::vector<CPoint>{{109, 20}, {109, 69}, {10, 69}, {10, 20}}));

    // Squaring leaves a cut longer than 15 pixels (the removal passes are off).
    const auto longCut = PolygonRegion({{30, 20}, {109, 20}, {109, 69}, {10, 69}, {10, 40}});
    // This cut spans 20 by 20 pixels and is about 28 long. With the default angle and area a later
    // pass could change the outline and hide what squaring did.
    EXPECT_EQ(Simplified(longCut.Ptr(), 1.0, 0, 0),
        (std::vector<CPoint>{{30, 20}, {109, 20}, {109, 69}, {10, 69}, {10, 40}}));
}

TEST(RegionSimplifierTest, AngleAndAreaPasses)
{
    // A flat roof: the peak turns the outline by about 11 degrees and cuts
    // off a triangle of 250 pixels.
    const auto house = PolygonRegion({{0, 20}, {50, 15}, {100, 20}, {100, 70}, {0, 70}});
    struct CCase {
        double angle;
        double area;
        int vertices;
    };
    // A zero switches its pass off, so each pass is tried alone. The house covers about 100 * 50 +
    // 250 = 5250 pixels and the area value is a share of that, which gives the budgets noted
    // below.
    const CCase cases[] = {
        {0, 0, 5}, // neither pass removes anything
        {45, 0, 4}, // the angle pass removes the peak
        {10, 0, 5}, // the peak bends more than 10 degrees
        {0, 0.2, 4}, // budget about 1000 > 250
        {0, 0.01, 5}, // budget about 50 < 250
    };
    for(const CCase& c : cases) {
        const auto polygon = Simplified(house.Ptr(), 1.0, c.angle, c.area);
        EXPECT_EQ(static_cast<int>(polygon.size()), c.vertices) << c.angle << " " << c.area;
    }

    // Three vertices are never reduced.
    const auto triangle = PolygonRegion({{0, 0}, {60, 0}, {0, 60}});
    // An angle of 179 and an area share of 10 would permit a removal here, so it is the minimum of
    // three vertices that stops it.
    EXPECT_EQ(Simplified(triangle.Ptr(), 1.0, 179, 10).size(), 3u);
}

TEST(RegionSimplifierTest, SmallAndEmptyRegions)
{
    EXPECT_TRUE(Simplified(BObj::CreateObject<IRegion>(u"Image.Region").Ptr()).empty());
    // One pixel comes back as the same point twice, so a caller must be ready for fewer than three
    // distinct vertices.
    EXPECT_EQ(Simplified(RectRegion({3, 4, 4, 5}).Ptr()), (std::vector<CPoint>{{3, 4}, {3, 4}}));
}

TEST(RegionSimplifierTest, BrokenPreconditionsAreInternalErrors)
{
    const auto region = RectRegion({0, 0, 10, 10});
    CArray<CPoint> result;
    // Each call breaks one condition: a null region, a zero first number, a negative angle, a
    // negative area. Zero is refused for the first number but accepted for the other two.
    EXPECT_THROW(RegionSimplifier::Simplify(nullptr, 1, 45, 0.2, result), BObj::CInternalError);
    EXPECT_THROW(RegionSimplifier::Simplify(region.Ptr(), 0, 45, 0.2, result), BObj::CInternalError);
    EXPECT_THROW(RegionSimplifier::Simplify(region.Ptr(), 1, -1, 0.2, result), BObj::CInternalError);
    EXPECT_THROW(RegionSimplifier::Simplify(region.Ptr(), 1, 45, -0.1, result), BObj::CInternalError);
    result.Add(CPoint(1, 1));
    EXPECT_THROW(RegionSimplifier::Simplify(region.Ptr(), 1, 45, 0.2, result), BObj::CInternalError);
}

TEST(RegionSimplifierTest, DistanceAndIntersection)
{
    // Equal line points give no direction, so the distance to that point is returned: sqrt(9 + 16)
    // = 5.
    EXPECT_DOUBLE_EQ(RegionSimplifier::DistanceToLine({3, 4}, {0, 0}, {0, 0}), 5);
    EXPECT_DOUBLE_EQ(RegionSimplifier::DistanceToLine({3, 4}, {0, 0}, {10, 0}), 4);
    EXPECT_DOUBLE_EQ(RegionSimplifier::DistanceToLine({0, 2}, {0, 0}, {2, 2}), std::sqrt(2.0));

    const CArray<CPoint> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_EQ(RegionSimplifier::IntersectLines(square, 0, 1), CPoint(10, 0));
    EXPECT_EQ(RegionSimplifier::IntersectLines(square, 2, 3), CPoint(0, 10));
    // (0, 0)-(3, 1) with the line x = 2: y = 2/3 rounds to 1.
    const CArray<CPoint> slanted = {{0, 0}, {3, 1}, {2, 5}, {2, -5}};
    EXPECT_EQ(RegionSimplifier::IntersectLines(slanted, 0, 2), CPoint(2, 1));
    // Far from the origin the 64-bit products, times a difference, leave 64 bits.
    const int s = 1 << 25;
    // s^2 is 2^50 and one more factor s gives 2^75, while a signed 64-bit integer ends below 2^63.
    const CArray<CPoint> far = {{s, s}, {2 * s, s}, {2 * s, 2 * s}, {s, 2 * s}};
    EXPECT_EQ(RegionSimplifier::IntersectLines(far, 0, 1), CPoint(2 * s, s));
    EXPECT_EQ(RegionSimplifier::IntersectLines(far, 1, 2), CPoint(2 * s, 2 * s));
    EXPECT_THROW(RegionSimplifier::IntersectLines(square, 3, 1), BObj::CInternalError); // parallel
    // Four points allow the indices 0 to 3; others are refused, not wrapped around.
    EXPECT_THROW(RegionSimplifier::IntersectLines(square, 4, 1), BObj::CInternalError);
    EXPECT_THROW(RegionSimplifier::IntersectLines(square, 0, -1), BObj::CInternalError);
    CArray<CPoint> empty;
    EXPECT_THROW(RegionSimplifier::SquareCorners(empty), BObj::CInternalError);
}
