// Nearest visual words of a point descriptor. The words are descriptors, all
// binary (Hamming distance) or all float (squared Euclidean distance); a
// word's index is its position in the array the assigner was given.
//
// Besides the exact full scan the assigner can build a ladder of eight LSH
// search levels over the words, each an in-memory inverted LSH index of the
// words' hash keys with its own acceptance radius; a query walks the ladder
// from the narrowest level (longest keys) to the widest and stops at the
// first level that finds a word within its radius.
#pragma once
#include "retrieval/BinaryDescriptorsHashKeys.h"
#include "retrieval/DescriptorsClustersPattern.h"
#include "retrieval/DescriptorsHashKeys.h"
#include "lsh/InvertedLshMatchIndexWithHashTables.h"
#include "image/Features.h"
#include "brioobj/Array.h"
#include "brioobj/PointerArray.h"
#include "brioobj/Ptr.h"
#include <utility>
#include <vector>

namespace Image {

// One binary search level: the words' keys of `KeyBits` bits in `TablesCount`
// tables; a word found within `DistanceLimit` (Hamming) is accepted.
struct CBinaryVisualWordsLshIndex {
    int KeyBits = 0;
    int TablesCount = 0;
    int DistanceLimit = 0;
    CBinaryDescriptorsHashKeys HashKeys;
    CInvertedLshMatchIndexWithHashTables Index;
};

// One float search level; the limit is a Euclidean distance, not squared.
struct CVisualWordsLshIndex {
    int KeyBits = 0;
    int TablesCount = 0;
    double DistanceLimit = 0;
    CDescriptorsHashKeys HashKeys;
    CInvertedLshMatchIndexWithHashTables Index;
};

class CVisualWordsAssigner {
public:
    // The key sizes the search levels serve: 512-bit binary words and
    // 128-value float words.
    static constexpr int LevelsBinaryBits = 512;
    static constexpr int LevelsFloatValues = 128;

    // Takes the words (the descriptors are shared): at least one, every one
    // present and of the first one's kind and data length (internal errors).
    // With `buildLevels` the ladder of the words' kind is built (the words
    // must have the levels' size, internal error otherwise), and only then
    // may FindNearestWordByLsh and FindNearestWords be asked.
    void Initialize(const BObj::CArray<BObj::CPtr<IPointDescriptor>>& words, bool buildLevels);
    // The words are the pattern's centres, in cluster order.
    void InitializeFromPattern(const IDescriptorsClustersPattern& pattern, bool buildLevels);

    bool IsBinary() const { return binary; }
    int GetWordsCount() const { return words.Size(); }

    // The nearest word; of equal distances the lowest index. The query must
    // be of the words' kind and size (internal error otherwise).
    int FindNearestWord(const IPointDescriptor& query) const;
    // Builds the ladder of the words' kind anew: 512-bit binary words or
    // 128-value float words (internal error otherwise).
    void BuildBinaryLevels();
    void BuildFloatLevels();
    int GetBinaryLevelsCount() const { return binaryLevels.Size(); }
    int GetFloatLevelsCount() const { return floatLevels.Size(); }

    // The nearest word through the ladder: the nearest candidate of the
    // first level that has one within its limit (of equal distances the
    // first in the level's candidate order), else the full scan's answer.
    // Needs the levels (internal error).
    int FindNearestWordByLsh(const IPointDescriptor& query) const;
    // Empties `result` and fills it with the indices of at most `maxCount`
    // words within `maxDistance` (Hamming, or Euclidean for float words),
    // nearest first, equal distances by index. For binary words the limit is
    // rounded to an integer, halves away from zero. Only the levels whose
    // limit is at least 0.7 * maxDistance are searched; the candidates of
    // the first accepting level are ranked, or those of the last searched
    // level when none accepts, and every word when that gives none. Needs
    // the levels (internal error).
    void FindNearestWords(const IPointDescriptor& query, BObj::CArray<int>& result, double maxDistance,
                          int maxCount) const;

private:
    // (distance, word index) pairs, nearest first.
    using CRanking = std::vector<std::pair<double, int>>;

    bool binary = false;
    BObj::CPointerArray<CVisualWordsLshIndex> floatLevels;
    BObj::CPointerArray<CBinaryVisualWordsLshIndex> binaryLevels;
    BObj::CArray<BObj::CPtr<IPointDescriptor>> words;
    BObj::CArray<int> allWords;
    // The words' bytes or values one after the other, `stride` per word: the
    // scans read them in one pass.
    int stride = 0;
    BObj::CArray<BYTE> wordBytes;
    BObj::CArray<float> wordValues;

    void copyWordData();
    template<class TLevel>
    void addWordsTo(TLevel& level) const;

    // What one query's walk over a ladder reuses from level to level.
    struct CLevelQuery {
        CLshHashKeys Keys;
        BObj::CArray<int64_t> Ids;
        BObj::CArray<int> Candidates;
    };
    // The query's distance to every listed word, in list order; a listed
    // index outside the words is an internal error.
    template<class TVisit>
    void visitDistances(const IPointDescriptor& query, const BObj::CArray<int>& indices, TVisit&& visit) const;
    // The nearest listed word (the first of equal distances) and its
    // distance, or -1 when there is none (no index, only NaN distances).
    int nearestInList(const IPointDescriptor& query, const BObj::CArray<int>& indices, double& distance) const;
    // The listed words by distance; the first `kept` (at least 1) in order.
    void rank(const IPointDescriptor& query, const BObj::CArray<int>& indices, int kept, CRanking& ranking) const;
    // The words filed under the query's keys in the level's index.
    template<class TLevel>
    void candidatesOf(const IPointDescriptor& query, TLevel& level, CLevelQuery& work) const;
    template<class TLevel>
    int nearestThroughLevels(const IPointDescriptor& query, const BObj::CPointerArray<TLevel>& levels) const;
    template<class TLevel>
    void rankThroughLevels(const IPointDescriptor& query, const BObj::CPointerArray<TLevel>& levels, double maxDistance,
                           int kept, CRanking& ranking) const;
};

} // namespace Image
