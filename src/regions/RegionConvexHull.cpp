/*
 * Finds convex hulls with a stack scan that pops a point once the next one shows it is no corner.
 * For a region, the first and last pixels of its rows form two outlines, which are joined into one
 * closed loop, scanned without sorting and filled as a polygon. Loose points have no such order,
 * so they are sorted by angle around a pivot before a similar scan.
 */
#include "regions/RegionConvexHull.h"
#include "regions/RegionObjects.h"
#include "image/RunLine.h"
#include "brioobj/HashTable.h"
#include "brioobj/Sort.h"

namespace Image {

namespace {

// (b - a) x (c - b), in 64 bits.
BObj::INT64 Turn(const BObj::CPoint& a, const BObj::CPoint& b, const BObj::CPoint& c)
{
    return static_cast<BObj::INT64>(b.x - a.x) * (c.y - b.y) - static_cast<BObj::INT64>(b.y - a.y) * (c.x - b.x);
}

// (c - b) . (b - a), in 64 bits.
BObj::INT64 Advance(const BObj::CPoint& a, const BObj::CPoint& b, const BObj::CPoint& c)
{
    return static_cast<BObj::INT64>(c.x - b.x) * (b.x - a.x) + static_cast<BObj::INT64>(c.y - b.y) * (b.y - a.y);
}

// The top stack point b goes when q turns back from the line a -> b, or
// goes straight on from b.
bool MustPop(const BObj::CPoint& a, const BObj::CPoint& b, const BObj::CPoint& q)
{
    const BObj::INT64 turn = Turn(a, b, q);
    // With a = (0, 0) and b = (2, 0), q = (4, 0) has turn 0 and advance 4, so b goes; q = (1, 0)
    // has advance -2, so b stays as the far end of a line walked back. A repeated q = b has
    // advance 0 and replaces b.
    return turn < 0 || (turn == 0 && Advance(a, b, q) >= 0);
}

struct CPointRecord {
    BObj::CPoint Point;
    int Dx;
    int Dy;
    BObj::INT64 SquaredLength;
};

// Positive when a comes before b clockwise on the image: (1, 0) to the right and (0, 1) downward
// give 1.
BObj::INT64 Cross(const CPointRecord& a, const CPointRecord& b)
{
    return static_cast<BObj::INT64>(a.Dx) * b.Dy - static_cast<BObj::INT64>(a.Dy) * b.Dx;
}

} // namespace

void SimplifyVerticalRuns(const BObj::CArray<BObj::CPoint>& points, BObj::CArray<BObj::CPoint>& result)
{
    BObjAssert(!points.IsEmpty());
    result.DeleteAll();
    const int n = points.Size();
    result.Add(points[0]);
    for(int i = 1; i < n - 1; ++i) {
        const BObj::CPoint& p = points[i];
        // Only neighbours exactly one row away count: of (3, 0), (3, 1), (3, 2) the middle goes,
        // but a point next to a skipped empty row stays.
        const bool inner = points[i - 1] == BObj::CPoint(p.x, p.y - 1) && points[i + 1] == BObj::CPoint(p.x, p.y + 1);
        if(!inner) {
            result.Add(p);
        }
    }
    if(n >= 2) {
        result.Add(points[n - 1]);
    }
}

void GetRegionOutlinePoints(const IRegion* region, BObj::CArray<BObj::CPoint>& leftPoints,
    BObj::CArray<BObj::CPoint>& rightPoints)
{
    BObjAssert(region != nullptr && !region->IsEmpty());
    const BObj::CRect box = region->GetBoundingRect();
    // Columns left of 0 are read from a clone moved to start at 0, and the move is undone on
    // output: with box.left = -3, a run starting at -3 is read as 0 and stored as 0 - 3.
    const int shift = box.left < 0 ? -box.left : 0;
    BObj::CPtr<IRegion> shifted;
    const IRegion* rows = region;
    if(shift > 0) {
        shifted = region->Clone();
        shifted->Shift(shift, 0);
        rows = shifted.Ptr();
    }
    BObj::CArray<BObj::CPoint> left;
    BObj::CArray<BObj::CPoint> right;
    for(int y = box.top; y < box.bottom; ++y) {
        const DWORD* line = rows->GetLine(y);
        if(*line == RLETerminator) {
            continue;
        }
        const DWORD* last = line;
        while(last[1] != RLETerminator) {
            ++last;
        }
        left.Add(BObj::CPoint(RunStart(*line) - shift, y));
        right.Add(BObj::CPoint(RunEnd(*last) - 1 - shift, y));
    }
    SimplifyVerticalRuns(left, leftPoints);
    SimplifyVerticalRuns(right, rightPoints);
}

void CalculateConvexHullOfSortedPoints(const BObj::CArray<BObj::CPoint>& points, CHullPoints& hull)
{
    const int n = points.Size();
    BObjAssert(n >= 1);
    hull.DeleteAll();
    if(n == 1) {
        hull.Add(points[0]);
        return;
    }
    CHullPoints stack;
    stack.Add(points[0]);
    stack.Add(points[1]);
    // Step n feeds the first point again, so the closing side is tested too; that copy is removed
    // at the end. The first point is never popped, so it must itself be a corner of the hull.
    for(int i = 2; i <= n;) {
        const BObj::CPoint q = i == n ? points[0] : points[i];
        BObjAssert(stack.Size() >= 1);
        if(stack.Size() >= 2 && MustPop(stack[stack.Size() - 2], stack.Last(), q)) {
            stack.DeleteLast();
            if(stack.Size() == 1) {
                stack.Add(q);
                ++i;
            }
            continue;
        }
        stack.Add(q);
        ++i;
    }
    stack.DeleteLast();
    BObjAssert(stack.Size() >= 2);
    hull = std::move(stack);
}

void CalculateConvexHullOfPoints(const BObj::CArray<BObj::CPoint>& points, CHullPoints& hull)
{
    const int n = points.Size();
    BObjAssert(n >= 1);
    hull.DeleteAll();
    // With the topmost, then leftmost point as pivot, the others lie within half a turn, which the
    // sort by cross product needs.
    BObj::CPoint pivot = points[0];
    for(const BObj::CPoint& p : points) {
        if(p.y < pivot.y || (p.y == pivot.y && p.x < pivot.x)) {
            pivot = p;
        }
    }
    BObj::CHashTable<BObj::CPoint> seen;
    BObj::CArray<CPointRecord> records;
    for(const BObj::CPoint& p : points) {
        if(p == pivot || !seen.Add(p)) {
            continue;
        }
        const int dx = p.x - pivot.x;
        const int dy = p.y - pivot.y;
        records.Add(CPointRecord{p, dx, dy, static_cast<BObj::INT64>(dx) * dx + static_cast<BObj::INT64>(dy) * dy});
    }
    const int m = records.Size();
    if(m == 0) {
        hull.Add(pivot);
        return;
    }
    // By angle from the pivot, nearer first on one ray. Every vector points
    // below the pivot or to its right, so the order is total on distinct points.
    BObj::QuickSort(records, [](const CPointRecord& a, const CPointRecord& b) {
        const BObj::INT64 cross = Cross(a, b);
        return cross > 0 || (cross == 0 && a.SquaredLength < b.SquaredLength);
    });
    const CPointRecord& farthest = records.Last();
    // One other point, or all on one ray from the pivot: the two ends.
    if(Cross(records.First(), farthest) == 0) {
        hull.Add(farthest.Point);
        hull.Add(pivot);
        return;
    }
    // The last record is the farthest point itself, so the loop pushes it a second time and closes
    // the hull; the copy is dropped afterwards. Corners (0, 0), (4, 0), (4, 4), (0, 4) give (0,
    // 4), (0, 0), (4, 0), (4, 4).
    CHullPoints stack;
    stack.Add(farthest.Point);
    stack.Add(pivot);
    for(int i = 0; i < m;) {
        const BObj::CPoint& q = records[i].Point;
        if(MustPop(stack[stack.Size() - 2], stack.Last(), q)) {
            // Not all points lie on one line, so the two seed points never go.
            BObjAssert(stack.Size() > 2);
            stack.DeleteLast();
            continue;
        }
        stack.Add(q);
        ++i;
    }
    stack.DeleteLast();
    hull = std::move(stack);
}

BObj::CPtr<IRegion> CreateRegionFromPolygon(const CHullPoints& polygon)
{
    BObj::CPtr<IRegion> region = CreateEmptyRegion();
    region->SetPolygon(polygon.GetPtr(), polygon.Size());
    return region;
}

BObj::CPtr<IRegion> CalculateRegionConvexHull(const BObj::CPtr<IRegion>& region)
{
    BObjAssert(region != nullptr && !region->IsEmpty());
    const BObj::CRect box = region->GetBoundingRect();
    // The result shares the caller's object here, so it must be cloned before any change.
    if(box.Height() == 1 || box.Width() == 1) {
        return region;
    }
    BObj::CArray<BObj::CPoint> left;
    BObj::CArray<BObj::CPoint> right;
    GetRegionOutlinePoints(region.Ptr(), left, right);
    BObjAssert(!left.IsEmpty() && !right.IsEmpty());
    // Clockwise on the image: down the right side, up the left side.
    BObj::CArray<BObj::CPoint> outline;
    // The loop starts at the last pixel of the top row, which is a corner of the hull as the scan
    // requires.
    outline.Add(right);
    // A bottom row of one pixel is in both lists but must enter the loop once; the top row gets
    // the same test below.
    if(left.Last() != right.Last()) {
        outline.Add(left.Last());
    }
    for(int i = left.Size() - 2; i >= 1; --i) {
        outline.Add(left[i]);
    }
    if(left.Size() >= 2 && left.First() != right.First()) {
        outline.Add(left.First());
    }
    CHullPoints hull;
    CalculateConvexHullOfSortedPoints(outline, hull);
    BObj::CPtr<IRegion> hullRegion = CreateRegionFromPolygon(hull);
    BObjAssert(hullRegion->Contains(*region));
    BObjAssert(hullRegion->GetBoundingRect() == box);
    return hullRegion;
}

} // namespace Image
