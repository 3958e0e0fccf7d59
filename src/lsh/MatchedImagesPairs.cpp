#include "lsh/MatchedImagesPairs.h"
#include "features/PlanarModel.h"
#include "brioobj/Errors.h"
#include "brioobj/Map.h"
#include "brioobj/Sort.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <numbers>
#include <numeric>
#include <sched.h>
#include <thread>
#include <unordered_map>
#include <utility>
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
// The least spread of the inliers, as a share of an image's diagonal.
constexpr double MinInliersSpread = 1.0 / 8;
// The scales a near duplicate's model may have.
constexpr double MaxModelScale = 8.0;
// A second model of the outliers that repeats the first one: a scale within
// a tenth and a turn within a tenth of a radian of it, with at least this
// share of its inliers.
constexpr double RepeatScaleTolerance = 0.1;
constexpr double RepeatTurnTolerance = 0.1;
constexpr double RepeatInliersShare = 0.25;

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

const CImageExtent* extentOf(const CImageExtents* extents, uint32_t image)
{
    if(extents == nullptr) {
        return nullptr;
    }
    const auto found = extents->find(image);
    return found == extents->end() ? nullptr : &found->second;
}

// The larger side of the bounding box of the matched points of one side,
// over the image's diagonal.
double Spread(const BObj::CArray<CFPoint>& points, const BObj::CArray<CPointMatch>& matches, bool first,
              const CImageExtent& image)
{
    double left = 0;
    double right = 0;
    double top = 0;
    double bottom = 0;
    for(int i = 0; i < matches.Size(); i++) {
        const CFPoint& point = points[first ? matches[i].First : matches[i].Second];
        if(i == 0) {
            left = right = point.x;
            top = bottom = point.y;
        }
        left = std::min(left, point.x);
        right = std::max(right, point.x);
        top = std::min(top, point.y);
        bottom = std::max(bottom, point.y);
    }
    return std::max(right - left, bottom - top) / std::hypot(image.Width, image.Height);
}

double TurnDifference(double a, double b)
{
    const double d = std::remainder(a - b, 2 * std::numbers::pi);
    return std::abs(d);
}

// True when the matches that the model left out hold a second model of the
// same scale and turn with a share of its inliers.
bool RepeatsAmongOutliers(const BObj::CArray<CFPoint>& thisPoints, const BObj::CArray<CFPoint>& otherPoints,
                          const BObj::CArray<CPointMatch>& all, const BObj::CArray<CPointMatch>& inliers,
                          const std::array<double, 4>& model)
{
    // The inliers are a subsequence of all matches, in their order.
    BObj::CArray<CPointMatch> outliers;
    int next = 0;
    for(const CPointMatch& match : all) {
        if(next < inliers.Size() && match.First == inliers[next].First && match.Second == inliers[next].Second) {
            next++;
        } else {
            outliers.Add(match);
        }
    }
    const int needed = std::max(MinInliers, static_cast<int>(std::ceil(RepeatInliersShare * inliers.Size())));
    if(outliers.Size() < needed) {
        return false;
    }
    std::array<double, 4> second{1.0, 0.0, 0.0, 0.0};
    if(!EstimatePlanarModelRobustly(thisPoints, otherPoints, ModelThreshold, ModelTrials, outliers, second.data()) ||
       outliers.Size() < needed) {
        return false;
    }
    return std::abs(second[0] / model[0] - 1) <= RepeatScaleTolerance &&
           TurnDifference(second[1], model[1]) <= RepeatTurnTolerance;
}

// The requirements of a near duplicate that need the images' extents.
bool FitsImages(const BObj::CArray<CFPoint>& thisPoints, const BObj::CArray<CFPoint>& otherPoints,
                const BObj::CArray<CPointMatch>& all, const BObj::CArray<CPointMatch>& inliers,
                const std::array<double, 4>& model, const CImageExtent& thisImage, const CImageExtent& otherImage)
{
    if(!(model[0] >= 1 / MaxModelScale && model[0] <= MaxModelScale)) {
        return false;
    }
    if(std::max(Spread(thisPoints, inliers, true, thisImage), Spread(otherPoints, inliers, false, otherImage)) <
       MinInliersSpread) {
        return false;
    }
    return !RepeatsAmongOutliers(thisPoints, otherPoints, all, inliers, model);
}

bool HasSize(const CImageExtent* image)
{
    return image != nullptr && image->Width > 0 && image->Height > 0;
}

constexpr std::size_t BatchImagesPairs = 256;
constexpr int BatchPointsPairs = 1 << 18;

