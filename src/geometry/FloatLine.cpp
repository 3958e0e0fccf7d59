/*
 * Builds, projects and intersects lines a·x + b·y + c = 0. The double constructors here all end in
 * normalize(), and the projection and angle formulas rely on a² + b² = 1. Intersections pass
 * through homogeneous points, where w near 0 stands for parallel lines. Integer lines keep their
 * coefficients unnormalized.
 */
#include "geometry/FloatLine.h"
#include "geometry/IntegerArithmetic.h"
#include "geometry/Numeric.h"
#include "geometry/Polygon.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace Zentrope::Geometry {

using namespace IntegerArithmetic;

CFPoint CHomogeneousPoint::ToPoint() const
{
    BObjAssert(w > Tolerance);
    return CFPoint(x / w, y / w);
}

CFloatLine::CFloatLine(double la, double lb, double lc) : a(la), b(lb), c(lc)
{
    BObjAssert(std::fabs(a) + std::fabs(b) > Tolerance);
    normalize();
}

// The direction from p1 to p2 is (b, -a) and the positive side is on its left: (0, 0) and (1, 0)
// give a = 0, b = 1, c = 0, so (0, 1) evaluates to 1.
CFloatLine::CFloatLine(const CFPoint& p1, const CFPoint& p2) : a(p1.y - p2.y), b(p2.x - p1.x)
{
    BObjAssert(!IsSamePoint(p1, p2));
    c = -(a * p1.x + b * p1.y);
    normalize();
}

CFloatLine::CFloatLine(const CFPoint& p, const CFloatVector& d) :
    CFloatLine(p, CFPoint(p.x + d.x, p.y + d.y))
{
}

CFloatLine::CFloatLine(const CFloatSegment& segment) : CFloatLine(segment.first, segment.second)
{
}

CFloatLine::CFloatLine(const CHomogeneousPoint& h1, const CHomogeneousPoint& h2)
{
    // One point may be at infinity, where it acts as a direction; c needs a finite point.
    BObjAssert(h1.w > Tolerance || h2.w > Tolerance);
    a = h1.y * h2.w - h2.y * h1.w;
    b = h1.w * h2.x - h1.x * h2.w;
    BObjAssert(std::fabs(a) + std::fabs(b) > Tolerance);
    const CFPoint p = h1.w > Tolerance ? h1.ToPoint() : h2.ToPoint();
    c = -(a * p.x + b * p.y);
    normalize();
}

void CFloatLine::normalize()
{
    NormalizeLineCoefficients(a, b, c);
}

CFPoint CFloatLine::GetPointByProjectionCoordinate(double s) const
{
    BObjAssert(a != 0 || b != 0);
    // Starts at the foot of the origin, (-a·c, -b·c), and goes s along (b, -a). For y = 2, with a
    // = 0, b = 1 and c = -2, s = 3 gives (3, 2).
    return CFPoint(b * s - a * c, -b * c - a * s);
}

std::pair<double, double> CFloatLine::GetProjectionRange(const CFPolygon& polygon) const
{
    BObjAssert(!polygon.IsEmpty());
    double least = GetProjectionCoordinate(polygon.GetPoint(0));
    double greatest = least;
    for(const CFPoint& p : polygon.GetPoints()) {
        const double s = GetProjectionCoordinate(p);
        least = std::min(least, s);
        greatest = std::max(greatest, s);
    }
    return {least, greatest};
}

CFPoint CFloatLine::ProjectPoint(const CFPoint& p) const
{
    return IntersectLinesHomogeneous(GetPerpendicular(*this, p), *this).ToPoint();
}

void CFloatLine::NormalizeDirection() noexcept
{
    // The line stays the same but its positive side changes. When b is 0 the signs are kept.
    if(!(b >= 0)) {
        a = -a;
        b = -b;
        c = -c;
    }
}

double CFloatLine::GetAngleCosine(const CFloatLine& other) const noexcept
{
    // Rounding can lift the product of two unit normals just above 1, which an arc cosine would
    // not accept.
    return std::min(std::fabs(a * other.a + b * other.b), 1.0);
}

