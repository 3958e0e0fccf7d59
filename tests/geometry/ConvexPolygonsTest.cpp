// Convex polygon algorithms: Minkowski sums, overlap, intersection, union, IoU.
#include "GeometryTestSupport.h"
#include "geometry/ConvexHull.h"
#include "geometry/ConvexPolygons.h"
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace Zentrope::Geometry;
using GeometryTest::Area;
using GeometryTest::IsCanonicalConvex;
using GeometryTest::MakeFPolygon;
using GeometryTest::PointsOf;
using GeometryTest::Square;

namespace {

// The constructor used here builds the hull of its input, so callers may list points in whatever
// order, with interior or collinear ones among them. Three points on one line come back as a
// segment of two vertices.
CFPolygon Hull(const std::vector<CFPoint>& points)
{
    return CFPolygon(points.data(), static_cast<int>(points.size()));
}

// Each call starts from a fresh array because Union throws when its result array already holds
// polygons. The copy into a std::vector is for the callers' convenience.
std::vector<CFPolygon> UnionOf(const CFPolygon& a, const CFPolygon& b)
{
    BObj::CArray<CFPolygon> result;
    CConvexPolygonIntersector(a, b).Union(result);
    return std::vector<CFPolygon>(result.begin(), result.end());
}

// Plain clipping of a polygon by each side of a counterclockwise convex
// polygon in turn (the half-plane to the left of the side is kept).
std::vector<CFPoint> ClipByConvex(std::vector<CFPoint> subject, const std::vector<CFPoint>& clip)
{
    // Once the subject is empty, no further side can bring anything back, so the loop stops early.
    for(size_t i = 0; i < clip.size() && !subject.empty(); ++i) {
        const CFPoint& c1 = clip[i];
        const CFPoint& c2 = clip[(i + 1) % clip.size()];
        // The cross product is positive to the left of c1-c2, zero on its line and negative to the
        // right. It is not divided by the side's length, so only its sign and the ratio of two
        // values for the same side mean anything.
        const auto side = [&](const CFPoint& p) { return (c2.x - c1.x) * (p.y - c1.y) - (c2.y - c1.y) * (p.x - c1.x); };
        std::vector<CFPoint> kept;
        for(size_t k = 0; k < subject.size(); ++k) {
            const CFPoint& p = subject[k];
            const CFPoint& q = subject[(k + 1) % subject.size()];
            const double sp = side(p);
            const double sq = side(q);
            // Points exactly on the line are kept, so polygons that merely touch leave a remainder
            // without area.
            if(sp >= 0) {
                kept.push_back(p);
            }
            // One end is kept and the other is not, so sp and sq differ and the division is never
            // by zero. Clipping (2, 0)-(2, 2) by the side (1, 1)-(3, 1) gives sp = -2, sq = 2, t =
            // 0.5 and the crossing (2, 1). An end lying on the line may be added twice, which adds
            // a side of length 0 and no area.
            if((sp >= 0) != (sq >= 0)) {
                const double t = sp / (sp - sq);
                kept.emplace_back(p.x + t * (q.x - p.x), p.y + t * (q.y - p.y));
            }
        }
        subject = kept;
    }
    return subject;
}

// A random convex polygon: the hull of points around a centre, or a
// rotated rectangle, or a regular polygon.
CFPolygon RandomConvexPolygon(std::mt19937& random, double centreRange, double sizeRange)
{
    std::uniform_real_distribution<double> centre(-centreRange, centreRange);
    // sizeRange must not be less than 0.2, since the distribution needs its lower bound first.
    std::uniform_real_distribution<double> size(0.2, sizeRange);
    std::uniform_real_distribution<double> angle(0, 2 * std::numbers::pi);
    const CFPoint c(centre(random), centre(random));
    std::vector<CFPoint> points;
    switch(random() % 3) {
    case 0: {
        const int count = 3 + static_cast<int>(random() % 30);
        const double r = size(random);
        for(int k = 0; k < count; ++k) {
            const double a = angle(random);
            // The square root spreads the points evenly over the disc; a plain uniform distance
            // would crowd them around the centre.
            const double d = r * std::sqrt(std::uniform_real_distribution<double>(0, 1)(random));
            points.emplace_back(c.x + d * std::cos(a), c.y + d * std::sin(a));
        }
        break;
    }
    case 1: {
        const double w = size(random);
        const double h = size(random);
        const double a = angle(random);
        // w and h are half the side lengths, so the rectangle measures 2w by 2h. Each corner is
        // rotated by a around the origin and then moved to c.
        for(const auto& [u, v] : {std::pair{-w, -h}, std::pair{w, -h}, std::pair{w, h}, std::pair{-w, h}}) {
            points.emplace_back(c.x + u * std::cos(a) - v * std::sin(a), c.y + u * std::sin(a) + v * std::cos(a));
        }
        break;
    }
    default: {
        const int count = 3 + static_cast<int>(random() % 12);
        const double r = size(random);
        const double start = angle(random);
        for(int k = 0; k < count; ++k) {
            // The product is already a double when it is divided by count, so the angles are
            // evenly spaced and not cut off by integer division.
            const double a = start + 2 * std::numbers::pi * k / count;
            points.emplace_back(c.x + r * std::cos(a), c.y + r * std::sin(a));
        }
        break;
    }
    }
    // Taking the hull drops the interior points of the first shape and puts the vertices of all
    // three shapes in the same canonical order.
    return Hull(points);
}

} // namespace

