/*
 * Puts four corners into one canonical cyclic order, tests them for convexity and maps them
 * through a coordinates converter. Both conversion directions run through one Convert helper,
 * which copies the quadrangle, maps its corners and then normalises if asked. Normalisation ends
 * with the convexity test, whose sign pattern fits just the turning direction that normalisation
 * produces, so the two must change together.
 */
#include "geometry/Quadrangle.h"
#include "geometry/FloatVector.h"
#include "geometry/IntegerArithmetic.h"
#include <algorithm>
#include <cmath>

namespace Zentrope::Geometry {

using namespace IntegerArithmetic;

namespace {

// a·x + b·y + c in 64 bits for the integer line through p and q in the
// form a = q.y - p.y, b = p.x - q.x, c = q.x·p.y - q.y·p.x (32 bits).
std::int64_t SideValue(const BObj::CPoint& p, const BObj::CPoint& q, const BObj::CPoint& point)
{
    const int a = Sub32(q.y, p.y);
    const int b = Sub32(p.x, q.x);
    const int c = Sub32(Mul32(q.x, p.y), Mul32(q.y, p.x));
    return Add64(Add64(Mul64(a, point.x), Mul64(b, point.y)), c);
}

} // namespace

bool NormalizeQuadrangle(CPolygon& quadrangle)
{
    BObjAssert(quadrangle.GetCount() == 4);
    struct CCorner {
        BObj::CPoint point;
        double angle;
    };
    const CFPoint centre = CFPolygon(quadrangle).GetCenter();
    CCorner corners[4];
    for(int k = 0; k < 4; ++k) {
        const BObj::CPoint& p = quadrangle.GetPoint(k);
        const CFloatVector d(centre, CFPoint(p));
        // A corner at the mean has no direction and so no usable angle. All four corners are
        // checked here before the first write to the polygon, which is why this exit leaves it
        // untouched.
        if(std::sqrt(d.x * d.x + d.y * d.y) < Tolerance) {
            return false;
        }
        corners[k] = CCorner{p, GetSignedAngle(CFloatVector(1, 0), d)};
    }
    // Sorting settles the cyclic order alone; the first corner is chosen afterwards, so it does
    // not matter at which direction the angles wrap round. Corners with equal angles keep their
    // input order.
    std::stable_sort(corners, corners + 4, [](const CCorner& u, const CCorner& v) { return u.angle < v.angle; });
    int start = 0;
    for(int k = 1; k < 4; ++k) {
        const BObj::CPoint& p = corners[k].point;
        const BObj::CPoint& s = corners[start].point;
        // The sum is formed in 64 bits because two large int coordinates could overflow an int.
        const std::int64_t sumP = static_cast<std::int64_t>(p.x) + p.y;
        const std::int64_t sumS = static_cast<std::int64_t>(s.x) + s.y;
        // For the diamond (0,5), (5,0), (10,5), (5,10) the sums are 5, 5, 15, 15; the tie goes to
        // the lesser y, so the order starts at (5,0).
        if(sumP < sumS || (sumP == sumS && p.y < s.y)) {
            start = k;
        }
    }
    for(int k = 0; k < 4; ++k) {
        quadrangle.GetMutablePoint(k) = corners[(start + k) % 4].point;
    }
    return IsConvexQuadrangle(quadrangle);
}

bool IsConvexQuadrangle(const CPolygon& quadrangle)
{
    BObjAssert(quadrangle.GetCount() == 4);
    const BObj::CPoint& p0 = quadrangle.GetPoint(0);
    const BObj::CPoint& p1 = quadrangle.GetPoint(1);
    const BObj::CPoint& p2 = quadrangle.GetPoint(2);
    const BObj::CPoint& p3 = quadrangle.GetPoint(3);
    // Coinciding opposite corners define no diagonal, so there would be no line to test against.
    if(p1 == p3 || p0 == p2) {
        return false;
    }
    // L13 through p1 and p3; L02 through p2 and p0 in this form
    // (a = y0 - y2, b = x2 - x0, c = x0·y2 - x2·y0).
    return SideValue(p1, p3, p0) < 0 && SideValue(p1, p3, p2) > 0 && SideValue(p2, p0, p1) < 0
        && SideValue(p2, p0, p3) > 0;
}

} // namespace Zentrope::Geometry

namespace Image {

namespace {

using TConvertPoint = void (ICoordinatesConverter::*)(BObj::CPoint*, bool) const;

void Convert(CQuadrangle& result, const CQuadrangle& quadrangle, const ICoordinatesConverter* converter,
    TConvertPoint convertPoint, bool normalize, bool converterFlag)
{
    result = quadrangle;
    if(converter != nullptr) {
        for(int k = 0; k < 4; ++k) {
            (converter->*convertPoint)(&result.GetMutablePoint(k), converterFlag);
        }
    }
    // Normalising comes after the mapping, since a converter may turn or mirror the corners and so
    // break an order set earlier. It also happens when there is no converter.
    if(normalize) {
        result.Normalize();
    }
}

} // namespace

void CQuadrangle::FromCornerSource(CQuadrangle& result, const IQuadrangleCornerSource* source)
{
    BObjAssert(source != nullptr);
    for(int k = 0; k < 4; ++k) {
        BObj::CPoint corner;
        source->GetCorner(k, corner);
        result.GetMutablePoint(k) = corner;
    }
}

void CQuadrangle::ConvertByConverter(CQuadrangle& result, const CQuadrangle& quadrangle,
    const ICoordinatesConverter* converter, bool normalize, bool converterFlag)
{
    Convert(result, quadrangle, converter, &ICoordinatesConverter::ConvertPoint, normalize, converterFlag);
}

void CQuadrangle::ConvertBackByConverter(CQuadrangle& result, const CQuadrangle& quadrangle,
    const ICoordinatesConverter* converter, bool normalize, bool converterFlag)
{
    Convert(result, quadrangle, converter, &ICoordinatesConverter::ConvertPointBack, normalize, converterFlag);
}

} // namespace Image
