// The angle map of one orientation group of the lines tracker: the maps of
// the edge, middle and guide segments drawn at a quarter of the group's size,
// blended by their weights, brought to the group's size and smoothed.
#pragma once
#include "textdetect/LinesTrackerTextFragment.h"
#include "image/Image.h"
#include "brioobj/Ptr.h"

namespace Image {

class CLinesTrackerAngleMapBuilder {
public:
    // The maps are drawn at this fraction of the group's size (at the
    // fraction 1 / side for a group whose smaller side is shorter).
    static constexpr int MapScale = 4;
    // Segments turned farther than this (radians) from the group direction are left out.
    static constexpr double AngleTolerance = 0.5235987755982988;
    // Sigma of the smoothing in units of the group's mean height.
    static constexpr double SmoothingFactor = 0.8;

    // The weights of the edge and the middle segments; 0 or less leaves a kind out.
    CLinesTrackerAngleMapBuilder(double edgeSegmentsWeight, double middleSegmentsWeight);

    // The group's angle map in its shifted coordinates at its full size, or
    // null when no map can be drawn: neither weight positive, no segments of
    // the kinds weighed (or none that the map takes), or a group of zero size.
    BObj::CPtr<IImage> Build(const CLinesTrackerSegments& edgeSegments, const CLinesTrackerSegments& middleSegments,
        const CLinesTrackerFragmentGroup& group) const;

private:
    double edgeSegmentsWeight;
    double middleSegmentsWeight;
};

// The map of one segment list at a quarter of the group's size (a group
// whose smaller side s is below 4 at 1 / s of it), drawn with the mean
// segment length; null for an empty list, a group of zero size, or when
// nothing is drawn.
BObj::CPtr<IImage> BuildSegmentAngleMap(const CLinesTrackerSegments& segments,
    const CLinesTrackerFragmentGroup& group);
// "Image.Blending" of the two maps, the first weighed firstWeight /
// (firstWeight + secondWeight). A missing map or weights summing to the
// double epsilon or less is an internal error.
BObj::CPtr<IImage> BlendAngleMaps(IImage* first, IImage* second, double firstWeight, double secondWeight);

} // namespace Image
