// The lines tracker ("Image.Analysis.LineTracker"): per orientation group an
// angle map, flow-line profiles of the fragments, text blocks cut into
// chains, line models merged chunk by chunk and once more over the group.
#pragma once
#include "textdetect/LineAssembly.h"
#include "textdetect/LineTracker.h"
#include "textdetect/LinesTrackerTextFragment.h"
#include "image/Image.h"

namespace Image {

class CLinesTracker : public ILineTracker, public IDebugLinesTracker {
public:
    // Spacing of the traced flow lines in units of a group's mean fragment height.
    static constexpr double TraceStepFactor = 0.3;

    void Track(const CLinesTrackerParams& params, const IArray<IDetectedObject>& objects,
               BObj::CArray<BObj::CArray<int>>& lines,
               const BObj::CArray<Zentrope::Geometry::CPolyline>& guides) const override;
};

// Raises a check error for settings out of range (see CLinesTrackerParams).
void CheckLinesTrackerParams(const CLinesTrackerParams& params);

// The clusters (positions in the group's Fragments) of a normalised group
// found with its angle map.
CLinesTrackerIndexLists FindGroupLines(const CLinesTrackerParams& params, const CLinesTrackerFragmentGroup& group,
                                       IImage* angleMap);

} // namespace Image
