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

// Puts the points in the order of the indexes.
template<class TPoint>
void Reorder(BObj::CFastArray<TPoint, 4>& points, const int* order)
{
    const int count = points.Size();
    BObj::CArray<TPoint> sorted;
    sorted.SetSize(count);
    const TPoint* unsorted = points.GetPtr();
    for(int i = 0; i < count; ++i) {
        sorted[i] = unsorted[order[i]];
    }
    std::copy(sorted.GetPtr(), sorted.GetPtr() + count, points.GetPtr());
}

// A key that increases with the angle of d from 0 to π, for d != 0 with
// d.y >= 0: 1 - d.x / (|d.x| + d.y), in [0, 2] also after rounding.
double PseudoAngle(double dx, double dy) noexcept
{
    return 1.0 - dx / (std::fabs(dx) + dy);
}

// Sorts the indexes by `less`, which must order much as their keys in
// [0, 2] do: a counting sort into one bucket of keys per index, then an
// insertion sort by `less`. Linear for spread keys; false (the order is
// then unspecified) once the insertion sort needs more than a few moves per
// index.
template<class TLess>
bool SortByKeys(int* indexes, int count, const double* keys, TLess less)
{
    BObj::CArray<int> startsArray;
    startsArray.Add(0, count + 1);
    int* starts = startsArray.GetPtr();
    const double bucketsPerUnit = count / 2.0;
    const auto bucketOf = [&](int index) {
        return std::min(count - 1, static_cast<int>(keys[index] * bucketsPerUnit));
    };
    for(int k = 0; k < count; ++k) {
        ++starts[bucketOf(indexes[k]) + 1];
    }
    for(int b = 1; b <= count; ++b) {
        starts[b] += starts[b - 1];
    }
    BObj::CArray<int> sorted;
    sorted.SetSize(count);
    int* items = sorted.GetPtr();
    for(int k = 0; k < count; ++k) {
        items[starts[bucketOf(indexes[k])]++] = indexes[k];
    }
    long long movesLeft = 8LL * count;
    for(int k = 1; k < count; ++k) {
        const int item = items[k];
        int at = k;
        for(; at > 0 && less(item, items[at - 1]); --at) {
            if(--movesLeft < 0) {
                return false;
            }
            items[at] = items[at - 1];
        }
        items[at] = item;
    }
    std::copy(items, items + count, indexes);
    return true;
}

// The pivot first, then the indexes of the points in the integer hull
// order. That order is a strict weak order (the points lie in the half-plane
// of angles [0, π) around the pivot) whose equivalent points are equal, so
// every sort by it gives the same points.
void SortIntegerHullOrder(const BObj::CPoint* points, int count, int pivotIndex, int* order)
{
    const BObj::CPoint pivot = points[pivotIndex];
    BObj::CArray<CIntegerHullKey> keys;
    BObj::CArray<double> angles;
    keys.SetSize(count);
    angles.SetSize(count);
    // The members are set one by one: a whole key made on the stack and
    // copied costs a stalled load per point.
    CIntegerHullKey* key = keys.GetPtr();
    int atPivot = 0;
    for(int i = 0; i < count; ++i) {
        key[i].dx = Difference64(points[i].x, pivot.x);
        key[i].dy = Difference64(points[i].y, pivot.y);
        key[i].squaredDistance = GetDistance(points[i], pivot);
        key[i].atPivot = points[i] == pivot;
        if(key[i].atPivot) {
            ++atPivot;
        } else {
            angles[i] = PseudoAngle(static_cast<double>(key[i].dx), static_cast<double>(key[i].dy));
        }
    }
    int pivotCopies = 0;
    int next = atPivot;
    for(int i = 0; i < count; ++i) {
        order[key[i].atPivot ? pivotCopies++ : next++] = i;
    }
    const auto less = [key](int u, int v) { return ComesBefore(key[u], key[v]); };
    if(!SortByKeys(order + atPivot, count - atPivot, angles.GetPtr(), less)) {
        for(int i = 0; i < count; ++i) {
            order[i] = i;
        }
        MergeSort(order, count, less);
    }
}

// Coordinates up to this magnitude keep the rounding of the double hull
// order's line evaluations below a tenth of the tolerance.
constexpr double ExactAngleRange = 262144.0;

// Whether the double hull order ranks every pair of these points, sorted by
// increasing angle around the pivot and at the given offsets from it, by
// that angle. For u before v at the angle φ < π from it, the order compares
// the distance |u|·sin φ of u from the line through the pivot and v with
// the tolerance, and |v|·sin φ for the reverse. As sin is concave on
// [0, π], sin φ is at least the sine of the gap from u (or v) to its
// neighbour towards the other or that of the whole span of angles: it
// suffices that each neighbour pair and the span clear four times the
// tolerance, which leaves room for rounding.
bool AnglesDecideTheOrder(const CFloatVector* offsets, const int* order, int count)
{
    if(count < 2) {
        return true;
    }
    constexpr double clearance = 16 * Tolerance * Tolerance; // (4 t)²
    const auto squared = [](const CFloatVector& d) { return d.x * d.x + d.y * d.y; };
    double leastSquared = squared(offsets[order[0]]);
    for(int k = 1; k < count; ++k) {
        const CFloatVector& u = offsets[order[k - 1]];
        const CFloatVector& v = offsets[order[k]];
        const double cross = CrossProduct(u, v);
        const double vSquared = squared(v);
        if(!(cross > 0 && cross * cross > clearance * std::max(squared(u), vSquared))) {
            return false;
        }
        leastSquared = std::min(leastSquared, vSquared);
    }
    const CFloatVector& first = offsets[order[0]];
    const CFloatVector& last = offsets[order[count - 1]];
    const double span = CrossProduct(first, last);
    return span > 0 && span * span * leastSquared > clearance * squared(first) * squared(last);
}

