// The entries that the TARF retrieval index files in its inverted LSH index
// for the features of one image. A feature's point id packs the image index
// (bits 63..32), the rounded centroid of its three points (x in bits 31..20,
// y in 19..8) and its ordinal among the image's earlier features with the
// same rounded centroid (bits 7..0); the matched-pairs stores read the point
// positions back from these bits.
#pragma once
#include "retrieval/TARFDescriptorsHashKeys.h"
#include "lsh/InvertedLshMatchIndex.h"
#include "features/FeaturePoints.h"
#include "brioobj/Array.h"
#include <cstdint>

namespace Image {

// The mean of the three points' coordinates, each rounded half away from zero.
struct CTarfCentroid {
    long X = 0;
    long Y = 0;
};
CTarfCentroid TarfFeatureCentroid(const CTARFFeature& feature);

// The point id; a centroid coordinate outside 0..4095, an ordinal outside
// 0..255 or a negative image index is an internal error.
int64_t TarfPointId(int imageIndex, const CTarfCentroid& centroid, int ordinal);

// One entry per feature, in order, with the keys' hash keys and auxiliary
// data. The keys must be initialised; they are only read (the words are
// cached for this call alone), so several threads may build at once.
BObj::CArray<CInvertedLshIndexItem> BuildTarfIndexItems(int imageIndex, const BObj::CArray<CTARFFeature>& features,
                                                        const CTARFDescriptorsHashKeys& keys);

// Entries built for another image index given this one's (bits 63..32 of
// every point id); a negative index is an internal error.
void SetTarfItemsImageIndex(BObj::CArray<CInvertedLshIndexItem>& items, int imageIndex);

} // namespace Image
