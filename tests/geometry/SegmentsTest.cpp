// Segments: intersection tests and points, exact and double distances, chords.
#include "GeometryTestSupport.h"
#include "geometry/Intersections.h"
#include "geometry/Segment.h"
#include <cmath>
#include <limits>

using namespace Zentrope::Geometry;
using BObj::CPoint;

TEST(Segments, IntersectionTestsInIntegersAndDoubles)
{
    struct Case {
        CPoint a1, a2, b1, b2;
        bool meet;
    };
    const Case cases[] = {
        {CPoint(0, 0), CPoint(2, 0), CPoint(2, 0), CPoint(3, 5), true},   // shared end
        {CPoint(0, 0), CPoint(2, 0), CPoint(3, 0), CPoint(4, 0), false},  // x projections apart
        {CPoint(0, 0), CPoint(2, 0), CPoint(1, 0), CPoint(3, 0), true},   // collinear overlap
        {CPoint(0, 0), CPoint(4, 4), CPoint(0, 4), CPoint(4, 0), true},   // crossing
        {CPoint(0, 0), CPoint(4, 0), CPoint(2, 0), CPoint(2, 5), true},   // T contact
        {CPoint(0, 0), CPoint(4, 0), CPoint(2, 1), CPoint(2, 5), false},  // above
        {CPoint(0, 0), CPoint(4, 0), CPoint(0, 1), CPoint(4, 1), false},  // parallel
        {CPoint(0, 0), CPoint(4, 4), CPoint(3, 0), CPoint(5, 1), false},  // projections overlap, no contact
        {CPoint(1, 1), CPoint(1, 1), CPoint(0, 0), CPoint(2, 2), true},   // degenerate on the other
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "case with first end (" << c.a1.x << ", " << c.a1.y << ") and b1 ("
                                          << c.b1.x << ", " << c.b1.y << ")");
        EXPECT_EQ(HasIntersection(CSegment(c.a1, c.a2), CSegment(c.b1, c.b2)), c.meet);
        EXPECT_EQ(HasIntersection(CSegment(c.b1, c.b2), CSegment(c.a1, c.a2)), c.meet);
        const CFloatSegment fa(c.a1, c.a2);
        const CFloatSegment fb(c.b1, c.b2);
        EXPECT_EQ(HasIntersection(fa, fb), c.meet);
        EXPECT_EQ(fb.Intersects(fa), c.meet);
    }
    // Within the tolerance the ends of double segments coincide.
    EXPECT_TRUE(HasIntersection(CFloatSegment(CFPoint(0, 0), CFPoint(1, 0)),
        CFloatSegment(CFPoint(1 + 1e-9, 1e-9), CFPoint(5, 5))));
}

TEST(Segments, IntersectionPoints)
{
    CFPoint point(-1, -1);
    ASSERT_TRUE(IntersectSegments(CFloatSegment(CFPoint(0, 0), CFPoint(2, 0)),
        CFloatSegment(CFPoint(1, 0), CFPoint(3, 0)), point));
    EXPECT_NEAR(point.x, 1.5, 1e-12);
    EXPECT_NEAR(point.y, 0, 1e-12);
    ASSERT_TRUE(IntersectSegments(CFloatSegment(CFPoint(1, 1), CFPoint(1, 1)),
        CFloatSegment(CFPoint(0, 0), CFPoint(2, 2)), point));
    EXPECT_EQ(point, CFPoint(1, 1));
    ASSERT_TRUE(IntersectSegments(CFloatSegment(CFPoint(0, 0), CFPoint(4, 4)),
        CFloatSegment(CFPoint(0, 4), CFPoint(4, 0)), point));
    EXPECT_NEAR(point.x, 2, 1e-12);
    EXPECT_NEAR(point.y, 2, 1e-12);
    point = CFPoint(-1, -1);
    EXPECT_FALSE(IntersectSegments(CFloatSegment(CFPoint(0, 0), CFPoint(2, 0)),
        CFloatSegment(CFPoint(3, 0), CFPoint(4, 0)), point));
    EXPECT_EQ(point, CFPoint(-1, -1));
}

