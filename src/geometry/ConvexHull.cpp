// The convex-hull constructors (pivot, angular sort, duplicate removal and
// Graham scan) and the point-location tests of the polygon classes.
#include "geometry/ConvexHull.h"
#include "geometry/FloatLine.h"
#include "geometry/IntegerArithmetic.h"
#include "geometry/Numeric.h"
#include "geometry/PointArrayPolygons.h"
#include "brioobj/Array.h"
#include <algorithm>
#include <cmath>
#include <utility>

namespace Zentrope::Geometry {

using namespace IntegerArithmetic;

namespace {

// A stable bottom-up merge sort. The hull orders compare with a tolerance and
// need not be strict weak orders; this sort stays within its ranges whatever
// the comparison answers. Each merge step picks without a branch.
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
                const bool takeRight = less(source[right], source[left]);
                target[out++] = takeRight ? source[right] : source[left];
                right += takeRight ? 1 : 0;
                left += takeRight ? 0 : 1;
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

// What the double hull order needs of a point v relative to the pivot P:
// the normalised line from P through v (none when v coincides with P) and
// the squared distance |v - P|².
struct CFloatHullKey {
    CFloatLine fromPivot;
    double squaredDistance = 0.0;
    bool atPivot = false;

    CFloatHullKey() = default;
    CFloatHullKey(const CFPoint& v, const CFPoint& pivot) :
        squaredDistance(GetDistance(v, pivot).GetSquared()), atPivot(IsSamePoint(v, pivot))
    {
        if(!atPivot) {
            fromPivot = CFloatLine(pivot, v);
        }
    }
};

// The hull order with the tolerance: increasing angle around the pivot,
// nearer points first on one ray, the pivot itself first. u comes before v.
bool ComesBefore(const CFPoint& u, double uSquaredDistance, const CFloatHullKey& v) noexcept
{
    if(v.atPivot) {
        return false;
    }
    const double s = v.fromPivot.GetSignedDistance(u);
    if(std::fabs(s) <= Tolerance) {
        return uSquaredDistance < v.squaredDistance;
    }
    return s < 0;
}

// The same order in exact integer arithmetic: the sign of (v - P) x (u - P),
// then the squared distances from the pivot.
struct CIntegerHullKey {
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    CDistance squaredDistance;
    bool atPivot = false;

    CIntegerHullKey() = default;
    CIntegerHullKey(const BObj::CPoint& v, const BObj::CPoint& pivot) :
        dx(Difference64(v.x, pivot.x)), dy(Difference64(v.y, pivot.y)), squaredDistance(GetDistance(v, pivot)),
        atPivot(v == pivot)
    {
    }
};

bool ComesBefore(const CIntegerHullKey& u, const CIntegerHullKey& v) noexcept
{
    if(v.atPivot) {
        return false;
    }
    const Int128 s = Cross128(v.dx, v.dy, u.dx, u.dy);
    if(s != 0) {
        return s < 0;
    }
    return u.squaredDistance < v.squaredDistance;
}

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

// Sorts the points in the hull order around their pivot: the keys are made
// once per point and the sort moves indexes.
template<class TPoint, class TKey, class TLess>
void SortAroundPivot(BObj::CFastArray<TPoint, 4>& points, TLess less)
{
    const int count = points.Size();
    const TPoint pivot = points[FindPivot(points.GetPtr(), count)];
    BObj::CArray<TKey> keys;
    BObj::CArray<int> order;
    keys.SetSize(count);
    order.SetSize(count);
    for(int i = 0; i < count; ++i) {
        keys[i] = TKey(points[i], pivot);
        order[i] = i;
    }
    const TPoint* unsorted = points.GetPtr();
    const TKey* keyOf = keys.GetPtr();
    MergeSort(order.GetPtr(), count, [&](int u, int v) { return less(unsorted, keyOf, u, v); });
    BObj::CArray<TPoint> sorted;
    sorted.SetSize(count);
    for(int i = 0; i < count; ++i) {
        sorted[i] = points[order[i]];
    }
    std::copy(sorted.GetPtr(), sorted.GetPtr() + count, points.GetPtr());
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

} // namespace

CPolygon::CPolygon(TConvexHull, const BObj::CPoint* points, int count) : CPolygon(points, count)
{
    if(count == 0) {
        boundsValid = true;
        return;
    }
    SortAroundPivot<BObj::CPoint, CIntegerHullKey>(*body,
        [](const auto&, const auto& keys, int u, int v) {
            return ComesBefore(keys[u], keys[v]);
        });
    RemoveDuplicates(*body, [](const BObj::CPoint& p, const BObj::CPoint& q) { return p == q; });
    // q stays when (p2 - p1) x (q - p1) > 0, exactly.
    GrahamScan(*body, [](const BObj::CPoint& p1, const BObj::CPoint& p2, const BObj::CPoint& q) {
        return Cross128(Difference64(p2.x, p1.x), Difference64(p2.y, p1.y), Difference64(q.x, p1.x),
                   Difference64(q.y, p1.y))
            > 0;
    });
}

CFPolygon::CFPolygon(const CFPoint* points, int count) : CFPolygon(points, count, true)
{
    if(count == 0) {
        return;
    }
    SortAroundPivot<CFPoint, CFloatHullKey>(*body,
        [](const auto& sorted, const auto& keys, int u, int v) {
            return ComesBefore(sorted[u], keys[u].squaredDistance, keys[v]);
        });
    RemoveDuplicates(*body, [](const CFPoint& p, const CFPoint& q) { return IsSamePoint(p, q); });
    GrahamScan(*body, [](const CFPoint& p1, const CFPoint& p2, const CFPoint& q) {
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
    const double pSquaredDistance = GetDistance(p, p0).GetSquared();
    int low = 0;
    int high = n;
    while(low < high) {
        const int middle = low + (high - low) / 2;
        if(ComesBefore(p, pSquaredDistance, CFloatHullKey(v[middle], p0))) {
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

// The crossing number with half-open sides: a side counts when exactly one
// of its ends has y >= p.y and it meets the ray's line at or right of p. A
// vertex on the ray thus counts once where the boundary passes through the
// line and twice or not at all where it only touches it, and sides along the
// ray never count.
bool CPolygon::Contains(const BObj::CPoint& point) const
{
    return IsPointInPolygon(point, *body);
}

} // namespace Zentrope::Geometry
