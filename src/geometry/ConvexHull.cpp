// The convex-hull constructors (pivot, angular sort, duplicate removal and
// Graham scan) and the point-location tests of the polygon classes.
#include "geometry/ConvexHull.h"
#include "geometry/FloatLine.h"
#include "geometry/IntegerArithmetic.h"
#include "geometry/Numeric.h"
#include "brioobj/Array.h"
#include <algorithm>
#include <cmath>
#include <utility>

namespace Zentrope::Geometry {

using namespace IntegerArithmetic;

namespace {

// A stable bottom-up merge sort. The hull orders compare with a tolerance and
// need not be strict weak orders; this sort stays within its ranges whatever
// the comparison answers.
template<class T, class TLess>
void MergeSort(T* items, int count, TLess less)
{
    if(count < 2) {
        return;
    }
    BObj::CArray<T> buffer;
    buffer.SetSize(count);
    T* source = items;
    T* target = buffer.GetPtr();
    for(long long width = 1; width < count; width *= 2) {
        for(long long low = 0; low < count; low += 2 * width) {
            const int middle = static_cast<int>(std::min<long long>(low + width, count));
            const int high = static_cast<int>(std::min<long long>(low + 2 * width, count));
            int left = static_cast<int>(low);
            int right = middle;
            int out = static_cast<int>(low);
            while(left < middle && right < high) {
                target[out++] = less(source[right], source[left]) ? source[right++] : source[left++];
            }
            while(left < middle) {
                target[out++] = source[left++];
            }
            while(right < high) {
                target[out++] = source[right++];
            }
        }
        std::swap(source, target);
    }
    if(source != items) {
        std::copy(source, source + count, items);
    }
}

// The hull order around the pivot with the tolerance: increasing angle,
// nearer points first on one ray, the pivot itself first.
class CFloatHullOrder {
public:
    explicit CFloatHullOrder(const CFPoint& pivotPoint) : pivot(pivotPoint) {}

    bool operator()(const CFPoint& u, const CFPoint& v) const
    {
        if(IsSamePoint(v, pivot)) {
            return false;
        }
        const double s = CFloatLine(pivot, v).GetSignedDistance(u);
        if(std::fabs(s) <= Tolerance) {
            return GetDistance(u, pivot) < GetDistance(v, pivot);
        }
        return s < 0;
    }

private:
    CFPoint pivot;
};

// The same order in exact integer arithmetic.
class CIntegerHullOrder {
public:
    explicit CIntegerHullOrder(const BObj::CPoint& pivotPoint) : pivot(pivotPoint) {}