TEST(Segments, SegmentAndLine)
{
    const CFloatLine y1(0, 1, -1);
    EXPECT_TRUE(HasIntersection(CFloatSegment(CFPoint(0, 0), CFPoint(0, 3)), y1));
    EXPECT_TRUE(HasIntersection(CFloatSegment(CFPoint(0, 1), CFPoint(0, 3)), y1));
    EXPECT_FALSE(HasIntersection(CFloatSegment(CFPoint(0, 2), CFPoint(5, 3)), y1));
    CFPoint point;
    ASSERT_TRUE(IntersectSegmentWithLine(CFloatSegment(CFPoint(0, 0), CFPoint(4, 2)), y1, point));
    EXPECT_NEAR(point.x, 2, 1e-12);
    EXPECT_NEAR(point.y, 1, 1e-12);
    // A segment along the line meets it at its middle.
    EXPECT_EQ(GetIntersection(CFloatSegment(CFPoint(0, 1), CFPoint(4, 1)), y1), CFPoint(2, 1));
    EXPECT_THROW(GetIntersection(CFloatSegment(CFPoint(0, 2), CFPoint(4, 3)), y1), BObj::CInternalError);
}

TEST(Distances, ExactPointToSegment)
{
    const CSegment s(CPoint(0, 0), CPoint(4, 0));
    struct Case {
        CPoint p;
        unsigned long long numerator, denominator;
    };
    const Case cases[] = {
        {CPoint(0, 5), 25, 1},   // nearest to the first end
        {CPoint(2, 3), 144, 16}, // across the line a = 0, b = 4, c = 0
        {CPoint(6, 0), 4, 1},    // beyond the second end
        {CPoint(-3, -4), 25, 1},
    };
    for(const Case& c : cases) {
        const CDistance d = GetDistance(c.p, s);
        EXPECT_EQ(d.GetNumerator(), c.numerator);
        EXPECT_EQ(d.GetDenominator(), c.denominator);
    }
    EXPECT_DOUBLE_EQ(static_cast<double>(GetDistance(CPoint(2, 3), s)), 3.0);
    const CDistance far = GetDistance(CPoint(-2000000000, 0), CPoint(2000000000, 0));
    EXPECT_EQ(far.GetNumerator(), 16000000000000000000ULL);
}

// Far from the origin the line term (s.second - s.first) x (p - s.first)
// and its square outgrow 32 and 64 bits.
TEST(Distances, PointToSegmentAtLargeCoordinates)
{
    struct Case {
        CPoint p;
        CSegment s;
        unsigned long long numerator, denominator;
    };
    const Case exact[] = {
        {CPoint(35000, 70000), CSegment(CPoint(0, 0), CPoint(70000, 0)), 4900000000ULL, 1},
        {CPoint(200000, 250000), CSegment(CPoint(100000, 100000), CPoint(300000, 100000)), 22500000000ULL, 1},
        {CPoint(2000000000, 1000000000), CSegment(CPoint(-2000000000, 2000000000), CPoint(2000000000, 2000000000)),
            1000000000000000000ULL, 1},
        {CPoint(100000, 0), CSegment(CPoint(0, 0), CPoint(200000, 200000)), 5000000000ULL, 1},
        // Nothing overflows: the fraction stays as it was, unreduced.
        {CPoint(1000, 1000), CSegment(CPoint(0, 0), CPoint(3000, 1000)), 4000000000000ULL, 10000000},
    };
    for(const Case& c : exact) {
        SCOPED_TRACE(::testing::Message() << "(" << c.p.x << ", " << c.p.y << ")");
        const CDistance d = GetDistance(c.p, c.s);
        EXPECT_EQ(d.GetNumerator(), c.numerator);
        EXPECT_EQ(d.GetDenominator(), c.denominator);
    }
    // A fraction that 64 bits cannot hold keeps the value to 64 significant bits.
    const CSegment sloped(CPoint(0, 0), CPoint(100000, 100001));
    const CDistance d = GetDistance(CPoint(0, 100000), sloped);
    EXPECT_NEAR(static_cast<double>(d), std::sqrt(1e20 / 20000200001.0), 1e-6);
    EXPECT_TRUE(d < GetDistance(CPoint(0, 100001), sloped));
    EXPECT_TRUE(GetDistance(CPoint(1, 100000), sloped) < d);
    const CSegment corners(CPoint(-2147483647, -2147483647), CPoint(2147483647, 2147483646));
    const CDistance extreme = GetDistance(CPoint(-2147483647, 2147483647), corners);
    EXPECT_NEAR(static_cast<double>(extreme), 4294967294.0 / std::sqrt(2.0), 2.0);
}

