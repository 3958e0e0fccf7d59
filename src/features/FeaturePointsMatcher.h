// The feature points matcher, "Image.Analysis.FeaturePointsMatcher": pairs
// the points of two arrays by their descriptors and keeps the mutual matches,
// (i, j) where j is among i's accepted neighbours and i among j's.
#pragma once
#include "features/FeaturePoints.h"
#include "features/PlanarModel.h"
#include "brioobj/Errors.h"

namespace Image {

// The search by visual words cannot be made in this build.
extern const BObj::CError ERR_FEATURE_MATCHER_VISUAL_WORDS_UNAVAILABLE;

class IFeaturePointsMatcher : public virtual BObj::IObject {
public:
    enum TSearchKind { SK_SearchTrees = 0, SK_VisualWords = 1 };

    // Appends the mutual matches (index into first, index into second) to
    // `matches`. Search trees: float descriptors are accepted when the nearest
    // of two neighbours is within maxDistance (Euclidean) and below 0.8 of the
    // second; binary ones for each of 10 neighbours within maxDistance
    // (Hamming). Visual words: each point's at most 2 nearest words among the
    // other array's descriptors within maxDistance (ERR_FEATURE_MATCHER_
    // VISUAL_WORDS_UNAVAILABLE when no search is installed, see
    // VisualWordsSearch.h). All descriptors must be present, of the first
    // one's kind and size. Empty arrays, a missing or mismatched descriptor
    // and an unknown kind are internal errors.
    virtual void Match(const BObj::CArray<CFeaturePointWithDescriptor>& first,
                       const BObj::CArray<CFeaturePointWithDescriptor>& second, int searchKind, double maxDistance,
                       BObj::CArray<CPointMatch>& matches) = 0;

    // Appends the mutual nearest neighbours (i, j), in the order of i: j is
    // the nearest of all second points to first point i, at most maxDistance
    // away and strictly closer than `ratio` times the second nearest (a
    // single second point passes that test), and i is the nearest of all
    // first points to j (the first in order of equally near ones).
    // Exhaustive search, Hamming distances of binary descriptors and
    // Euclidean ones of float descriptors. The descriptors' checks and errors
    // are those of Match.
    virtual void MatchNearest(const BObj::CArray<CFeaturePointWithDescriptor>& first,
                              const BObj::CArray<CFeaturePointWithDescriptor>& second, double ratio,
                              double maxDistance, BObj::CArray<CPointMatch>& matches) = 0;
};

} // namespace Image