TEST(MinkowskiSum, SquaresMergeParallelSides)
{
    // Sides of equal direction are joined into one: 1 + 2 gives a side of 3, and the sum has four
    // vertices instead of eight.
    const CFPolygon sum = MinkowskiSum(Square(0, 0, 1), Square(0, 0, 2));
    EXPECT_EQ(PointsOf(sum), (std::vector<CFPoint>{{0, 0}, {3, 0}, {3, 3}, {0, 3}}));
    EXPECT_FALSE(sum.IsBoundingRectValid());
    // A single vertex is not a valid operand for the sum, although the overlap test below accepts
    // one.
    EXPECT_THROW(MinkowskiSum(Square(0, 0, 1), Hull({{1, 1}})), BObj::CInternalError);
}

TEST(MinkowskiSum, TriangleAndSquareAndTheDifference)
{
    const CFPolygon triangle = Hull({{0, 0}, {2, 0}, {0, 2}});
    const CFPolygon square = Square(0, 0, 1);
    const std::vector<CFPoint> sum = PointsOf(MinkowskiSum(triangle, square));
    // The sides are merged by direction: (2, 0) and (1, 0) join to (3, 0), then follow (0, 1), the
    // slanted (-2, 2), (-1, 0) and finally (0, -3) back to the start.
    EXPECT_EQ(sum, (std::vector<CFPoint>{{0, 0}, {3, 0}, {3, 1}, {1, 3}, {0, 3}}));
    EXPECT_TRUE(IsCanonicalConvex(sum));
    // A - B starts at its least vertex: (0, 0) + (-1, -1).
    const std::vector<CFPoint> difference = PointsOf(MinkowskiDifference(triangle, square));
    // The negated unit square is the same square moved by (-1, -1), so every vertex is that of the
    // sum above moved by (-1, -1), for example (1, 3) to (0, 2).
    EXPECT_EQ(difference, (std::vector<CFPoint>{{-1, -1}, {2, -1}, {2, 0}, {0, 2}, {-1, 2}}));
}

TEST(ConvexOverlap, TouchingAndSingleVertexPolygons)
{
    const CFPolygon a = Square(0, 0, 1);
    EXPECT_TRUE(DoConvexPolygonsIntersect(a, Square(0.5, 0.5, 1)));
    EXPECT_TRUE(DoConvexPolygonsIntersect(a, Square(1, 1, 1)));   // one corner
    EXPECT_TRUE(DoConvexPolygonsIntersect(a, Square(1, 0, 1)));   // one side
    // Contact counts as overlap, so a real gap is needed for the answer to be false; here it is
    // 0.001.
    EXPECT_FALSE(DoConvexPolygonsIntersect(a, Square(1.001, 0, 1)));
    EXPECT_TRUE(DoConvexPolygonsIntersect(a, Hull({{1, 0.5}}))); // a vertex on a side
    EXPECT_TRUE(DoConvexPolygonsIntersect(Hull({{0.5, 0}}), a));
    EXPECT_FALSE(DoConvexPolygonsIntersect(a, Hull({{2, 0.5}})));
    EXPECT_FALSE(DoConvexPolygonsIntersect(a, CFPolygon()));
}