    bool operator()(const BObj::CPoint& u, const BObj::CPoint& v) const
    {
        if(v == pivot) {
            return false;
        }
        // (v.x - P.x)·u.y + (P.y - v.y)·u.x + (v.y·P.x - v.x·P.y): differences
        // and the constant term in 32 bits, products and the sum in 64 bits.
        const int constant = Sub32(Mul32(v.y, pivot.x), Mul32(v.x, pivot.y));
        const std::int64_t s = Add64(Add64(Mul64(Sub32(v.x, pivot.x), u.y), Mul64(Sub32(pivot.y, v.y), u.x)), constant);
        if(s != 0) {
            return s < 0;
        }
        return GetDistance(u, pivot) < GetDistance(v, pivot);
    }

private:
    BObj::CPoint pivot;
};

// The index of the least point in the order y then x; the first one wins.
template<class TPoint>
int FindPivot(const TPoint* points, int count)
{
    int pivot = 0;
    for(int i = 1; i < count; ++i) {
        if(points[i].y < points[pivot].y || (points[i].y == points[pivot].y && points[i].x < points[pivot].x)) {
            pivot = i;
        }
    }
    return pivot;
}

// Removes neighbours that coincide, then closing points that coincide with point 0.
template<class TPoints, class TSame>
void RemoveDuplicates(TPoints& points, TSame same)
{
    for(int i = points.Size() - 1; i >= 1; --i) {
        if(same(points[i], points[i - 1])) {
            points.DeleteAt(i);
        }
    }
    while(points.Size() > 1 && same(points.Last(), points.First())) {
        points.DeleteLast();
    }
}

// The Graham scan over sorted points: a point is kept on the stack while
// `keeps`(second-to-top, top, q) holds for the next point q.
template<class TPoints, class TKeeps>
void GrahamScan(TPoints& points, TKeeps keeps)
{
    if(points.Size() < 3) {
        return;
    }
    int top = 1; // the stack is points[0 .. top]
    for(int k = 2; k < points.Size(); ++k) {
        const auto q = points[k];
        while(top >= 1 && !keeps(points[top - 1], points[top], q)) {
            --top;
        }
        points[++top] = q;
    }
    points.SetSize(top + 1);
}

template<class TPoint, class TBody, class TOrder, class TSame, class TKeeps>
void BuildHull(TBody& points, TSame same, TKeeps keeps)
{
    if(points.IsEmpty()) {
        return;
    }
    const TPoint pivot = points[FindPivot(points.GetPtr(), points.Size())];
    MergeSort(points.GetPtr(), points.Size(), TOrder(pivot));
    RemoveDuplicates(points, same);
    GrahamScan(points, keeps);
}

} // namespace

CPolygon::CPolygon(TConvexHull, const BObj::CPoint* points, int count) : CPolygon(points, count)
{
    if(count == 0) {
        boundsValid = true;
        return;
    }
    BuildHull<BObj::CPoint, CBody, CIntegerHullOrder>(
        *body, [](const BObj::CPoint& p, const BObj::CPoint& q) { return p == q; },
        [](const BObj::CPoint& p1, const BObj::CPoint& p2, const BObj::CPoint& q) {
            return CLine(p1, p2).GetSide(q) > 0;
        });
}

CFPolygon::CFPolygon(const CFPoint* points, int count) : CFPolygon(points, count, true)
{
    BuildHull<CFPoint, CBody, CFloatHullOrder>(
        *body, [](const CFPoint& p, const CFPoint& q) { return IsSamePoint(p, q); },
        [](const CFPoint& p1, const CFPoint& p2, const CFPoint& q) {
            return CFloatLine(p1, p2).GetSignedDistance(q) > Tolerance;
        });
}

CPolygon CFPolygon::Round() const
{
    BObj::CFastArray<BObj::CPoint, 4> rounded;
    for(const CFPoint& p : *body) {
        rounded.Add(BObj::CPoint(Zentrope::Round(p.x), Zentrope::Round(p.y)));
    }
    return CPolygon(ConvexHull, rounded.GetPtr(), rounded.Size());
}

bool CFPolygon::ContainsPoint(const CFPoint& point) const
{
    return IsPointInConvexPolygon(point, *this, false);
}

bool IsPointInConvexPolygon(const CFPoint& p, const CFPolygon& polygon, bool strict)
{
    const int n = polygon.GetCount();
    if(n == 0) {
        return false;
    }
    const CFPoint* v = polygon.GetPoints().GetPtr();
    const CFPoint& p0 = v[0];
    if(p.y < p0.y || (p.y == p0.y && p.x < p0.x)) {
        return false;
    }
    if(n == 1) {
        return IsSamePoint(p, p0) && !strict;
    }
    constexpr double borderSquared = Tolerance * Tolerance;
    if(n == 2) {
        return GetDistance(p, CFloatSegment(p0, v[1])).GetSquared() < borderSquared && !strict;
    }
    // The first vertex k that p comes before in the hull order around vertex 0.
    const CFloatHullOrder before(p0);
    int low = 0;
    int high = n;
    while(low < high) {
        const int middle = low + (high - low) / 2;
        if(before(p, v[middle])) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    CFloatSegment side(v[low - 1], v[low % n]);
    if(CFloatLine(side).GetSignedDistance(p) > Tolerance) {
        // A point on the ray from vertex 0 to vertex n-1 comes before vertex
        // n-1, yet it lies on the closing side from vertex n-1 to vertex 0:
        // inside only when it is off that side too.
        const CFloatSegment closing(v[n - 1], p0);
        if(CFloatLine(closing).GetSignedDistance(p) > Tolerance) {
            return true;
        }
        side = closing;
    }
    return GetDistance(p, side).GetSquared() < borderSquared && !strict;
}

bool CPolygon::Contains(const BObj::CPoint& point) const
{
    const CFPoint p(point);
    const CFloatLine ray(p, CFPoint(p.x + 1, p.y));
    const int n = GetCount();
    const BObj::CPoint* v = body->GetPtr();
    int crossings = 0;
    for(int i = 0; i < n; ++i) {
        const CFPoint p1(v[i]);
        const CFPoint p2(v[(i + 1) % n]);
        const double d1 = p1.y - p.y;
        const double d2 = p2.y - p.y;
        if(std::fabs(d1) >= Tolerance && std::fabs(d2) >= Tolerance && d1 * d2 >= 0) {
            continue;
        }
        const CHomogeneousPoint h = IntersectLinesHomogeneous(CFloatLine(p1, p2), ray);
        const CFPoint x = h.w > Tolerance ? CFPoint(h.x / h.w, h.y / h.w) : CFPoint((p1.x + p2.x) / 2, (p1.y + p2.y) / 2);
        if(!IsSamePoint(x, p2) && x.x >= p.x) {
            ++crossings;
        }
    }
    return crossings % 2 == 1;
}

} // namespace Zentrope::Geometry