TEST(Distances, ExactComparisons)
{
    EXPECT_TRUE(CDistance(1, 1) == CDistance(4, 4));
    EXPECT_FALSE(CDistance(1, 1) < CDistance(4, 4));
    EXPECT_TRUE(CDistance(2, 1) < CDistance(9, 4));
    EXPECT_FALSE(CDistance(9, 4) < CDistance(2, 1));
    EXPECT_TRUE(CDistance(144, 16) == CDistance(9));
    // Products beyond 64 bits compare by the square roots.
    const unsigned long long big = 1ULL << 63;
    EXPECT_TRUE(CDistance(big, 5) < CDistance(big, 4));
    EXPECT_FALSE(CDistance(big, 4) < CDistance(big, 5));
    EXPECT_TRUE(CDistance(big, 8) == CDistance(big / 2, 4));
    EXPECT_EQ(Max(CDistance(2, 1), CDistance(9, 4)).GetNumerator(), 9u);
    EXPECT_EQ(Max(CDistance(4, 4), CDistance(1, 1)).GetNumerator(), 4u); // equal: the first
    EXPECT_THROW(CDistance(1, 0), BObj::CInternalError);
}

TEST(Distances, SegmentToSegment)
{
    const CSegment base(CPoint(0, 0), CPoint(4, 0));
    EXPECT_TRUE(GetDistance(base, CSegment(CPoint(2, -1), CPoint(2, 1))) == CDistance(0));
    EXPECT_TRUE(GetDistance(base, CSegment(CPoint(1, 2), CPoint(3, 5))) == CDistance(4));
    EXPECT_TRUE(GetDistance(base, CSegment(CPoint(6, 1), CPoint(9, 1))) == CDistance(5));
    EXPECT_TRUE(GetDistance(CSegment(CPoint(6, 1), CPoint(9, 1)), base) == CDistance(5));

    const CFloatSegment fbase(CFPoint(0, 0), CFPoint(4, 0));
    EXPECT_DOUBLE_EQ(GetDistance(fbase, CFloatSegment(CFPoint(2, -1), CFPoint(2, 1))).GetSquared(), 0);
    EXPECT_DOUBLE_EQ(GetDistance(fbase, CFloatSegment(CFPoint(1, 2), CFPoint(3, 5))).GetSquared(), 4);
    EXPECT_DOUBLE_EQ(GetDistance(CFPoint(2, 3), fbase).GetSquared(), 9);
    EXPECT_DOUBLE_EQ(GetDistance(CFPoint(-3, 4), fbase).GetSquared(), 25);
    EXPECT_TRUE(GetDistance(CFPoint(0, 0), CFPoint(3, 4)).IsLessThan(5.5));
    EXPECT_FALSE(GetDistance(CFPoint(0, 0), CFPoint(3, 4)).IsLessThan(5));
}

TEST(Chords, LineThroughSquare)
{
    const CFPolygon square = GeometryTest::MakeFPolygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    CFloatSegment chord;
    // Two points, in the order the sides were met.
    ASSERT_TRUE(IntersectLineWithPolygon(CFloatLine(0, 1, -1), square, chord));
    EXPECT_EQ(chord, CFloatSegment(CFPoint(2, 1), CFPoint(0, 1)));
    // Along a side: its middle (1, 0), then (2, 0) and (0, 0): least and greatest.
    ASSERT_TRUE(IntersectLineWithPolygon(CFloatLine(0, 1, 0), square, chord));
    EXPECT_EQ(chord, CFloatSegment(CFPoint(0, 0), CFPoint(2, 0)));
    // Through one vertex only: a chord of length 0.
    ASSERT_TRUE(IntersectLineWithPolygon(CFloatLine(CFPoint(2, 2), CFPoint(3, 1)), square, chord));
    EXPECT_TRUE(IsSamePoint(chord.first, CFPoint(2, 2)));
    EXPECT_TRUE(IsSamePoint(chord.second, CFPoint(2, 2)));
    const CFloatSegment untouched = chord;
    EXPECT_FALSE(IntersectLineWithPolygon(CFloatLine(0, 1, -3), square, chord));
    EXPECT_EQ(chord, untouched);
    EXPECT_FALSE(IntersectLineWithPolygon(CFloatLine(0, 1, -3), CFPolygon(), chord));
}

TEST(Chords, LineThroughRectangle)
{
    const CFloatRect rect(0, 0, 10, 4);
    const CFloatSegment chord = GetRectChord(CFloatLine(CFPoint(0, 0), CFPoint(10, 4)), rect);
    EXPECT_TRUE(IsSamePoint(chord.first, CFPoint(0, 0)) || IsSamePoint(chord.second, CFPoint(0, 0)));
    EXPECT_TRUE(IsSamePoint(chord.first, CFPoint(10, 4)) || IsSamePoint(chord.second, CFPoint(10, 4)));
    EXPECT_THROW(GetRectChord(CFloatLine(1, 0, 20), rect), BObj::CInternalError);
    CFloatSegment vertical;
    ASSERT_TRUE(IntersectLineWithRect(CFloatLine(1, 0, -3), rect, vertical));
    EXPECT_NEAR(std::fabs(vertical.second.y - vertical.first.y), 4, 1e-12);
}
