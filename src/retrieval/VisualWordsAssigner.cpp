#include "retrieval/VisualWordsAssigner.h"
#include "math/HammingDistance.h"
#include "math/SquaredL2Distance.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace Image {

namespace {

int SizeOf(const IPointDescriptor& descriptor)
{
    return descriptor.IsBinary() ? descriptor.GetBitsCount() : descriptor.GetFloatsCount();
}

// The bytes or values a word holds.
int DataLengthOf(const IPointDescriptor& descriptor)
{
    return descriptor.IsBinary() ? descriptor.GetBinaryData().Size() : descriptor.GetFloatsCount();
}

// The binary distance limit: rounded half away from zero, kept as a double
// so that any limit (the largest double among them) compares soundly.
double RoundedLimit(double maxDistance)
{
    return maxDistance > 0 ? std::trunc(maxDistance + 0.5) : std::trunc(maxDistance - 0.5);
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
    levelsBuilt = buildLevels;
    copyWordData();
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

template<class TVisit>
void CVisualWordsAssigner::visitDistances(const IPointDescriptor& query, TVisit&& visit) const
{
    BObjAssert(query.IsBinary() == binary);
    if(binary) {
        // As the Hamming distance asks: equal byte lengths covering the query's bits.
        const BObj::CArray<BYTE>& bytes = query.GetBinaryData();
        BObjAssert(bytes.Size() == stride && static_cast<long long>(stride) * 8 >= query.GetBitsCount());
        const BYTE* word = wordBytes.GetPtr();
        for(int i = 0; i < words.Size(); ++i, word += stride) {
            visit(i, static_cast<double>(CalculateHammingDistance(bytes.GetPtr(), word, stride)));
        }
    } else {
        const BObj::CArray<float>& values = query.GetFloatData();
        BObjAssert(values.Size() == stride && query.GetFloatsCount() == stride);
        const float* word = wordValues.GetPtr();
        for(int i = 0; i < words.Size(); ++i, word += stride) {
            visit(i, static_cast<double>(CalculateSquaredL2Distance(values.GetPtr(), word, stride)));
        }
    }
}

int CVisualWordsAssigner::FindNearestWord(const IPointDescriptor& query) const
{
    // A word at an infinite distance (float sums that overflow) still
    // counts; NaN distances never do.
    double best = std::numeric_limits<double>::infinity();
    int bestIndex = -1;
    visitDistances(query, [&](int i, double distance) {
        if(bestIndex < 0 ? !std::isnan(distance) : distance < best) {
            best = distance;
            bestIndex = i;
        }
    });
    // No word: only NaN distances (a NaN in the query).
    BObjAssert(bestIndex >= 0);
    return bestIndex;
}

int CVisualWordsAssigner::FindNearestWordByLsh(const IPointDescriptor& query) const
{
    BObjAssert(levelsBuilt);
    return FindNearestWord(query);
}

void CVisualWordsAssigner::FindNearestWords(const IPointDescriptor& query, BObj::CArray<int>& result,
                                            double maxDistance, int maxCount) const
{
    result.DeleteAll();
    BObjAssert(levelsBuilt);
    if(maxCount <= 0) {
        return;
    }
    std::vector<std::pair<double, int>> ranked;
    ranked.reserve(static_cast<std::size_t>(words.Size()));
    visitDistances(query, [&](int i, double distance) { ranked.emplace_back(distance, i); });
    // Nearest first, equal distances by index; NaN distances go last (they
    // are never within the limit).
    const auto nearer = [](const std::pair<double, int>& a, const std::pair<double, int>& b) {
        if(std::isnan(a.first) || std::isnan(b.first)) {
            return std::isnan(a.first) == std::isnan(b.first) ? a.second < b.second : std::isnan(b.first);
        }
        return a.first < b.first || (a.first == b.first && a.second < b.second);
    };
    const std::size_t taken = std::min(ranked.size(), static_cast<std::size_t>(maxCount));
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(taken), ranked.end(), nearer);
    // A negative Euclidean limit holds no word (its square would).
    const double limit = binary ? RoundedLimit(maxDistance) : maxDistance < 0 ? -1.0 : maxDistance * maxDistance;
    for(std::size_t i = 0; i < taken; ++i) {
        if(ranked[i].first <= limit) {
            result.Add(ranked[i].second);
        }
    }
}

} // namespace Image
