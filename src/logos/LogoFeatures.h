// The feature points of logos, shared by the logo finder and the logo pattern
// builder: the two feature types (0 BRISK with 512-bit binary descriptors, 1
// SIFT with 128 floats), their detector settings, extractors and LSH hash
// keys; the extraction from a prepared image; the packed point ids under
// which points enter an inverted LSH index; and the descriptor distance limit
// of a point match.
#pragma once
#include "features/FeaturePoints.h"
#include "lsh/InvertedLshMatchIndex.h"
#include "retrieval/DescriptorsHashKeysForLSH.h"
#include "image/Features.h"
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"
#include <cstdint>

namespace Image {

constexpr int LogoFeatureTypeBrisk = 0;
constexpr int LogoFeatureTypeSift = 1;

// Descriptor distances below which a pattern point and an image point match.
constexpr int LogoMaxHammingDistance = 90;
constexpr double LogoMaxEuclideanDistance = 0.5;

// "Image.Analysis.BRISKDetectorParams" with threshold 5, no point limit,
// filtered points and no oversampling.
BObj::CPtr<IFeaturesDetectorParams> CreateLogoBriskParams();
// "Image.Analysis.SIFTDetectorParams" with at most 3000 points.
BObj::CPtr<IFeaturesDetectorParams> CreateLogoSiftParams();

// What one feature type needs: the detector parameters, the extractor and
// the hash keys (BRISK 14 tables of 36 bits, SIFT 32 tables of 48 bits).
struct CLogoFeatureObjects {
    int FeatureType = LogoFeatureTypeSift;
    BObj::CPtr<IFeaturesDetectorParams> DetectorParams;
    BObj::CPtr<IFeaturesExtractor> Extractor;
    BObj::CPtr<IDescriptorsHashKeysForLSH> HashKeys;
};

// A type other than 0 and 1 is an internal error.
CLogoFeatureObjects CreateLogoFeatureObjects(int featureType);

// The points of a prepared image with their descriptors, in the extractor's
// order. SIFT descriptors are scaled to unit Euclidean length, the scale the
// Euclidean distance limit is meant for (the extractor gives them at a length
// of about 512). A blank image gives no point.
void ExtractLogoFeatures(const CLogoFeatureObjects& objects, IImage* preparedImage,
                         BObj::CArray<CFeaturePointWithDescriptor>& points);

// Whether the two descriptors are close enough for a match (Hamming distance
// below 90, or Euclidean distance below 0.5); descriptors of two kinds are
// an internal error.
bool AreLogoDescriptorsMatching(const IPointDescriptor& first, const IPointDescriptor& second);

// The low 32 bits of a packed point id: x in bits 31..20, y in 19..8 and the
// number k of earlier points at the same position in 7..0. Coordinates
// outside 0..4095 and k above 255 are internal errors.
uint32_t PackLogoPointItem(int x, int y, int k);
// imageId * 2^32 + item; a negative image id is an internal error.
int64_t PackLogoPointId(int imageId, uint32_t item);

// Whether stored points can be registered with the finder for the feature
// type: a type of 0 or 1, every descriptor of the type's extraction (512
// bits, or 128 values within [0, 1]), every point inside the picture of the
// size (StoredFeatureChecks.h), within 0..4095 after rounding and at most
// 256 of them at one rounded position.
bool AreStoredLogoPointsUsable(int featureType, const BObj::CArray<CFeaturePointWithDescriptor>& points,
                               const BObj::CSize& imageSize);

// One index item per point, in order: its packed id (coordinates rounded half
// away from zero), aux -1 and the hash keys of its descriptor.
void CreateLogoIndexItems(int imageId, const BObj::CArray<CFeaturePointWithDescriptor>& points,
                          const IDescriptorsHashKeysForLSH& hashKeys, BObj::CArray<CInvertedLshIndexItem>& items);

// A new in-memory inverted LSH index ("Image.Analysis.
// InvertedLshMatchIndexWithHashTables") created with the keys' parameters.
BObj::CPtr<IInvertedLshMatchIndex> CreateLogoIndex(const IDescriptorsHashKeysForLSH& hashKeys);

} // namespace Image