TEST(ConvexIntersection, OffsetSquares)
{
    const CFPolygon a = Square(0, 0, 2);
    const CFPolygon b = Square(1, 1, 2);
    CConvexPolygonIntersector intersector(a, b);
    const CFPolygon intersection = intersector.Intersect();
    // The outline starts at a crossing of the two borders, (2, 1), and not at the least vertex (1,
    // 1) as a hull would. Comparing exact lists therefore also fixes where the walk begins.
    EXPECT_EQ(PointsOf(intersection), (std::vector<CFPoint>{{2, 1}, {2, 2}, {1, 2}, {1, 1}}));
    EXPECT_EQ(intersection.GetArea(), 1.0);

    BObj::CArray<CFPolygon> united;
    intersector.Union(united); // the same walker computes both
    ASSERT_EQ(united.Size(), 1);
    // From the crossing (2, 1) the outline follows b's outer corners to the other crossing (1, 2),
    // then a's outer corners. Two crossings and three corners of each square make eight vertices,
    // and the area is 4 + 4 - 1 = 7.
    EXPECT_EQ(PointsOf(united[0]),
        (std::vector<CFPoint>{{2, 1}, {3, 1}, {3, 3}, {1, 3}, {1, 2}, {0, 2}, {0, 0}, {2, 0}}));
    EXPECT_EQ(united[0].GetArea(), 7.0);
    EXPECT_EQ(GetIntersectionOverUnion(a, b), 1.0 / 7.0);
    EXPECT_THROW(intersector.Union(united), BObj::CInternalError); // the array must be empty
}

TEST(ConvexIntersection, IdenticalNestedDisjointAndTouchingSquares)
{
    const CFPolygon a = Square(0, 0, 4);

    const CFPolygon same = IntersectConvexPolygons(a, Square(0, 0, 4));
    EXPECT_NEAR(same.GetArea(), 16.0, 1e-12);
    EXPECT_DOUBLE_EQ(GetIntersectionOverUnion(a, Square(0, 0, 4)), 1.0);

    const CFPolygon inner = Square(1, 1, 2);
    // A nested polygon comes back with its own vertices and starting point, whichever argument it
    // is.
    EXPECT_EQ(PointsOf(IntersectConvexPolygons(a, inner)), PointsOf(inner));
    EXPECT_EQ(PointsOf(IntersectConvexPolygons(inner, a)), PointsOf(inner));
    const std::vector<CFPolygon> outer = UnionOf(inner, a);
    ASSERT_EQ(outer.size(), 1u);
    EXPECT_EQ(PointsOf(outer[0]), PointsOf(a));
    EXPECT_DOUBLE_EQ(GetIntersectionOverUnion(a, inner), 4.0 / 16.0);

    const CFPolygon apart = Square(10, 10, 1);
    EXPECT_TRUE(IntersectConvexPolygons(a, apart).IsEmpty());
    // Polygons that are apart are both returned unchanged, in the order of the arguments.
    const std::vector<CFPolygon> both = UnionOf(a, apart);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(PointsOf(both[0]), PointsOf(a));
    EXPECT_EQ(PointsOf(both[1]), PointsOf(apart));
    EXPECT_EQ(GetIntersectionOverUnion(a, apart), 0.0);

    const CFPolygon beside = Square(4, 0, 4); // a whole side in common
    // Only the area is checked, so a degenerate result along the common side is as acceptable as
    // an empty one.
    EXPECT_EQ(IntersectConvexPolygons(a, beside).GetArea(), 0.0);
    EXPECT_EQ(IntersectConvexPolygons(beside, a).GetArea(), 0.0);
    EXPECT_EQ(GetIntersectionOverUnion(a, beside), 0.0);

    const CFPolygon corner = Square(4, 4, 1); // one corner in common
    // Overlap and area answer different questions: one shared point makes the overlap test true
    // while the intersection and the IoU stay 0.
    EXPECT_TRUE(DoConvexPolygonsIntersect(a, corner));
    EXPECT_EQ(IntersectConvexPolygons(a, corner).GetArea(), 0.0);
    EXPECT_EQ(GetIntersectionOverUnion(corner, a), 0.0);
}

