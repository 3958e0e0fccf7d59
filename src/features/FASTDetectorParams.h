// The FAST corner detector, "Image.Analysis.FASTFeaturesDetector" (an
// IFeaturesExtractor without descriptors), and its parameters,
// "Image.Analysis.FASTDetectorParams".
//
// Detection runs on the gray image shrunk so that its larger side is at most
// the max side length (never enlarged), with each threshold of the list in
// turn until one pass finds at least the max points count of corners; the
// points of the last pass made are the result, mapped back to the image's
// coordinates (x and y rounded down, size 31 divided by the shrink factor,
// angle -1). The count stops the cascade and never cuts the result.
#pragma once
#include "image/Features.h"

namespace Image {

class IFASTDetectorParams : public IFeaturesDetectorParams {
public:
    // The max points count (2000) must be above 0, like the max side length
    // (640); every threshold (50, 25, 10, 5) must lie in 0 ... 255. A setter
    // given a value outside its check raises an internal error and keeps the
    // old value.
    virtual int GetMaxSideLength() const = 0;
    virtual void SetMaxSideLength(int length) = 0;
    virtual void GetThresholds(BObj::CArray<int>& thresholds) const = 0;
    virtual void SetThresholds(const BObj::CArray<int>& thresholds) = 0;
};

} // namespace Image
