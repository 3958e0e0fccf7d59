// Intersection points of segments and lines, and chords of lines through
// polygons and rectangles.
#pragma once
#include "geometry/FloatLine.h"
#include "geometry/Segment.h"

namespace Zentrope::Geometry {

class CFPolygon;

// Either end lies within the tolerance of the line, or the ends lie on
// opposite sides.
bool HasIntersection(const CFloatSegment& segment, const CFloatLine& line) noexcept;

// The common point of two segments: the crossing, the middle of a degenerate
// segment, or the middle of the common part of collinear segments. False
// (point unchanged) when they do not meet.
bool IntersectSegments(const CFloatSegment& s1, const CFloatSegment& s2, CFPoint& point);
// The point where the segment meets the line (its middle when it lies along
// the line). False (point unchanged) when they do not meet.
bool IntersectSegmentWithLine(const CFloatSegment& segment, const CFloatLine& line, CFPoint& point);
// The same; an internal error when they do not meet.
CFPoint GetIntersection(const CFloatSegment& segment, const CFloatLine& line);

// The chord of the line through the polygon: from the point of the least
// coordinate along the line to the greatest when more than two points are
// met. False (chord unchanged) when the line misses the polygon.
bool IntersectLineWithPolygon(const CFloatLine& line, const CFPolygon& polygon, CFloatSegment& chord);
// The chord through the rectangle's polygon (left, top), (right, top),
// (right, bottom), (left, bottom).
bool IntersectLineWithRect(const CFloatLine& line, const CFloatRect& rect, CFloatSegment& chord);
// The same; an internal error when the line misses the rectangle.
CFloatSegment GetRectChord(const CFloatLine& line, const CFloatRect& rect);

} // namespace Zentrope::Geometry
