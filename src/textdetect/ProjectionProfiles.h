// Flow-line profiles of the lines tracker: where each fragment's area lies
// across the strips between neighbouring flow lines of a group's angle map.
//
// With n flow lines there are n + 1 strips: strip 0 before line 0, strip j
// between lines j - 1 and j, strip n after line n - 1. A profile holds 4 bins
// per strip, running from the strip's first boundary to its second.
#pragma once
#include "textdetect/LineModel.h"
#include "math/AngleMapBuilder.h"
#include "math/FixedSizeVector.h"
#include "geometry/Polygon.h"
#include "brioobj/Array.h"

namespace Image {

// The area of the four-cornered polygon (taken as a rectangle) across the
// strip along the segment from a to b, cut into `binCount` equal bins from a
// to b. Zeros when a == b or when the polygon lies beyond the segment's ends.
// A polygon without four corners or a bin count below 1 is an internal error.
BObj::CArray<double> GetStripHistogram(const Zentrope::Geometry::CFPolygon& polygon, const BObj::CPoint& a,
                                       const BObj::CPoint& b, int binCount);

// The profile of the polygon over the strips of the flow lines, `binsPerStrip`
// bins a strip: from the flow line nearest to the polygon's centre the strips
// are walked towards both ends until one receives no area; the first strip
// ends at y = 0, the last at the map height. Without flow lines the single
// strip runs from y = 0 to the map height.
CLinesTrackerProfile GetFragmentProfile(const Zentrope::Geometry::CFPolygon& polygon,
                                        const AngleMapBuilder::TPaths& flowLines, int binsPerStrip, int mapHeight);

// The profiles of the group's fragments (4 bins a strip) over the flow lines
// traced through its angle map, spaced traceStepFactor x the mean fragment
// height (none when they have no height). A group without fragments or no
// map is an internal error.
CLinesTrackerProfiles BuildProjectionProfiles(double traceStepFactor, const CLinesTrackerFragmentGroup& group,
                                              IImage* angleMap, const Zentrope::Geometry::CFloatVector& direction);

} // namespace Image
