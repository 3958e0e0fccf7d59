// The on-disk inverted LSH match index, "Image.Analysis.
// InvertedLshMatchIndexWithBTrees": one SQLite key table (hashKey, id, aux)
// per LSH table in "inverted_lsh_index.dat" of the index folder, put in key
// order by sorting the tables or by an SQLite index on them, and matched by
// joining tables on the key. A match writes one pairs table per LSH table into
// "lsh_merge.dat", sorts and merges them into one final table and hands that
// database to the returned pair store. The state archive "aux_inv.dat"
// records the table names, the sorted flag and the items count, so that the
// index can be reopened.
//
// Every change of the folder (Create, a non-empty Add, SortTables) is
// bracketed by the marker file "inverted_lsh_index.dat.incomplete": written
// before the first byte changes and removed after the state archive was
// written. A change cut short (an exception from a progress callback, a
// failed write) closes the index object, and the folder is refused by the
// next Open with ERR_LSH_INDEX_INCOMPLETE until Create starts it anew. A
// change that cannot write the marker changes nothing.
//
// A match only reads the key tables: the index's files stay as they were.
//
// An index made by Create may hold the rows of its Adds in memory
// (HoldAddedRows) until any other operation, which writes them first; the
// folder keeps the marker from the first such Add until they are written.
// A sort of tables that hold nothing but those rows sorts them as the table
// would give them back, without reading them, and keeps them in memory for
// the joins (until the next Add). While the tables are kept so, BuildIndex
// without a callback builds the SQLite indexes on a thread of their own
// while matches read the rows from memory; every other operation waits for
// them first and raises what failed there.
//
// Open reads the database whole before it takes it: a file SQLite finds
// damaged, or one that lacks a key table of the state or holds more rows in
// one than items were added, is ERR_LSH_DATABASE_DAMAGED with the
// database's file name, and the object keeps what it had.
#pragma once
#include "lsh/InvertedLshIndexState.h"
#include "lsh/InvertedLshMatchIndex.h"
#include "lsh/KeyIdAndAuxTable.h"
#include "lsh/SQLiteDatabase.h"
#include "brioobj/Errors.h"
#include <exception>
#include <memory>
#include <thread>
#include <vector>

namespace Image {

// Parameter 1: the index folder.
extern const BObj::CError ERR_LSH_INDEX_INCOMPLETE;

class CInvertedLSHMatchIndexWithBTrees : public IInvertedLshMatchIndex {
public:
    // The progress translators, each alive for one operation.
    class CCallbackTranslator;
    class CSortTableCallback;
    class CMergeTablesCallbackTranslator;

    static constexpr const char16_t* DatabaseFileName = u"inverted_lsh_index.dat";
    static constexpr const char16_t* StateFileName = u"aux_inv.dat";
    static constexpr const char16_t* PairsFileName = u"lsh_merge.dat";
    static constexpr const char16_t* ChangeMarkerFileName = u"inverted_lsh_index.dat.incomplete";

    CInvertedLSHMatchIndexWithBTrees() = default;
    ~CInvertedLSHMatchIndexWithBTrees() override;

    // An empty folder keeps the index in a private temporary database.
    void Create(IInvertedLshMatchIndexParams* params, const BObj::CUnicodeString& folder) override;
    bool Open(IInvertedLshMatchIndexParams* params, const BObj::CUnicodeString& folder) override;
    void Close() override;
    bool IsIndexBuilt() const override;
    void BuildIndex(IInvertedLshMatchIndexCallback* callback) override;
    void DropIndex(IInvertedLshMatchIndexCallback* callback) override;
    bool AreTablesSorted() const override { return state.IsSorted; }
    void SortTables(IInvertedLshMatchIndexCallback* callback) override;
    void Add(const BObj::CArray<CInvertedLshIndexItem>& items, IIdfCalculatorForInvertedLshIndex* stopList) override;
    BObj::CPtr<IMatchedItemsPairs> Match(IInvertedLshMatchIndex* other, IAuxDataMatcherForInvertedLshIndex* matcher,
                                         IIdfCalculatorForInvertedLshIndex* idf,
                                         IInvertedLshMatchIndexCallback* callback) override;
    BObj::CPtr<IMatchedItemsPairs> MatchAllPairs(IAuxDataMatcherForInvertedLshIndex* matcher,
                                                 IIdfCalculatorForInvertedLshIndex* idf,
                                                 IInvertedLshMatchIndexCallback* callback) override;

