// The feature-point extractors of fixed forms.
//
// "Image.Analysis.FixedFormsFeaturesExtractor" takes as key points the
// centres of the caller's key-point polygons or, without them, the crossings
// of the form's separator lines, and describes each by the geometry of its
// neighbourhood (the SRIF descriptor): for every k-subset of its n nearest
// neighbours, in lexicographic order, and every pair (a, b) of the subset,
// the angle the pair subtends at the key point (radians, 0 to pi) and the
// smaller of the two distance ratios. The neighbours are the other key
// points or the template's markup key points, as the descriptor parameters
// say. Of neighbours at equal distances the first found comes first (the KD
// tree's pre-order, or the markup order); a pair whose two neighbours both
// lie on the key point has the ratio 1.
//
// "Image.Analysis.FixedFormsMarkupFeaturesExtractor" gives the markup key
// points themselves and no descriptors.
//
// Every failure is an internal error: a missing or null image, parameters of
// another kind, missing descriptor parameters or markup, too few neighbours,
// n < k, subsets of fewer than two, an unknown neighbour source, and the
// operations neither supports (descriptor size, support radius; descriptors
// of the markup extractor). Descriptors computed before a failing key point
// stay in the caller's array.
#pragma once
#include "forms/FixedFormsFeaturesDetectorParams.h"
#include "image/Features.h"
#include "brioobj/Array.h"

namespace Image {

inline constexpr const char16_t* FixedFormsFeaturesExtractorClassName = u"Image.Analysis.FixedFormsFeaturesExtractor";
inline constexpr const char16_t* FixedFormsMarkupFeaturesExtractorClassName =
    u"Image.Analysis.FixedFormsMarkupFeaturesExtractor";

// One key point per markup object, in their order, at the mean of the four
// corners of the region's enclosing rectangle. A null parameter object or
// one without markup objects is an internal error.
BObj::CArray<CFeaturePoint> GetMarkupKeyPoints(const IFixedFormsFeaturesDetectorParams* params);

// The key point at each polygon's centre (the mean of its vertices),
// appended in the collection's order; a null item is an internal error.
void GetPolygonsKeyPoints(const IKeyPointPolygons& polygons, BObj::CArray<CFeaturePoint>& points);

} // namespace Image
