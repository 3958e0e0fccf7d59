// The official-document pattern builder: learns a pattern from a template
// image and sample images of other copies of the document. The template's
// SIFT points (up to 60000, near-duplicates merged) are matched in every
// sample; a loose robust estimation drops the points that are rarely
// inliers, then the finder's strict estimation keeps the points that are an
// inlier in at least one sample.
#pragma once
#include "logos/OfficialDocumentPattern.h"
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"

namespace Image {

inline constexpr const char16_t* OfficialDocumentPatternBuilderClassName =
    u"Image.OfficialDocumentPatternBuilderClass";

struct COfficialDocumentPatternBuilderSettings {
    // SIFT point limit of each sample (the template's is 60000).
    int MaxPointsCount = 2000;
    int WorkingSize = 1400;
    // False: the stretch mode of the preparation.
    bool PrepareByHalving = true;
    // Not read by the builder.
    int FourthSetting = 8;
    // Points hit fewer times than this share of the mean hit count are
    // dropped by the first pass (only for a share strictly between 0 and 1).
    double HitFraction = 0.2;
    int FeatureType = 0;
    // The feature matcher's search kind.
    int MatcherMode = 0;
};

class IOfficialDocumentPatternBuilder : public virtual BObj::IObject {
public:
    // True when template points survive both passes. No samples is an
    // internal error; samples without enough matches contribute nothing.
    virtual bool Build(IImage* templateImage, const BObj::CArray<BObj::CPtr<IImage>>& samples,
        const COfficialDocumentPatternBuilderSettings& settings) = 0;
    // A new pattern of the last build: the prepared template's size and the
    // kept points (none after a build that returned false). Before any build
    // an internal error.
    virtual BObj::CPtr<IOfficialDocumentPattern> CreatePattern() const = 0;
};

// The hit counts' threshold of the first pass: the mean of the positive
// counts (integer division) times the share, truncated; 0 without hits.
int HitCountThreshold(const BObj::CArray<int>& hitCounts, double hitFraction);

// Of points within 3 pixels of each other (rounded positions) whose
// descriptors are closer than 0.25 (squared Euclidean distance), the first
// kept; the result in index order.
BObj::CArray<CFeaturePointWithDescriptor> MergeDuplicateFeatures(
    const BObj::CArray<CFeaturePointWithDescriptor>& features);

} // namespace Image
