#include "retrieval/VisualWordsAssigner.h"
#include "math/HammingDistance.h"
#include "math/SquaredL2Distance.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace Image {

namespace {

// One row of a ladder: the keys of a level and its acceptance radius.
struct CLevelRow {
    int KeyBits;
    int TablesCount;
    double DistanceLimit;
};

// The limits grow as the keys get shorter.
constexpr CLevelRow BinaryLadder[] = {
    {48, 5, 31}, {32, 5, 46}, {24, 5, 61}, {16, 5, 90}, {12, 5, 116}, {9, 5, 149}, {6, 5, 207}, {4, 5, 277},
};
constexpr CLevelRow FloatLadder[] = {
    {48, 5, 0.198095}, {32, 5, 0.291835}, {24, 5, 0.381948}, {16, 5, 0.551228},
    {12, 5, 0.70605},  {9, 5, 0.890782},  {7, 5, 1.07349},   {5, 5, 1.33541},
};

// The share of the caller's distance a level's limit must reach for the
// level to be searched.
constexpr double SearchedLimitShare = 0.7;

int SizeOf(const IPointDescriptor& descriptor)
{
    return descriptor.IsBinary() ? descriptor.GetBitsCount() : descriptor.GetFloatsCount();
}

// The bytes or values a word holds.
int DataLengthOf(const IPointDescriptor& descriptor)
{
    return descriptor.IsBinary() ? descriptor.GetBinaryData().Size() : descriptor.GetFloatsCount();
}

// A binary distance limit: rounded half away from zero, kept as a double so
// that any limit (the largest double among them) compares soundly.
double RoundedLimit(double maxDistance)
{
    return maxDistance > 0 ? std::trunc(maxDistance + 0.5) : std::trunc(maxDistance - 0.5);
}

bool IsSearched(const CBinaryVisualWordsLshIndex& level, double maxDistance)
{
    return RoundedLimit(SearchedLimitShare * maxDistance) <= level.DistanceLimit;
}

bool IsSearched(const CVisualWordsLshIndex& level, double maxDistance)
{
    return level.DistanceLimit >= SearchedLimitShare * maxDistance;
}

// Whether the nearest candidate (its Hamming or squared Euclidean distance)
// is within the level's radius: the nearest-word search takes the float
// root in single precision, the ranked search in double precision.
bool AcceptsNearest(const CBinaryVisualWordsLshIndex& level, double distance)
{
    return distance <= level.DistanceLimit;
}

bool AcceptsNearest(const CVisualWordsLshIndex& level, double squaredDistance)
{
    return level.DistanceLimit >= std::sqrt(static_cast<float>(squaredDistance));
}

bool AcceptsFirstRanked(const CBinaryVisualWordsLshIndex& level, double distance)
{
    return distance <= level.DistanceLimit;
}

bool AcceptsFirstRanked(const CVisualWordsLshIndex& level, double squaredDistance)
{
    return std::sqrt(squaredDistance) <= level.DistanceLimit;
}

// Nearest first, equal distances by index; NaN distances go last (they are
// never within a limit).
bool IsNearer(const std::pair<double, int>& a, const std::pair<double, int>& b)
{
    if(std::isnan(a.first) || std::isnan(b.first)) {
        return std::isnan(a.first) == std::isnan(b.first) ? a.second < b.second : std::isnan(b.first);
    }
    return a.first < b.first || (a.first == b.first && a.second < b.second);
}

// The levels of one ladder, their hash keys initialised for `size` and their
// indexes created empty in memory.
template<class TLevel>
void MakeLevels(const CLevelRow (&ladder)[8], int size, BObj::CPointerArray<TLevel>& levels)
{
    for(const CLevelRow& row : ladder) {
        TLevel* level = new TLevel;
        levels.Add(level);
        level->KeyBits = row.KeyBits;
        level->TablesCount = row.TablesCount;
        level->DistanceLimit = static_cast<decltype(level->DistanceLimit)>(row.DistanceLimit);
        level->HashKeys.Initialize(size, row.KeyBits, row.TablesCount);
        level->Index.Create(level->HashKeys.GetIndexParams().Ptr(), BObj::CUnicodeString());
    }
}

} // namespace

