// The Geometry family's lines, vectors and homogeneous points (tolerance 1e-8).
#include "GeometryTestSupport.h"
#include "geometry/FloatLine.h"
#include <climits>
#include <cmath>
#include <numbers>

using namespace Zentrope::Geometry;

namespace {

// Compares the coefficients one by one, so orientation counts as well as position: (0, 1, 0) and
// (0, -1, 0) contain the same points, yet one fails where the other is expected.
void ExpectLine(const CFloatLine& line, double a, double b, double c)
{
    EXPECT_NEAR(line.A(), a, 1e-12);
    EXPECT_NEAR(line.B(), b, 1e-12);
    EXPECT_NEAR(line.C(), c, 1e-12);
}

} // namespace

TEST(FloatLine, ThroughTwoPoints)
{
    const CFloatLine line(CFPoint(0, 0), CFPoint(2, 0));
    // Direction (1, 0) goes with normal (0, 1), the direction turned a quarter to the left. Points
    // above this line therefore have positive distance: (5, 3) gives 0 * 5 + 1 * 3 + 0 = 3.
    ExpectLine(line, 0, 1, 0);
    EXPECT_EQ(line.GetDirection(), CFloatVector(1, 0));
    EXPECT_EQ(line.GetNormal(), CFloatVector(0, 1));
    EXPECT_DOUBLE_EQ(line.GetSignedDistance(CFPoint(5, 3)), 3);
    EXPECT_DOUBLE_EQ(line.GetProjectionCoordinate(CFPoint(5, 3)), 5);
    EXPECT_EQ(line.GetSide(CFPoint(5, 3)), 1);
    EXPECT_EQ(line.GetSide(CFPoint(5, -3)), -1);
    // 1e-9 is below the tolerance, so a point this near counts as on the line although it lies
    // above it.
    EXPECT_EQ(line.GetSide(CFPoint(5, 1e-9)), 0);
    // The other constructors give the same line.
    ExpectLine(CFloatLine(CFPoint(0, 0), CFloatVector(7, 0)), 0, 1, 0);
    ExpectLine(CFloatLine(CFloatSegment(CFPoint(0, 0), CFPoint(2, 0))), 0, 1, 0);
    // Raw coefficients are scaled to a unit normal: (0, 5, 0) divided by 5 is (0, 1, 0).
    ExpectLine(CFloatLine(0, 5, 0), 0, 1, 0);
    ExpectLine(CFloatLine(CHomogeneousPoint(0, 0, 1), CHomogeneousPoint(1, 0, 0)), 0, 1, 0);
    // With w = 0 the first point is a direction, the point at infinity towards +x; (4, 0, 2) is
    // the finite point (2, 0). Going from the first to the second means going towards -x, so the
    // normal flips to (0, -1).
    ExpectLine(CFloatLine(CHomogeneousPoint(1, 0, 0), CHomogeneousPoint(4, 0, 2)), 0, -1, 0);
}

TEST(FloatLine, DegenerateInputsAreInternalErrors)
{
    EXPECT_THROW(CFloatLine(CFPoint(0, 0), CFPoint(1e-9, 0)), BObj::CInternalError);
    EXPECT_THROW(CFloatLine(1e-9, 0, 1), BObj::CInternalError);
    // Two points at infinity have no finite line through them.
    EXPECT_THROW(CFloatLine(CHomogeneousPoint(1, 0, 0), CHomogeneousPoint(0, 1, 0)), BObj::CInternalError);
    // Different triples, but both stand for the point (1, 1), so they give no direction.
    EXPECT_THROW(CFloatLine(CHomogeneousPoint(2, 2, 2), CHomogeneousPoint(1, 1, 1)), BObj::CInternalError);
    EXPECT_THROW(CFloatLine().GetPointByProjectionCoordinate(1), BObj::CInternalError);
    EXPECT_THROW(CHomogeneousPoint(1, 1, -1).ToPoint(), BObj::CInternalError);
    EXPECT_THROW(CFloatLine(1, 0, 0).GetProjectionRange(CFPolygon()), BObj::CInternalError);
}

TEST(FloatLine, NormalizeDirection)
{
    CFloatLine downwards(0, -1, 4);
    // A line with B < 0 has all three coefficients negated: (0, -1, 4) and (0, 1, -4) are both y =
    // 4. With B = 0 and A > 0, as in the vertical line below, nothing changes.
    downwards.NormalizeDirection();
    ExpectLine(downwards, 0, 1, -4);
    CFloatLine vertical(1, 0, 4);
    vertical.NormalizeDirection();
    ExpectLine(vertical, 1, 0, 4);
}

