// Polygon operations on point arrays of the core family: chords, point in
// polygon, bounding rectangles, quadrangle overlap, convex polygon distance.
#include "GeometryTestSupport.h"
#include "geometry/ConvexPolygons.h"
#include "geometry/PointArrayPolygons.h"
#include "geometry/Polygon.h"
#include "geometry/Segment.h"
#include <cmath>
#include <random>
#include <vector>

using namespace Zentrope;
using BObj::CPoint;
using BObj::CRect;

namespace {

// Naming the array type here and in FloatPoints lets a test choose between the integer and double
// overloads, for instance of IsPointInPolygon, while writing plain lists.
CIntegerPoints Points(std::initializer_list<CPoint> points)
{
    return CIntegerPoints(points);
}

CFloatPoints FloatPoints(std::initializer_list<CFPoint> points)
{
    return CFloatPoints(points);
}

// Built from x = 0 towards x = 1, so the coordinate along the line is x itself; the chord end test
// relies on this.
CLine2D Horizontal(double y)
{
    return CLine2D(CFPoint(0, y), CFPoint(1, y));
}

// Builds a new array and keeps the vertex order, so side k of the result is the parallel of side k
// of the source.
CIntegerPoints Shifted(const CIntegerPoints& points, int dx, int dy)
{
    CIntegerPoints result;
    for(const CPoint& p : points) {
        result.Add(CPoint(p.x + dx, p.y + dy));
    }
    return result;
}

// The least distance between the boundaries of two polygons, by brute force.
double BoundaryDistance(const CIntegerPoints& a, const CIntegerPoints& b)
{
    // Stays at this huge value if either polygon is empty. The loops pair all sides, the modulo
    // adding the closing one. The result is the distance of the polygons only when they are apart:
    // with one strictly inside the other, the boundaries still have a positive distance.
    double best = 1e300;
    for(int i = 0; i < a.Size(); ++i) {
        for(int j = 0; j < b.Size(); ++j) {
            const Geometry::CSegment sa(a[i], a[(i + 1) % a.Size()]);
            const Geometry::CSegment sb(b[j], b[(j + 1) % b.Size()]);
            best = std::min(best, static_cast<double>(Geometry::GetDistance(sa, sb)));
        }
    }
    return best;
}

} // namespace

TEST(PointArrayChords, RectanglesAndVertices)
{
    CSegment2D chord;
    ASSERT_TRUE(IntersectLineWithRect(Horizontal(5), CRect(0, 0, 10, 10), chord));
    // The rectangle covers the pixels 0 to 9, so the chord ends at x = 9 and not at the exclusive
    // right edge 10.
    EXPECT_EQ(chord.first, CFPoint(9, 5));
    EXPECT_EQ(chord.second, CFPoint(0, 5));
    // Kept to show that the failing calls below leave the output chord alone.
    const CSegment2D unchanged = chord;
    EXPECT_FALSE(IntersectLineWithRect(Horizontal(5), CRect(0, 0, 0, 10), chord));
    // The bottom edge 5 is exclusive: the last row is y = 4, so the line y = 5 misses the
    // rectangle.
    EXPECT_FALSE(IntersectLineWithRect(Horizontal(5), CRect(0, 0, 10, 5), chord));
    EXPECT_EQ(chord.first, unchanged.first);

    // Through one vertex only: the vertex twice, a chord of length 0.
    const CIntegerPoints square = Points({CPoint(0, 0), CPoint(2, 0), CPoint(2, 2), CPoint(0, 2)});
    // The line is x + y = 4, which touches the square at (2, 2) and nowhere else.
    ASSERT_TRUE(IntersectLineWithPolygon(CLine2D(CFPoint(2, 2), CFPoint(3, 1)), square, chord));
    EXPECT_NEAR(chord.first.x, 2, 1e-12);
    EXPECT_NEAR(chord.first.y, 2, 1e-12);
    EXPECT_NEAR(chord.Length(), 0, 1e-12);
    // Along a side: the side's ends come through the neighbouring sides.
    ASSERT_TRUE(IntersectLineWithPolygon(Horizontal(0), FloatPoints({{0, 0}, {2, 0}, {2, 2}, {0, 2}}), chord));
    // The absolute value leaves open which end of the side comes first.
    EXPECT_NEAR(std::fabs(chord.second.x - chord.first.x), 2, 1e-12);
    EXPECT_FALSE(IntersectLineWithPolygon(Horizontal(3), square, chord));
}

