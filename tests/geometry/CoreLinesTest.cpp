// The core family (tolerance 1e-15): numeric helpers, CLine2D, homogeneous
// points and rigid transforms.
#include "GeometryTestSupport.h"
#include "geometry/Line2D.h"
#include <climits>
#include <cmath>
#include <limits>
#include <numbers>

using namespace Zentrope;

namespace {

// Compares coefficients one by one, so scale and sign both count: (0, 1, 0) and (0, -1, 0)
// describe the same line but do not match here.
void ExpectLine(const CLine2D& line, double a, double b, double c, double tolerance = 1e-12)
{
    EXPECT_NEAR(line.a, a, tolerance);
    EXPECT_NEAR(line.b, b, tolerance);
    EXPECT_NEAR(line.c, c, tolerance);
}

} // namespace

TEST(CoreNumeric, RoundingFloorAndCeiling)
{
    struct Case {
        double x;
        int round;
        int floor;
        int ceil;
    };
    const Case cases[] = {
        {2.5, 3, 2, 3},
        {-2.5, -3, -3, -2},
        {0.0, 0, 0, 0},
        {-0.5, -1, -1, 0},
        {2.0, 2, 2, 2},
        {-2.0, -2, -2, -2},
        {0.49, 0, 0, 1},
        {-7.2, -7, -8, -7},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(Round(c.x), c.round);
        EXPECT_EQ(FloorToInt(c.x), c.floor);
        EXPECT_EQ(CeilToInt(c.x), c.ceil);
    }
}