TEST(ConvexIntersection, TouchingAtTheOtherPolygonsClosingSide)
{
    // The triangle touches the square's left side (its closing side) at its
    // vertex 0 only: they do not overlap.
    const CFPolygon square = Square(0, 0, 1);
    const CFPolygon triangle = Hull({{0, 0.5}, {-1, 0.7}, {-1, 0.6}});
    // The case depends on the touching vertex being number 0. The hull starts at the least y, here
    // 0.5 against 0.6 and 0.7; should that rule change, this assertion fails instead of the test
    // silently covering something else.
    ASSERT_EQ(triangle.GetPoint(0), CFPoint(0, 0.5));
    EXPECT_TRUE(DoConvexPolygonsIntersect(square, triangle));
    EXPECT_EQ(IntersectConvexPolygons(triangle, square).GetArea(), 0.0);
    EXPECT_EQ(IntersectConvexPolygons(square, triangle).GetArea(), 0.0);
    EXPECT_EQ(GetIntersectionOverUnion(triangle, square), 0.0);
}

TEST(ConvexIntersection, PointsAndEmptyPolygonsGiveNoArea)
{
    const CFPolygon square = Square(0, 0, 1);
    const CFPolygon point = Hull({{0.5, 0.5}});
    EXPECT_EQ(IntersectConvexPolygons(square, point).GetArea(), 0.0);
    EXPECT_EQ(GetIntersectionOverUnion(point, square), 0.0);
    const std::vector<CFPolygon> united = UnionOf(point, square);
    ASSERT_EQ(united.size(), 1u);
    EXPECT_EQ(PointsOf(united[0]), PointsOf(square));
    EXPECT_TRUE(IntersectConvexPolygons(square, CFPolygon()).IsEmpty());
    EXPECT_EQ(UnionOf(CFPolygon(), square).size(), 1u);
    // Two empty polygons have a union of area 0, and the result must be 0 and not the outcome of 0
    // / 0.
    EXPECT_EQ(GetIntersectionOverUnion(CFPolygon(), CFPolygon()), 0.0);
}

// Segments, the hulls of collinear points, have no area either: they fall
// back on containment like single points, whatever they cross.
TEST(ConvexIntersection, SegmentsGiveNoArea)
{
    const CFPolygon square = Square(0, 0, 4);
    const CFPolygon inside = Hull({{1, 1}, {2, 2}, {3, 3}});
    const CFPolygon crossing = Hull({{-1, 2}, {2, 2}, {5, 2}});
    const CFPolygon alongSide = Hull({{1, 0}, {3, 0}});
    const CFPolygon other = Hull({{2, -1}, {2, 5}});
    ASSERT_EQ(inside.GetCount(), 2);
    ASSERT_EQ(crossing.GetCount(), 2);
    struct Case {
        const CFPolygon* a;
        const CFPolygon* b;
        // The expected number of polygons is 1 when one operand lies strictly inside the other,
        // and 2 otherwise.
        size_t unionPolygons;
    };
    // Containment is strict: a segment on the square's border, one that crosses the square and
    // even one paired with itself all leave two separate polygons.
    const Case cases[] = {
        {&inside, &square, 1},
        {&square, &inside, 1},
        {&crossing, &square, 2},
        {&square, &crossing, 2},
        {&alongSide, &square, 2},
        {&crossing, &other, 2},
        {&inside, &inside, 2},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << &c - cases);
        EXPECT_EQ(IntersectConvexPolygons(*c.a, *c.b).GetArea(), 0.0);
        EXPECT_EQ(GetIntersectionOverUnion(*c.a, *c.b), 0.0);
        EXPECT_EQ(UnionOf(*c.a, *c.b).size(), c.unionPolygons);
    }
    // A segment strictly inside is the intersection, as a single point is.
    EXPECT_EQ(PointsOf(IntersectConvexPolygons(square, inside)), PointsOf(inside));
    EXPECT_EQ(PointsOf(UnionOf(inside, square)[0]), PointsOf(square));
    // The segment runs through the square from (0, 2) to (4, 2), yet the result is empty, so an
    // empty intersection does not prove that the operands are apart when one of them has no area.
    EXPECT_TRUE(IntersectConvexPolygons(crossing, square).IsEmpty());
}

