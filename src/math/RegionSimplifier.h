// Turns a region into a small closed polygon of integer points: the outer
// contour traced pixel by pixel, thinned by the Douglas-Peucker rule, short
// corner cuts between perpendicular sides squared off, and vertices removed
// that bend the outline too little or cut off too little area.
#pragma once
#include "image/Region.h"
#include "brioobj/Array.h"

namespace Image::RegionSimplifier {

// distanceTolerance > 0 (pixels), angleTolerance >= 0 (degrees), areaFraction
// >= 0 (of the region's pixel count); the result array must be empty. Broken
// preconditions are internal errors. An empty region gives no points.
void Simplify(const IRegion* region, double distanceTolerance, double angleTolerance, double areaFraction,
    BObj::CArray<BObj::CPoint>& result);

// The steps, for callers and tests that need them on their own.

// The outer contour, clockwise on the screen from the leftmost pixel of the
// top row, ending with its first two points repeated. The array must be
// empty. An isolated start pixel gives that one point.
void TraceContour(const IRegion* region, BObj::CArray<BObj::CPoint>& points);
// The distance from p to the line through p1 and p2 (to p1 when they coincide).
double DistanceToLine(const BObj::CPoint& p, const BObj::CPoint& p1, const BObj::CPoint& p2);
// The intersection, rounded half away from zero, of the line through vertices
// a and a + 1 with the line through b and b + 1 (indexes modulo the count).
// Indexes outside [0, count) and parallel lines are internal errors.
BObj::CPoint IntersectLines(const BObj::CArray<BObj::CPoint>& polygon, int a, int b);
// Replaces every side shorter than 15 pixels between two sides about
// perpendicular to each other (within 3 degrees) by the intersection of those
// sides. An empty polygon is an internal error.
void SquareCorners(BObj::CArray<BObj::CPoint>& polygon);

} // namespace Image::RegionSimplifier
