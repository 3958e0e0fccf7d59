// The host's way to join detected text objects into text lines
// ("Image.Analysis.LineTracker"), by their quadrangles and centre polylines
// alone: no image and no network. The tracker keeps nothing between calls and
// has no stored form.
#pragma once
#include "detectedobjects/DetectedObjects.h"
#include "geometry/Polygon.h"
#include "brioobj/Array.h"

namespace Image {

inline constexpr const char16_t* LineTrackerClassName = u"Image.Analysis.LineTracker";

// The caller's settings of one Track. The values given are the ones to start
// from for words or text fragments of printed pages and photos; Track refuses
// settings out of the ranges below with a check error.
struct CLinesTrackerParams {
    // Weights of the centre-polyline segments and of the quadrangles' long
    // sides in the angle map; 0 or less leaves a kind out, a weight in use
    // lies from 1e-9 to 1e9. With both left out no line is found.
    double MiddleSegmentsWeight = 1.0;
    double EdgeSegmentsWeight = 1.0;
    // Largest profile distance (0 to 1 for profiles alone, larger with the
    // position penalty) at which two line candidates merge in the first
    // assembly pass; from 0 to 1e9.
    double MergeThreshold = 0.3;
    // Factor on MergeThreshold for the second pass over all lines of a group;
    // from 0 to 1e9.
    double FinalMergeFactor = 1.5;
    // Scale the profile distance up for candidates of different heights and
    // for candidates far apart along the line.
    bool UsePositionPenalty = true;
    // Track only the orientation group (along the main text direction or
    // across it) with more objects; the others are in no line.
    bool DominantOrientationOnly = false;
    // After a first line finding, rebuild the angle map with bridges between
    // neighbouring objects of each line and find the lines again.
    bool RebuildWithBridges = false;
};

class ILineTracker : public virtual BObj::IObject {
public:
    // Joins the objects (at least one, each a text object with a centre
    // polyline) into lines, each a list of positions in `objects`, written
    // into `lines`, which must be empty. The guide polylines (in the objects'
    // coordinates, possibly none) add direction evidence. Objects without a
    // main direction become one line each.
    virtual void Track(const CLinesTrackerParams& params, const IArray<IDetectedObject>& objects,
                       BObj::CArray<BObj::CArray<int>>& lines,
                       const BObj::CArray<Zentrope::Geometry::CPolyline>& guides) const = 0;
};

// Marks a tracker that can be inspected by debugging tools; declares nothing.
class IDebugLinesTracker : public virtual BObj::IObject {};

} // namespace Image
