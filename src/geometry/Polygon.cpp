/*
 * Builds, converts, moves and measures the copy-on-write polygons and polylines. The constructors
 * here fill a new body that no other holder shares yet, so they write to it directly. Methods that
 * change points go through modify(), which clears the cached bounds and detaches a shared body, so
 * other holders keep their points. Bounds are computed on demand by ComputeBounds, unless a
 * constructor already knows them and stores them with setBounds.
 */
#include "geometry/Polygon.h"
#include "geometry/IntegerArithmetic.h"
#include "geometry/Numeric.h"
#include <algorithm>
#include <climits>
#include <cmath>

namespace Zentrope::Geometry {

using namespace IntegerArithmetic;

namespace PolygonDetail {

BObj::CRect ComputeBounds(const BObj::CFastArray<BObj::CPoint, 4>& points) noexcept
{
    if(points.IsEmpty()) {
        return BObj::CRect();
    }
    BObj::CRect r(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    for(const BObj::CPoint& p : points) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    }
    // The exclusive edge is added once, after the maxima are known; the double overload has no
    // such step, as its right and bottom are the largest coordinates themselves.
    r.right = Add32(r.right, 1);
    r.bottom = Add32(r.bottom, 1);
    return r;
}

CFloatRect ComputeBounds(const BObj::CFastArray<CFPoint, 4>& points) noexcept
{
    if(points.IsEmpty()) {
        return CFloatRect();
    }
    const CFPoint& p0 = points.First();
    CFloatRect r(p0.x, p0.y, p0.x, p0.y);
    for(const CFPoint& p : points) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    }
    return r;
}

} // namespace PolygonDetail

namespace {

// Half the absolute shoelace sum over the fan from vertex 0.
template<class TPoints, class TCross>
double FanArea(const TPoints& points, TCross cross)
{
    const int n = points.Size();
    if(n < 3) {
        return 0.0;
    }
    // The callback returns twice the signed area; taking the absolute value makes the result
    // independent of the vertex order.
    return std::fabs(cross(points.GetPtr(), n)) / 2;
}

} // namespace

// CPolygon

CPolygon::CPolygon(const BObj::CRect& rect) : CPointsHolder(true)
{
    // A side of one pixel would give the same corner twice, so a width or height of 1 leaves two
    // points and a single pixel leaves one.
    const int width = Sub32(rect.right, rect.left);
    const int height = Sub32(rect.bottom, rect.top);
    const int lastX = Sub32(rect.right, 1);
    const int lastY = Sub32(rect.bottom, 1);
    CBody& points = *body;
    points.Add(BObj::CPoint(rect.left, rect.top));
    if(width != 1) {
        points.Add(BObj::CPoint(lastX, rect.top));
    }
    if(width != 1 && height != 1) {
        points.Add(BObj::CPoint(lastX, lastY));
    }
    if(height != 1) {
        points.Add(BObj::CPoint(rect.left, lastY));
    }
    setBounds(rect, true);
}

CPolygon::CPolygon(const BObj::CPoint* points, int count) : CPointsHolder(points, count)
{
}

CPolygon::CPolygon(const CPolyline& polyline) :
    CPointsHolder(polyline.GetPoints().GetPtr(), polyline.GetCount())
{
    // Bounds are taken over only when already computed, so that the conversion does not force a
    // pass over the points.
    if(polyline.IsBoundingRectValid()) {
        setBounds(polyline.GetBoundingRect(), true);
    }
}

double CPolygon::GetArea() const
{
    // The corners are pixel positions, so the polygon made from the rectangle (0, 0, 10, 10) spans
    // 0 to 9: the two cross products are 81 each and the area is 162 / 2 = 81, not 100.
    return FanArea(*body, [](const BObj::CPoint* p, int n) {
        std::int64_t sum = 0;
        for(int i = 2; i < n; ++i) {
            sum = Add64(sum, Cross64(Sub32(p[i - 1].x, p[0].x), Sub32(p[i - 1].y, p[0].y),
                Sub32(p[i].x, p[0].x), Sub32(p[i].y, p[0].y)));
        }
        return static_cast<double>(sum);
    });
}

CSegment CPolygon::GetSide(int index) const
{
    const int n = GetCount();
    BObjAssert(index >= 0 && index < n);
    return CSegment((*body)[index], (*body)[(index + 1) % n]);
}

void CPolygon::Offset(int dx, int dy)
{
    for(BObj::CPoint& p : modify()) {
        p = BObj::CPoint(Add32(p.x, dx), Add32(p.y, dy));
    }
}

// A positive angle turns +x towards +y: a quarter turn about (1, 1) takes (3, 1) to (1, 3). Each
// call rounds to whole coordinates, so many small turns add up their rounding errors, unlike one
// turn by the total angle.
void CPolygon::Rotate(double angle, const BObj::CPoint& center)
{
    const double s = std::sin(angle);
    const double c = std::cos(angle);
    for(BObj::CPoint& p : modify()) {
        const double dx = Sub32(p.x, center.x);
        const double dy = Sub32(p.y, center.y);
        p = BObj::CPoint(Zentrope::Round(center.x + dx * c - dy * s), Zentrope::Round(center.y + dx * s + dy * c));
    }
}

void CPolygon::Add(const BObj::CPoint& point)
{
    modify().Add(point);
}

