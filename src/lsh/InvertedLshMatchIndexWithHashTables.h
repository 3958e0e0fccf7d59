// The in-memory inverted LSH match index, "Image.Analysis.
// InvertedLshMatchIndexWithHashTables": one hash table per LSH table from a
// key to the postings of the items with that key. Nothing is stored on disk;
// there is no build or sort step, and an item is found by the very next
// query after its Add. The class can also be embedded directly.
//
// Hash keys use their low GetKeyBits bits. Every item given to Add and every
// query key array must hold at least one key per table; fewer raise
// ERR_LSH_TOO_FEW_HASH_KEYS, and Add then adds nothing of the array.
#pragma once
#include "lsh/FlatHashIndex.h"
#include "lsh/InvertedIndexTable.h"
#include "lsh/InvertedLshMatchIndex.h"
#include "brioobj/Errors.h"

namespace Image {

// Parameter 1: the hash keys given, 2: the tables of the index.
extern const BObj::CError ERR_LSH_TOO_FEW_HASH_KEYS;

class CInvertedLshMatchIndexWithHashTables : public IInvertedLshMatchIndex {
public:
    // When true, every look-up of a key also looks up the keys at Hamming
    // distance 1 within the key bits.
    bool ProbeNeighbourKeys = false;

    CInvertedLshMatchIndexWithHashTables() = default;
    ~CInvertedLshMatchIndexWithHashTables() override = default;

    void Create(IInvertedLshMatchIndexParams* params, const BObj::CUnicodeString& folder) override;
    // Not supported: always an internal error.
    bool Open(IInvertedLshMatchIndexParams* params, const BObj::CUnicodeString& folder) override;
    void Close() override;
    bool IsIndexBuilt() const override;
    void BuildIndex(IInvertedLshMatchIndexCallback* callback) override;
    void DropIndex(IInvertedLshMatchIndexCallback* callback) override;
    bool AreTablesSorted() const override;
    void SortTables(IInvertedLshMatchIndexCallback* callback) override;
    void Add(const BObj::CArray<CInvertedLshIndexItem>& items, IIdfCalculatorForInvertedLshIndex* stopList) override;
    void FindCandidates(const BObj::CArray<uint64_t>& keys, BObj::CArray<int64_t>& ids) override;
    BObj::CPtr<IMatchedItemsPairs> Match(IInvertedLshMatchIndex* other, IAuxDataMatcherForInvertedLshIndex* matcher,
        IIdfCalculatorForInvertedLshIndex* idf, IInvertedLshMatchIndexCallback* callback) override;
    BObj::CPtr<IMatchedItemsPairs> MatchAllPairs(IAuxDataMatcherForInvertedLshIndex* matcher,
        IIdfCalculatorForInvertedLshIndex* idf, IInvertedLshMatchIndexCallback* callback) override;

    // The width in bits of the stored key type (8, 16, 32 or 64) of a created index.
    int GetStoredKeyBits() const;
    bool HasAuxData() const { return withAuxData; }

    // The keys to look up for a key: the key, then, with probing, the key
    // with each of its low key bits flipped in turn.
    void KeysToProbe(uint64_t key, BObj::CArray<uint64_t>& keys) const;

private:
    using CIdTable = IInvertedIndexTable<int64_t>;
    using CAuxTable = IInvertedIndexTable<CIdAndAuxData>;

    bool created = false;
    BObj::CPtr<IInvertedLshMatchIndexParams> params;
    bool withAuxData = false;
    BObj::CArray<BObj::CPtr<CIdTable>> idTables;
    BObj::CArray<BObj::CPtr<CAuxTable>> auxTables;
    CFlatHashIndex<int64_t> itemIds;
    uint64_t keyMask = 0;

    int tablesCount() const { return params->GetTablesCount(); }
    uint64_t maskedKey(uint64_t key) const { return key & keyMask; }
    void checkCreated() const;
    void checkKeysCount(int keysCount) const;
    void checkNewItems(const BObj::CArray<CInvertedLshIndexItem>& items) const;
    template<class K>
    void createTables();
};

} // namespace Image