int processorsOfProcess()
{
    cpu_set_t processors;
    CPU_ZERO(&processors);
    if(sched_getaffinity(0, sizeof(processors), &processors) == 0) {
        return std::max(1, CPU_COUNT(&processors));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

void RemoveNearDuplicatePointsPairs(BObj::CArray<CWeightedMatchedPointsPair>& pairs)
{
    // The pairs in order of their this point (x, then y): the pairs whose
    // this point is near a given one are five runs of it, one for each x.
    const int count = pairs.Size();
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    const auto pointOf = [&](int i) { return std::make_pair(pairs[i].ThisPoint.x, pairs[i].ThisPoint.y); };
    std::sort(order.begin(), order.end(), [&](int a, int b) { return pointOf(a) < pointOf(b); });
    std::vector<bool> removed(static_cast<size_t>(count), false);
    for(int i = 0; i < count; i++) {
        const BObj::CPoint& point = pairs[i].ThisPoint;
        for(int dx = -NearDistance; dx <= NearDistance; dx++) {
            const std::pair<int, int> from{point.x + dx, point.y - NearDistance};
            auto at = std::lower_bound(order.begin(), order.end(), from,
                                       [&](int a, const std::pair<int, int>& value) { return pointOf(a) < value; });
            for(; at != order.end(); ++at) {
                const int j = *at;
                const BObj::CPoint& other = pairs[j].ThisPoint;
                if(other.x != from.first || other.y > point.y + NearDistance) {
                    break;
                }
                if(j > i && areNear(pairs[i].OtherPoint, pairs[j].OtherPoint)) {
                    removed[static_cast<size_t>(pairs[j].Weight > pairs[i].Weight ? i : j)] = true;
                }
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

CImagesPairVerification VerifyImagesPair(const BObj::CArray<CWeightedMatchedPointsPair>& pairs,
                                         const CImageExtent* thisImage, const CImageExtent* otherImage)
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
    const BObj::CArray<CPointMatch> all = matches;
    std::array<double, 4> model{1.0, 0.0, 0.0, 0.0};
    if(!EstimatePlanarModelRobustly(thisPoints, otherPoints, ModelThreshold, ModelTrials, matches, model.data())
       || matches.Size() < MinInliers || matches.Size() <= MinInliersShare * pairs.Size()) {
        return result;
    }
    if(HasSize(thisImage) && HasSize(otherImage) &&
       !FitsImages(thisPoints, otherPoints, all, matches, model, *thisImage, *otherImage)) {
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

CMatchedImagesPairs::CMatchedImagesPairs(IMatchedItemsPairsGroupedByImage* groupedPairs,
                                         std::shared_ptr<const CImageExtents> thisImages,
                                         std::shared_ptr<const CImageExtents> otherImages, int threads) :
    store(groupedPairs), thisExtents(std::move(thisImages)), otherExtents(std::move(otherImages)),
    threadsCount(threads == 0 ? processorsOfProcess() : threads)
{
    BObjAssert(store != nullptr && threads >= 0);
}

// The next image pair of the store with its point pairs; false at its end.
bool CMatchedImagesPairs::readPair(CReadPair& read)
{
    if(!store->MoveToNextImagesPair()) {
        return false;
    }
    store->GetPointsPairsWithWeights(read.Pairs);
    store->GetImagesPair(read.Record.ThisImageId, read.Record.OtherImageId);
    return true;
}

void CMatchedImagesPairs::verify(CReadPair& read) const
{
    if(read.Pairs.Size() > 1) {
        RemoveNearDuplicatePointsPairs(read.Pairs);
    }
    read.Verification = VerifyImagesPair(read.Pairs, extentOf(thisExtents.get(), read.Record.ThisImageId),
                                         extentOf(otherExtents.get(), read.Record.OtherImageId));
    read.Pairs.DeleteAll();
}

// The next batch of image pairs, verified on the threads; false when the
// store had none left.
bool CMatchedImagesPairs::readBatch()
{
    readAhead.clear();
    nextRead = 0;
    int points = 0;
    while(readAhead.size() < BatchImagesPairs && points < BatchPointsPairs) {
        CReadPair read;
        if(!readPair(read)) {
            exhausted = true;
            break;
        }
        points += read.Pairs.Size();
        readAhead.push_back(std::move(read));
    }
    const std::size_t workers = std::min(static_cast<std::size_t>(threadsCount), readAhead.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> failures(workers);
    const auto work = [&](std::size_t worker) {
        try {
            for(std::size_t i = next++; i < readAhead.size(); i = next++) {
                verify(readAhead[i]);
            }
        } catch(...) {
            failures[worker] = std::current_exception();
            next = readAhead.size();
        }
    };
    std::vector<std::thread> threads;
    for(std::size_t worker = 1; worker < workers; worker++) {
        threads.emplace_back(work, worker);
    }
    if(workers > 0) {
        work(0);
    }
    for(std::thread& thread : threads) {
        thread.join();
    }
    for(const std::exception_ptr& failure : failures) {
        if(failure) {
            readAhead.clear();
            std::rethrow_exception(failure);
        }
    }
    return !readAhead.empty();
}

CMatchedImagesPair CMatchedImagesPairs::GetNextImagesPair()
{
    for(;;) {
        CReadPair read;
        if(threadsCount > 1) {
            if(nextRead == readAhead.size() && (exhausted || !readBatch())) {
                exhausted = true;
                break;
            }
            read = std::move(readAhead[nextRead++]);
        } else {
            if(exhausted || !readPair(read)) {
                exhausted = true;
                break;
            }
            verify(read);
        }
        if(!read.Verification.Accepted) {
            continue;
        }
        model = read.Verification.Model;
        read.Record.InliersCount = read.Verification.InliersCount;
        read.Record.Score = read.Verification.Score;
        return read.Record;
    }
    return endRecord;
}

void CMatchedImagesPairs::Reset()
{
    store->Reset();
    exhausted = false;
    readAhead.clear();
    nextRead = 0;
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
