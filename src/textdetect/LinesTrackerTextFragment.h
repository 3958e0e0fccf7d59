// What the lines tracker keeps of each detected text object (its fragment
// record), the main text direction of a set of fragments, the split into the
// group along that direction and the group across it, the local frame of a
// group, and the segments the group's angle map is drawn from.
//
// Every operation that fills arrays requires them empty on entry; broken
// preconditions are internal errors.
#pragma once
#include "detectedobjects/DetectedObjects.h"
#include "geometry/FloatVector.h"
#include "geometry/Polygon.h"
#include "geometry/Segment.h"
#include "brioobj/Array.h"
#include "brioobj/Rect.h"

namespace Image {

// One detected text object as the tracker sees it. Copies share the point
// bodies of the polyline and the quadrangle.
struct CLinesTrackerTextFragment {
    // The smaller and the larger of the mean lengths of the opposite side
    // pairs (0, 2) and (1, 3) of the quadrangle.
    double Height = 0;
    double Length = 0;
    Zentrope::Geometry::CPolyline CenterPolyline;
    // Four corners in normal order.
    Zentrope::Geometry::CPolygon Quadrangle;
    // Last point minus first point of the centre polyline, not normalised.
    Zentrope::Geometry::CFloatVector Direction;
    // Position of the object in the tracker's input.
    int Index = -1;
};

using CLinesTrackerTextFragments = BObj::CArray<CLinesTrackerTextFragment>;
using CLinesTrackerPolylines = BObj::CArray<Zentrope::Geometry::CPolyline>;
using CLinesTrackerSegments = BObj::CArray<Zentrope::Geometry::CSegment>;
// Lists of positions: blocks, chains and clusters of fragments, chunks of lines.
using CLinesTrackerIndexLists = BObj::CArray<BObj::CArray<int>>;

// One orientation group.
struct CLinesTrackerFragmentGroup {
    CLinesTrackerTextFragments Fragments;
    CLinesTrackerPolylines GuideLines;
    // Mean Height of the fragments, set by NormalizeFragmentGroup.
    double MeanHeight = 0;
    // Unit direction of the group.
    Zentrope::Geometry::CFloatVector Direction;
    // Width and height of the group's bounding box, set by NormalizeFragmentGroup.
    BObj::CSize Size;
};

// Directions of squared length below this count as none.
inline constexpr double LinesTrackerZeroSquaredLength = 1e-16;

// Whether the fragment is at least twice as long as high: only such
// fragments give edge and bridge segments. A fragment of zero height counts
// when its length is positive; one of zero length never does.
bool IsElongatedFragment(const CLinesTrackerTextFragment& fragment);

// One record per object, in input order. An item that is not a text object,
// or one without a centre polyline or with an empty one, is an internal error.
// A quadrangle that cannot be normalised is replaced by the pixel corners of
// its bounding rectangle; a rectangle one pixel wide or high, whose pixel
// corners coincide, gives the corners of its pixels' outline instead (right
// and bottom exclusive), so every record holds four distinct corners.
void BuildTextFragments(const IArray<IDetectedObject>& objects, CLinesTrackerTextFragments& fragments);

// The main direction (unit, x + y >= 0) from the strongest window of three
// bins of a 20-bin direction histogram, and the perpendicular (unit, x + y >=
// 0). False, with both left unchanged, when the fragments give no direction.
bool FindMainDirection(const CLinesTrackerTextFragments& fragments, Zentrope::Geometry::CFloatVector& mainDirection,
    Zentrope::Geometry::CFloatVector& perpendicularDirection);

// Fragments within 45 degrees (exclusive) of the main direction go to the
// main array, the others to the perpendicular one; a fragment without a
// direction goes to both.
void SplitFragmentsByOrientation(const Zentrope::Geometry::CFloatVector& mainDirection,
    const CLinesTrackerTextFragments& fragments, CLinesTrackerTextFragments& mainFragments,
    CLinesTrackerTextFragments& perpendicularFragments);
// The same for guide polylines by their last point minus their first; a
// polyline without points is an internal error.
void SplitGuideLinesByOrientation(const Zentrope::Geometry::CFloatVector& mainDirection,
    const CLinesTrackerPolylines& guideLines, CLinesTrackerPolylines& mainGuideLines,
    CLinesTrackerPolylines& perpendicularGuideLines);

// Turns the centre polylines that run against the group direction, shifts
// every polyline, quadrangle and guide line so that the group's bounding box
// starts at (0, 0), and sets MeanHeight and Size. Returns the bounding box
// before the shift. A zero direction or no fragments is an internal error.
BObj::CRect NormalizeFragmentGroup(CLinesTrackerFragmentGroup& group);

// For every elongated fragment: its two long sides (edge segments) and its
// centre-polyline segments but the first (middle segments).
void CollectEdgeAndMiddleSegments(const CLinesTrackerFragmentGroup& group, CLinesTrackerSegments& edgeSegments,
    CLinesTrackerSegments& middleSegments);

// Segments joining neighbouring fragments of each cluster (positions in the
// group's Fragments) along the direction, each longer than 1.
void CollectBridgeSegments(const CLinesTrackerFragmentGroup& group, const CLinesTrackerIndexLists& clusters,
    const Zentrope::Geometry::CFloatVector& direction, CLinesTrackerSegments& bridgeSegments);

// The shortest of the four segments between the mid-sides of A and B
// (A's side 1 to B's side 3, 3 to 1, 0 to 2, 2 to 0; the first on equal
// lengths), rounded, the end on A first.
Zentrope::Geometry::CSegment GetQuadrangleBridge(const Zentrope::Geometry::CPolygon& a,
    const Zentrope::Geometry::CPolygon& b);

} // namespace Image
