// The word centroid extractor, "Image.Analysis.WordCentroidFeaturesExtractor"
// (an IFeaturesExtractor without descriptors), and its parameters,
// "Image.Analysis.WordCentroidDetectorParams".
//
// The extractor binarises a page, smears the letters of each word into one
// blob (Gaussian smoothing before binarisation, or garbage removal and a
// morphological closing after it) and gives one point per 8-connected area
// of the result: its centroid, size 1, angle -1. The smearing size is the
// parameters' filter size, or, when that is -1, an estimate from the pixel
// counts of the page's connected areas; an odd size is made even.
#pragma once
#include "image/Features.h"

namespace Image {

enum TWordCentroidFilterType : int { WCFT_GaussianBlur = 0, WCFT_MorphoFilters = 1 };

class IWordCentroidDetectorParams : public IFeaturesDetectorParams {
public:
    // MorphoFilters by default; unchecked (another type gives no points).
    virtual TWordCentroidFilterType GetFilterType() const = 0;
    virtual void SetFilterType(TWordCentroidFilterType type) = 0;
    // -1 (the default) estimates the size from the image; unchecked.
    virtual int GetFilterSize() const = 0;
    virtual void SetFilterSize(int size) = 0;
};

} // namespace Image
