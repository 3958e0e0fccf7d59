// The two-dimensional core of the Zentrope namespace (tolerance 1e-15):
// normalised lines, homogeneous points, segments and rigid transforms.
// It is a family of its own, not mixed with Zentrope::Geometry in one
// computation.
#pragma once
#include "geometry/FPoint.h"
#include "geometry/FloatVector.h"
#include "geometry/Numeric.h"
#include "geometry/Tolerance.h"
#include "brioobj/Rect.h"

namespace Zentrope {

// (x/w, y/w); at infinity when |w| is within the tolerance.
class CHomogeneousPoint2D {
public:
    double x = 0.0;
    double y = 0.0;
    double w = 1.0;

    constexpr CHomogeneousPoint2D() noexcept = default;
    // Turns all three over when the flag is set and w < 0.
    constexpr CHomogeneousPoint2D(double hx, double hy, double hw, bool makeWNonNegative) noexcept :
        x(hx), y(hy), w(hw)
    {
        if(makeWNonNegative && w < 0) {
            x = -x;
            y = -y;
            w = -w;
        }
    }
    constexpr explicit CHomogeneousPoint2D(const CFPoint& p) noexcept : x(p.x), y(p.y), w(1.0) {}

    // (x/w, y/w); internal error at infinity.
    CFPoint ToPoint() const;
    bool IsAtInfinity() const noexcept;
};

class CSegment2D {
public:
    CFPoint first;
    CFPoint second;

    constexpr CSegment2D() noexcept = default;
    constexpr CSegment2D(const CFPoint& p1, const CFPoint& p2) noexcept : first(p1), second(p2) {}

    double Length() const noexcept;
};

// The line a·x + b·y + c = 0; normalised when |a² + b² - 1| is within the
// tolerance. The signed distance of a point is a·x + b·y + c, its coordinate
// along the line b·x - a·y.
class CLine2D {
public:
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;

    // (0, 0, 0), not normalised.
    constexpr CLine2D() noexcept = default;
    // Through p1 and p2, normalised without the sign rule; coincident points
    // are an internal error.
    CLine2D(const CFPoint& p1, const CFPoint& p2);
    // Through two homogeneous points (at most one at infinity, a direction).
    CLine2D(const CHomogeneousPoint2D& h1, const CHomogeneousPoint2D& h2);
    explicit CLine2D(const CSegment2D& segment);

    // Divides by sqrt(a² + b²) (internal error when it is not positive),
    // then turns the line over when the flag is set and b is not >= 0.
    void Normalize(bool makeBNonNegative);
    bool IsNormalized() const noexcept;
    // min(|a·a2 + b·b2|, 1).
    double GetAngleCosine(const CLine2D& other) const noexcept;
    // False only when both ends lie strictly on the same side.
    bool CrossesSegment(const CSegment2D& segment) const noexcept;
};

// The cross product of the triples made w >= 0; (-b1, a1, 0) for the same line.
CHomogeneousPoint2D IntersectLines(const CLine2D& l1, const CLine2D& l2) noexcept;
double SignedDistance(const CFPoint& p, const CLine2D& line) noexcept;
double SignedDistance(const BObj::CPoint& p, const CLine2D& line) noexcept;
// u.x·v.y - u.y·v.x.
double CrossProduct(const CFPoint& u, const CFPoint& v) noexcept;
// The foot of the perpendicular from p on the normalised line.
CFPoint ProjectPointOnLine(const CFPoint& p, const CLine2D& line) noexcept;
// The normalised sum of the triples, or L1 - L2 when alignNormals is set and
// the normals point apart; L1's triple when the sum has no direction.
CLine2D GetBisector(const CLine2D& l1, const CLine2D& l2, bool alignNormals);
// The line of direction d (a unit vector) through p: (d.y, -d.x, -(d.y·p.x - d.x·p.y)).
CLine2D LineThroughPoint(const CFPoint& d, const CFPoint& p) noexcept;
CFPoint MiddlePoint(const CFPoint& p1, const CFPoint& p2) noexcept;
CFPoint MiddlePoint(const CSegment2D& segment) noexcept;
double Distance(const CFPoint& p1, const CFPoint& p2) noexcept;
// dx² + dy² formed in 32-bit arithmetic, then the square root.
double Distance(const BObj::CPoint& p1, const BObj::CPoint& p2) noexcept;
// |dx| + |dy| within the tolerance.
bool IsSamePoint2D(const CFPoint& p, const CFPoint& q) noexcept;

// A rotation and translation into the frame whose x axis has the direction
// (c, s) and whose origin is the point that maps to (0, 0).
class CRigidTransform2D {
public:
    // s = c = tx = ty = 0.
    constexpr CRigidTransform2D() noexcept = default;
    // (s, c) must be a unit pair (internal error otherwise).
    CRigidTransform2D(double s, double c, const Geometry::CFloatVector& translation);
    CRigidTransform2D(double s, double c, const CFPoint& origin);

    double GetSin() const noexcept { return sine; }
    double GetCos() const noexcept { return cosine; }
    Geometry::CFloatVector GetTranslation() const noexcept { return Geometry::CFloatVector(tx, ty); }

    CFPoint Transform(const CFPoint& p) const noexcept;
    Geometry::CFloatVector TransformVector(const Geometry::CFloatVector& v) const noexcept;
    CFPoint InverseTransform(const CFPoint& q) const noexcept;
    // The frame's line expressed in source coordinates, normalised.
    CLine2D InverseTransformLine(const CLine2D& line) const;

private:
    double sine = 0.0;
    double cosine = 0.0;
    double tx = 0.0;
    double ty = 0.0;
};

} // namespace Zentrope