// A plain cast of an out-of-range double or a NaN to int is undefined in C++, so callers rely on
// these helpers giving the nearest limit, and 0 for NaN.
TEST(CoreNumeric, ConversionsBeyondTheIntegerRangeSaturate)
{
    EXPECT_EQ(Round(1e20), INT_MAX);
    EXPECT_EQ(Round(-1e20), INT_MIN);
    EXPECT_EQ(FloorToInt(-1e20), INT_MIN);
    EXPECT_EQ(CeilToInt(1e20), INT_MAX);
    EXPECT_EQ(Round(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(Max(1, 2), 2);
    EXPECT_EQ(Min(1, 2), 1);
    EXPECT_DOUBLE_EQ(Sqrt(9), 3.0);
}

TEST(CoreLine, ThroughTwoPointsAndTheSignRule)
{
    CLine2D vertical(CFPoint(0, 0), CFPoint(0, 2));
    // The normal is the unit direction turned a quarter anticlockwise, (dx, dy) to (-dy, dx).
    // Upwards, (0, 1), gives (-1, 0); the order of the points thus fixes the sign.
    ExpectLine(vertical, -1, 0, 0);
    vertical.Normalize(true); // b = 0 counts as non-negative
    ExpectLine(vertical, -1, 0, 0);

    CLine2D horizontal(CFPoint(0, 0), CFPoint(-2, 0));
    ExpectLine(horizontal, 0, -1, 0);
    horizontal.Normalize(true);
    ExpectLine(horizontal, 0, 1, 0);

    const CLine2D slanted(CFPoint(1, 2), CFPoint(4, 6));
    EXPECT_TRUE(slanted.IsNormalized());
    EXPECT_NEAR(SignedDistance(CFPoint(1, 2), slanted), 0, 1e-12);
    EXPECT_NEAR(SignedDistance(CFPoint(4, 6), slanted), 0, 1e-12);
    // The direction is (3, 4) / 5 and the normal (-4, 3) / 5. The offset (3, 0) from (1, 2) gives
    // -12/5, hence the absolute value.
    EXPECT_NEAR(std::fabs(SignedDistance(BObj::CPoint(4, 2), slanted)), 12.0 / 5, 1e-12);
}

TEST(CoreLine, DegenerateInputsAreInternalErrors)
{
    EXPECT_THROW(CLine2D(CFPoint(1, 1), CFPoint(1, 1)), BObj::CInternalError);
    // Two points at infinity span only the line at infinity, whose a and b are both 0, so there is
    // no normal to scale to length 1.
    EXPECT_THROW(CLine2D(CHomogeneousPoint2D(1, 0, 0, false), CHomogeneousPoint2D(0, 1, 0, false)),
        BObj::CInternalError);
    EXPECT_THROW(CLine2D().Normalize(false), BObj::CInternalError);
    EXPECT_THROW(CHomogeneousPoint2D(1, 1, 0, false).ToPoint(), BObj::CInternalError);
}

TEST(CoreLine, FromHomogeneousPointsUsesTheFinitePoint)
{
    // Through (2, 3) with the direction (1, 1) given as a point at infinity.
    const CLine2D line(CHomogeneousPoint2D(1, 1, 0, false), CHomogeneousPoint2D(CFPoint(2, 3)));
    EXPECT_TRUE(line.IsNormalized());
    EXPECT_NEAR(SignedDistance(CFPoint(2, 3), line), 0, 1e-12);
    // (5, 6) is (2, 3) plus three times the direction (1, 1).
    EXPECT_NEAR(SignedDistance(CFPoint(5, 6), line), 0, 1e-12);
    const CHomogeneousPoint2D flipped(1, 2, -2, true);
    // Dividing by w gives (1 / -2, 2 / -2). Negating all three coordinates leaves the point
    // unchanged, so the sign of w does not matter here.
    EXPECT_EQ(flipped.ToPoint(), CFPoint(-0.5, -1));
}

TEST(CoreLine, IntersectionsOfParallelAndEqualLines)
{
    const CLine2D y0(CFPoint(0, 0), CFPoint(1, 0));
    const CLine2D y1(CFPoint(0, 1), CFPoint(1, 1));
    EXPECT_TRUE(IntersectLines(y0, y1).IsAtInfinity());
    // Coinciding lines have no single crossing; the result is their common direction (-b, a) with
    // w = 0, here (-1, 0, 0).
    const CHomogeneousPoint2D same = IntersectLines(y1, y1);
    EXPECT_EQ(same.x, -y1.b);
    EXPECT_EQ(same.y, y1.a);
    EXPECT_EQ(same.w, 0.0);
    const CLine2D x2(CFPoint(2, 0), CFPoint(2, 1));
    const CFPoint crossing = IntersectLines(y1, x2).ToPoint();
    EXPECT_NEAR(crossing.x, 2, 1e-12);
    EXPECT_NEAR(crossing.y, 1, 1e-12);
    // Swapping the lines negates their cross product: for x2 before y1 its w is -1 * 1 - 0 * 0 =
    // -1. The result must still come with a non-negative w.
    EXPECT_GE(IntersectLines(x2, y1).w, 0.0);
}

TEST(CoreLine, BisectorsProjectionsAndCrossings)
{
    CLine2D y1;
    y1.a = 0, y1.b = 1, y1.c = -1; // y = 1
    CLine2D yMinus1;
    yMinus1.a = 0, yMinus1.b = -1, yMinus1.c = -1; // y = -1, normal downwards
    // Aligned normals: the middle line y = 0; plain sum: no direction, L1 is kept.
    ExpectLine(GetBisector(y1, yMinus1, true), 0, 1, 0);
    ExpectLine(GetBisector(y1, yMinus1, false), 0, 1, -1);
    CLine2D x0;
    x0.a = 1, x0.b = 0, x0.c = 0;
    // The sum (1, 1, -1) has a normal of length √2, and c must be divided by it too, or the line
    // would shift.
    ExpectLine(GetBisector(y1, x0, false), 1 / std::sqrt(2.0), 1 / std::sqrt(2.0), -1 / std::sqrt(2.0));

    EXPECT_EQ(ProjectPointOnLine(CFPoint(3, 5), y1), CFPoint(3, 1));
    EXPECT_TRUE(y1.CrossesSegment(CSegment2D(CFPoint(0, 0), CFPoint(0, 1)))); // touching counts
    // The ends lie at signed distances -1 and 2, on opposite sides; in the next case they are 1
    // and 2, on the same side.
    EXPECT_TRUE(y1.CrossesSegment(CSegment2D(CFPoint(0, 0), CFPoint(5, 3))));
    EXPECT_FALSE(y1.CrossesSegment(CSegment2D(CFPoint(0, 2), CFPoint(5, 3))));
    EXPECT_DOUBLE_EQ(y1.GetAngleCosine(x0), 0.0);
    // The normals (0, 1) and (0, -1) have the dot product -1, so the expected 1 shows that the
    // cosine ignores the lines' orientation.
    EXPECT_DOUBLE_EQ(y1.GetAngleCosine(yMinus1), 1.0);

    // The first argument is a unit direction, the second a point on the line. The normal is (dy,
    // -dx), opposite to that of the two-point constructor, so swapping one for the other flips
    // signed distances.
    const CLine2D through = LineThroughPoint(CFPoint(0.6, 0.8), CFPoint(1, 1));
    ExpectLine(through, 0.8, -0.6, -0.2);
    EXPECT_DOUBLE_EQ(CrossProduct(CFPoint(1, 0), CFPoint(0, 1)), 1.0);
}

TEST(CoreDistance, PointsAndSegments)
{
    EXPECT_DOUBLE_EQ(Distance(BObj::CPoint(0, 0), BObj::CPoint(3, 4)), 5.0);
    EXPECT_DOUBLE_EQ(Distance(CFPoint(1, 1), CFPoint(4, 5)), 5.0);
    EXPECT_DOUBLE_EQ(CSegment2D(CFPoint(1, 1), CFPoint(4, 5)).Length(), 5.0);
    EXPECT_EQ(MiddlePoint(CSegment2D(CFPoint(1, 1), CFPoint(4, 5))), CFPoint(2.5, 3));
    // Doubles just above 1 are about 2.2e-16 apart, so 1 + 1e-16 is stored as 1, while 1e-14
    // survives and exceeds the tolerance.
    EXPECT_TRUE(IsSamePoint2D(CFPoint(1, 1), CFPoint(1, 1 + 1e-16)));
    EXPECT_FALSE(IsSamePoint2D(CFPoint(1, 1), CFPoint(1, 1 + 1e-14)));
}

TEST(CoreRigidTransform, MapsIntoTheFrameAndBack)
{
    const CRigidTransform2D frame(0, 1, CFPoint(3, 4));
    EXPECT_EQ(frame.Transform(CFPoint(5, 4)), CFPoint(2, 0));
    EXPECT_EQ(frame.InverseTransform(CFPoint(2, 0)), CFPoint(5, 4));
    // Sine and cosine must satisfy s² + c² = 1; here the sum is 0.5, and 2 in the next case, which
    // goes through the vector overload.
    EXPECT_THROW(CRigidTransform2D(0.5, 0.5, CFPoint(0, 0)), BObj::CInternalError);
    EXPECT_THROW(CRigidTransform2D(1, 1, Geometry::CFloatVector(0, 0)), BObj::CInternalError);

    const double phi = 0.7;
    const CRigidTransform2D rotated(std::sin(phi), std::cos(phi), Geometry::CFloatVector(2, -1));
    const CFPoint p(-3.5, 8.25);
    const CFPoint back = rotated.InverseTransform(rotated.Transform(p));
    EXPECT_NEAR(back.x, p.x, 1e-12);
    EXPECT_NEAR(back.y, p.y, 1e-12);
    // A vector is only rotated: adding the frame's offset as for a point would spoil the expected
    // (1, 0).
    const Geometry::CFloatVector v = rotated.TransformVector(Geometry::CFloatVector(std::cos(phi), std::sin(phi)));
    EXPECT_NEAR(v.x, 1, 1e-12); // the frame's x axis
    EXPECT_NEAR(v.y, 0, 1e-12);
}

TEST(CoreRigidTransform, FrameOfABaseLine)
{
    // The frame of a text line: (s, c) = (-a, b) of the normalised base line,
    // origin on the line. x is the coordinate along the line from the
    // origin, y the signed distance from the line.
    const CFPoint origin(1, 2);
    const CLine2D base(origin, CFPoint(5, 5));
    const CRigidTransform2D frame(-base.a, base.b, origin);
    const CFPoint p(2, 9);
    // The base line is (-0.6, 0.8, -1), so s = 0.6 and c = 0.8. The offset of p from the origin is
    // (1, 7), which maps to (0.8 + 4.2, -0.6 + 5.6) = (5, 5).
    const CFPoint mapped = frame.Transform(p);
    EXPECT_NEAR(mapped.y, SignedDistance(p, base), 1e-12);
    EXPECT_NEAR(mapped.x, (base.b * p.x - base.a * p.y) - (base.b * origin.x - base.a * origin.y), 1e-12);

    CLine2D xAxis;
    xAxis.a = 0, xAxis.b = 1, xAxis.c = 0;
    // The line y = 0 of the frame must come back as the base line with the same orientation, since
    // all three coefficients are compared with their signs.
    ExpectLine(frame.InverseTransformLine(xAxis), base.a, base.b, base.c);
}
