/*
 * Turns a prepared picture into described feature points and those points into items of an LSH
 * index. The feature type selects a matching set of detector settings, extractor and hash keys;
 * extraction uses the first two, and the keys serve both the items and the index that receives
 * them. Each item's id packs the image id, the rounded position and a running number, so a match
 * can be led back to its point. Stored points are checked against the same limits that the packing
 * asserts.
 */
#include "logos/LogoFeatures.h"
#include "logos/StoredFeatureChecks.h"
#include "features/DetectorParams.h"
#include "features/PointDescriptor.h"
#include "geometry/Numeric.h"
#include "retrieval/BinaryDescriptorsHashKeys.h"
#include "retrieval/DescriptorsHashKeys.h"
#include "brioobj/Factory.h"
#include <cmath>
#include <map>
#include <utility>

namespace Image {

namespace {

constexpr int BriskThreshold = 5;
constexpr int SiftPointsCount = 3000;
constexpr int BriskBits = 512;
constexpr int BriskKeyBits = 36;
constexpr int BriskTables = 14;
constexpr int SiftDimension = 128;
constexpr int SiftKeyBits = 48;
constexpr int SiftTables = 32;
constexpr int MaxCoordinate = 4095;
// The largest running number that fits the 8 bits it gets in a point id; counting from 0, it
// allows 256 points at one position.
constexpr int MaxSamePosition = 255;

} // namespace

BObj::CPtr<IFeaturesDetectorParams> CreateLogoBriskParams()
{
    const BObj::CPtr<IBriskDetectorParams> params =
        BObj::CreateObject<IBriskDetectorParams>(u"Image.Analysis.BRISKDetectorParams");
    params->SetThreshold(BriskThreshold);
    params->SetMaxPointsCount(-1);
    params->SetUseFilteredPoints(true);
    params->SetOversampling(false);
    return params;
}

BObj::CPtr<IFeaturesDetectorParams> CreateLogoSiftParams()
{
    const BObj::CPtr<ISIFTDetectorParams> params =
        BObj::CreateObject<ISIFTDetectorParams>(u"Image.Analysis.SIFTDetectorParams");
    params->SetMaxPointsCount(SiftPointsCount);
    return params;
}

CLogoFeatureObjects CreateLogoFeatureObjects(int featureType)
{
    CLogoFeatureObjects objects;
    objects.FeatureType = featureType;
    if(featureType == LogoFeatureTypeSift) {
        objects.DetectorParams = CreateLogoSiftParams();
        objects.Extractor = BObj::CreateObject<IFeaturesExtractor>(u"Image.Analysis.SIFTFeaturesExtractor");
        const BObj::CPtr<CDescriptorsHashKeys> keys(new CDescriptorsHashKeys);
        // The dimension, like the bit count in the BRISK branch, has to be that of the extractor's
        // descriptors, since the keys are calculated from them.
        keys->Initialize(SiftDimension, SiftKeyBits, SiftTables);
        objects.HashKeys = keys;
    } else if(featureType == LogoFeatureTypeBrisk) {
        objects.DetectorParams = CreateLogoBriskParams();
        objects.Extractor = BObj::CreateObject<IFeaturesExtractor>(u"Image.Analysis.BRISKFeaturesExtractor");
        const BObj::CPtr<CBinaryDescriptorsHashKeys> keys(new CBinaryDescriptorsHashKeys);
        keys->Initialize(BriskBits, BriskKeyBits, BriskTables);
        objects.HashKeys = keys;
    } else {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return objects;
}

void ExtractLogoFeatures(const CLogoFeatureObjects& objects, IImage* preparedImage,
                         BObj::CArray<CFeaturePointWithDescriptor>& points)
{
    BObjAssert(objects.Extractor != nullptr && objects.DetectorParams != nullptr);
    objects.Extractor->SetImage(preparedImage, nullptr);
    BObj::CArray<CFeaturePoint> detected;
    objects.Extractor->DetectFeaturePoints(objects.DetectorParams.Ptr(), detected);
    BObj::CArray<BObj::CPtr<IPointDescriptor>> descriptors;
    // Without points there is nothing to describe, and both arrays stay empty. Otherwise
    // descriptor i belongs to point i, which the pairing below relies on.
    if(!detected.IsEmpty()) {
        objects.Extractor->ComputeDescriptors(nullptr, detected, descriptors);
    }
    BObjAssert(descriptors.Size() == detected.Size());
    points.DeleteAll();
    for(int i = 0; i < detected.Size(); ++i) {
        BObjAssert(descriptors[i] != nullptr);
        const bool normalise = objects.FeatureType == LogoFeatureTypeSift && !descriptors[i]->IsBinary();
        points.Add({detected[i], normalise ? BObj::CPtr<IPointDescriptor>(UnitLengthCopy(*descriptors[i]).Ptr()) : descriptors[i]});
    }
}

bool AreLogoDescriptorsMatching(const IPointDescriptor& first, const IPointDescriptor& second)
{
    BObjAssert(first.IsBinary() == second.IsBinary());
    if(first.IsBinary()) {
        return CalcHammingDistance(first, second) < LogoMaxHammingDistance;
    }
    // The helper returns the squared distance, so the root is taken before comparing. A squared
    // distance of 0.24 gives about 0.49 and matches; 0.25 gives 0.5 and does not.
    return std::sqrt(static_cast<double>(CalcSquaredL2Distance(first, second))) < LogoMaxEuclideanDistance;
}

uint32_t PackLogoPointItem(int x, int y, int k)
{
    // The casts turn a negative value into a very large unsigned one, so a single comparison
    // covers both ends of the range.
    BObjAssert(static_cast<unsigned>(x) <= MaxCoordinate && static_cast<unsigned>(y) <= MaxCoordinate);
    BObjAssert(static_cast<unsigned>(k) <= MaxSamePosition);
    // The fields do not overlap as long as the limits above hold. For x 100, y 200 and k 3 the
    // result is 104857600 + 51200 + 3 = 104908803.
    return (static_cast<uint32_t>(x) << 20) | (static_cast<uint32_t>(y) << 8) | static_cast<uint32_t>(k);
}

int64_t PackLogoPointId(int imageId, uint32_t item)
{
    BObjAssert(imageId >= 0);
    // The image id is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined. Image 2 with item 104908803 gives 8589934592 + 104908803 = 8694843395.
    return static_cast<int64_t>((static_cast<uint64_t>(imageId) << 32) | item);
}

bool AreStoredLogoPointsUsable(int featureType, const BObj::CArray<CFeaturePointWithDescriptor>& points,
                               const BObj::CSize& imageSize)
{
    if(featureType != LogoFeatureTypeBrisk && featureType != LogoFeatureTypeSift) {
        return false;
    }
    std::map<std::pair<int, int>, int> seen;
    for(const CFeaturePointWithDescriptor& point : points) {
        if(point.Descriptor == nullptr || !IsStoredPointInside(point.Point, imageSize)) {
            return false;
        }
        const bool described = featureType == LogoFeatureTypeBrisk
                                   ? IsStoredBinaryDescriptor(*point.Descriptor, BriskBits)
                                   : IsStoredUnitFloatDescriptor(*point.Descriptor, SiftDimension);
        const int x = Zentrope::Round(point.Point.Position.x);
        const int y = Zentrope::Round(point.Point.Position.y);
        // The count is raised last, only for a point that passed the other tests. The 256th point
        // at a position is accepted and the 257th refused, in line with running numbers 0..255.
        if(!described || x > MaxCoordinate || y > MaxCoordinate || ++seen[{x, y}] > MaxSamePosition + 1) {
            return false;
        }
    }
    return true;
}

void CreateLogoIndexItems(int imageId, const BObj::CArray<CFeaturePointWithDescriptor>& points,
                          const IDescriptorsHashKeysForLSH& hashKeys, BObj::CArray<CInvertedLshIndexItem>& items)
{
    items.DeleteAll();
    BObjAssert(imageId >= 0);
    std::map<std::pair<int, int>, int> seen;
    for(const CFeaturePointWithDescriptor& point : points) {
        const int x = Zentrope::Round(point.Point.Position.x);
        const int y = Zentrope::Round(point.Point.Position.y);
        // Keeps ids distinct when positions round to the same pixel: (10.4, 20.6), (9.6, 21.2) and
        // (10, 21) all become (10, 21) and get 0, 1 and 2. The numbers depend on the order of the
        // points.
        const int k = seen[{x, y}]++;
        CInvertedLshIndexItem item;
        item.Id = PackLogoPointId(imageId, PackLogoPointItem(x, y, k));
        item.AuxData = -1;
        BObjAssert(point.Descriptor != nullptr);
        CLshHashKeys keys;
        hashKeys.CalculateHashKeys(*point.Descriptor, keys);
        keys.Keys.MoveTo(item.HashKeys);
        item.Reference = keys.Params;
        items.Add(std::move(item));
    }
}

BObj::CPtr<IInvertedLshMatchIndex> CreateLogoIndex(const IDescriptorsHashKeysForLSH& hashKeys)
{
    const BObj::CPtr<IInvertedLshMatchIndex> index =
        BObj::CreateObject<IInvertedLshMatchIndex>(u"Image.Analysis.InvertedLshMatchIndexWithHashTables");
    // Two indexes that are to be matched must come from the same hash keys, as the finder does for
    // its patterns and the image.
    index->Create(hashKeys.GetIndexParams().Ptr(), BObj::CUnicodeString());
    return index;
}

} // namespace Image
