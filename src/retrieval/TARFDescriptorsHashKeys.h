// Hash keys of TARF features for the inverted LSH index: a key is the
// visual words of a feature's three points (central point in bits 20..29,
// first neighbour in 10..19, second neighbour in 0..9), its auxiliary data
// the feature's geometry (AuxDataTarfMatcher.h). The object is also the
// index's IDF calculator and stop list: a key weighs the mean IDF of its
// three words and is a stop key when two of them are stop words.
//
// The vocabularies come from the patterns manager by detector kind (central
// / neighbour pattern): 0 SIFT "clusters.sift.256.1.icp" / BRISK
// "clusters.brisk.128.1.icp"; 1 "clusters.akaze.256.1.icp" / BRISK; 2
// "clusters.akaze-msurf.256.1.icp" / BRISK; 3 and 4 the SURF pattern of
// "Image.ExperimentalPatternsManager" / BRISK; 5 SIFT / SIFT at BRISK points
// "clusters.sift.256.atbrisk.icp"; 6 BRISK at SURF points
// "clusters.brisk.128.atsurf.icp" / BRISK. A vocabulary must hold at most
// 1024 words of the descriptors its detector kind makes.
//
// With n_c central and n_n neighbour patterns there are n_n * n_n * n_c
// tables: table (i1 * n_n + i2) * n_c + i0 takes the first neighbour's word
// in neighbour pattern i1, the second's in pattern i2 and the central
// point's in central pattern i0. Initialize loads one pattern of each, so
// one table.
//
// Words are cached by the features' point indexes, which hold only within
// one extraction: ClearCaches before hashing the features of another one.
// Not thread-safe, but for the const members: hashing with caches of the
// caller's own (CWordsCaches) only reads the object, so that several
// threads may hash at once.
#pragma once
#include "retrieval/AuxDataTarfMatcher.h"
#include "retrieval/DescriptorsClustersPattern.h"
#include "retrieval/DescriptorsHashKeysForLSH.h"
#include "retrieval/VisualWordsAssigner.h"
#include "features/FeaturePoints.h"
#include "brioobj/Archive.h"
#include "brioobj/Array.h"
#include "brioobj/PointerArray.h"
#include <unordered_map>
#include <vector>

namespace Image {

class CTARFDescriptorsHashKeys : public IIdfCalculatorForInvertedLshIndex {
public:
    using CWordsCache = std::unordered_map<int, std::vector<int>>;
    // The words of the points of one extraction, by point index.
    struct CWordsCaches {
        CWordsCache Central;
        CWordsCache Neighbour;
    };

    static constexpr int WordBits = 10;
    static constexpr int MaxWordsCount = 1 << WordBits;
    static constexpr int KeyBits = 32;
    static constexpr int AuxDataBits = 60;

    // Loads the patterns of the kind (0..6, internal error otherwise) and
    // makes the word assigners, index parameters and matcher. A pattern of
    // more than 1024 words or of other descriptors than the kind makes is
    // refused with ERR_BAD_ARCHIVE naming its file; the manager's loading
    // errors pass through. May be called again: replaces all of it.
    void Initialize(int detectorKind);
    bool IsInitialized() const { return initialized; }
    int GetDetectorKind() const { return detectorKind; }
    const BObj::CArray<BObj::CPtr<const IDescriptorsClustersPattern>>& GetNeighbourPatterns() const
    {
        return neighbourPatterns;
    }
    const BObj::CArray<BObj::CPtr<const IDescriptorsClustersPattern>>& GetCentralPatterns() const
    {
        return centralPatterns;
    }

    // Same kind and, pattern by pattern, the same version texts. A null
    // other is an internal error.
    bool IsCompatible(const CTARFDescriptorsHashKeys* other) const;

    // One key per table, in table order, and the index parameters.
    void CalculateHashKeys(const CTARFFeature& feature, CLshHashKeys& keys);
    // The same with the caller's caches.
    void CalculateHashKeys(const CTARFFeature& feature, CLshHashKeys& keys, CWordsCaches& caches) const;
    int64_t CalculateAuxData(const CTARFFeature& feature) const;
    // Tables n_n * n_n * n_c, 32 key bits, 60 aux-data bits.
    BObj::CPtr<IInvertedLshMatchIndexParams> GetIndexParams() const;
    // Null before initialisation.
    BObj::CPtr<IAuxDataMatcherForInvertedLshIndex> GetAuxDataMatcher() const { return auxDataMatcher; }
    void ClearCaches();

    // A table outside 0 .. tables count - 1 is an internal error.
    void SelectTable(int tableIndex) override;
    // The mean IDF of the key's three words in the current table's patterns.
    // Before any SelectTable, or for a word beyond its pattern: internal error.
    float GetIdf(uint64_t key) override;
    // At least two of the three words are stop words of their patterns.
    bool IsStopKey(uint64_t key) override;
    // Whether the key could be one of the current table's: three words, each
    // within its pattern (a stored key may not be). Internal error before any
    // SelectTable.
    bool IsKeyOfCurrentTable(uint64_t key) const;

    // Version 3: the detector kind (small value), the neighbour and central
    // pattern counts (ints, at least 1), then the patterns in their own
    // form. Version 2 has no kind and loads kind 0; older versions are
    // refused with ERR_BAD_ARCHIVE_VERSION. Loading refuses with
    // ERR_BAD_ARCHIVE a kind outside 0..6, a pattern count below 1, a table
    // count above the int range and a pattern that does not fit the kind, and
    // then leaves the object as it was. Storing an uninitialised object is an
    // internal error. The caches are not stored.
    void Serialize(BObj::CArchive& archive) override;

private:
    using CPatterns = BObj::CArray<BObj::CPtr<const IDescriptorsClustersPattern>>;
    bool initialized = false;
    int detectorKind = 0;
    CPatterns neighbourPatterns;
    CPatterns centralPatterns;
    BObj::CPointerArray<CVisualWordsAssigner> neighbourAssigners;
    BObj::CPointerArray<CVisualWordsAssigner> centralAssigners;
    CWordsCaches words;
    BObj::CPtr<IInvertedLshMatchIndexParams> indexParams;
    BObj::CPtr<IAuxDataMatcherForInvertedLshIndex> auxDataMatcher;
    const IDescriptorsClustersPattern* currentCentral = nullptr;
    const IDescriptorsClustersPattern* currentFirstNeighbour = nullptr;
    const IDescriptorsClustersPattern* currentSecondNeighbour = nullptr;

    int tablesCount() const;
    void takePatterns(int kind, CPatterns&& neighbours, CPatterns&& central);
    static const std::vector<int>& wordsOf(const CFeaturePointWithDescriptor& point, int index, CWordsCache& cache,
                                           const BObj::CPointerArray<CVisualWordsAssigner>& assigners);
    void load(BObj::CArchive& archive);
};

// The version records' error for a stored form older than the oldest read
// (parameter: the archive's name).
extern const BObj::CError ERR_BAD_ARCHIVE_VERSION;

} // namespace Image
