// Lines of the geometry family: the normalised double line, the homogeneous
// point that two lines meet in, and the exact integer line.
#pragma once
#include "geometry/FloatVector.h"
#include "geometry/Segment.h"
#include <cmath>
#include <limits>
#include <utility>

namespace Zentrope::Geometry {

class CFPolygon;

// A point (x/w, y/w) in homogeneous coordinates; w within the tolerance
// means a point at infinity (a direction).
class CHomogeneousPoint {
public:
    double x = 0.0;
    double y = 0.0;
    double w = 1.0;

    constexpr CHomogeneousPoint() noexcept = default;
    constexpr CHomogeneousPoint(double hx, double hy, double hw) noexcept : x(hx), y(hy), w(hw) {}
    constexpr explicit CHomogeneousPoint(const CFPoint& p) noexcept : x(p.x), y(p.y), w(1.0) {}

    // (x/w, y/w); internal error unless w is above the tolerance.
    CFPoint ToPoint() const;
};

// The line a·x + b·y + c = 0 kept normalised (a² + b² = 1): the signed
// distance of a point is a plain evaluation, positive on the side the normal
// (a, b) points to, the left of the direction (b, -a) in a y-up frame.
// Every constructor except the default one normalises; a degenerate input is
// an internal error.
class CFloatLine {
public:
    // (0, 0, 0): no line; only assigned to.
    constexpr CFloatLine() noexcept = default;
    CFloatLine(double a, double b, double c);
    // Through p1 and p2, directed from p1 to p2.
    CFloatLine(const CFPoint& p1, const CFPoint& p2);
    // Through p and p + d.
    CFloatLine(const CFPoint& p, const CFloatVector& d);
    explicit CFloatLine(const CFloatSegment& segment);
    CFloatLine(const CHomogeneousPoint& h1, const CHomogeneousPoint& h2);

    double A() const noexcept { return a; }
    double B() const noexcept { return b; }
    double C() const noexcept { return c; }

    double GetSignedDistance(const CFPoint& p) const noexcept { return a * p.x + b * p.y + c; }
    // 0 within the tolerance of the line, else +1 or -1 by the side.
    int GetSide(const CFPoint& p) const noexcept
    {
        const double d = GetSignedDistance(p);
        if(std::fabs(d) <= Tolerance) {
            return 0;
        }
        return d > 0 ? 1 : -1;
    }
    // The coordinate of a point along the line: b·x - a·y.
    double GetProjectionCoordinate(const CFPoint& p) const noexcept { return b * p.x - a * p.y; }
    // The point of the line at a coordinate.
    CFPoint GetPointByProjectionCoordinate(double s) const;
    // (least, greatest) coordinate along the line over the polygon's
    // vertices; an empty polygon is an internal error.
    std::pair<double, double> GetProjectionRange(const CFPolygon& polygon) const;
    // The foot of the perpendicular from p.
    CFPoint ProjectPoint(const CFPoint& p) const;
    CFloatVector GetDirection() const noexcept { return CFloatVector(b, -a); }
    CFloatVector GetNormal() const noexcept { return CFloatVector(a, b); }
    // Turns the line over unless b >= 0.
    void NormalizeDirection() noexcept;
    // The cosine of the angle between the lines, min(|a·a2 + b·b2|, 1).
    double GetAngleCosine(const CFloatLine& other) const noexcept;
    bool IsSameLine(const CFloatLine& other) const noexcept;

private:
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;

