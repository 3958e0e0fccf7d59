// Nearest visual words of a point descriptor. The words are descriptors, all
// binary (Hamming distance) or all float (squared Euclidean distance); a
// word's index is its position in the array the assigner was given.
#pragma once
#include "retrieval/DescriptorsClustersPattern.h"
#include "image/Features.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"

namespace Image {

class CVisualWordsAssigner {
public:
    // The key sizes the search levels serve: 512-bit binary words and
    // 128-value float words.
    static constexpr int LevelsBinaryBits = 512;
    static constexpr int LevelsFloatValues = 128;

    // Takes the words (the descriptors are shared): at least one, every one
    // present and of the first one's kind and data length (internal errors).
    // With `buildLevels` the words must have the levels' size (internal
    // error), and only then may FindNearestWordByLsh and FindNearestWords be
    // asked. Both scan every word: the exact answer that look-ups in LSH
    // search levels would approximate (the levels are not built).
    void Initialize(const BObj::CArray<BObj::CPtr<IPointDescriptor>>& words, bool buildLevels);
    // The words are the pattern's centres, in cluster order.
    void InitializeFromPattern(const IDescriptorsClustersPattern& pattern, bool buildLevels);

    bool IsBinary() const { return binary; }
    int GetWordsCount() const { return words.Size(); }

    // The nearest word; of equal distances the lowest index. The query must
    // be of the words' kind and size (internal error otherwise).
    int FindNearestWord(const IPointDescriptor& query) const;
    // The nearest word, for an assigner initialised with its levels.
    int FindNearestWordByLsh(const IPointDescriptor& query) const;
    // Empties `result` and fills it with the indices of at most `maxCount`
    // words within `maxDistance` (Hamming, or Euclidean for float words),
    // nearest first, equal distances by index. For binary words the limit is
    // rounded to an integer, halves away from zero.
    void FindNearestWords(const IPointDescriptor& query, BObj::CArray<int>& result, double maxDistance,
                          int maxCount) const;

private:
    bool binary = false;
    bool levelsBuilt = false;
    BObj::CArray<BObj::CPtr<IPointDescriptor>> words;
    // The words' bytes or values one after the other, `stride` per word: the
    // scans read them in one pass.
    int stride = 0;
    BObj::CArray<BYTE> wordBytes;
    BObj::CArray<float> wordValues;

    void copyWordData();
    // The query's distance to every word, in word order.
    template<class TVisit>
    void visitDistances(const IPointDescriptor& query, TVisit&& visit) const;
};

} // namespace Image
