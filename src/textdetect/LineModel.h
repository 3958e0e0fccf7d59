// Line models of the lines tracker and their agglomerative merging.
//
// A line model is the summed flow-line profile of a candidate line's
// fragments, kept cumulative, with where the line lies along the text
// direction (a one-pixel-high region), its area-weighted centroid, its mean
// height and its weight (area). Two models merge while their profiles differ
// by at most the threshold and their extents along the line hardly overlap.
#pragma once
#include "textdetect/LinesTrackerTextFragment.h"
#include "math/FixedSizeVector.h"
#include "image/Region.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"
#include <vector>

namespace Image {

// A profile over Size() bins that is zero before bin First(), holds stored
// values from First() to End() (exclusive) and the tail value from End() on.
// A fragment covers a few strips of a page: only those are stored, so the
// profiles of a page grow with its area, not with its fragments times its lines.
class CLinesTrackerProfile {
public:
    explicit CLinesTrackerProfile(int size = 1);
    // Every bin stored.
    CLinesTrackerProfile(const CFixedSizeVector& dense);
    // The bins from `first` on, then `tail`; a span beyond the size is an internal error.
    CLinesTrackerProfile(int size, int first, std::vector<double> values, double tail);

    int Size() const { return size; }
    int First() const { return first; }
    int End() const { return first + static_cast<int>(values.size()); }
    double Tail() const { return tail; }
    double operator[](int index) const
    {
        return index < first ? 0.0 : index < End() ? values[static_cast<size_t>(index - first)] : tail;
    }

    // Bin by bin, over the union of the stored spans; profiles of different
    // sizes are an internal error.
    CLinesTrackerProfile& operator+=(const CLinesTrackerProfile& other);
    // The profile made cumulative and scaled so that a total of at least 1 ends at 1.
    void MakeCumulative();
    // Bin by bin (a x wa + b x wb) / (wa + wb), of the same size.
    static CLinesTrackerProfile Blend(const CLinesTrackerProfile& a, double wa, const CLinesTrackerProfile& b,
                                      double wb);

private:
    int size = 1;
    int first = 0;
    std::vector<double> values;
    double tail = 0;
};

struct CLineModel {
    // Prefix sums of the summed fragment profiles divided by max(1, total).
    CLinesTrackerProfile Profile{1};
    // Rows 0 to 1 (exclusive) over the fragments' intervals along the direction.
    // Copies of a model share it; merging never changes it in place.
    BObj::CPtr<IRegion> Extent;
    // Positions of the line's fragments in the group's Fragments.
    BObj::CArray<int> Fragments;
    // Centres of the fragments' quadrangles weighted by Length x Height; the
    // plain mean of the centres for fragments that have no area.
    CFPoint Centroid;
    double MeanHeight = 0;
    // Sum of Length x Height of the fragments; 0 for fragments without area.
    double Weight = 0;
};

struct CLineMergeSettings {
    // The largest profile distance at which two models merge.
    double Threshold = 0;
    // Scale the distance by the height-difference and centroid-distance penalty.
    bool UsePositionPenalty = false;
};

// One profile per fragment of a group, in the order of its Fragments, all of one length.
using CLinesTrackerProfiles = BObj::CArray<CLinesTrackerProfile>;

// One model per list of fragment positions, in list order, from the group's
// profiles. Profiles not one per fragment, or an empty list, are an internal error.
BObj::CArray<CLineModel> BuildLineModels(const CLinesTrackerFragmentGroup& group,
                                         const Zentrope::Geometry::CFloatVector& direction,
                                         const CLinesTrackerProfiles& profiles,
                                         const BObj::CArray<BObj::CArray<int>>& lists);

// The model of the fragments from their summed profile and their extent
// (both copied).
CLineModel MakeLineModel(const CLinesTrackerProfile& profile, const IRegion& extent, const BObj::CArray<int>& list,
                         const CLinesTrackerTextFragments& fragments);

// The largest difference of the profiles over the bins [firstBin, endBin),
// returned as soon as it exceeds the threshold; with the position penalty,
// multiplied by (1 + relative height difference) and the square of the
// centroid distance over 0.6 times the summed extent widths (at least 1).
double GetLineDistance(const CLineModel& a, const CLineModel& b, const CLineMergeSettings& settings, int firstBin,
                       int endBin);

// Merges the models agglomeratively, the closest pair first, while its
// distance is at most the threshold; a pair whose extents overlap by more
// than 5 % (intersection over union) is passed over until one of the two
// grows. Returns one group of input positions per remaining model; the array
// then holds the merged models in group order. Profiles of different lengths
// are an internal error.
BObj::CArray<BObj::CArray<int>> ClusterLineModels(const CLineMergeSettings& settings, BObj::CArray<CLineModel>& models);

} // namespace Image
