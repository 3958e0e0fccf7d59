// Helpers shared by the geometry tests: printing, point lists and random
// convex polygons.
#pragma once
#include "geometry/FPoint.h"
#include "geometry/FloatVector.h"
#include "geometry/Polygon.h"
#include "brioobj/Errors.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <ostream>
#include <random>
#include <vector>

inline void PrintTo(const CFPoint& p, std::ostream* os)
{
    *os << "(" << p.x << ", " << p.y << ")";
}

namespace BObj {
inline void PrintTo(const CPoint& p, std::ostream* os)
{
    *os << "(" << p.x << ", " << p.y << ")";
}
inline void PrintTo(const CRect& r, std::ostream* os)
{
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
} // namespace BObj

namespace GeometryTest {

template<class THolder>
auto PointsOf(const THolder& holder)
{
    using TPoint = std::decay_t<decltype(holder.GetPoint(0))>;
    return std::vector<TPoint>(holder.GetPoints().begin(), holder.GetPoints().end());
}

inline Zentrope::Geometry::CFPolygon MakeFPolygon(const std::vector<CFPoint>& points)
{
    return Zentrope::Geometry::CFPolygon::FromPoints(points.data(), static_cast<int>(points.size()));
}

// The canonical square with corners (x, y) and (x + side, y + side).
inline Zentrope::Geometry::CFPolygon Square(double x, double y, double side)
{
    return MakeFPolygon({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
}

// Shoelace area of a point list, absolute value.
inline double Area(const std::vector<CFPoint>& points)
{
    double sum = 0;
    for(size_t i = 0; i < points.size(); ++i) {
        const CFPoint& p = points[i];
        const CFPoint& q = points[(i + 1) % points.size()];
        sum += p.x * q.y - q.x * p.y;
    }
    return std::fabs(sum) / 2;
}

// Every vertex turns strictly left and vertex 0 is the least in the order y then x.
template<class TPoint>
::testing::AssertionResult IsCanonicalConvex(const std::vector<TPoint>& v)
{
    const size_t n = v.size();
    for(size_t i = 1; i < n; ++i) {
        if(v[i].y < v[0].y || (v[i].y == v[0].y && v[i].x < v[0].x)) {
            return ::testing::AssertionFailure() << "vertex " << i << " precedes vertex 0";
        }
    }
    if(n < 3) {
        return ::testing::AssertionSuccess();
    }
    for(size_t i = 0; i < n; ++i) {
        const TPoint& p = v[(i + n - 1) % n];
        const TPoint& q = v[i];
        const TPoint& r = v[(i + 1) % n];
        const double cross = (double(q.x) - p.x) * (double(r.y) - q.y) - (double(q.y) - p.y) * (double(r.x) - q.x);
        if(!(cross > 0)) {
            return ::testing::AssertionFailure() << "vertex " << i << " is not a strict left turn";
        }
    }
    return ::testing::AssertionSuccess();
}

// Every vertex is one of the points.
inline ::testing::AssertionResult IsMadeOf(const std::vector<CFPoint>& hull, const std::vector<CFPoint>& points)
{
    for(size_t i = 0; i < hull.size(); ++i) {
        if(std::find(points.begin(), points.end(), hull[i]) == points.end()) {
            return ::testing::AssertionFailure() << "vertex " << i << " is no input point";
        }
    }
    return ::testing::AssertionSuccess();
}

// No vertex coincides (within the tolerance) with the next one, the last
// with the first included.
inline ::testing::AssertionResult HasApartNeighbours(const std::vector<CFPoint>& hull)
{
    const size_t n = hull.size();
    for(size_t i = 0; n > 1 && i < n; ++i) {
        if(Zentrope::Geometry::IsSamePoint(hull[i], hull[(i + 1) % n])) {
            return ::testing::AssertionFailure() << "vertex " << i << " coincides with the next one";
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace GeometryTest
