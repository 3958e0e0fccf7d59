/*
 * Implements plane geometry on CoreTolerance: directed lines, their intersections and bisectors,
 * distances and a rigid transform. A line has the normal (a, b) and the direction (b, -a); signed
 * distance and projection assume that the normal has unit length and do not check it. The
 * transform rotates first and then translates, and its inverse undoes these in the opposite order.
 */
#include "geometry/Line2D.h"
#include "geometry/IntegerArithmetic.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <cmath>

namespace Zentrope {

using namespace IntegerArithmetic;

namespace {

void RequireUnitPair(double s, double c)
{
    // The bound leaves room for little more than double rounding: a pair shortened to six digits,
    // such as (0.707107, 0.707107), is rejected.
    BObjAssert(std::fabs(s * s + c * c - 1) <= CoreTolerance);
}

} // namespace

CFPoint CHomogeneousPoint2D::ToPoint() const
{
    BObjAssert(!IsAtInfinity());
    return CFPoint(x / w, y / w);
}

bool CHomogeneousPoint2D::IsAtInfinity() const noexcept
{
    return std::fabs(w) <= CoreTolerance;
}

double CSegment2D::Length() const noexcept
{
    return Distance(first, second);
}

CLine2D::CLine2D(const CFPoint& p1, const CFPoint& p2) : a(p1.y - p2.y), b(p2.x - p1.x)
{
    BObjAssert(std::fabs(a) + std::fabs(b) > CoreTolerance);
    Normalize(false);
    // c is formed after normalising so that it matches the scaled a and b. From (1, 1) to (4, 5),
    // (-4, 3) becomes (-0.8, 0.6) and c is 0.2.
    c = -(a * p1.x + b * p1.y);
}

CLine2D::CLine2D(const CHomogeneousPoint2D& h1, const CHomogeneousPoint2D& h2)
{
    BObjAssert(!h1.IsAtInfinity() || !h2.IsAtInfinity());
    // These are the first two terms of the cross product of the triples. If h2 is a direction (w =
    // 0), they reduce to h1.w·(-h2.y, h2.x), a line running along h2.
    a = h2.w * h1.y - h1.w * h2.y;
    b = h1.w * h2.x - h2.w * h1.x;
    BObjAssert(std::fabs(a) + std::fabs(b) > CoreTolerance);
    Normalize(false);
    // c needs a point with real coordinates, so it comes from whichever input is finite.
    const CFPoint p = !h1.IsAtInfinity() ? h1.ToPoint() : h2.ToPoint();
    c = -(a * p.x + b * p.y);
}

CLine2D::CLine2D(const CSegment2D& segment) : CLine2D(segment.first, segment.second)
{
}

void CLine2D::Normalize(bool makeBNonNegative)
{
    NormalizeLineCoefficients(a, b, c);
    // A line with b equal to 0 keeps its direction, so the two orientations of a vertical line are
    // not merged.
    if(makeBNonNegative && !(b >= 0)) {
        a = -a;
        b = -b;
        c = -c;
    }
}

bool CLine2D::IsNormalized() const noexcept
{
    return std::fabs(a * a + b * b - 1) <= CoreTolerance;
}

double CLine2D::GetAngleCosine(const CLine2D& other) const noexcept
{
    return std::min(std::fabs(a * other.a + b * other.b), 1.0);
}

bool CLine2D::CrossesSegment(const CSegment2D& segment) const noexcept
{
    // A product of zero counts as crossing, so a segment that merely touches the line with one end
    // passes. No tolerance is applied.
    return !(SignedDistance(segment.first, *this) * SignedDistance(segment.second, *this) > 0);
}

CHomogeneousPoint2D IntersectLines(const CLine2D& l1, const CLine2D& l2) noexcept
{
    const double x = l1.b * l2.c - l1.c * l2.b;
    const double y = l1.c * l2.a - l1.a * l2.c;
    const double w = l1.a * l2.b - l1.b * l2.a;
    // Only coincident lines make all three terms vanish. Distinct parallels such as (0, 1, 0) and
    // (0, 1, -2) give (-2, 0, 0), a point at infinity, so callers need IsAtInfinity before
    // ToPoint.
    if(std::fabs(x) <= CoreTolerance && std::fabs(y) <= CoreTolerance && std::fabs(w) <= CoreTolerance) {
        return CHomogeneousPoint2D(-l1.b, l1.a, 0.0, false);
    }
    return CHomogeneousPoint2D(x, y, w, true);
}

double SignedDistance(const CFPoint& p, const CLine2D& line) noexcept
{
    return line.a * p.x + line.b * p.y + line.c;
}

double SignedDistance(const BObj::CPoint& p, const CLine2D& line) noexcept
{
    return SignedDistance(CFPoint(p), line);
}

double CrossProduct(const CFPoint& u, const CFPoint& v) noexcept
{
    return u.x * v.y - u.y * v.x;
}

CFPoint ProjectPointOnLine(const CFPoint& p, const CLine2D& line) noexcept
{
    const double s = line.b * p.x - line.a * p.y;
    // The foot is s·(b, -a) - c·(a, b). For the line (0, 1, -2) and p = (5, 7), s is 5 and the
    // foot is (5, 2).
    return CFPoint(line.b * s - line.a * line.c, -line.b * line.c - line.a * s);
}

CLine2D GetBisector(const CLine2D& l1, const CLine2D& l2, bool alignNormals)
{
    const double sign = alignNormals && l1.a * l2.a + l1.b * l2.b < 0 ? -1.0 : 1.0;
    CLine2D bisector;
    bisector.a = l1.a + sign * l2.a;
    bisector.b = l1.b + sign * l2.b;
    bisector.c = l1.c + sign * l2.c;
    // Opposed normals cancel when they are not aligned, and normalising a zero normal would be an
    // internal error, so l1 stands in.
    if(std::fabs(bisector.a) <= CoreTolerance && std::fabs(bisector.b) <= CoreTolerance) {
        bisector = l1;
    }
    bisector.Normalize(false);
    return bisector;
}

CLine2D LineThroughPoint(const CFPoint& d, const CFPoint& p) noexcept
{
    CLine2D line;
    line.a = d.y;
    // The resulting direction (b, -a) is -d, so GetProjection-style coordinates b·x - a·y fall
    // when moving along d.
    line.b = -d.x;
    line.c = -(line.a * p.x + line.b * p.y);
    return line;
}

CFPoint MiddlePoint(const CFPoint& p1, const CFPoint& p2) noexcept
{
    return CFPoint((p1.x + p2.x) / 2, (p1.y + p2.y) / 2);
}

CFPoint MiddlePoint(const CSegment2D& segment) noexcept
{
    return MiddlePoint(segment.first, segment.second);
}

double Distance(const CFPoint& p1, const CFPoint& p2) noexcept
{
    const double dx = p2.x - p1.x;
    const double dy = p2.y - p1.y;
    return std::sqrt(dx * dx + dy * dy);
}

double Distance(const BObj::CPoint& p1, const BObj::CPoint& p2) noexcept
{
    const int dx = Sub32(p2.x, p1.x);
    const int dy = Sub32(p2.y, p1.y);
    // The sum must stay below 2^31: legs of 30000 give 1.8e9 and fit, while legs of 40000 wrap to
    // a negative value and the root is NaN.
    return std::sqrt(static_cast<double>(Add32(Mul32(dx, dx), Mul32(dy, dy))));
}

bool IsSamePoint2D(const CFPoint& p, const CFPoint& q) noexcept
{
    return std::fabs(p.x - q.x) + std::fabs(p.y - q.y) <= CoreTolerance;
}

CRigidTransform2D::CRigidTransform2D(double s, double c, const Geometry::CFloatVector& translation) :
    sine(s), cosine(c), tx(translation.x), ty(translation.y)
{
    RequireUnitPair(s, c);
}

CRigidTransform2D::CRigidTransform2D(double s, double c, const CFPoint& origin) : sine(s), cosine(c)
{
    RequireUnitPair(s, c);
    // Chosen so that Transform(origin) is (0, 0): the translation is the negated rotated origin.
    tx = -(c * origin.x + s * origin.y);
    ty = s * origin.x - c * origin.y;
}

CFPoint CRigidTransform2D::Transform(const CFPoint& p) const noexcept
{
    return CFPoint(cosine * p.x + sine * p.y + tx, cosine * p.y - sine * p.x + ty);
}

Geometry::CFloatVector CRigidTransform2D::TransformVector(const Geometry::CFloatVector& v) const noexcept
{
    return Geometry::CFloatVector(cosine * v.x + sine * v.y, cosine * v.y - sine * v.x);
}

CFPoint CRigidTransform2D::InverseTransform(const CFPoint& q) const noexcept
{
    const double dx = q.x - tx;
    const double dy = q.y - ty;
    // Multiplying by the transposed rotation inverts it only because sine² + cosine² is 1.
    return CFPoint(cosine * dx - sine * dy, cosine * dy + sine * dx);
}

CLine2D CRigidTransform2D::InverseTransformLine(const CLine2D& line) const
{
    CLine2D source;
    // Substituting Transform(p) into the line's equation and collecting x, y and the constant
    // gives these coefficients, so no inverse is needed.
    source.a = cosine * line.a - sine * line.b;
    source.b = sine * line.a + cosine * line.b;
    source.c = tx * line.a + ty * line.b + line.c;
    source.Normalize(false);
    return source;
}

} // namespace Zentrope
