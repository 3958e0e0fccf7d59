// Point location in canonical convex polygons.
//
// The hull constructors of CPolygon and CFPolygon (Polygon.h) produce the
// canonical form that the convex algorithms require: strictly convex, no
// duplicate or collinear middle vertices, vertex 0 the least in the order y
// then x, every vertex a strict left turn (counterclockwise in a y-up frame,
// clockwise as displayed in image coordinates).
#pragma once
#include "geometry/Polygon.h"

namespace Zentrope::Geometry {

// Whether the point lies in the canonical convex polygon: strictly inside
// when `strict` is set, inside or on the border (within 1e-8) otherwise.
bool IsPointInConvexPolygon(const CFPoint& point, const CFPolygon& polygon, bool strict);

} // namespace Zentrope::Geometry
