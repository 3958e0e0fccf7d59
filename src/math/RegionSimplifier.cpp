/*
 * Reduces a pixel region to a polygon with few vertices. Simplify drives the steps in a fixed
 * order: trace the contour, close it, thin it, square the corners, then drop vertices by angle, by
 * area and by angle again. The polygon is implicitly closed, so vertex lookups wrap around its
 * ends. The removal loops share one search for the cheapest vertex and leave at least three
 * vertices.
 */
#include "math/RegionSimplifier.h"
#include "geometry/Numeric.h"
#include "image/RunLine.h"
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

namespace Image::RegionSimplifier {

using BObj::CArray;
using BObj::CPoint;
using BObj::INT64;

namespace {

// Neighbour offsets, clockwise on the screen (y grows downwards) from the left.
const CPoint Neighbours[8] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};

constexpr double ShortSideLength = 15.0;
constexpr double RightAngleTolerance = 3.0;

// Accepts negative indexes, so Wrap(-1, 5) is 4; count must be positive.
int Wrap(int index, int count)
{
    return ((index % count) + count) % count;
}

double Length(const CPoint& v)
{
    return std::sqrt(static_cast<double>(static_cast<INT64>(v.x) * v.x + static_cast<INT64>(v.y) * v.y));
}

// The angle between two vectors in degrees: 0 when either has no length.
double AngleBetween(const CPoint& u, const CPoint& v)
{
    const double lu = Length(u);
    const double lv = Length(v);
    if(lu == 0 || lv == 0) {
        return 0;
    }
    const double cosine = (static_cast<double>(u.x) * v.x + static_cast<double>(u.y) * v.y) / (lu * lv);
    // Rounding can carry the quotient just past 1 or -1, where acos would return NaN.
    if(cosine > 1) {
        return 0;
    }
    if(cosine < -1) {
        return 180;
    }
    return std::acos(cosine) * 180 / M_PI;
}

const CPoint& Vertex(const CArray<CPoint>& polygon, int index)
{
    return polygon[Wrap(index, polygon.Size())];
}

// The change of heading at vertex i: 0 on a straight run, 90 at a square corner, 180 where the
// outline doubles back. A vertex coinciding with a neighbour also gives 0, so it is among the
// first to go.
double TurnAngle(const CArray<CPoint>& polygon, int i)
{
    const CPoint& p = Vertex(polygon, i);
    return AngleBetween(p - Vertex(polygon, i - 1), Vertex(polygon, i + 1) - p);
}

// The area of the triangle cut off by deleting vertex i, rounded down: (0,0), (4,0), (4,3) give
// doubled = -12 and a cost of 6.
INT64 TriangleCost(const CArray<CPoint>& polygon, int i)
{
    const CPoint& p = Vertex(polygon, i);
    const CPoint& prev = Vertex(polygon, i - 1);
    const CPoint& next = Vertex(polygon, i + 1);
    const INT64 doubled = static_cast<INT64>(next.y - p.y) * (prev.x - p.x) - static_cast<INT64>(prev.y - p.y) * (next.x - p.x);
    return (doubled < 0 ? -doubled : doubled) / 2;
}

// The vertex with the least cost strictly below the limit, examining 1..n-1
// and then 0 and keeping the first of equal minima; -1 when there is none.
template<class TCost, class TValue>
int FindCheapestVertex(const CArray<CPoint>& polygon, TValue limit, TCost cost)
{
    const int n = polygon.Size();
    int best = -1;
    TValue bestValue = limit;
    for(int step = 1; step <= n; step++) {
        const int i = step % n;
        const TValue value = cost(polygon, i);
        if(value < bestValue) {
            bestValue = value;
            best = i;
        }
    }
    return best;
}

// Angles are searched afresh after each deletion, because the neighbours of the deleted vertex now
// turn differently. A tolerance of 0 removes nothing, as no angle lies below it.
void RemoveByAngle(CArray<CPoint>& polygon, double angleTolerance)
{
    while(polygon.Size() >= 4) {
        const int vertex = FindCheapestVertex(polygon, angleTolerance, &TurnAngle);
        if(vertex < 0) {
            return;
        }
        polygon.DeleteAt(vertex);
    }
}

void RemoveByArea(CArray<CPoint>& polygon, INT64 budget)
{
    INT64 remaining = budget;
    while(polygon.Size() >= 4 && remaining >= 1) {
        // The limit for one vertex stays the whole budget while `remaining` counts down. With a
        // budget of 10, removals costing 6 and then 7 are both made, and the loop ends at -3.
        const int vertex = FindCheapestVertex(polygon, budget, &TriangleCost);
        if(vertex < 0) {
            return;
        }
        // Charged before the deletion, after which the index would denote another vertex.
        remaining -= TriangleCost(polygon, vertex);
        polygon.DeleteAt(vertex);
    }
}

// Douglas-Peucker over points[first..last]: appends the kept interior points
// in order (never `first` nor `last`). The recursion on the left part runs on
// an explicit stack, so long contours cannot exhaust the call stack.
void Thin(const CArray<CPoint>& points, int first, int last, double tolerance, CArray<CPoint>& output)
{
    // A task either thins a range or, with last < 0, appends point `first`.
    std::vector<std::pair<int, int>> tasks;
    tasks.emplace_back(first, last);
    while(!tasks.empty()) {
        const auto [from, to] = tasks.back();
        tasks.pop_back();
        if(to < 0) {
            output.Add(points[from]);
            continue;
        }
        if(to - from < 2) {
            continue;
        }
        // Starting from the tolerance means a point must lie strictly farther away to split the
        // range.
        double farthestDistance = tolerance;
        int farthest = -1;
        for(int k = from + 1; k < to; k++) {
            const double distance = DistanceToLine(points[k], points[from], points[to]);
            if(distance > farthestDistance) {
                farthestDistance = distance;
                farthest = k;
            }
        }
        if(farthest < 0) {
            continue;
        }
        // Pushed in reverse of the output order, as the last task is popped first: a range 0..10
        // split at 4 handles 0..4, appends point 4, then handles 4..10.
        tasks.emplace_back(farthest, to);
        tasks.emplace_back(farthest, -1);
        tasks.emplace_back(from, farthest);
    }
}

} // namespace

