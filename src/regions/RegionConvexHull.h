// Convex hulls of regions and of point sets (image coordinates, y down).
// A hull is a list of distinct vertices, the first not repeated; a vertex
// remains only where the boundary turns with a positive cross product
// (clockwise as seen on the image); collinear vertices are dropped.
#pragma once
#include "image/Region.h"
#include "brioobj/Array.h"
#include "brioobj/FastArray.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"

namespace Image {

using CHullPoints = BObj::CFastArray<BObj::CPoint, 4>;

// The region of the convex hull of a present, non-empty region. A region one
// row high or one column wide is returned itself; any other gets a new
// "Image.Region" with the same bounding rectangle that contains it.
BObj::CPtr<IRegion> CalculateRegionConvexHull(const BObj::CPtr<IRegion>& region);

// The left and right outline of a present, non-empty region: per non-empty
// row from the top, its first and its last pixel; inner points of vertical
// unit-step runs are dropped.
void GetRegionOutlinePoints(const IRegion* region, BObj::CArray<BObj::CPoint>& leftPoints,
    BObj::CArray<BObj::CPoint>& rightPoints);

// The hull of a simple closed outline given in boundary order (at least one
// point; not all points equal), by one stack scan without sorting.
void CalculateConvexHullOfSortedPoints(const BObj::CArray<BObj::CPoint>& points, CHullPoints& hull);

// The hull of any point set (at least one point), by a Graham scan. It starts
// with the farthest point of the largest angle around the pivot (the least
// point by y, then x), then the pivot, then the other vertices clockwise.
// Points that all lie on one line give the two ends of the line: the far end,
// then the pivot.
void CalculateConvexHullOfPoints(const BObj::CArray<BObj::CPoint>& points, CHullPoints& hull);

// Drops the inner points of vertical unit-step runs of a non-empty list.
void SimplifyVerticalRuns(const BObj::CArray<BObj::CPoint>& points, BObj::CArray<BObj::CPoint>& result);

// A new "Image.Region" filled with the polygon, its border included.
BObj::CPtr<IRegion> CreateRegionFromPolygon(const CHullPoints& polygon);

} // namespace Image
