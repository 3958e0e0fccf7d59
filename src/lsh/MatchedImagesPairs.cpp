#include "lsh/MatchedImagesPairs.h"
#include "features/PlanarModel.h"
#include "brioobj/Errors.h"
#include "brioobj/Map.h"
#include "brioobj/Sort.h"
#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <vector>

namespace Image {

namespace {

constexpr int NearDistance = 2;
constexpr int ModelThreshold = 3;
constexpr int ModelTrials = 15;
constexpr int MinInliers = 3;
// The share of the candidate point pairs that the model's inliers must
// exceed. Nine in ten or more of a near duplicate's pairs agree with one
// model (turned, scaled, cropped or re-encoded); on repeated structure
// (windows, bricks, tiles of one picture) every point finds many look-alikes
// in the other image and at most half of the pairs fit one model.
constexpr double MinInliersShare = 0.6;

uint64_t pointKey(int x, int y)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
}

bool areNear(const BObj::CPoint& a, const BObj::CPoint& b)
{
    return std::abs(a.x - b.x) <= NearDistance && std::abs(a.y - b.y) <= NearDistance;
}

// The distinct points in order of first appearance, each with the weight of
// the pair it first occurs in; `indexes` receives each pair's point index.
template<class TPointOf>
void distinctPoints(const BObj::CArray<CWeightedMatchedPointsPair>& pairs, TPointOf pointOf, BObj::CArray<CFPoint>& points,
                    std::vector<double>& weights, std::vector<int>& indexes)
{
    BObj::CMap<uint64_t, int> known;
    for(const CWeightedMatchedPointsPair& pair : pairs) {
        const BObj::CPoint& point = pointOf(pair);
        const uint64_t key = pointKey(point.x, point.y);
        const int* index = known.Lookup(key);
        if(index == nullptr) {
            known.Set(key, points.Size());
            indexes.push_back(points.Size());
            points.Add(CFPoint(point.x, point.y));
            weights.push_back(pair.Weight);
        } else {
            indexes.push_back(*index);
        }
    }
}

const CMatchedImagesPair endRecord{};

} // namespace

void RemoveNearDuplicatePointsPairs(BObj::CArray<CWeightedMatchedPointsPair>& pairs)
{
    std::unordered_multimap<uint64_t, int> near;
    near.reserve(static_cast<size_t>(pairs.Size()) * 25);
    for(int i = 0; i < pairs.Size(); i++) {
        for(int dx = -NearDistance; dx <= NearDistance; dx++) {
            for(int dy = -NearDistance; dy <= NearDistance; dy++) {
                near.emplace(pointKey(pairs[i].ThisPoint.x + dx, pairs[i].ThisPoint.y + dy), i);
            }
        }
    }
    std::vector<bool> removed(static_cast<size_t>(pairs.Size()), false);
    for(int i = 0; i < pairs.Size(); i++) {
        const auto [first, last] = near.equal_range(pointKey(pairs[i].ThisPoint.x, pairs[i].ThisPoint.y));
        for(auto it = first; it != last; ++it) {
            const int j = it->second;
            if(j > i && areNear(pairs[i].OtherPoint, pairs[j].OtherPoint)) {
                removed[static_cast<size_t>(pairs[j].Weight > pairs[i].Weight ? i : j)] = true;
            }
        }
    }
    BObj::CArray<CWeightedMatchedPointsPair> kept;
    for(int i = 0; i < pairs.Size(); i++) {
        if(!removed[static_cast<size_t>(i)]) {
            kept.Add(pairs[i]);
        }
    }
    pairs = std::move(kept);
}

CImagesPairVerification VerifyImagesPair(const BObj::CArray<CWeightedMatchedPointsPair>& pairs)
{
    BObjAssert(pairs.Size() >= 1);
    CImagesPairVerification result;
    if(pairs.Size() < MinInliers) {
        return result;
    }
    BObj::CArray<CFPoint> thisPoints;
    BObj::CArray<CFPoint> otherPoints;
    std::vector<double> thisWeights;
    std::vector<double> otherWeights;
    std::vector<int> thisIndexes;
    std::vector<int> otherIndexes;
    distinctPoints(pairs, [](const CWeightedMatchedPointsPair& p) -> const BObj::CPoint& { return p.ThisPoint; },
                   thisPoints, thisWeights, thisIndexes);
    distinctPoints(pairs, [](const CWeightedMatchedPointsPair& p) -> const BObj::CPoint& { return p.OtherPoint; },
                   otherPoints, otherWeights, otherIndexes);
    BObj::CArray<CPointMatch> matches;
    for(size_t i = 0; i < thisIndexes.size(); i++) {
        matches.Add(CPointMatch{thisIndexes[i], otherIndexes[i]});
    }
    std::array<double, 4> model{1.0, 0.0, 0.0, 0.0};
    if(!EstimatePlanarModelRobustly(thisPoints, otherPoints, ModelThreshold, ModelTrials, matches, model.data())
       || matches.Size() < MinInliers || matches.Size() <= MinInliersShare * pairs.Size()) {
        return result;
    }
    result.Accepted = true;
    result.InliersCount = matches.Size();
    result.Model = model;
    for(const CPointMatch& match : matches) {
        result.Score += (thisWeights[static_cast<size_t>(match.First)] + otherWeights[static_cast<size_t>(match.Second)]) / 2;
    }
    return result;
}

CMatchedImagesPairs::CMatchedImagesPairs(IMatchedItemsPairsGroupedByImage* groupedPairs) : store(groupedPairs)
{
    BObjAssert(store != nullptr);
}

CMatchedImagesPair CMatchedImagesPairs::GetNextImagesPair()
{
    while(!exhausted) {
        if(!store->MoveToNextImagesPair()) {
            exhausted = true;
            break;
        }
        BObj::CArray<CWeightedMatchedPointsPair> pairs;
        store->GetPointsPairsWithWeights(pairs);
        if(pairs.Size() > 1) {
            RemoveNearDuplicatePointsPairs(pairs);
        }
        const CImagesPairVerification verification = VerifyImagesPair(pairs);
        if(!verification.Accepted) {
            continue;
        }
        model = verification.Model;
        CMatchedImagesPair record;
        store->GetImagesPair(record.ThisImageId, record.OtherImageId);
        record.InliersCount = verification.InliersCount;
        record.Score = verification.Score;
        return record;
    }
    return endRecord;
}

void CMatchedImagesPairs::Reset()
{
    store->Reset();
    exhausted = false;
}

void CMatchedImagesPairs::GetParams(double* params) const
{
    std::copy(model.begin(), model.end(), params);
}

CSimpleMatchedImagesPairs::CSimpleMatchedImagesPairs(const BObj::CArray<CMatchedImagesPair>& imagesPairs) :
    pairs(imagesPairs)
{
    BObj::QuickSort(pairs, [](const CMatchedImagesPair& a, const CMatchedImagesPair& b) {
        const auto otherA = static_cast<int32_t>(a.OtherImageId);
        const auto otherB = static_cast<int32_t>(b.OtherImageId);
        if(otherA != otherB) {
            return otherA < otherB;
        }
        return static_cast<int32_t>(a.ThisImageId) < static_cast<int32_t>(b.ThisImageId);
    });
}

CMatchedImagesPair CSimpleMatchedImagesPairs::GetNextImagesPair()
{
    if(position >= pairs.Size()) {
        return endRecord;
    }
    return pairs[position++];
}

} // namespace Image
