// Angles of integer points and directions.
#pragma once
#include "brioobj/Rect.h"

namespace Zentrope::Geometry {

// The angle at the vertex between the directions to a and b in radians; 0
// when a or b is the vertex and for a straight or zero angle.
double GetAngleAtVertex(const BObj::CPoint& vertex, const BObj::CPoint& a, const BObj::CPoint& b);
// The direction's angle from the x axis in degrees, in [0, 360); 0 for (0, 0).
double GetDirectionAngleInDegrees(int dx, int dy);
// The angle in degrees between the directions p0 -> p1 and p2 -> p3, in
// [0, 180]; 0 when either segment has zero length.
double GetAngleBetweenSegmentsInDegrees(const BObj::CPoint& p0, const BObj::CPoint& p1, const BObj::CPoint& p2,
    const BObj::CPoint& p3);

} // namespace Zentrope::Geometry