// Random pairs of convex polygons, overlapping, nested or apart: the area of
// the intersection agrees with plain clipping, the union's outline has the
// area |A| + |B| - |A ∩ B|, and the overlap test agrees.
TEST(ConvexIntersection, RandomPolygonsAgreeWithClipping)
{
    std::mt19937 random(77);
    int overlapping = 0;
    for(int round = 0; round < 3000; ++round) {
        const CFPolygon a = RandomConvexPolygon(random, 3, 4);
        // In every fifth round b is at most 0.5 in size, which makes nested pairs likely.
        const CFPolygon b = RandomConvexPolygon(random, 3, round % 5 == 0 ? 0.5 : 4);
        ASSERT_GE(a.GetCount(), 3);
        ASSERT_GE(b.GetCount(), 3);
        const double expected = Area(ClipByConvex(PointsOf(a), PointsOf(b)));
        // Rounding errors grow with the coordinates and areas involved, so the tolerance is
        // relative to the larger polygon.
        const double scale = std::max(a.GetArea(), b.GetArea());
        const CFPolygon intersection = IntersectConvexPolygons(a, b);
        ASSERT_NEAR(intersection.GetArea(), expected, 1e-9 * scale) << "round " << round;
        ASSERT_NEAR(IntersectConvexPolygons(b, a).GetArea(), expected, 1e-9 * scale) << "round " << round;
        if(intersection.GetCount() >= 3) {
            // The intersection may start at a vertex other than the least one, so it is passed
            // through the hull before its canonical form is checked.
            ASSERT_TRUE(IsCanonicalConvex(PointsOf(Hull(PointsOf(intersection))))) << "round " << round;
        }
        const std::vector<CFPolygon> united = UnionOf(a, b);
        double unionArea = 0;
        for(const CFPolygon& polygon : united) {
            unionArea += polygon.GetArea();
        }
        ASSERT_NEAR(unionArea, a.GetArea() + b.GetArea() - expected, 1e-9 * scale) << "round " << round;
        // Slivers below this area are left out, since rounding can decide whether such a pair
        // overlaps or merely touches.
        if(expected > 1e-9) {
            ++overlapping;
            ASSERT_TRUE(DoConvexPolygonsIntersect(a, b)) << "round " << round;
            ASSERT_EQ(united.size(), 1u);
        }
        ASSERT_NEAR(GetIntersectionOverUnion(a, b), expected / (a.GetArea() + b.GetArea() - expected), 1e-9)
            << "round " << round;
    }
    EXPECT_GT(overlapping, 1000); // the pairs are not all apart
}