// Write through the reference before reading the bounds or copying the polygon again: a later
// write neither clears the cache nor detaches the body.
BObj::CPoint& CPolygon::GetMutablePoint(int index)
{
    return modify()[index];
}

// CPolyline

CPolyline::CPolyline() : CPointsHolder(true)
{
}

CPolyline::CPolyline(const BObj::CPoint* points, int count) : CPointsHolder(points, count)
{
}

CPolyline::CPolyline(std::initializer_list<BObj::CPoint> points) :
    CPointsHolder(points.begin(), static_cast<int>(points.size()))
{
}

CPolyline::CPolyline(const CPolygon& polygon) : CPointsHolder(polygon.GetPoints().GetPtr(), polygon.GetCount())
{
    if(polygon.IsBoundingRectValid()) {
        setBounds(polygon.GetBoundingRect(), true);
    }
}

CSegment CPolyline::GetSegment(int index) const
{
    // An open line of n points has n - 1 segments, so unlike GetSide the index does not wrap to
    // the first point.
    BObjAssert(index >= 0 && index < GetCount() - 1);
    return CSegment((*body)[index], (*body)[index + 1]);
}

void CPolyline::Offset(int dx, int dy)
{
    for(BObj::CPoint& p : modify()) {
        p = BObj::CPoint(Add32(p.x, dx), Add32(p.y, dy));
    }
}

void CPolyline::Add(const BObj::CPoint& point)
{
    modify().Add(point);
}

void CPolyline::DeleteAt(int index)
{
    BObjAssert(index >= 0 && index < GetCount());
    modify().DeleteAt(index);
}

// The same limit holds as for GetMutablePoint: finish the changes before the bounds are read or
// the polyline is copied.
CPolyline::CPoints& CPolyline::GetPointsForModification()
{
    return modify();
}

// CFPolygon

CFPolygon::CFPolygon() : CPointsHolder(true)
{
}

CFPolygon::CFPolygon(const CFloatRect& rect) : CPointsHolder(true)
{
    CBody& points = *body;
    points.Add(CFPoint(rect.left, rect.top));
    points.Add(CFPoint(rect.right, rect.top));
    points.Add(CFPoint(rect.right, rect.bottom));
    points.Add(CFPoint(rect.left, rect.bottom));
    setBounds(rect, true);
}

// The integer bounds are not taken over even when valid: their right and bottom are the maximum
// plus 1, while double bounds end at the maximum.
CFPolygon::CFPolygon(const CPolygon& polygon) : CPointsHolder(false)
{
    CBody& points = *body;
    // Up to four points fit inline; only larger polygons reserve a buffer up front.
    if(polygon.GetCount() > 4) {
        points.SetBufferSize(polygon.GetCount());
    }
    for(const BObj::CPoint& p : polygon.GetPoints()) {
        points.Add(CFPoint(p));
    }
}

// The unnamed flag is not read; it only tells this constructor apart from the public one with the
// same points and count, which builds a convex hull.
CFPolygon::CFPolygon(const CFPoint* points, int count, bool) : CPointsHolder(points, count)
{
}

CFPolygon CFPolygon::FromPolygon(CPolygon polygon)
{
    return CFPolygon(polygon);
}

CFPolygon CFPolygon::FromPoints(const CFPoint* points, int count)
{
    return CFPolygon(points, count, true);
}

// This is the mean of the vertices, not the centroid of the area, so extra points on a side pull
// it that way: the square (0, 0) to (2, 2) with (1, 0) added has its centre at y = 4 / 5 = 0.8.
CFPoint CFPolygon::GetCenter() const
{
    const int n = GetCount();
    if(n == 0) {
        return CFPoint();
    }
    double sumX = 0;
    double sumY = 0;
    for(const CFPoint& p : *body) {
        sumX += p.x;
        sumY += p.y;
    }
    return CFPoint(sumX / n, sumY / n);
}

double CFPolygon::GetArea() const
{
    return FanArea(*body, [](const CFPoint* p, int n) {
        double sum = 0;
        for(int i = 2; i < n; ++i) {
            sum += (p[i - 1].x - p[0].x) * (p[i].y - p[0].y) - (p[i - 1].y - p[0].y) * (p[i].x - p[0].x);
        }
        return sum;
    });
}

// The results are not rounded, so a turn and its reverse restore the vertices up to floating-point
// error.
void CFPolygon::Rotate(double angle, const CFPoint& center)
{
    const double s = std::sin(angle);
    const double c = std::cos(angle);
    for(CFPoint& p : modify()) {
        const double dx = p.x - center.x;
        const double dy = p.y - center.y;
        p = CFPoint(center.x + dx * c - dy * s, center.y + dx * s + dy * c);
    }
}

CFloatSegment CFPolygon::GetSide(int index) const
{
    const int n = GetCount();
    BObjAssert(index >= 0 && index < n);
    return CFloatSegment((*body)[index], (*body)[(index + 1) % n]);
}

// CFPolyline

CFPolyline::CFPolyline() : CPointsHolder(true)
{
}

// As for CFPolygon, the bounds start invalid and are computed from the double points at the first
// request.
CFPolyline::CFPolyline(const CPolyline& polyline) : CPointsHolder(false)
{
    CBody& points = *body;
    if(polyline.GetCount() > 4) {
        points.SetBufferSize(polyline.GetCount());
    }
    for(const BObj::CPoint& p : polyline.GetPoints()) {
        points.Add(CFPoint(p));
    }
}

} // namespace Zentrope::Geometry