bool CFloatLine::IsSameLine(const CFloatLine& other) const noexcept
{
    if(std::fabs(a * other.b - b * other.a) > Tolerance) {
        return false;
    }
    // Products are compared, so negated coefficients still match: (0, 1, -2) and (0, -1, 2) give 1
    // · 2 - (-1) · (-2) = 0. A b near zero cannot show a difference in c, so a is used then.
    if(std::fabs(b) > Tolerance) {
        return std::fabs(b * other.c - other.b * c) <= Tolerance;
    }
    return std::fabs(a * other.c - other.a * c) <= Tolerance;
}

CFloatLine GetPerpendicular(const CFloatLine& line, const CFPoint& p)
{
    return CFloatLine(p, CFPoint(p.x + line.A(), p.y + line.B()));
}

CFloatLine GetParallel(const CFloatLine& line, const CFPoint& p)
{
    return CFloatLine(p, CFPoint(p.x + line.B(), p.y - line.A()));
}

CFloatLine GetBisector(const CFloatLine& l1, const CFloatLine& l2, bool alignNormals)
{
    // Normals more than 90° apart are aligned by negating the second line.
    const bool subtract = alignNormals && l1.A() * l2.A() + l1.B() * l2.B() < 0;
    const double sign = subtract ? -1.0 : 1.0;
    const double a = l1.A() + sign * l2.A();
    const double b = l1.B() + sign * l2.B();
    const double c = l1.C() + sign * l2.C();
    // The normals cancel each other, so there is no direction for a bisector.
    if(std::fabs(a) <= Tolerance && std::fabs(b) <= Tolerance) {
        return l1;
    }
    return CFloatLine(a, b, c);
}

CHomogeneousPoint IntersectLinesHomogeneous(const CFloatLine& l1, const CFloatLine& l2) noexcept
{
    CHomogeneousPoint h(l1.B() * l2.C() - l1.C() * l2.B(), l1.C() * l2.A() - l1.A() * l2.C(),
        l1.A() * l2.B() - l1.B() * l2.A());
    // Keeps w from being negative, so callers can test it against the tolerance without an
    // absolute value.
    if(h.w < 0) {
        h = CHomogeneousPoint(-h.x, -h.y, -h.w);
    }
    // The lines coincide; the result is their common direction, as a point at infinity.
    if(std::fabs(h.x) <= Tolerance && std::fabs(h.y) <= Tolerance && std::fabs(h.w) <= Tolerance) {
        return CHomogeneousPoint(-l1.B(), l1.A(), 0.0);
    }
    return h;
}

bool IntersectLines(const CFloatLine& l1, const CFloatLine& l2, CFPoint& point) noexcept
{
    const CHomogeneousPoint h = IntersectLinesHomogeneous(l1, l2);
    // Parallel lines leave the caller's point untouched.
    if(!(h.w > Tolerance)) {
        return false;
    }
    point = CFPoint(h.x / h.w, h.y / h.w);
    return true;
}

CLine::CLine(const BObj::CPoint& p1, const BObj::CPoint& p2) :
    a(Sub32(p1.y, p2.y)), b(Sub32(p2.x, p1.x)), c(Sub32(Mul32(p1.x, p2.y), Mul32(p2.x, p1.y)))
{
    BObjAssert(a != 0 || b != 0);
}

CLine CLine::FromDirectionAndPoint(const BObj::CPoint& direction, const BObj::CPoint& p)
{
    BObjAssert(direction.x != 0 || direction.y != 0);
    return CLine(p, BObj::CPoint(Add32(p.x, direction.x), Add32(p.y, direction.y)));
}

int CLine::GetSide(const BObj::CPoint& p) const noexcept
{
    const std::int64_t value = Add64(Add64(Mul64(a, p.x), Mul64(b, p.y)), c);
    // Only the sign is returned, because the value is scaled by the length of (a, b) and is not a
    // distance.
    return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

} // namespace Zentrope::Geometry
