// The logo pattern builder, "Image.Analysis.LogoPatternBuilder": makes a
// logo pattern from several sample images of one logo. Every sample is
// prepared like a searched image and matched with a reference sample; the
// samples that do not agree with the reference are rejected; rotated and
// rescaled variants of the others add observations; the points that recur
// become the pattern's points, and its gray image is the trimmed mean of the
// accepted samples. One caller at a time; samples only accumulate.
#pragma once
#include "logos/LogoPattern.h"
#include "image/Image.h"
#include "image/Region.h"
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include "brioobj/UnicodeString.h"

namespace Image {

// The settings of one build, copied whole by every Build.
struct CLogoPatternBuildParams {
    // 0 BRISK, 1 SIFT; another value is an internal error at the build.
    int FeatureType = 1;
    // The normalised cross-correlation with the reference that every other
    // accepted sample must exceed; 0 or less switches the test off.
    double CorrelationThreshold = 0.85;
};

class ILogoPatternBuilder : public virtual BObj::IObject {
public:
    // Keeps the image and the region by reference (the caller's later changes
    // to the region are seen by later builds); a null region stands for the
    // whole image. A region given for the reference sample marks where the
    // logo lies: the pattern keeps only points there and its picture shows
    // that region's bounding rectangle. An id already added is an internal
    // error and keeps the first sample.
    virtual void AddSample(IImage* image, int sampleId, IRegion* region) = 0;
    // Builds from all samples; referenceSampleId -1 lets the builder choose
    // the reference. True when a pattern was made. Internal errors: no
    // samples, a reference that is not a sample, a feature type other than 0
    // and 1, an empty name. Everything of the previous build, its pattern
    // included, is dropped first.
    virtual bool Build(const CLogoPatternBuildParams& params, const BObj::CUnicodeString& name,
                       int referenceSampleId) = 0;
    // Null before the first build and after a build that returned false.
    virtual BObj::CPtr<ILogoPattern> GetPattern() const = 0;
    virtual int GetRejectedSamplesCount() const = 0;
    // Empties the ids, then appends the last build's rejected ids, ascending.
    virtual void GetRejectedSamples(BObj::CArray<int>& ids) const = 0;
};

// The pixel of the pattern image from the samples' values at one place: 0
// without values, the rounded mean of up to three, else the rounded mean
// without the lowest and highest quarter (at least one each). Means round
// halves up.
BYTE CombineLogoGrayValues(BObj::CArray<int> values);

} // namespace Image
