// What the official-document finder and pattern builder share: the image at
// its working size, its SIFT feature points and the matching distance of a
// feature type.
#pragma once
#include "features/AdaptedRansac.h"
#include "features/FeaturePoints.h"
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"

namespace Image {

// The one feature type of official-document patterns: SIFT points with
// descriptors of 128 floats. Any other type is an internal error wherever a
// type is given.
inline constexpr int OfficialDocumentSIFTFeatures = 0;

// Halvings that bring the larger side to the working size: halved while
// above it, but never below 850 pixels and never enlarged (1400 -> 0,
// 1401 -> 0, 1800 -> 1, 3000 -> 1, 4000 -> 2 for the working size 1400). A
// side below 1 is an internal error.
int CountWorkingSizeHalvings(int largerSide, int workingSize);

// The image halved CountWorkingSizeHalvings times by the image module's
// "Image.ScaleDownTwiceTransformer" (the image itself for none).
BObj::CPtr<IImage> ScaleDownToWorkingSize(IImage* image, int workingSize, int largerSide);

// The image as the finder and the builder work on it: halved to the working
// size, or in stretch mode resized so that its larger side is the working
// size when it is larger (a smaller image is kept as it is).
BObj::CPtr<IImage> PrepareOfficialDocumentImage(IImage* image, int workingSize, bool stretchMode);

// Replaces the features by the image's SIFT points (at most maxPoints, two
// layers per octave) with their descriptors divided by their Euclidean norm,
// so that the matching distance and the merge distance of the pattern
// builder apply to unit vectors. The array changes only when the extraction
// succeeded; an image without points leaves it empty.
void ExtractSIFTFeatures(IImage* image, int maxPoints, BObj::CArray<CFeaturePointWithDescriptor>& features);
void ExtractOfficialDocumentFeatures(IImage* prepared, int maxPoints, int featureType,
    BObj::CArray<CFeaturePointWithDescriptor>& features);

// The largest descriptor distance of a match: 0.5 for SIFT.
double GetFeaturesMatchingDistance(int featureType);

// The fewest matches, and inliers of the estimated transform, that place a
// document.
inline constexpr int OfficialDocumentMinMatchesCount = 8;

// The estimator's settings that place a document: the finder's, and the
// builder's second, strict pass.
inline constexpr CAdaptedRansacSettings OfficialDocumentStrictRansacSettings{2.3, 3.0, 10.0, 20000};

// Matches the first features with the second (the feature points matcher's
// search kind, at the feature type's matching distance) and fits a projective
// transform to the matches with the estimator's settings: the model
// (row-major, from the first image to the second) and its inliers. False,
// with nothing written, when either array is empty or fewer than
// OfficialDocumentMinMatchesCount points match.
bool EstimateOfficialDocumentTransform(const BObj::CArray<CFeaturePointWithDescriptor>& first,
    const BObj::CArray<CFeaturePointWithDescriptor>& second, const BObj::CSize& firstSize,
    const BObj::CSize& secondSize, int featureType, int searchKind, const CAdaptedRansacSettings& ransacSettings,
    double* model, BObj::CArray<CPointMatch>& inliers);

// The larger side of the image.
int LargerSideOf(IImage* image);

} // namespace Image