// Polygons on small integer grids share vertices and overlap along sides:
// the touching-vertex and overlapping-edge rules must give the clipped
// intersection, a union of area |A| + |B| - |A ∩ B| and the IoU.
TEST(ConvexIntersection, GridPolygonsWithSharedVerticesAndSides)
{
    std::mt19937 random(5);
    int checked = 0;
    // The coarser the grid, the more often vertices and sides coincide: with coordinates from 0 to
    // 3 there are only 16 possible points for the 12 drawn in a round.
    for(int grid : {3, 4, 6}) {
        std::uniform_int_distribution<int> coordinate(0, grid);
        for(int round = 0; round < 1500; ++round) {
            std::vector<CFPoint> pointsA;
            std::vector<CFPoint> pointsB;
            for(int k = 0; k < 6; ++k) {
                pointsA.emplace_back(coordinate(random), coordinate(random));
                pointsB.emplace_back(coordinate(random), coordinate(random));
            }
            const CFPolygon a = Hull(pointsA);
            const CFPolygon b = Hull(pointsB);
            // Points and segments follow the containment rules tested above, so only polygons with
            // an area are compared here.
            if(a.GetCount() < 3 || b.GetCount() < 3) {
                continue;
            }
            ++checked;
            const double expected = Area(ClipByConvex(PointsOf(a), PointsOf(b)));
            const double unionArea = a.GetArea() + b.GetArea() - expected;
            SCOPED_TRACE(::testing::Message() << "grid " << grid << " round " << round);
            // Both orders are tried because the walk treats its two polygons by position, and
            // shared vertices and sides must not make the result depend on it.
            for(const auto& [first, second] : {std::pair{a, b}, std::pair{b, a}}) {
                ASSERT_NEAR(IntersectConvexPolygons(first, second).GetArea(), expected, 1e-9);
                double united = 0;
                for(const CFPolygon& polygon : UnionOf(first, second)) {
                    united += polygon.GetArea();
                }
                ASSERT_NEAR(united, unionArea, 1e-9);
                ASSERT_NEAR(GetIntersectionOverUnion(first, second), expected / unionArea, 1e-12);
            }
            ASSERT_EQ(DoConvexPolygonsIntersect(a, b), DoConvexPolygonsIntersect(b, a));
            // The reverse is not asserted: polygons that share only a vertex or part of a side do
            // intersect, with an expected area of 0.
            if(expected > 0) {
                ASSERT_TRUE(DoConvexPolygonsIntersect(a, b));
            }
        }
    }
    // Out of 4500 pairs more than 4000 must have an area, so the skipped ones cannot hollow out
    // the test.
    EXPECT_GT(checked, 4000);
}

TEST(ConvexIntersection, EdgeHeadOnTheOtherEdgesLine)
{
    // b's head lies on the line of a while a's head is outside B: the walk
    // must advance a to find the crossing.
    const CFPolygon a = MakeFPolygon({{1, 0}, {4, 1}, {4, 4}, {2, 4}});
    const CFPolygon b = MakeFPolygon({{0, 1}, {1, 1}, {3, 3}, {1, 4}});
    // The line through a's closing side, x = 1 + y / 4, cuts b at (4/3, 4/3) and (17/9, 32/9).
    // With b's vertex (3, 3) these form the intersection, a triangle of area 25/18.
    EXPECT_NEAR(IntersectConvexPolygons(a, b).GetArea(), 25.0 / 18, 1e-12);
    EXPECT_NEAR(IntersectConvexPolygons(b, a).GetArea(), 25.0 / 18, 1e-12);
}

TEST(ConvexUnion, PolygonsTouchingAtOnePointStayApart)
{
    // B's vertex (2, 1) lies on A's left side.
    const CFPolygon a = MakeFPolygon({{2, 0}, {4, 2}, {2, 2}});
    const CFPolygon b = MakeFPolygon({{0, 0}, {1, 0}, {2, 1}, {1, 3}, {0, 4}});
    for(const auto& [first, second] : {std::pair{a, b}, std::pair{b, a}}) {
        const std::vector<CFPolygon> united = UnionOf(first, second);
        // Contact at one point must not join the outlines, and (2, 1) must not be inserted into
        // a's side: both polygons come back with their vertices unchanged.
        ASSERT_EQ(united.size(), 2u);
        EXPECT_EQ(PointsOf(united[0]), PointsOf(first));
        EXPECT_EQ(PointsOf(united[1]), PointsOf(second));
    }
}

TEST(ConvexUnion, OutlineWithFewerVerticesThanEitherPolygon)
{
    const CFPolygon a = MakeFPolygon({{0, 0}, {2, 0}, {4, 2}, {4, 4}, {0, 3}});
    const CFPolygon b = MakeFPolygon({{1, 0}, {4, 0}, {4, 2}, {2, 2}, {0, 1}});
    const std::vector<CFPolygon> united = UnionOf(a, b);
    ASSERT_EQ(united.size(), 1u);
    // The outline is (0, 0), (4, 0), (4, 4), (0, 3). The vertices (1, 0), (2, 0), (4, 2) and (0,
    // 1) lie in the middle of its straight sides and must vanish, and (2, 2) lies inside a, so
    // five vertices each become four.
    EXPECT_EQ(united[0].GetCount(), 4);
    EXPECT_DOUBLE_EQ(united[0].GetArea(), 14.0);
}