double DistanceToLine(const CPoint& p, const CPoint& p1, const CPoint& p2)
{
    if(p1 == p2) {
        // Simplify relies on this case: its closed contour begins and ends at the same point, so
        // the first split in Thin is at the point farthest from the start.
        return Length(p - p1);
    }
    // Twice the triangle's area, which divided by the base gives the height: p (0,3) against (0,0)
    // and (4,0) gives 12 / 4 = 3.
    const INT64 cross = static_cast<INT64>(p1.x - p.x) * (p2.y - p.y) - static_cast<INT64>(p2.x - p.x) * (p1.y - p.y);
    return std::fabs(static_cast<double>(cross)) / Length(p2 - p1);
}

CPoint IntersectLines(const CArray<CPoint>& polygon, int a, int b)
{
    const int n = polygon.Size();
    BObjAssert(a >= 0 && a < n);
    BObjAssert(b >= 0 && b < n);
    const CPoint& p1 = polygon[a];
    const CPoint& p2 = polygon[(a + 1) % n];
    const CPoint& p3 = polygon[b];
    const CPoint& p4 = polygon[(b + 1) % n];
    // Zero exactly when the two directions are parallel, which would leave the divisions below
    // undefined.
    const INT64 d = static_cast<INT64>(p1.x - p2.x) * (p3.y - p4.y) - static_cast<INT64>(p1.y - p2.y) * (p3.x - p4.x);
    BObjAssert(d != 0);
    const INT64 e = static_cast<INT64>(p1.x) * p2.y - static_cast<INT64>(p1.y) * p2.x;
    const INT64 f = static_cast<INT64>(p3.x) * p4.y - static_cast<INT64>(p3.y) * p4.x;
    // e and f are 64-bit products already: their products with a further
    // difference are taken in doubles.
    const double x = (static_cast<double>(e) * (p3.x - p4.x) - static_cast<double>(f) * (p1.x - p2.x)) / static_cast<double>(d);
    const double y = (static_cast<double>(e) * (p3.y - p4.y) - static_cast<double>(f) * (p1.y - p2.y)) / static_cast<double>(d);
    return CPoint(Zentrope::Round(x), Zentrope::Round(y));
}