void CVisualWordsAssigner::Initialize(const BObj::CArray<BObj::CPtr<IPointDescriptor>>& newWords, bool buildLevels)
{
    BObjAssert(!newWords.IsEmpty() && !newWords[0].IsNull());
    const bool newBinary = newWords[0]->IsBinary();
    for(const BObj::CPtr<IPointDescriptor>& word : newWords) {
        BObjAssert(!word.IsNull() && word->IsBinary() == newBinary);
        BObjAssert(DataLengthOf(*word) == DataLengthOf(*newWords[0]));
    }
    if(buildLevels) {
        BObjAssert(SizeOf(*newWords[0]) == (newBinary ? LevelsBinaryBits : LevelsFloatValues));
    }
    newWords.CopyTo(words);
    binary = newBinary;
    // Levels over earlier words would name words that are gone.
    binaryLevels.DeleteAll();
    floatLevels.DeleteAll();
    allWords.SetSize(words.Size());
    for(int i = 0; i < words.Size(); ++i) {
        allWords[i] = i;
    }
    copyWordData();
    if(buildLevels) {
        if(binary) {
            BuildBinaryLevels();
        } else {
            BuildFloatLevels();
        }
    }
}

void CVisualWordsAssigner::copyWordData()
{
    wordBytes.DeleteAll();
    wordValues.DeleteAll();
    stride = DataLengthOf(*words[0]);
    for(const BObj::CPtr<IPointDescriptor>& word : words) {
        if(binary) {
            wordBytes.Add(word->GetBinaryData().GetPtr(), stride);
        } else {
            wordValues.Add(word->GetFloatData().GetPtr(), stride);
        }
    }
}

void CVisualWordsAssigner::InitializeFromPattern(const IDescriptorsClustersPattern& pattern, bool buildLevels)
{
    BObj::CArray<BObj::CPtr<IPointDescriptor>> centres;
    for(const CDescriptorsCluster& cluster : pattern.GetClusters()) {
        centres.Add(cluster.Centre);
    }
    Initialize(centres, buildLevels);
}

template<class TLevel>
void CVisualWordsAssigner::addWordsTo(TLevel& level) const
{
    BObj::CArray<CInvertedLshIndexItem> items;
    items.SetSize(words.Size());
    CLshHashKeys keys;
    for(int i = 0; i < words.Size(); ++i) {
        level.HashKeys.CalculateHashKeys(*words[i], keys);
        items[i].Id = i;
        items[i].AuxData = -1;
        items[i].HashKeys = keys.Keys;
    }
    level.Index.Add(items, nullptr);
}

void CVisualWordsAssigner::BuildBinaryLevels()
{
    BObjAssert(!words.IsEmpty());
    BObjAssert(binary && words[0]->GetBitsCount() == LevelsBinaryBits);
    BObj::CPointerArray<CBinaryVisualWordsLshIndex> levels;
    MakeLevels(BinaryLadder, LevelsBinaryBits, levels);
    for(CBinaryVisualWordsLshIndex* level : levels) {
        addWordsTo(*level);
    }
    binaryLevels = std::move(levels);
}

void CVisualWordsAssigner::BuildFloatLevels()
{
    BObjAssert(!words.IsEmpty());
    BObjAssert(!binary && words[0]->GetFloatsCount() == LevelsFloatValues);
    BObj::CPointerArray<CVisualWordsLshIndex> levels;
    MakeLevels(FloatLadder, LevelsFloatValues, levels);
    for(CVisualWordsLshIndex* level : levels) {
        addWordsTo(*level);
    }
    floatLevels = std::move(levels);
}

template<class TVisit>
void CVisualWordsAssigner::visitDistances(const IPointDescriptor& query, const BObj::CArray<int>& indices,
                                          TVisit&& visit) const
{
    BObjAssert(query.IsBinary() == binary);
    const int count = words.Size();
    if(binary) {
        // As the Hamming distance asks: equal byte lengths covering the query's bits.
        const BObj::CArray<BYTE>& bytes = query.GetBinaryData();
        BObjAssert(bytes.Size() == stride && static_cast<long long>(stride) * 8 >= query.GetBitsCount());
        for(const int i : indices) {
            BObjAssert(i >= 0 && i < count);
            const BYTE* word = wordBytes.GetPtr() + static_cast<std::size_t>(i) * stride;
            visit(i, static_cast<double>(CalculateHammingDistance(bytes.GetPtr(), word, stride)));
        }
    } else {
        const BObj::CArray<float>& values = query.GetFloatData();
        BObjAssert(values.Size() == stride && query.GetFloatsCount() == stride);
        for(const int i : indices) {
            BObjAssert(i >= 0 && i < count);
            const float* word = wordValues.GetPtr() + static_cast<std::size_t>(i) * stride;
            visit(i, static_cast<double>(CalculateSquaredL2Distance(values.GetPtr(), word, stride)));
        }
    }
}

