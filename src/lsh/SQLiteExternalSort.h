// External merge sort of SQLite tables: rows are read in chunks, each chunk
// is sorted in memory and written to a table of its own, and the chunk tables
// are merged 30 at a time until one table of the target name is left. One
// generic procedure over the row kind (SortRowsIntoTable) with its variants
// for key tables and pairs tables; the merge of the sorted pairs tables of
// several LSH tables into one row per distinct pair; and the estimate of a
// sort's row work, from which progress callbacks make percentages.
//
// When a sort fails, the tables it made are dropped again (an open
// transaction is first ended, CSQLiteDatabase::EndFailedTransaction) and its
// source stays as it was.
#pragma once
#include "lsh/InvertedLshMatchIndex.h"
#include "lsh/SQLiteCachedRows.h"
#include "lsh/SQLiteDatabase.h"
#include "brioobj/UnicodeString.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace Image {

inline constexpr int ExternalSortChunkRows = 8738133;
inline constexpr int ExternalSortMergeWidth = 30;
inline constexpr int64_t ExternalSortProgressStep = 100000;

// The chunk size (rows) and the merge width (tables per merge) of a sort. The
// defaults are the production values; tests pass small ones to run the
// multi-chunk and multi-pass paths. The chunk buffer grows with the rows, up
// to the chunk size.
struct CExternalSortLimits {
    int ChunkRows = ExternalSortChunkRows;
    int MergeWidth = ExternalSortMergeWidth;
};

// The row operations of a sort of `rows` rows: every row written once into a
// chunk, plus the rows of every merge of two or more tables.
int64_t EstimateExternalSortWork(int64_t rows, int chunkRows, int mergeWidth);

// A key table by hash key into the target (an ordinary table); the chunk and
// merged tables are TEMP tables; the source is dropped at the end. Reports
// OnSortStarted (rows count, chunk rows, merge width), then OnRowsProcessed.
void SortKeyIdAndAuxTable(CSQLiteDatabase& database, const BObj::CUnicodeString& source,
                          const BObj::CUnicodeString& target, int64_t rowsCount, CKeyTableWidths widths,
                          ISortTableWithSQLiteCallback* callback, const CExternalSortLimits& limits = {});

// The same sort of a key table whose rows the caller holds in memory as the
// table gives them back, in its order: the rows are not read from the table,
// which is dropped at the end as above. When they fit in one chunk, `sorted`
// (if given) receives them in the target's order.
void SortKeyIdAndAuxRows(CSQLiteDatabase& database, const std::vector<CKeyIdAndAux>& rows,
                         const BObj::CUnicodeString& source, const BObj::CUnicodeString& target, CKeyTableWidths widths,
                         ISortTableWithSQLiteCallback* callback, const CExternalSortLimits& limits = {},
                         std::vector<CKeyIdAndAux>* sorted = nullptr);

// A pairs table by (thisPointId, otherPointId) into the target; every table
// made is a TEMP table, the target included; the source stays. Reports
// OnTableSortStarted (table index, chunk rows, merge width), then OnTableRowsSorted.
void SortPairsTable(const BObj::CUnicodeString& source, const BObj::CUnicodeString& target, CSQLiteDatabase& database,
                    int tableIndex, IMergeTablesWithSQLiteCallback* callback, const CExternalSortLimits& limits = {});

// The sorted pairs tables (at least two) into the TEMP output table: one row
// per distinct (thisPointId, otherPointId), with the smallest weight; equal
// rows inside one input stay separate. Drops the inputs. Reports OnRowsMerged.
void MergeSortedPairsTables(const std::vector<BObj::CUnicodeString>& inputs, const BObj::CUnicodeString& output,
                            CSQLiteDatabase& database, IMergeTablesWithSQLiteCallback* callback);

// The names and CREATE formats of one sort. Every format fills one "%s" with
// a table name; the chunk and merged formats make names from one "%i".
struct CExternalSortTables {
    BObj::CUnicodeString Target;
    const char16_t* ChunkNameFormat = nullptr;
    const char16_t* MergedNameFormat = nullptr;
    const char16_t* CreateTargetFormat = nullptr;
    const char16_t* CreateOtherFormat = nullptr;
};

// Reports the rows-done counter (chunk rows written plus merge rows written).
using TSortProgress = std::function<void(int64_t rowsDone)>;

// The source of a sort: ReadNext answers false at the end of the rows. Stop
// (may be empty; must not throw) ends its reading after a failure, before
// the sort drops the tables it made (SQLite drops no table while a statement
// of the connection is reading).
template<class TRow>
struct CSortSource {
    std::function<bool(TRow& row)> ReadNext;
    std::function<void()> Stop;
    // Given (may be empty) the rows of a sort that wrote them as one chunk
    // under the target's name, in the target's order; it may take them.
    std::function<void(std::vector<TRow>& rows)> KeepOnlyChunk = {};
};

// The generic sort: the rows of the source into the target table. Rows of
// equal sort keys keep no particular order. The key widths count for key rows.
template<class TRow>
void SortRowsIntoTable(CSQLiteDatabase& database, const CSortSource<TRow>& source, const CExternalSortTables& tables,
                       CKeyTableWidths keyWidths, const TSortProgress& progress,
                       const CExternalSortLimits& limits = {});

// The k-way merges of sorted tables (at least two) of the three row kinds
// into the output, made with the CREATE format and filled with the INSERT
// format; rows of equal keys are all written, in input order. They add the
// rows written to the counter, report it every 100,000 rows and at the end,
// and drop the inputs.
void MergeKeyIdAndAuxTables(const std::vector<BObj::CUnicodeString>& inputs, const BObj::CUnicodeString& output,
                            CSQLiteDatabase& database, const char16_t* createFormat, const char16_t* insertFormat,
                            CKeyTableWidths widths, int64_t& rowsDone, ISortTableWithSQLiteCallback* callback);
void MergePairsTables(const std::vector<BObj::CUnicodeString>& inputs, const BObj::CUnicodeString& output,
                      CSQLiteDatabase& database, const char16_t* createFormat, const char16_t* insertFormat,
                      int64_t& rowsDone, IMergeTablesWithSQLiteCallback* callback);
void MergeImagesPairsTables(const std::vector<BObj::CUnicodeString>& inputs, const BObj::CUnicodeString& output,
                            CSQLiteDatabase& database, const char16_t* createFormat, const char16_t* insertFormat,
                            int64_t& rowsDone, ISortTableWithSQLiteCallback* callback);

extern template void SortRowsIntoTable<CKeyIdAndAux>(CSQLiteDatabase&, const CSortSource<CKeyIdAndAux>&,
                                                     const CExternalSortTables&, CKeyTableWidths, const TSortProgress&,
                                                     const CExternalSortLimits&);
extern template void SortRowsIntoTable<CTwoIdsAndWeight>(CSQLiteDatabase&, const CSortSource<CTwoIdsAndWeight>&,
                                                         const CExternalSortTables&, CKeyTableWidths,
                                                         const TSortProgress&, const CExternalSortLimits&);
extern template void SortRowsIntoTable<CPackedIdsAndWeight>(CSQLiteDatabase&, const CSortSource<CPackedIdsAndWeight>&,
                                                            const CExternalSortTables&, CKeyTableWidths,
                                                            const TSortProgress&, const CExternalSortLimits&);

} // namespace Image
