// Set operations on convex double polygons in the canonical form of the
// hull constructors (strictly convex, vertex 0 the least in the order y then
// x, counterclockwise in a y-up frame): Minkowski sum and difference, overlap
// test, intersection, union and intersection over union. Tolerance 1e-8.
//
// Intersection and union share one walk along both boundaries (the
// advancing-edges method for convex polygons) with exact rules for touching
// vertices, overlapping edges and polygons that do not cross; polygons that
// do not cross fall back to a containment test. Every operation is linear in
// the vertex counts.
#pragma once
#include "geometry/FloatLine.h"
#include "geometry/Polygon.h"
#include "brioobj/Array.h"

namespace Zentrope::Geometry {

// A + B; both need more than one vertex (internal error otherwise).
CFPolygon MinkowskiSum(const CFPolygon& a, const CFPolygon& b);
// A + (-B).
CFPolygon MinkowskiDifference(const CFPolygon& a, const CFPolygon& b);
// The polygons overlap or touch.
bool DoConvexPolygonsIntersect(const CFPolygon& a, const CFPolygon& b);
// The intersection; empty when there is none or it is degenerate.
CFPolygon IntersectConvexPolygons(const CFPolygon& a, const CFPolygon& b);
// The intersection's area over the sum of the areas of the union's polygons
// (0 when that sum is 0).
double GetIntersectionOverUnion(const CFPolygon& a, const CFPolygon& b);

// The walk over one pair of polygons; one object may compute both the
// intersection and the union.
class CConvexPolygonIntersector {
public:
    CConvexPolygonIntersector(const CFPolygon& first, const CFPolygon& second);

    // The intersection in walk order (counterclockwise in a y-up frame,
    // starting at the first point met), or the polygon that lies strictly
    // inside the other, or the empty polygon.
    CFPolygon Intersect();
    // Appends to the empty array the outline of the union (not convex in
    // general), or the polygon that holds the other, or both polygons when
    // they lie apart. A non-empty array is an internal error.
    void Union(BObj::CArray<CFPolygon>& result);

private:
    CFPolygon polygonA;
    CFPolygon polygonB;
    // The side tests of the current edges and the sides they were made for.
    CFloatLineSideTest sideTestA;
    CFloatLineSideTest sideTestB;
    int sideTestIndexA = -1;
    int sideTestIndexB = -1;
    bool isIntersection = false;
    BObj::CArray<CFPoint> output;
    int indexA = 0;
    int indexB = 0;
    // 0 unknown, 1 A's boundary is on the result, 2 B's boundary is.
    int inside = 0;
    CFloatSegment edgeA;
    CFloatSegment edgeB;
    bool stop = false;
    bool wrappedA = false;
    bool wrappedB = false;
    int iterations = 0;

    bool walk();
    // The output passes through the first vertex of the polygon that lies
    // outside the other one (true when there is none).
    bool outlinePassesOutside(const CFPolygon& polygon, const CFPolygon& other) const;
    bool isFinished();
    void wrapIndexes();
    void advanceA();
    void advanceB();
    void advanceByAim(int bSide);
    CFloatSegment sideOfA(int index) const;
    CFloatSegment sideOfB(int index) const;
    // The side tests of the current edges.
    const CFloatLineSideTest& sideTestOfEdgeA();
    const CFloatLineSideTest& sideTestOfEdgeB();
    // Each returns true when the walk is finished at once.
    bool processIntersection(const CFPoint& x, int bSide);
    bool processVertex(const CFPoint& x, bool ea1, bool ea2, bool eb1, bool eb2);
    bool processCommonTail(double theta);
    bool processOppositeOverlap();
};

} // namespace Zentrope::Geometry