int CVisualWordsAssigner::nearestInList(const IPointDescriptor& query, const BObj::CArray<int>& indices,
                                        double& distance) const
{
    // A word at an infinite distance (float sums that overflow) still
    // counts; NaN distances never do.
    distance = std::numeric_limits<double>::infinity();
    int nearest = -1;
    visitDistances(query, indices, [&](int i, double d) {
        if(nearest < 0 ? !std::isnan(d) : d < distance) {
            distance = d;
            nearest = i;
        }
    });
    return nearest;
}

void CVisualWordsAssigner::rank(const IPointDescriptor& query, const BObj::CArray<int>& indices, int kept,
                                CRanking& ranking) const
{
    ranking.clear();
    ranking.reserve(static_cast<std::size_t>(indices.Size()));
    visitDistances(query, indices, [&](int i, double d) { ranking.emplace_back(d, i); });
    // Only the first `kept` pairs are ever read.
    const auto end = ranking.begin() + std::min<std::ptrdiff_t>(std::max(kept, 1), std::ssize(ranking));
    std::partial_sort(ranking.begin(), end, ranking.end(), IsNearer);
}

template<class TLevel>
void CVisualWordsAssigner::candidatesOf(const IPointDescriptor& query, TLevel& level, CLevelQuery& work) const
{
    level.HashKeys.CalculateHashKeys(query, work.Keys);
    level.Index.FindCandidates(work.Keys.Keys, work.Ids);
    work.Candidates.SetSize(work.Ids.Size());
    for(int i = 0; i < work.Ids.Size(); ++i) {
        // The word index is the low half of the id.
        work.Candidates[i] = static_cast<int>(static_cast<uint32_t>(work.Ids[i]));
    }
}

template<class TLevel>
int CVisualWordsAssigner::nearestThroughLevels(const IPointDescriptor& query,
                                               const BObj::CPointerArray<TLevel>& levels) const
{
    BObjAssert(!levels.IsEmpty());
    CLevelQuery work;
    for(TLevel* level : levels) {
        candidatesOf(query, *level, work);
        double distance = 0;
        // Candidates at NaN distances only hold no nearest: the level does not accept.
        const int nearest = nearestInList(query, work.Candidates, distance);
        if(nearest >= 0 && AcceptsNearest(*level, distance)) {
            return nearest;
        }
    }
    return FindNearestWord(query);
}

template<class TLevel>
void CVisualWordsAssigner::rankThroughLevels(const IPointDescriptor& query, const BObj::CPointerArray<TLevel>& levels,
                                             double maxDistance, int kept, CRanking& ranking) const
{
    BObjAssert(!levels.IsEmpty());
    CLevelQuery work;
    for(TLevel* level : levels) {
        if(!IsSearched(*level, maxDistance)) {
            continue;
        }
        ranking.clear();
        candidatesOf(query, *level, work);
        if(work.Candidates.IsEmpty()) {
            continue;
        }
        rank(query, work.Candidates, kept, ranking);
        if(AcceptsFirstRanked(*level, ranking[0].first)) {
            return;
        }
    }
    // No level accepted: the last searched level's candidates stay.
}

int CVisualWordsAssigner::FindNearestWord(const IPointDescriptor& query) const
{
    double distance = 0;
    const int nearest = nearestInList(query, allWords, distance);
    // No word: only NaN distances (a NaN in the query).
    BObjAssert(nearest >= 0);
    return nearest;
}

int CVisualWordsAssigner::FindNearestWordByLsh(const IPointDescriptor& query) const
{
    return binary ? nearestThroughLevels(query, binaryLevels) : nearestThroughLevels(query, floatLevels);
}

void CVisualWordsAssigner::FindNearestWords(const IPointDescriptor& query, BObj::CArray<int>& result,
                                            double maxDistance, int maxCount) const
{
    result.DeleteAll();
    BObjAssert(binary ? !binaryLevels.IsEmpty() : !floatLevels.IsEmpty());
    if(maxCount <= 0) {
        return;
    }
    CRanking ranking;
    if(binary) {
        rankThroughLevels(query, binaryLevels, maxDistance, maxCount, ranking);
    } else {
        rankThroughLevels(query, floatLevels, maxDistance, maxCount, ranking);
    }
    if(ranking.empty()) {
        rank(query, allWords, maxCount, ranking);
    }
    // A negative Euclidean limit holds no word (its square would).
    const double limit = binary ? RoundedLimit(maxDistance) : maxDistance < 0 ? -1.0 : maxDistance * maxDistance;
    const std::size_t taken = std::min(ranking.size(), static_cast<std::size_t>(maxCount));
    for(std::size_t i = 0; i < taken; ++i) {
        if(ranking[i].first <= limit) {
            result.Add(ranking[i].second);
        }
    }
}

} // namespace Image
