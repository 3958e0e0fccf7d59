/*
 * Computes angles as the arccosine of a normalised dot product, in floating point for the angle at
 * a vertex and from 32-bit integer sums for the other two functions. They share no state, but
 * differ in unit and in what a straight angle yields.
 */
#include "geometry/Angles.h"
#include "geometry/IntegerArithmetic.h"
#include <cmath>
#include <numbers>

namespace Zentrope::Geometry {

using namespace IntegerArithmetic;

namespace {

constexpr double DegreesPerRadian = 180.0 / std::numbers::pi;

} // namespace

double GetAngleAtVertex(const BObj::CPoint& vertex, const BObj::CPoint& a, const BObj::CPoint& b)
{
    if(a == vertex || b == vertex) {
        return 0.0;
    }
    // Converting before subtracting keeps far-apart coordinates from overflowing int.
    const double ux = static_cast<double>(a.x) - vertex.x;
    const double uy = static_cast<double>(a.y) - vertex.y;
    const double vx = static_cast<double>(b.x) - vertex.x;
    const double vy = static_cast<double>(b.y) - vertex.y;
    const double cosine = (ux * vx + uy * vy) / (std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy));
    // Rounding can push the cosine past 1, where acos has no result. Opposite directions give -1
    // and end here too, with 0 instead of pi.
    if(cosine >= 1 || cosine <= -1) {
        return 0.0;
    }
    return std::acos(cosine);
}

double GetDirectionAngleInDegrees(int dx, int dy)
{
    if(dx == 0 && dy == 0) {
        return 0.0;
    }
    // The squared length is summed in 32 bits.
    const int squaredLength = Add32(Mul32(dx, dx), Mul32(dy, dy));
    const double angle = std::acos(dx / std::sqrt(static_cast<double>(squaredLength))) * DegreesPerRadian;
    // acos covers 0 to 180 degrees, so the sign of dy picks the half: (0, -1) gives 90, then 360 -
    // 90 = 270.
    return dy >= 0 ? angle : 360 - angle;
}

double GetAngleBetweenSegmentsInDegrees(const BObj::CPoint& p0, const BObj::CPoint& p1, const BObj::CPoint& p2,
    const BObj::CPoint& p3)
{
    const int ux = Sub32(p1.x, p0.x);
    const int uy = Sub32(p1.y, p0.y);
    const int vx = Sub32(p3.x, p2.x);
    const int vy = Sub32(p3.y, p2.y);
    // Dot product and squared lengths in 32 bits.
    const int uu = Add32(Mul32(ux, ux), Mul32(uy, uy));
    const int vv = Add32(Mul32(vx, vx), Mul32(vy, vy));
    if(uu < 1 || vv < 1) {
        return 0.0;
    }
    const int uv = Add32(Mul32(ux, vx), Mul32(uy, vy));
    const double cosine = uv / (std::sqrt(static_cast<double>(vv)) * std::sqrt(static_cast<double>(uu)));
    if(cosine > 1) {
        return 0.0;
    }
    // Opposite directions yield 180 here, unlike in GetAngleAtVertex.
    if(cosine < -1) {
        return 180.0;
    }
    return std::acos(cosine) * DegreesPerRadian;
}

} // namespace Zentrope::Geometry
