/*
 * Computes the length, angle and rotation helpers for double vectors. The cosine and sine divide
 * the dot and cross products by a common product of lengths, and the signed angle is built on that
 * cosine.
 */
#include "geometry/FloatVector.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <cmath>

namespace Zentrope::Geometry {

namespace {

// sqrt(|u|²·|v|²); a result that is not positive is an internal error.
double LengthsProduct(const CFloatVector& u, const CFloatVector& v)
{
    const double product = std::sqrt((u.x * u.x + u.y * u.y) * (v.x * v.x + v.y * v.y));
    BObjAssert(product > 0);
    return product;
}

} // namespace

CFloatVector CFloatVector::GetNormalized() const noexcept
{
    const double length = std::sqrt(x * x + y * y);
    if(!(length > Tolerance)) {
        return *this;
    }
    return CFloatVector(x / length, y / length);
}

double GetAngleCosine(const CFloatVector& u, const CFloatVector& v)
{
    // Rounding can push the quotient for parallel vectors just past 1, where acos would return
    // NaN, hence the clamp.
    return std::clamp(DotProduct(u, v) / LengthsProduct(u, v), -1.0, 1.0);
}

double GetAngleSine(const CFloatVector& u, const CFloatVector& v)
{
    return std::clamp(CrossProduct(u, v) / LengthsProduct(u, v), -1.0, 1.0);
}

double GetSignedAngle(const CFloatVector& u, const CFloatVector& v)
{
    const double angle = std::acos(GetAngleCosine(u, v));
    // acos covers only [0, π], so the cross product supplies the sign: from (1, 0) to (0, -1) it
    // is -1, giving -π/2.
    return CrossProduct(u, v) < 0 ? -angle : angle;
}

CFPoint RotatePoint(const CFPoint& p, double angle, const CFPoint& centre) noexcept
{
    const double s = std::sin(angle);
    const double c = std::cos(angle);
    const double dx = p.x - centre.x;
    const double dy = p.y - centre.y;
    return CFPoint(centre.x + dx * c - dy * s, centre.y + dx * s + dy * c);
}

} // namespace Zentrope::Geometry
