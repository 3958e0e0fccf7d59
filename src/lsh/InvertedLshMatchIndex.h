// The inverted LSH match index: for every LSH table the postings of all items
// under their hash keys, and the pairs of items that share keys. The index is
// created by registered name, in memory ("Image.Analysis.
// InvertedLshMatchIndexWithHashTables") or on disk, and held through
// IInvertedLshMatchIndex.
//
// Item ids name the group (the image) in their high 32 bits and the item (the
// point) in their low 32 bits: within one index postings of one group never
// pair, between two indexes every pair counts.
#pragma once
#include "lsh/MatchedItemsPairs.h"
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include "brioobj/UnicodeString.h"
#include <cstdint>

namespace Image {

// The three integer parameters of an index: the number of LSH tables (at
// least 1), the width of a hash key (1 to 64 bits) and the width of a
// posting's auxiliary data (0 = postings carry only an id).
class IInvertedLshMatchIndexParams : public virtual BObj::IObject {
public:
    virtual int GetTablesCount() const = 0;
    virtual int GetKeyBits() const = 0;
    virtual int GetAuxDataBits() const = 0;
};

// Two parameter objects describe indexes that can be matched.
bool AreEqualIndexParams(const IInvertedLshMatchIndexParams& a, const IInvertedLshMatchIndexParams& b);

// A posting: the item id and its auxiliary data (the low aux-data bits count).
struct CIdAndAuxData {
    int64_t Id = 0;
    int64_t AuxData = 0;

    bool operator==(const CIdAndAuxData&) const = default;
};

// One item given to Add: element t of HashKeys is the item's key in table t.
struct CInvertedLshIndexItem {
    int64_t Id = 0;
    int64_t AuxData = 0;
    BObj::CArray<uint64_t> HashKeys;
    // Carried along for the caller; the index never reads it.
    BObj::CPtr<BObj::IObject> Reference;
};

// Weights and stop lists of keys, asked by the index while it adds and matches.
class IIdfCalculatorForInvertedLshIndex : public virtual BObj::IObject {
public:
    // Makes the table current for GetIdf and IsStopKey.
    virtual void SelectTable(int tableIndex) = 0;
    // The non-negative weight of the key in the current table.
    virtual float GetIdf(uint64_t key) = 0;
    virtual bool IsStopKeyInTable(int tableIndex, uint64_t key)
    {
        SelectTable(tableIndex);
        return IsStopKey(key);
    }
    // The key is too common to be indexed or matched in the current table.
    virtual bool IsStopKey(uint64_t key) = 0;
};

// Tells whether the auxiliary data of two postings under one key agree.
class IAuxDataMatcherForInvertedLshIndex : public virtual BObj::IObject {
public:
    virtual bool AreMatching(const int64_t& first, const int64_t& second) = 0;
};

// Progress of the index's long operations: percent 0 to 100, never decreasing.
class IInvertedLshMatchIndexCallback : public virtual BObj::IObject {
public:
    virtual void OnProgress(double percent, const BObj::CUnicodeString& message) = 0;
};

// Records of the current table read so far by the key-table joins.
class IInvertedLshMatchIndexWithSQLiteCallback : public virtual BObj::IObject {
public:
    virtual void OnRecordsProcessed(int64_t records) = 0;
};

// The external sort of one key table.
class ISortTableWithSQLiteCallback : public virtual BObj::IObject {
public:
    virtual void OnSortStarted(int64_t rows, int chunkRows, int mergeWidth) = 0;
    virtual void OnRowsProcessed(int64_t rowWork) = 0;
};

// The sort of each pairs table and the final merge of all pairs tables.
class IMergeTablesWithSQLiteCallback : public virtual BObj::IObject {
public:
    virtual void OnTableSortStarted(int tableIndex, int chunkRows, int mergeWidth) = 0;
    virtual void OnTableRowsSorted(int64_t rowWork) = 0;
    virtual void OnRowsMerged(int64_t rows) = 0;
};

// The index. Open after Create or a successful Open, until Close.
class IInvertedLshMatchIndex : public virtual BObj::IObject {
public:
    virtual void Create(IInvertedLshMatchIndexParams* params, const BObj::CUnicodeString& folder) = 0;
    // Reopens an index stored in the folder; false when none fits the parameters.
    virtual bool Open(IInvertedLshMatchIndexParams* params, const BObj::CUnicodeString& folder) = 0;
    virtual void Close() = 0;
    virtual bool IsIndexBuilt() const = 0;
    virtual void BuildIndex(IInvertedLshMatchIndexCallback* callback) = 0;
    virtual void DropIndex(IInvertedLshMatchIndexCallback* callback) = 0;
    virtual bool AreTablesSorted() const = 0;
    virtual void SortTables(IInvertedLshMatchIndexCallback* callback) = 0;
    // One posting per item in every table under the item's key of that table,
    // except for the keys the stop list (may be null) names.
    virtual void Add(const BObj::CArray<CInvertedLshIndexItem>& items, IIdfCalculatorForInvertedLshIndex* stopList) = 0;
    // The distinct ids of the items that share a key with the query in some
    // table; only the in-memory index without auxiliary data has it.
    virtual void FindCandidates(const BObj::CArray<uint64_t>& keys, BObj::CArray<int64_t>& ids)
    {
        (void)keys;
        (void)ids;
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    // The pairs of this index's postings with the other index's postings
    // under equal keys of equal tables.
    virtual BObj::CPtr<IMatchedItemsPairs> Match(IInvertedLshMatchIndex* other, IAuxDataMatcherForInvertedLshIndex* matcher,
        IIdfCalculatorForInvertedLshIndex* idf, IInvertedLshMatchIndexCallback* callback) = 0;
    // The same within this index, across groups.
    virtual BObj::CPtr<IMatchedItemsPairs> MatchAllPairs(IAuxDataMatcherForInvertedLshIndex* matcher,
        IIdfCalculatorForInvertedLshIndex* idf, IInvertedLshMatchIndexCallback* callback) = 0;
};

// The parameters object: immutable, not registered, without a stored form.
class CInvertedLshMatchIndexParams : public IInvertedLshMatchIndexParams {
public:
    // Internal error for a tables count below 1, key bits outside 1 ... 64 or
    // negative aux-data bits.
    CInvertedLshMatchIndexParams(int tablesCount, int keyBits, int auxDataBits);

    int GetTablesCount() const override { return tablesCount; }
    int GetKeyBits() const override { return keyBits; }
    int GetAuxDataBits() const override { return auxDataBits; }

private:
    int32_t tablesCount;
    int32_t keyBits;
    int32_t auxDataBits;
};

} // namespace Image