void SquareCorners(CArray<CPoint>& polygon)
{
    const int n = polygon.Size();
    BObjAssert(n >= 1);
    // marked[i] stands for the side from vertex i to i + 1. All sides are judged on the original
    // polygon before any vertex changes.
    std::vector<bool> marked(n, false);
    for(int i = 0; i < n; i++) {
        const CPoint& from = Vertex(polygon, i);
        const CPoint& to = Vertex(polygon, i + 1);
        if(Length(to - from) >= ShortSideLength) {
            continue;
        }
        const double angle = AngleBetween(from - Vertex(polygon, i - 1), Vertex(polygon, i + 2) - to);
        // Being near 90 degrees also guarantees that the adjoining sides are not parallel, as
        // IntersectLines requires; a side without length yields angle 0 and is not marked.
        marked[i] = std::fabs(angle - 90) < RightAngleTolerance;
    }
    CArray<CPoint> squared;
    for(int i = 0; i < n; i++) {
        // This vertex ends a marked side, whose corner is added at the side's first vertex. For
        // vertex 0 that happens at the end of the loop.
        if(marked[Wrap(i - 1, n)]) {
            continue;
        }
        if(marked[i]) {
            // For (0,0), (7,0), (10,3), (10,8) the short side from (7,0) to (10,3) collapses into
            // the corner (10,0).
            squared.Add(IntersectLines(polygon, Wrap(i - 1, n), Wrap(i + 1, n)));
        } else {
            squared.Add(polygon[i]);
        }
    }
    polygon = std::move(squared);
}

void TraceContour(const IRegion* region, CArray<CPoint>& points)
{
    BObjAssert(region != nullptr);
    BObjAssert(points.IsEmpty());
    if(region->IsEmpty()) {
        return;
    }
    const int top = region->GetBoundingRect().top;
    const CPoint start(RunStart(region->GetLine(top)[0]), top);
    BObjAssert(region->ContainsPoint(start));
    points.Add(start);
    CPoint current = start;
    // Up: nothing of the region lies above its top row, so the clockwise sweep starts outside.
    int direction = 2;
    // Eight failed tries in a row happen only at an isolated start pixel.
    for(int misses = 0; misses < 8;) {
        const CPoint candidate = current + Neighbours[direction];
        if(!region->ContainsPoint(candidate)) {
            direction = (direction + 1) % 8;
            misses++;
            continue;
        }
        misses = 0;
        points.Add(candidate);
        current = candidate;
        // Turns back two positions, so the sweep resumes on the outer side: after a step right (4)
        // it tries up (2) first.
        direction = (direction + 6) % 8;
        const int count = points.Size();
        // Meeting the start alone is not enough, since a contour may pass through it several times
        // where the region is one pixel wide. Repeating the first step from it proves the loop
        // complete.
        if(count >= 3 && candidate == points[1] && points[count - 2] == start) {
            return;
        }
    }
}

void Simplify(const IRegion* region, double distanceTolerance, double angleTolerance, double areaFraction,
    CArray<CPoint>& result)
{
    BObjAssert(region != nullptr);
    BObjAssert(result.IsEmpty());
    BObjAssert(distanceTolerance > 0);
    BObjAssert(angleTolerance >= 0);
    BObjAssert(areaFraction >= 0);
    CArray<CPoint> contour;
    TraceContour(region, contour);
    if(contour.IsEmpty()) {
        return;
    }
    contour.Add(contour[0]);
    // A single pixel: the result is its point twice.
    if(contour.Size() <= 2) {
        result = std::move(contour);
        return;
    }
    const INT64 budget = static_cast<INT64>(std::llround(region->GetArea() * areaFraction));

    // Thin appends interior points only, so the start is added here and its repetition at the end
    // is left out.
    result.Add(contour[0]);
    Thin(contour, 0, contour.Size() - 1, distanceTolerance, result);
    const int n = result.Size();
    // The start was picked for tracing, not for its shape, so it goes if it lies close to the line
    // through its two neighbours. With n == 2 both neighbours are the same vertex.
    if(n >= 2 && DistanceToLine(result[0], result[1], result[n - 1]) < distanceTolerance) {
        result.DeleteAt(0);
    }
    SquareCorners(result);
    RemoveByAngle(result, angleTolerance);
    RemoveByArea(result, budget);
    // Removing vertices by area changes the angles at their neighbours, so some may now fall below
    // the tolerance.
    RemoveByAngle(result, angleTolerance);
}

} // namespace Image::RegionSimplifier