TEST(PointArrayChords, ChordEndsFromMetPoints)
{
    const CLine2D line = Horizontal(0); // coordinate along the line: x
    // Exactly two points are taken as they come, without sorting: (3, 0) stays first although its
    // coordinate is greater.
    EXPECT_EQ(GetChordEnds(FloatPoints({{3, 0}, {1, 0}}), line).first, CFPoint(3, 0));
    // With more points the ends are the extremes along the line, least first: of 3, 1, 5 and 1
    // these are 1 and 5. The repeated point does no harm.
    const CSegment2D ends = GetChordEnds(FloatPoints({{3, 0}, {1, 0}, {5, 0}, {1, 0}}), line);
    EXPECT_EQ(ends.first, CFPoint(1, 0));
    EXPECT_EQ(ends.second, CFPoint(5, 0));
    EXPECT_THROW(GetChordEnds(FloatPoints({{3, 0}}), line), BObj::CInternalError);
}

TEST(PointArrayPointInPolygon, HalfOpenRule)
{
    struct Case {
        CPoint p;
        bool inside;
    };
    // Crossings at or to the right of the point are counted, and an odd count means inside. For
    // (2, 1) only the side x = 2 counts; for (0, 1) both x = 0 and x = 2 do, which is even. Right
    // and top borders thus belong to the square and left and bottom ones don't, so squares sharing
    // a side don't both claim a point on it.
    const Case cases[] = {
        {CPoint(1, 1), true},
        {CPoint(2, 1), true},  // right border: the crossing lies at the point
        {CPoint(0, 1), false}, // left border: both crossings at or right of it
        {CPoint(1, 2), true},  // top border (y = max)
        {CPoint(1, 0), false}, // bottom border
        {CPoint(3, 1), false},
        {CPoint(-1, 1), false},
    };
    const CFloatPoints doubles = FloatPoints({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    const CIntegerPoints integers = Points({CPoint(0, 0), CPoint(2, 0), CPoint(2, 2), CPoint(0, 2)});
    for(const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.p.x << ", " << c.p.y << ")");
        // Both overloads must follow the same border rule, so each case runs through the double
        // and the integer version.
        EXPECT_EQ(IsPointInPolygon(CFPoint(c.p), doubles), c.inside);
        EXPECT_EQ(IsPointInPolygon(c.p, integers), c.inside);
    }
    // A slanted side: the crossing abscissa decides.
    const CIntegerPoints triangle = Points({CPoint(0, 0), CPoint(10, 0), CPoint(0, 10)});
    // At y = 5 the slanted side x + y = 10 is crossed at x = 5: 4 lies left of it and is inside, 6
    // is beyond it.
    EXPECT_TRUE(IsPointInPolygon(CPoint(4, 5), triangle));
    EXPECT_FALSE(IsPointInPolygon(CPoint(6, 5), triangle));
    EXPECT_TRUE(IsPointInPolygon(CFPoint(4.9, 5), FloatPoints({{0, 0}, {10, 0}, {0, 10}})));
    EXPECT_FALSE(IsPointInPolygon(CFPoint(5.1, 5), FloatPoints({{0, 0}, {10, 0}, {0, 10}})));
    EXPECT_FALSE(IsPointInPolygon(CPoint(0, 0), CIntegerPoints()));
}

TEST(PointArrayBounds, IntegerAndDoublePoints)
{
    // For integer points the right and bottom edges are one past the greatest coordinates, so that
    // the pixel (3, 2) is covered: 3 + 1 = 4 and 2 + 1 = 3.
    EXPECT_EQ(GetBoundingRect(Points({CPoint(1, 1), CPoint(3, 2)})), CRect(1, 1, 4, 3));
    EXPECT_EQ(GetBoundingRect(CIntegerPoints()), CRect());
    // For doubles the least coordinates are rounded down and the greatest up, with nothing added:
    // 0.5 becomes 0 and 2.0 stays 2.
    EXPECT_EQ(GetBoundingRect(FloatPoints({{0.5, 0.5}, {2.0, 2.0}})), CRect(0, 0, 2, 2));
    // Both points have x = 1.0, so the width would be 0, and the default rectangle is expected
    // instead of a flat one.
    EXPECT_EQ(GetBoundingRect(FloatPoints({{1.0, 1.0}, {1.0, 3.0}})), CRect());
    EXPECT_EQ(GetBoundingRect(FloatPoints({{-1.5, 0.2}, {1.0, 3.7}})), CRect(-2, 0, 1, 4));
    EXPECT_EQ(GetBoundingRect(CFloatPoints()), CRect());
}

TEST(PointArrayRounding, HalvesAwayFromZeroInOrder)
{
    // More than four points, so that the array leaves its inline storage.
    const CFloatPoints points = FloatPoints({{0.5, -0.5}, {1.49, -1.49}, {2.5, -2.5}, {-0.49999, 0.49999},
                                             {0.0, -0.0}, {-7.5, 7.5}, {3.2, -3.7}});
    // The negative halves matter most: adding 0.5 and rounding down would turn -0.5 into 0 and
    // -7.5 into -7, where -1 and -8 are wanted.
    const CIntegerPoints expected = Points({CPoint(1, -1), CPoint(1, -1), CPoint(3, -3), CPoint(0, 0), CPoint(0, 0),
                                            CPoint(-8, 8), CPoint(3, -4)});
    const CIntegerPoints rounded = Image::RoundFloatPoints(points);
    // Must stop the test on a mismatch, because the loop below indexes the result by the expected
    // size.
    ASSERT_EQ(rounded.Size(), expected.Size());
    for(int i = 0; i < expected.Size(); ++i) {
        EXPECT_EQ(rounded[i], expected[i]) << "point " << i;
    }
    EXPECT_TRUE(Image::RoundFloatPoints(CFloatPoints()).IsEmpty());
}

TEST(PointArrayQuadrangles, Overlap)
{
    const CFloatPoints wide = FloatPoints({{0, 4}, {10, 4}, {10, 6}, {0, 6}});
    const CFloatPoints tall = FloatPoints({{4, 0}, {6, 0}, {6, 10}, {4, 10}});
    EXPECT_TRUE(DoQuadranglesIntersect(wide, tall)); // a plus: no vertex inside the other
    // The small box is wholly inside, so no sides cross; only vertex containment can find this
    // overlap.
    EXPECT_TRUE(DoQuadranglesIntersect(wide, FloatPoints({{1, 4.5}, {2, 4.5}, {2, 5.5}, {1, 5.5}})));
    EXPECT_FALSE(DoQuadranglesIntersect(wide, FloatPoints({{0, 7}, {10, 7}, {10, 9}, {0, 9}})));
    // Boxes side by side on one line: their top and bottom sides are collinear but apart.
    EXPECT_FALSE(DoQuadranglesIntersect(wide, FloatPoints({{12, 4}, {15, 4}, {15, 6}, {12, 6}})));
    EXPECT_TRUE(DoQuadranglesIntersect(wide, FloatPoints({{10, 4}, {15, 4}, {15, 6}, {10, 6}}))); // sharing a side
    // Random quadrangles: the test agrees with vertex containment or a proper side crossing.
    std::mt19937 random(3);
    std::uniform_real_distribution<double> coordinate(0, 10);
    for(int round = 0; round < 300; ++round) {
        CFloatPoints q[2];
        for(CFloatPoints& quadrangle : q) {
            const CFPoint centre(coordinate(random), coordinate(random));
            const double w = 0.2 + coordinate(random) / 3;
            const double h = 0.2 + coordinate(random) / 3;
            const double angle = coordinate(random);
            for(const auto& [u, v] : {std::pair{-w, -h}, std::pair{w, -h}, std::pair{w, h}, std::pair{-w, h}}) {
                // Turns the corner offset (u, v) by the angle and then moves it to the centre, so
                // each quadrangle is a rotated rectangle with half sides of at least 0.2.
                quadrangle.Add(CFPoint(centre.x + u * std::cos(angle) - v * std::sin(angle),
                    centre.y + u * std::sin(angle) + v * std::cos(angle)));
            }
        }
        bool expected = false;
        for(int i = 0; i < 4; ++i) {
            // Both kinds of evidence are needed: a quadrangle inside the other has no crossing
            // sides, and two crossing like a plus have no vertex inside each other.
            expected = expected || IsPointInPolygon(q[0][i], q[1]) || IsPointInPolygon(q[1][i], q[0]);
            for(int j = 0; j < 4; ++j) {
                expected = expected
                    || Geometry::HasIntersection(Geometry::CFloatSegment(q[0][i], q[0][(i + 1) % 4]),
                        Geometry::CFloatSegment(q[1][j], q[1][(j + 1) % 4]));
            }
        }
        ASSERT_EQ(DoQuadranglesIntersect(q[0], q[1]), expected) << "round " << round;
    }
    EXPECT_THROW(DoQuadranglesIntersect(wide, FloatPoints({{0, 0}, {1, 0}, {1, 1}})), BObj::CInternalError);
}

TEST(ConvexPolygonsDistance, UnitSquares)
{
    const CIntegerPoints a = Points({CPoint(0, 0), CPoint(1, 0), CPoint(1, 1), CPoint(0, 1)});
    const CIntegerPoints b = Shifted(a, 2, 0);
    CLine2D separator;
    // A ends at x = 1 and B starts at x = 2, a gap of 1. The separator is expected in the middle
    // of that gap.
    EXPECT_DOUBLE_EQ(GetConvexPolygonsDistance(a, b, separator), 1.0);
    EXPECT_NEAR(separator.a, -1, 1e-12);
    EXPECT_NEAR(separator.b, 0, 1e-12);
    EXPECT_NEAR(separator.c, 1.5, 1e-12); // x = 1.5, A on the positive side
    EXPECT_GT(SignedDistance(CPoint(0, 0), separator), 0);

    // Coinciding unit squares must be shifted by at least 1 before they merely touch, and the
    // result is that amount as a negative number.
    EXPECT_DOUBLE_EQ(GetConvexPolygonsDistance(a, a, separator), -1.0);

    // Corner to corner.
    EXPECT_NEAR(GetConvexPolygonsDistance(a, Shifted(a, 2, 2), separator), std::sqrt(2.0), 1e-12);
    // The nearest points are the corners (1, 1) and (2, 2), and the separator passes through their
    // midpoint.
    EXPECT_NEAR(SignedDistance(CFPoint(1.5, 1.5), separator), 0, 1e-12);
}

TEST(ConvexPolygonsDistance, MinkowskiDifferenceAndItsSources)
{
    const CIntegerPoints a = Points({CPoint(0, 0), CPoint(1, 0), CPoint(1, 1), CPoint(0, 1)});
    const CIntegerPoints b = Shifted(a, 2, 0);
    CIntegerPoints v;
    BObj::CArray<int> sources;
    BuildMinkowskiDifference(a, b, v, sources);
    // Parallel sides of the two squares are not merged: 4 + 4 sides stay 8, each with its own
    // entry in the sources.
    ASSERT_EQ(v.Size(), 8);
    ASSERT_EQ(sources.Size(), 8);
    for(int k = 0; k < 8; ++k) {
        // Side k of V is the side of A or of -B its source names.
        const CPoint side = v[(k + 1) % 8] - v[k];
        const int s = sources[k];
        // Sources 0 to 3 name sides of A, and 4 to 7 name sides of B, taken backwards because B is
        // negated. For s = 5 that is b[1] - b[2] = (3, 0) - (3, 1) = (0, -1).
        const CPoint expected = s < 4 ? a[(s + 1) % 4] - a[s] : b[s - 4] - b[(s - 4 + 1) % 4];
        EXPECT_EQ(side, expected) << "side " << k;
    }
    CIntegerPoints single;
    BuildMinkowskiDifference(Points({CPoint(5, 5)}), a, single, sources);
    EXPECT_EQ(single.Size(), 4);
    // One point minus the square gives the square mirrored: (5, 5) - (1, 1) = (4, 4).
    EXPECT_EQ(single[2], CPoint(4, 4));
    EXPECT_THROW(BuildMinkowskiDifference(CIntegerPoints(), a, v, sources), BObj::CInternalError);
}

TEST(ConvexPolygonsDistance, PointAgainstPolygon)
{
    const CIntegerPoints square = Points({CPoint(0, 0), CPoint(4, 0), CPoint(4, 4), CPoint(0, 4)});
    CLine2D separator;
    EXPECT_DOUBLE_EQ(GetConvexPolygonsDistance(Points({CPoint(7, 2)}), square, separator), 3.0);
    EXPECT_GT(SignedDistance(CPoint(7, 2), separator), 0);
    EXPECT_LT(SignedDistance(CPoint(4, 2), separator), 0);
    // With the arguments swapped the square comes first, so now the square must be on the positive
    // side: the positive side follows the argument order, not the shape.
    EXPECT_DOUBLE_EQ(GetConvexPolygonsDistance(square, Points({CPoint(2, 9)}), separator), 5.0);
    EXPECT_GT(SignedDistance(CPoint(2, 4), separator), 0);
}

// Random convex polygons apart: the distance is the least distance between
// their boundaries and the separator has the first on its positive side and
// the second on its negative side; overlapping ones give a negative value.
TEST(ConvexPolygonsDistance, RandomPolygons)
{
    std::mt19937 random(99);
    std::uniform_int_distribution<int> coordinate(-20, 20);
    std::uniform_int_distribution<int> offset(-60, 60);
    int apart = 0;
    for(int round = 0; round < 500; ++round) {
        std::vector<CPoint> pa;
        std::vector<CPoint> pb;
        // Each cloud spans at most 40 per axis and the shift reaches 60, so both separate and
        // overlapping pairs turn up.
        const CPoint shift(offset(random), offset(random));
        for(int k = 0; k < 8; ++k) {
            pa.emplace_back(coordinate(random), coordinate(random));
            pb.emplace_back(coordinate(random) + shift.x, coordinate(random) + shift.y);
        }
        const Geometry::CPolygon hullA(Geometry::ConvexHull, pa.data(), 8);
        const Geometry::CPolygon hullB(Geometry::ConvexHull, pb.data(), 8);
        // Repeated or collinear points can leave a hull of one or two vertices, which has no area;
        // such rounds are skipped.
        if(hullA.GetCount() < 3 || hullB.GetCount() < 3) {
            continue;
        }
        const CIntegerPoints& a = hullA.GetPoints();
        const CIntegerPoints& b = hullB.GetPoints();
        CLine2D separator;
        const double d = GetConvexPolygonsDistance(a, b, separator);
        SCOPED_TRACE(::testing::Message() << "round " << round);
        // An independent verdict from the double polygons, against which the sign of d is checked
        // below.
        const bool overlap = Geometry::DoConvexPolygonsIntersect(Geometry::CFPolygon(hullA), Geometry::CFPolygon(hullB));
        if(d > 0) {
            ++apart;
            ASSERT_FALSE(overlap);
            // Valid only because overlap has just been ruled out, since the brute force measures
            // boundaries alone.
            ASSERT_NEAR(d, BoundaryDistance(a, b), 1e-9);
            ASSERT_TRUE(separator.IsNormalized());
            for(const CPoint& p : a) {
                // The separator runs halfway: for d = 3 the vertices of A lie at +1.5 or more and
                // those of B at -1.5 or less. The 1e-9 absorbs rounding.
                ASSERT_GT(SignedDistance(p, separator), d / 2 - 1e-9);
            }
            for(const CPoint& p : b) {
                ASSERT_LT(SignedDistance(p, separator), -d / 2 + 1e-9);
            }
        } else {
            // This branch includes d = 0, so polygons that merely touch must be reported as
            // overlapping too.
            ASSERT_TRUE(overlap);
        }
    }
    // Guards against an empty success: without enough separate pairs the distance checks above
    // would hardly have run.
    EXPECT_GT(apart, 200);
}