TEST(FloatLine, CoordinateAlongTheLineIsInvertible)
{
    const CFloatLine lines[] = {CFloatLine(CFPoint(1, 2), CFPoint(4, 6)), CFloatLine(CFPoint(-3, 5), CFPoint(-3, -1)),
        CFloatLine(CFPoint(10, 0), CFPoint(0, 10))};
    for(const CFloatLine& line : lines) {
        for(double s : {-7.5, 0.0, 3.25}) {
            const CFPoint p = line.GetPointByProjectionCoordinate(s);
            // The coordinate alone would be right for every point on the same perpendicular, so
            // the distance check is needed to show that the point is on the line itself.
            EXPECT_NEAR(line.GetSignedDistance(p), 0, 1e-12);
            EXPECT_NEAR(line.GetProjectionCoordinate(p), s, 1e-12);
        }
    }
}

TEST(FloatLine, ProjectionRangeAndFootOfThePerpendicular)
{
    const CFloatLine diagonal(CFPoint(0, 0), CFPoint(1, 1));
    const CFPoint foot = diagonal.ProjectPoint(CFPoint(3, 5));
    EXPECT_NEAR(foot.x, 4, 1e-12);
    EXPECT_NEAR(foot.y, 4, 1e-12);
    const CFloatLine xAxis(CFPoint(0, 0), CFPoint(1, 0));
    // Along the x axis the coordinate is x, so the vertices give 3, -2 and 7. The range runs from
    // the least to the greatest, whatever their order and their y.
    const auto range = xAxis.GetProjectionRange(GeometryTest::MakeFPolygon({{3, 1}, {-2, 5}, {7, 0}}));
    EXPECT_DOUBLE_EQ(range.first, -2);
    EXPECT_DOUBLE_EQ(range.second, 7);
}

TEST(FloatLine, Intersections)
{
    const CFloatLine y0(CFPoint(0, 0), CFPoint(1, 0));
    const CFloatLine y1(CFPoint(0, 1), CFPoint(1, 1));
    const CFloatLine x2(CFPoint(2, 0), CFPoint(2, 1));
    // A marker value: for parallel lines the call must return false and leave the output point as
    // it was.
    CFPoint point(-1, -1);
    EXPECT_FALSE(IntersectLines(y0, y1, point));
    EXPECT_EQ(point, CFPoint(-1, -1));
    ASSERT_TRUE(IntersectLines(y0, x2, point));
    EXPECT_NEAR(point.x, 2, 1e-12);
    EXPECT_NEAR(point.y, 0, 1e-12);
    // Coinciding lines give no error here but a point at infinity along the line, (-B, A, 0).
    const CHomogeneousPoint same = IntersectLinesHomogeneous(x2, x2);
    EXPECT_EQ(same.x, -x2.B());
    EXPECT_EQ(same.y, x2.A());
    EXPECT_EQ(same.w, 0.0);
    // Swapping two lines flips the sign of a plain cross product, yet w must not be negative in
    // either order, since ToPoint throws for w = -1.
    EXPECT_GE(IntersectLinesHomogeneous(x2, y0).w, 0.0);
    EXPECT_GE(IntersectLinesHomogeneous(y0, x2).w, 0.0);
}

TEST(FloatLine, SameLineParallelsPerpendicularsAndBisectors)
{
    const CFloatLine line(CFPoint(1, 2), CFPoint(4, 6));
    EXPECT_TRUE(line.IsSameLine(CFloatLine(CFPoint(7, 10), CFPoint(-2, -2)))); // reversed
    EXPECT_FALSE(line.IsSameLine(GetParallel(line, CFPoint(0, 0))));
    EXPECT_TRUE(CFloatLine(1, 0, -3).IsSameLine(CFloatLine(-2, 0, 6)));
    EXPECT_FALSE(CFloatLine(1, 0, -3).IsSameLine(CFloatLine(1, 0, 3)));

    const CFloatLine perpendicular = GetPerpendicular(line, CFPoint(0, 0));
    EXPECT_NEAR(perpendicular.GetAngleCosine(line), 0, 1e-12);
    EXPECT_NEAR(perpendicular.GetSignedDistance(CFPoint(0, 0)), 0, 1e-12);
    const CFloatLine parallel = GetParallel(line, CFPoint(0, 0));
    // Cosine 1 and not -1: the parallel keeps the direction of the given line, not merely its
    // slope.
    EXPECT_NEAR(parallel.GetAngleCosine(line), 1, 1e-12);
    EXPECT_NEAR(parallel.GetSignedDistance(CFPoint(0, 0)), 0, 1e-12);

    // y = 1 and y = -1 with opposite normals. Subtracting the coefficients gives (0, 2, 0), the
    // middle line y = 0. Adding them gives (0, 0, -2), which is no line, and the first line is
    // expected back.
    const CFloatLine y1(0, 1, -1);
    const CFloatLine yMinus1(0, -1, -1);
    ExpectLine(GetBisector(y1, yMinus1, true), 0, 1, 0);
    ExpectLine(GetBisector(y1, yMinus1, false), 0, 1, -1);
}