// The pivot first, then the other points by increasing exact angle around
// it, when every pair is provably ranked so by the double hull order (each
// sort by that order then gives this one); false otherwise.
bool SortByExactAngle(const CFPoint* points, int count, int pivotIndex, int* order)
{
    const CFPoint pivot = points[pivotIndex];
    BObj::CArray<CFloatVector> offsets;
    BObj::CArray<double> angles;
    offsets.SetSize(count);
    angles.SetSize(count);
    int next = 0;
    order[next++] = pivotIndex;
    for(int i = 0; i < count; ++i) {
        const CFPoint& p = points[i];
        if(!(std::fabs(p.x) <= ExactAngleRange && std::fabs(p.y) <= ExactAngleRange)) {
            return false;
        }
        if(i == pivotIndex) {
            continue;
        }
        if(IsSamePoint(p, pivot)) {
            return false;
        }
        offsets[i] = CFloatVector(pivot, p);
        angles[i] = PseudoAngle(offsets[i].x, offsets[i].y);
        order[next++] = i;
    }
    const double* angle = angles.GetPtr();
    return SortByKeys(order + 1, count - 1, angle, [angle](int u, int v) { return angle[u] < angle[v]; })
        && AnglesDecideTheOrder(offsets.GetPtr(), order + 1, count - 1);
}

// The pivot first, then the indexes of the points in the double hull order,
// whose comparison with the tolerance need not be a strict weak order: the
// exact angles where they provably agree with it, else the merge sort.
void SortFloatHullOrder(const CFPoint* points, int count, int pivotIndex, int* order)
{
    if(SortByExactAngle(points, count, pivotIndex, order)) {
        return;
    }
    const CFPoint pivot = points[pivotIndex];
    BObj::CArray<CFloatHullKey> keys;
    keys.SetSize(count);
    for(int i = 0; i < count; ++i) {
        keys[i] = CFloatHullKey(points[i], pivot);
        order[i] = i;
    }
    const CFloatHullKey* key = keys.GetPtr();
    MergeSort(order, count, [&](int u, int v) { return ComesBefore(points[u], key[u].squaredDistance, key[v]); });
}

// Sorts the points in the hull order around their pivot.
template<class TPoint, class TSortOrder>
void SortAroundPivot(BObj::CFastArray<TPoint, 4>& points, TSortOrder sortOrder)
{
    const int count = points.Size();
    BObj::CArray<int> order;
    order.SetSize(count);
    sortOrder(points.GetPtr(), count, FindPivot(points.GetPtr(), count), order.GetPtr());
    Reorder(points, order.GetPtr());
}

// Removes each point that coincides with its predecessor in the sorted
// order, then closing points that coincide with point 0.
template<class TPoint, class TSame>
void RemoveDuplicates(BObj::CFastArray<TPoint, 4>& points, TSame same)
{
    // Writes go to indexes below i, and index i - 1 only from point i - 1
    // itself: points[i - 1] is still the original predecessor.
    TPoint* p = points.GetPtr();
    const int count = points.Size();
    int kept = std::min(count, 1);
    for(int i = 1; i < count; ++i) {
        if(!same(p[i], p[i - 1])) {
            p[kept++] = p[i];
        }
    }
    while(kept > 1 && same(p[kept - 1], p[0])) {
        --kept;
    }
    points.SetSize(kept);
}

// The Graham scan over sorted points: a point is kept on the stack while
// `keeps`(second-to-top, top, q) holds for the next point q. A point that
// coincides with the top once the popping is done is dropped: the tolerance
// order need not sort coincident points next to each other, and neighbours
// on the stack must stay apart for their line to exist.
template<class TPoints, class TKeeps, class TSame>
void GrahamScan(TPoints& points, TKeeps keeps, TSame same)
{
    if(points.Size() < 3) {
        return;
    }
    auto* p = points.GetPtr();
    const int count = points.Size();
    int top = 0; // the stack is p[0 .. top]; its top is also held in topPoint
    auto topPoint = p[0];
    for(int k = 1; k < count; ++k) {
        const auto q = p[k];
        while(top >= 1 && !keeps(p[top - 1], topPoint, q)) {
            topPoint = p[--top];
        }
        if(!same(topPoint, q)) {
            p[++top] = q;
            topPoint = q;
        }
    }
    // A dropped last point leaves the top it coincides with, which may
    // coincide with point 0 in turn.
    while(top >= 1 && same(p[top], p[0])) {
        --top;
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
    SortAroundPivot(*body, SortIntegerHullOrder);
    const auto same = [](const BObj::CPoint& p, const BObj::CPoint& q) { return p == q; };
    RemoveDuplicates(*body, same);
    // q stays when (p2 - p1) x (q - p1) > 0, exactly.
    GrahamScan(
        *body,
        [](const BObj::CPoint& p1, const BObj::CPoint& p2, const BObj::CPoint& q) {
            return Cross128(Difference64(p2.x, p1.x), Difference64(p2.y, p1.y), Difference64(q.x, p1.x),
                       Difference64(q.y, p1.y))
                > 0;
        },
        same);
}

CFPolygon::CFPolygon(const CFPoint* points, int count) : CFPolygon(points, count, true)
{
    if(count == 0) {
        return;
    }
    SortAroundPivot(*body, SortFloatHullOrder);
    const auto same = [](const CFPoint& p, const CFPoint& q) { return IsSamePoint(p, q); };
    RemoveDuplicates(*body, same);
    GrahamScan(
        *body,
        [](const CFPoint& p1, const CFPoint& p2, const CFPoint& q) {
            return CFloatLineSideTest(p1, p2).GetSide(q) == 1;
        },
        same);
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
