// Operations of the Zentrope core (tolerance 1e-15) on polygons given as
// plain point arrays: chords of a line, point-in-polygon tests, bounding
// rectangles, a quadrangle overlap test, and the signed distance between two
// convex integer polygons with a line that separates them. A polygon's side
// i runs from vertex i to vertex (i + 1) mod n.
#pragma once
#include "geometry/Line2D.h"
#include "brioobj/Array.h"
#include "brioobj/FastArray.h"
#include "brioobj/Rect.h"

namespace Zentrope {

using CIntegerPoints = BObj::CFastArray<BObj::CPoint, 4>;
using CFloatPoints = BObj::CFastArray<CFPoint, 4>;

// The chord of the line through the polygon; false (chord unchanged) when
// fewer than two points are met.
bool IntersectLineWithPolygon(const CLine2D& line, const CIntegerPoints& polygon, CSegment2D& chord);
bool IntersectLineWithPolygon(const CLine2D& line, const CFloatPoints& polygon, CSegment2D& chord);
// The chord through the pixel corners (left, top), (right - 1, top),
// (right - 1, bottom - 1), (left, bottom - 1); false for an empty rectangle.
bool IntersectLineWithRect(const CLine2D& line, const BObj::CRect& rect, CSegment2D& chord);
// The ends of a chord from the points met: two points in their order, more
// the least and the greatest along the line (the first wins ties). Fewer
// than two points are an internal error.
CSegment2D GetChordEnds(const CFloatPoints& points, const CLine2D& line);

// Crossing-number tests with a ray towards +x and the half-open rule on y.
bool IsPointInPolygon(const CFPoint& point, const CFloatPoints& polygon);
bool IsPointInPolygon(const BObj::CPoint& point, const CIntegerPoints& polygon);

// (min x, min y, max x + 1, max y + 1); (0, 0, 0, 0) for no points.
BObj::CRect GetBoundingRect(const CIntegerPoints& points);
// (least floor of x, least floor of y, greatest ceiling of x, greatest
// ceiling of y); (0, 0, 0, 0) for no points or a result without width or height.
BObj::CRect GetBoundingRect(const CFloatPoints& points);

// A vertex of one lies in the other or two sides cross; both must hold
// exactly four points (internal error otherwise).
bool DoQuadranglesIntersect(const CFloatPoints& q1, const CFloatPoints& q2);

// V = A + (-B) for convex polygons counterclockwise in a y-up frame (any
// start vertex), nA + nB vertices with collinear ones kept; S[k] is the
// source of V's side k: i < nA side i of A, nA + j side j of -B.
void BuildMinkowskiDifference(const CIntegerPoints& a, const CIntegerPoints& b, CIntegerPoints& v,
    BObj::CArray<int>& sources);
// The distance between two convex polygons in that orientation, negative
// (minus the distance from the origin to the difference's border) when
// they overlap. The separator has its normal towards the first polygon,
// which lies on its positive side.
double GetConvexPolygonsDistance(const CIntegerPoints& a, const CIntegerPoints& b, CLine2D& separator);
// The line half-way between the edge p1-p2 and the vertex q, its normal
// pointing towards the edge's polygon when edgeFromFirst is set, else
// towards the vertex's.
CLine2D GetSeparatingLine(const BObj::CPoint& p1, const BObj::CPoint& p2, const BObj::CPoint& q, bool edgeFromFirst);

} // namespace Zentrope

namespace Image {

// Every coordinate rounded half away from zero, order kept.
Zentrope::CIntegerPoints RoundFloatPoints(const Zentrope::CFloatPoints& points);

} // namespace Image