TEST(FloatVector, AnglesAndNormalisation)
{
    constexpr double pi = std::numbers::pi;
    EXPECT_DOUBLE_EQ(GetSignedAngle(CFloatVector(1, 0), CFloatVector(0, 1)), pi / 2);
    EXPECT_DOUBLE_EQ(GetSignedAngle(CFloatVector(0, 1), CFloatVector(1, 0)), -pi / 2);
    // Opposite vectors sit on the seam of the range; the result is +pi, not -pi.
    EXPECT_DOUBLE_EQ(GetSignedAngle(CFloatVector(1, 0), CFloatVector(-1, 0)), pi);
    EXPECT_DOUBLE_EQ(GetAngleCosine(CFloatVector(2, 0), CFloatVector(3, 3)), std::sqrt(0.5));
    EXPECT_DOUBLE_EQ(GetAngleSine(CFloatVector(2, 0), CFloatVector(0, -3)), -1);
    EXPECT_THROW(GetSignedAngle(CFloatVector(0, 0), CFloatVector(1, 0)), BObj::CInternalError);
    EXPECT_THROW(GetAngleCosine(CFloatVector(1, 0), CFloatVector(0, 0)), BObj::CInternalError);

    // A vector shorter than the tolerance comes back unscaled instead of raising an error, unlike
    // the line constructors, so callers can't rely on unit length.
    EXPECT_EQ(CFloatVector(1e-9, 0).GetNormalized(), CFloatVector(1e-9, 0));
    EXPECT_EQ(CFloatVector(3, 4).GetNormalized(), CFloatVector(0.6, 0.8));
    EXPECT_DOUBLE_EQ(CFloatVector(3, 4).GetSquaredLength().GetSquared(), 25);
    CFloatVector sum(CFPoint(1, 1), CFPoint(2, 3));
    sum += CFloatVector(1, 1);
    EXPECT_EQ(sum, CFloatVector(2, 3));

    const CFPoint turned = RotatePoint(CFPoint(2, 1), pi / 2, CFPoint(1, 1));
    EXPECT_NEAR(turned.x, 1, 1e-12);
    EXPECT_NEAR(turned.y, 2, 1e-12);
    // The two coordinate differences count together: 4e-9 + 4e-9 stays below 1e-8, while 6e-9 +
    // 6e-9 exceeds it, although the straight distance of that second pair is only about 8.5e-9.
    EXPECT_TRUE(IsSamePoint(CFPoint(1, 1), CFPoint(1 + 4e-9, 1 - 4e-9)));
    EXPECT_FALSE(IsSamePoint(CFPoint(1, 1), CFPoint(1 + 6e-9, 1 - 6e-9)));
}

TEST(IntegerLine, ExactSides)
{
    EXPECT_THROW(CLine(BObj::CPoint(1, 1), BObj::CPoint(1, 1)), BObj::CInternalError);
    EXPECT_THROW(CLine::FromDirectionAndPoint(BObj::CPoint(0, 0), BObj::CPoint(3, 3)), BObj::CInternalError);
    const CLine diagonal(BObj::CPoint(0, 0), BObj::CPoint(1, 1));
    EXPECT_EQ(diagonal.GetSide(BObj::CPoint(0, 0)), 0);
    EXPECT_EQ(diagonal.GetSide(BObj::CPoint(5, 5)), 0);
    EXPECT_EQ(diagonal.GetSide(BObj::CPoint(0, 1)), 1);
    EXPECT_EQ(diagonal.GetSide(BObj::CPoint(1, 0)), -1);
    const CLine same = CLine::FromDirectionAndPoint(BObj::CPoint(2, 2), BObj::CPoint(3, 3));
    // The length of the direction vector doesn't matter: (2, 2) through (3, 3) gives the same
    // sides as the diagonal above.
    EXPECT_EQ(same.GetSide(BObj::CPoint(0, 1)), 1);
    EXPECT_EQ(same.GetSide(BObj::CPoint(-4, -4)), 0);
}

TEST(IntegerLine, CoefficientsAreFormedIn32Bits)
{
    // The constant term wraps in 32 bits as stated; no signed overflow happens.
    const BObj::CPoint p1(100000, 30000);
    const BObj::CPoint p2(-70000, 90000);
    const CLine line(p1, p2);
    EXPECT_EQ(line.A(), -60000);
    EXPECT_EQ(line.B(), -170000);
    // The exact value is 11,100,000,000, too large for 32 bits. Reduced modulo 2^32 and read as a
    // signed int it becomes -1,784,901,888, which C() must return.
    const long long exact = 100000LL * 90000 - (-70000LL) * 30000;
    EXPECT_EQ(line.C(), static_cast<int>(static_cast<unsigned int>(exact)));
    const CLine extreme(BObj::CPoint(INT_MIN, INT_MAX), BObj::CPoint(INT_MAX, INT_MIN));
    // Even the coordinate differences leave the int range here. Only completion without an
    // exception is checked, not which side comes out.
    EXPECT_NO_THROW(extreme.GetSide(BObj::CPoint(INT_MAX, INT_MAX)));
}
