// Dense maps of local directions built from short segments, and flow lines
// traced along them.
//
// Angle map: a gray image whose byte b stands for the angle b * step - pi/4,
// step = (pi/2)/254: 0 is -pi/4, 127 is 0, 254 is +pi/4 (255: beyond +pi/4).
// The angle is measured (GetSignedAngle) from the local direction to the
// reference direction the map was built with; rotating the reference by the
// opposite of the angle gives the local direction.
#pragma once
#include "geometry/FPoint.h"
#include "geometry/FloatVector.h"
#include "geometry/Segment.h"
#include "image/Image.h"
#include "brioobj/Array.h"

namespace Image::AngleMapBuilder {

using TPath = BObj::CArray<BObj::CPoint>;
using TPaths = BObj::CArray<TPath>;

// (pi/2)/254: the angle of one byte step.
constexpr double AngleStep = 0.006184237507066522;

// The map of width and height divided by the scale (or stretched back to the
// image size with the flag), from the segments in image coordinates; null
// when no segment enters it (every |angle * weight| above largestValue).
// A segment shorter than the length normaliser counts with its angle scaled
// by length / normaliser. Empty segments and a scale below 1 are internal errors.
void BuildAngleMap(BObj::CPtr<IImage>& result, const BObj::CArray<Zentrope::Geometry::CSegment>& segments,
    const Zentrope::Geometry::CFloatVector& referenceDirection, const BObj::CSize& imageSize, double largestValue,
    int scale, double lengthNormaliser, bool stretch);

// One path per seed, seeds evenly spaced across the map; with the flag clear
// the paths are also completed at the map's borders. Internal errors: no map,
// a direction shorter than 1e-8, a spacing not above 0, a non-empty paths array.
void TraceLines(IImage* angleMap, const Zentrope::Geometry::CFloatVector& direction, double seedSpacing,
    TPaths& paths, bool keepAsTraced);

// The point of the path nearest to the point; an empty path is an internal error.
void FindNearestPoint(BObj::CPoint& result, const CFPoint& point, const TPath& path);
// The index of the path holding the point nearest to the point (-1 when no
// path has a point) and that point. A start index of -1 estimates where to start.
int FindNearestPath(const CFPoint& point, const TPaths& paths, BObj::CPoint& nearest, int startIndex);

// The steps.

// The lines of a gray image of the map size, held for the walk.
using TMapLines = BObj::CArray<BYTE*>;
using TConstMapLines = BObj::CArray<const BYTE*>;

// Walks the pixels from start to end (both included, 4-connected): an undrawn
// pixel takes the segment's value (the last of the values), a drawn one the
// average of its value and the segment's, appended to the values.
void DrawSegment(const BObj::CPoint& start, const BObj::CPoint& end, const BObj::CSize& mapSize,
    const TMapLines& maskLines, BObj::CArray<int>& indexMap, BObj::CArray<double>& values);
// Follows the map from the start in steps of the direction times the step
// length, turned by the map's angle, until it leaves the map. The path must be empty.
void TracePath(const TConstMapLines& mapLines, const Zentrope::Geometry::CFloatVector& direction,
    const CFPoint& start, const BObj::CSize& mapSize, double stepLength, TPath& path);
// The index of the point of the path nearest to the point (-1 for an empty
// path) and its squared distance.
int FindNearestPointIndex(const CFPoint& point, const TPath& path, double& bestSquaredDistance);
void CompleteHorizontalPaths(TPaths& paths, const BObj::CSize& mapSize);
void CompleteVerticalPaths(TPaths& paths, const BObj::CSize& mapSize);
void ExtendPathStart(TPath& target, const TPath& source);
void ExtendPathEnd(TPath& target, const TPath& source);

} // namespace Image::AngleMapBuilder
