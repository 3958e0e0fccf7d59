// The double vector of the geometry family and the angles between vectors.
#pragma once
#include "geometry/Distance.h"
#include "geometry/FPoint.h"
#include "geometry/Tolerance.h"
#include <cmath>

namespace Zentrope::Geometry {

class CFloatVector {
public:
    double x = 0.0;
    double y = 0.0;

    constexpr CFloatVector() noexcept = default;
    constexpr CFloatVector(double vx, double vy) noexcept : x(vx), y(vy) {}
    // The vector from p1 to p2.
    constexpr CFloatVector(const CFPoint& p1, const CFPoint& p2) noexcept : x(p2.x - p1.x), y(p2.y - p1.y) {}

    constexpr CFloatVector& operator+=(const CFloatVector& v) noexcept { x += v.x; y += v.y; return *this; }

    // The vector divided by its length; unchanged when the length is not above the tolerance.
    CFloatVector GetNormalized() const noexcept;
    CFloatDistance GetSquaredLength() const noexcept { return CFloatDistance(x * x + y * y); }

    friend constexpr bool operator==(const CFloatVector&, const CFloatVector&) noexcept = default;
};

constexpr double DotProduct(const CFloatVector& u, const CFloatVector& v) noexcept { return u.x * v.x + u.y * v.y; }
// u.x·v.y - u.y·v.x.
constexpr double CrossProduct(const CFloatVector& u, const CFloatVector& v) noexcept { return u.x * v.y - u.y * v.x; }

// The cosine and the sine of the angle from u to v, clipped to [-1, 1].
// A zero vector is an internal error.
double GetAngleCosine(const CFloatVector& u, const CFloatVector& v);
double GetAngleSine(const CFloatVector& u, const CFloatVector& v);
// The angle from u to v in radians, in [-π, π]: negative when u.x·v.y - u.y·v.x < 0.
// A zero vector is an internal error.
double GetSignedAngle(const CFloatVector& u, const CFloatVector& v);

// |dx| + |dy| within the tolerance.
inline bool IsSamePoint(const CFPoint& p, const CFPoint& q) noexcept
{
    return std::fabs(p.x - q.x) + std::fabs(p.y - q.y) <= Tolerance;
}
// p rotated about the centre by the angle in radians.
CFPoint RotatePoint(const CFPoint& p, double angle, const CFPoint& centre) noexcept;

} // namespace Zentrope::Geometry