    // The Adds that follow until the next other operation keep their rows in
    // memory, up to `maxRows` rows over all tables (then they are written and
    // the rows of later Adds go straight to the tables). Only on an index
    // whose tables Create has just made.
    void HoldAddedRows(int64_t maxRows);

    bool IsOpen() const { return isOpen; }
    // The next Open leaves out SQLite's structural check of the database
    // (its owner checked every byte of it against a record of its own); the
    // length and format checks stay.
    void SkipStructureCheckAtOpen() { skipStructureCheck = true; }
    // Items given to Add since Create; -1 never stays after Open.
    int64_t GetItemsCount() const { return state.ItemsCount; }
    const BObj::CArray<BObj::CUnicodeString>& GetTableNames() const { return state.TableNames; }
    // The key table of LSH table t of an open index.
    // Held rows are written first.
    CKeyIdAndAuxTable& GetTable(int t);

    // The name a sort gives a key table: "Sorted_" and "Sorted2_" alternate in
    // front of its first name.
    static BObj::CUnicodeString SortedTableName(const BObj::CUnicodeString& name);

private:
    BObj::CUnicodeString folder;
    bool isOpen = false;
    bool skipStructureCheck = false;
    BObj::CPtr<IInvertedLshMatchIndexParams> params;
    std::unique_ptr<CSQLiteDatabase> database;
    // Table and index names, sorted flag and items count, as archived.
    CInvertedLshIndexState state;
    std::vector<std::unique_ptr<CKeyIdAndAuxTable>> tables;
    // The held rows of each table as the table gives them back, their limit
    // (0: rows are written as they come), whether the marker stands for them,
    // and whether the tables hold nothing else.
    std::vector<std::vector<CKeyIdAndAux>> heldRows;
    int64_t heldRowsLimit = 0;
    int64_t heldRowsCount = 0;
    bool isHoldingChange = false;
    bool tablesHoldOnlyHeldRows = false;
    // The SQLite indexes being built, and what failed there.
    mutable std::thread indexBuilder;
    mutable std::exception_ptr indexBuildFailure;

    int tablesCount() const { return static_cast<int>(tables.size()); }
    static void checkParams(const IInvertedLshMatchIndexParams* newParams);
    static void checkStoredTables(CSQLiteDatabase& stored, CInvertedLshIndexState& storedState,
                                  CKeyTableWidths widths);
    void checkOpen() const;
    void checkWritable() const;
    BObj::CUnicodeString folderFile(const char16_t* name) const;
    void replaceDatabase(const BObj::CUnicodeString& path);
    void releaseDatabase() noexcept;
    std::unique_ptr<CKeyIdAndAuxTable> makeTable(int t, bool isSorted, int64_t rows) const;
    void buildTables();
    void beginChange() const;
    void endChange() const;
    void abandonChange() noexcept;
    void sortTables(IInvertedLshMatchIndexCallback* callback);
    void beginInserting();
    void addItem(const CInvertedLshIndexItem& item, IIdfCalculatorForInvertedLshIndex* stopList);
    void holdItem(const CInvertedLshIndexItem& item, IIdfCalculatorForInvertedLshIndex* stopList);
    void writeHeldRows();
    void endHeldChange();
    void forgetHeldRows() noexcept;
    bool sortHeldRows(IInvertedLshMatchIndexCallback* callback);
    bool tablesInMemory() const;
    void waitForIndexBuild() const;
    template<class TJoin>
    BObj::CPtr<IMatchedItemsPairs>
    match(IAuxDataMatcherForInvertedLshIndex* matcher, IIdfCalculatorForInvertedLshIndex* idf,
          IInvertedLshMatchIndexCallback* callback, bool mergeInTransaction, CInvertedLSHMatchIndexWithBTrees* query,
          const TJoin& join);
};

} // namespace Image