    void normalize();
};

// The line through p perpendicular to the line, and the parallel through p.
CFloatLine GetPerpendicular(const CFloatLine& line, const CFPoint& p);
CFloatLine GetParallel(const CFloatLine& line, const CFPoint& p);
// The normalised sum of the coefficients, or L1 - L2 when alignNormals is set
// and the normals point apart; L1 itself when the sum has no direction.
CFloatLine GetBisector(const CFloatLine& l1, const CFloatLine& l2, bool alignNormals);
// The cross product of the coefficient triples made w >= 0; (-b1, a1, 0) for
// the same line.
CHomogeneousPoint IntersectLinesHomogeneous(const CFloatLine& l1, const CFloatLine& l2) noexcept;
// False for parallel lines (w within the tolerance); else the point.
bool IntersectLines(const CFloatLine& l1, const CFloatLine& l2, CFPoint& point) noexcept;

// CFloatLine(p1, p2).GetSide(p) for many points p, decided from the line's
// coefficients before normalisation wherever the value lies clear of the
// tolerance by more than the rounding of either evaluation can amount to;
// near the tolerance (and for coincident ends, an internal error) the
// normalised line decides. The answers are always those of the line.
class CFloatLineSideTest {
public:
    CFloatLineSideTest() noexcept = default;
    CFloatLineSideTest(const CFPoint& p1, const CFPoint& p2) noexcept;
    explicit CFloatLineSideTest(const CFloatSegment& segment) noexcept :
        CFloatLineSideTest(segment.first, segment.second)
    {
    }

    int GetSide(const CFPoint& p) const
    {
        const double ax = a * p.x;
        const double by = b * p.y;
        const double value = ax + by + c;
        const double slack = RelativeSlack * (std::fabs(ax) + std::fabs(by) + std::fabs(c)) + AbsoluteSlack;
        const double clearAbove = std::fabs(value) - slack;
        if(clearAbove > 0 && clearAbove * clearAbove > outsideBound) {
            return value > 0 ? 1 : -1;
        }
        const double clearBelow = std::fabs(value) + slack;
        if(clearBelow * clearBelow < withinBound) {
            return 0;
        }
        return GetLine().GetSide(p);
    }
    CFloatLine GetLine() const { return CFloatLine(first, second); }
    CFloatSegment GetSegment() const noexcept { return CFloatSegment(first, second); }

private:
    // Each evaluation rounds by a few units in the last place of the
    // largest term; the slack is several times that.
    static constexpr double RelativeSlack = 16 * 2.220446049250313e-16;
    static constexpr double AbsoluteSlack = 1e-290;

    CFPoint first;
    CFPoint second;
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    // Beyond (tolerance · length)² with a margin either way; the bounds
    // admit nothing where the coefficients could lose relative precision.
    double outsideBound = 0.0;
    double withinBound = 0.0;
};

inline CFloatLineSideTest::CFloatLineSideTest(const CFPoint& p1, const CFPoint& p2) noexcept :
    first(p1), second(p2), a(p1.y - p2.y), b(p2.x - p1.x), c(-(a * p1.x + b * p1.y))
{
    const double squaredLength = a * a + b * b;
    if(IsSamePoint(p1, p2) || !(squaredLength > 1e-200 && squaredLength < 1e200)) {
        outsideBound = std::numeric_limits<double>::infinity();
        withinBound = -std::numeric_limits<double>::infinity();
        return;
    }
    const double scaled = squaredLength * (Tolerance * Tolerance);
    outsideBound = scaled * 1.0001;
    withinBound = scaled * 0.9999;
}

// The integer line a·x + b·y + c = 0 through two integer points, not
// normalised; the coefficients are formed in 32-bit arithmetic.
class CLine {
public:
    // Equal points are an internal error.
    CLine(const BObj::CPoint& p1, const BObj::CPoint& p2);
    // The line through p and p + d; a zero direction is an internal error.
    static CLine FromDirectionAndPoint(const BObj::CPoint& direction, const BObj::CPoint& p);

    int A() const noexcept { return a; }
    int B() const noexcept { return b; }
    int C() const noexcept { return c; }

    // The sign (+1, 0, -1) of a·x + b·y + c evaluated in 64 bits.
    int GetSide(const BObj::CPoint& p) const noexcept;

private:
    int a;
    int b;
    int c;
};

} // namespace Zentrope::Geometry
