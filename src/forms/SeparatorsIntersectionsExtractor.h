// Key points of a fixed form's layout: the crossings of its horizontal and
// vertical separator lines. The image is worked on as a gray copy whose
// width plus height is 2750 pixels; every distance below is in pixels of
// that working image. Lines of the image module's line finder are split into
// steep and flat ones, filtered by their slant, grouped into separator lines
// and crossed; crossings near a steep crossing merge into one key point,
// which is mapped back to the source image.
#pragma once
#include "geometry/FPoint.h"
#include "geometry/Segment.h"
#include "image/CoordinatesConverter.h"
#include "image/Features.h"
#include "image/LineFinder.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"
#include <vector>

namespace Image {

// Separator-line steps on working-image segments, in the order the
// extractor runs them.
namespace SeparatorLines {

using Zentrope::Geometry::CFloatSegment;

// Steep (vertical and near-vertical, ties included) or flat.
bool IsSteep(const CFloatSegment& segment);

// Slants below this many degrees always pass the slant filter.
constexpr double KeptSlantDegrees = 5.0;

// The segments whose slant from the reference direction (both ends rounded;
// the undirected angle between the segment and the direction, 0 to 90
// degrees, the same for either order of the ends) is strictly below twice
// the mean slant or below KeptSlantDegrees, in order. When every slant is 0
// (perfectly upright or level lines) the set stays whole.
std::vector<CFloatSegment> FilterBySlant(const std::vector<CFloatSegment>& segments, const CFPoint& reference);

// A separator line: its member segments and its two ends.
struct CSeparatorLine {
    std::vector<CFloatSegment> Segments;
    CFPoint Start;
    CFPoint End;
    double Length = 0.0;
};

// Lines seeded in index order: each unused segment within the grouping
// distance of the seed (or crossing it) joins the seed's line; candidates
// are compared with the seed only. A line of one segment keeps its ends as
// they are; otherwise its ends are the first and the last of all member ends
// sorted by y (steep lines) or by x (flat), equal keys in member order.
std::vector<CSeparatorLine> GroupSeparators(const std::vector<CFloatSegment>& segments, bool steep,
    double groupingDistance);

// Every crossing of a steep line's segment with a flat line's segment, in
// loop order (steep line, flat line, steep segment, flat segment);
// duplicates stay.
std::vector<CFPoint> FindCrossings(const std::vector<CSeparatorLine>& steep, const std::vector<CSeparatorLine>& flat);

// The crossings lying on each line (squared distance to one of its segments
// below 1e-16), line by line; a line shorter than the mean length whose
// crossings all lie within the end zone of its start, or all within that of
// its end, is a stub and gives none.
std::vector<CFPoint> FindIntersectionCandidates(const std::vector<CSeparatorLine>& lines,
    const std::vector<CFPoint>& crossings, double endZone);

// Clusters seeded by the steep candidates in order: a seed takes every
// unused steep and flat candidate within the merge distance of it. A cluster
// of two or more members gives the mean of its members; flat candidates
// seed nothing.
std::vector<CFPoint> ClusterIntersections(const std::vector<CFPoint>& steep, const std::vector<CFPoint>& flat,
    double mergeDistance);

} // namespace SeparatorLines

class CSeparatorsIntersectionsExtractor {
public:
    static constexpr double WorkingHalfPerimeter = 2750.0;

    int IntersectionsMergeDistance = 10;
    double SeparatorsGroupingDistance = 5.0;
    // Pixels added at each end of a found line; twice this is the end zone
    // of a separator line.
    int SeparatorExtension = 5;

    // Appends the crossings, as key points without scale or orientation at
    // whole source-image coordinates, after the array's items. A null image
    // is an internal error; an image without steep or flat separators adds
    // nothing.
    void Extract(IImage* image, BObj::CArray<CFeaturePoint>& points);

    // The Otsu threshold of the working image's gradient strength, as the
    // last extraction found it.
    int GetGradientThreshold() const { return gradientThreshold; }

private:
    int gradientThreshold = 0;
    BObj::CPtr<ICompoundCoordinatesConverter> converter;

    void findSeparators(IImage* working, std::vector<Zentrope::Geometry::CFloatSegment>& steep,
        std::vector<Zentrope::Geometry::CFloatSegment>& flat);
};

// The Otsu threshold ("Image.OtsuThresholdFinder") of the gradient strength
// of a gray image (the third output of the oriented gradients).
int FindGradientThreshold(IImage* image);

// The line finder's settings for separators at the gradient threshold: the
// gradient level 255 - (the threshold's low byte), an angle tolerance of 22
// degrees, a least length of 17 and a widest stroke of 5 pixels.
BObj::CPtr<ILineFinderNewParams> CreateLineFinderParams(int gradientThreshold);

} // namespace Image
