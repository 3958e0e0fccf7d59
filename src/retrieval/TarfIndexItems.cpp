/*
 * Turns the features of one image into index entries whose ids combine the image index with each
 * feature's position. BuildTarfIndexItems rounds the centroid, counts its earlier repeats and
 * packs both into the id, then takes the hash keys and auxiliary data from the initialised keys
 * object. SetTarfItemsImageIndex later replaces just the image half of the ids.
 */
#include "retrieval/TarfIndexItems.h"
#include "brioobj/Errors.h"
#include <cmath>
#include <map>
#include <utility>

namespace Image {

namespace {

// The largest value of the 12 bits a coordinate has in the id.
constexpr long MaxCoordinate = 4095;
constexpr int MaxOrdinal = 255;

} // namespace

CTarfCentroid TarfFeatureCentroid(const CTARFFeature& feature)
{
    const CFeaturePoint& a = feature.CentralPoint.Point;
    const CFeaturePoint& b = feature.FirstNeighbour.Point;
    const CFeaturePoint& c = feature.SecondNeighbour.Point;
    return CTarfCentroid{std::lround((a.Position.x + b.Position.x + c.Position.x) / 3.0),
                         std::lround((a.Position.y + b.Position.y + c.Position.y) / 3.0)};
}

int64_t TarfPointId(int imageIndex, const CTarfCentroid& centroid, int ordinal)
{
    BObjAssert(imageIndex >= 0);
    BObjAssert(centroid.X >= 0 && centroid.X <= MaxCoordinate);
    BObjAssert(centroid.Y >= 0 && centroid.Y <= MaxCoordinate);
    BObjAssert(ordinal >= 0 && ordinal <= MaxOrdinal);
    // Image 2, centroid (11, 20) and ordinal 0 give 8589934592 + 11534336 + 5120 = 8601474048. The
    // assertions above keep each part from spilling into the next.
    const uint64_t id = (static_cast<uint64_t>(imageIndex) << 32) | (static_cast<uint64_t>(centroid.X) << 20) |
                        (static_cast<uint64_t>(centroid.Y) << 8) | static_cast<uint64_t>(ordinal);
    return static_cast<int64_t>(id);
}

BObj::CArray<CInvertedLshIndexItem> BuildTarfIndexItems(int imageIndex, const BObj::CArray<CTARFFeature>& features,
                                                        const CTARFDescriptorsHashKeys& keys)
{
    CTARFDescriptorsHashKeys::CWordsCaches words;
    BObj::CArray<CInvertedLshIndexItem> items;
    std::map<std::pair<long, long>, int> seenAtCentroid;
    for(const CTARFFeature& feature : features) {
        const CTarfCentroid centroid = TarfFeatureCentroid(feature);
        // A new centroid starts at 0, so repeats get 1, 2 and so on; the 257th feature at one
        // centroid fails the ordinal assertion.
        const int ordinal = seenAtCentroid[{centroid.X, centroid.Y}]++;
        const int64_t id = TarfPointId(imageIndex, centroid, ordinal);
        CLshHashKeys hashKeys;
        keys.CalculateHashKeys(feature, hashKeys, words);
        items.Add(CInvertedLshIndexItem{id, keys.CalculateAuxData(feature), hashKeys.Keys, hashKeys.Params});
    }
    return items;
}

void SetTarfItemsImageIndex(BObj::CArray<CInvertedLshIndexItem>& items, int imageIndex)
{
    BObjAssert(imageIndex >= 0);
    constexpr uint64_t PointBits = 0xFFFFFFFFu;
    for(CInvertedLshIndexItem& item : items) {
        const uint64_t point = static_cast<uint64_t>(item.Id) & PointBits;
        item.Id = static_cast<int64_t>((static_cast<uint64_t>(imageIndex) << 32) | point);
    }
}

} // namespace Image
