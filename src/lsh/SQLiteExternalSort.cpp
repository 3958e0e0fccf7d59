/*
 * Sorts rows from a table or from memory into a SQLite table by external merge sort, and merges
 * tables that are already sorted. A sort first fills a memory chunk, sorts it and writes it out,
 * then merges the chunk tables in passes until the target is left. The merges read their inputs in
 * step through one head row per input. Tables made along the way are recorded, so that a failure
 * can drop them before the exception goes on to the caller. One rows-done counter runs through the
 * chunk and merge phases and feeds the progress callbacks.
 */
#include "lsh/SQLiteExternalSort.h"
#include "brioobj/Trace.h"
#include <algorithm>
#include <memory>
#include <string_view>

namespace Image {

namespace {

// One positional INSERT serves each row kind, because all of them are stored as three columns.
const char16_t* const insertFormat = u"INSERT INTO %s VALUES (?1, ?2, ?3)";
const char16_t* const createTempPairsFormat = u"CREATE TEMP TABLE %s (thisPointId INT, otherPointId INT, weight INT);";

// The tables an operation has made; after a failure they are dropped again,
// so that the database holds what it held before.
class CMadeTables {
public:
    explicit CMadeTables(CSQLiteDatabase& owner) : database(owner) {}

    // After the table's CREATE succeeded.
    void Add(const BObj::CUnicodeString& name, const char16_t* createFormat)
    {
        // The CREATE text itself tells where the table lives: "CREATE TEMP TABLE %s" gives true,
        // "CREATE TABLE %s" false. A caller's format has to use exactly this spelling, since
        // "CREATE TEMPORARY" would be recorded as an ordinary table and later looked for in main.
        const bool isTemp = std::u16string_view(createFormat).starts_with(u"CREATE TEMP ");
        tables.push_back({name, isTemp});
    }
    // After the operation dropped them itself.
    void Forget(const std::vector<BObj::CUnicodeString>& names)
    {
        // Names that were not recorded are passed over. This happens in the public merges, whose
        // inputs were made by the caller and so are not in the list.
        std::erase_if(tables,
                      [&](const CTable& t) { return std::find(names.begin(), names.end(), t.Name) != names.end(); });
    }
    void DropAfterFailure() noexcept;

private:
    struct CTable {
        BObj::CUnicodeString Name;
        bool IsTemp = false;
    };
    CSQLiteDatabase& database;
    std::vector<CTable> tables;
};

void CMadeTables::DropAfterFailure() noexcept
{
    // Ended first, so that the drops below are not part of the failed transaction.
    database.EndFailedTransaction();
    for(const CTable& table : tables) {
        try {
            // The schema is named because SQLite looks up a bare name among the temp tables first,
            // and could then hit another table of the same name. IF EXISTS covers a merge that
            // failed halfway through dropping its inputs: those already gone are still in the
            // list.
            ExecuteSQLiteCommand(
                FormatSQLiteCommand(table.IsTemp ? u"DROP TABLE IF EXISTS temp.%s" : u"DROP TABLE IF EXISTS main.%s",
                                    table.Name),
                database.Handle());
        } catch(const std::exception& e) {
            // Caught per table, so one failed drop neither stops the others nor replaces the
            // exception that is on its way to the caller.
            BObj::Trace("WARNING: a table of the failed sort was not dropped: %s", e.what());
        }
    }
    tables.clear();
}

// Runs the action; on failure drops what it made and lets the failure go on.
template<class TAction>
void dropMadeTablesOnFailure(CMadeTables& made, const std::function<void()>& stopReading, TAction action)
{
    try {
        // When the action throws, its local readers, writers and statements are destroyed before
        // the catch block runs. What may still be reading then is a source that lives outside the
        // action, and stopReading is there for that one.
        action();
    } catch(...) {
        if(stopReading) {
            stopReading();
        }
        made.DropAfterFailure();
        throw;
    }
}

// Gives CMergeInputs one way to make a reader for any row kind. The general form ignores the key
// widths, the specialization for key rows passes them on.
template<class TRow>
struct CReaderOf {
    using Type = CSQLiteCachedReader<TRow>;
    static std::unique_ptr<Type> Make(sqlite3_stmt* statement, CKeyTableWidths)
    {
        return std::make_unique<Type>(statement);
    }
};

template<>
struct CReaderOf<CKeyIdAndAux> {
    using Type = CKeyIdAndAuxCachedReader;
    static std::unique_ptr<Type> Make(sqlite3_stmt* statement, CKeyTableWidths widths)
    {
        return std::make_unique<Type>(statement, widths);
    }
};

// Has no IF EXISTS, unlike the cleanup after a failure: here a missing table is an error.
void dropTables(CSQLiteDatabase& database, const std::vector<BObj::CUnicodeString>& names)
{
    for(const BObj::CUnicodeString& name : names) {
        ExecuteSQLiteCommand(FormatSQLiteCommand(u"DROP TABLE %s", name), database.Handle());
    }
}

void createTable(CSQLiteDatabase& database, const char16_t* createFormat, const BObj::CUnicodeString& name,
                 CMadeTables& made)
{
    ExecuteSQLiteCommand(FormatSQLiteCommand(createFormat, name), database.Handle());
    // Recorded after the CREATE, not before. If the CREATE fails because a table of that name
    // already exists, that table is not ours and must not be dropped by the cleanup.
    made.Add(name, createFormat);
}

// The readers of sorted input tables, each with its SELECT and its head row.
template<class TRow>
class CMergeInputs {
public:
    CMergeInputs(CSQLiteDatabase& database, const std::vector<BObj::CUnicodeString>& names, CKeyTableWidths widths)
    {
        BObjAssert(names.size() >= 2);
        for(const BObj::CUnicodeString& name : names) {
            // There is no ORDER BY: the merge relies on each table giving its rows back in the
            // order in which they were inserted, which is the sorted order.
            statements.push_back(
                std::make_unique<CSQLiteStatement>(database.Handle(), FormatSQLiteCommand(u"SELECT * FROM %s", name)));
            readers.push_back(CReaderOf<TRow>::Make(statements.back()->Handle(), widths));
        }
        heads.resize(names.size());
        // Every input starts by asking for a row, so the first ReadAsked fills all heads. Until
        // then the heads are default values and must not be compared.
        wantsRow.assign(names.size(), true);
        isExhausted.assign(names.size(), false);
    }

    std::size_t Count() const { return heads.size(); }
    // Holds a row of the input only while IsLive(i) is true and after a first ReadAsked.
    const TRow& Head(std::size_t i) const { return heads[i]; }
    bool IsLive(std::size_t i) const { return !isExhausted[i]; }
    // Merely marks the input; its head stays as it is until the next ReadAsked. A merge loop can
    // therefore go over all heads in one round without an input moving on twice.
    void AskForRow(std::size_t i) { wantsRow[i] = true; }

    // Reads a row into every head that asks for one; answers the rows read.
    int64_t ReadAsked()
    {
        int64_t read = 0;
        for(std::size_t i = 0; i < heads.size(); i++) {
            if(wantsRow[i] && !isExhausted[i]) {
                // Once ReadNext has answered false the input stays exhausted and is not read
                // again, even if a row is asked for.
                isExhausted[i] = !readers[i]->ReadNext(heads[i]);
                read += isExhausted[i] ? 0 : 1;
            }
            wantsRow[i] = false;
        }
        return read;
    }

    // The first live input with the smallest sort key, or Count() when none is live.
    std::size_t Smallest() const
    {
        // Count() doubles as "none found yet". The comparison is strict, so among equal keys the
        // lowest index wins: for live heads with keys 7, 3, 3 the answer is 1.
        std::size_t smallest = heads.size();
        for(std::size_t i = 0; i < heads.size(); i++) {
            if(!isExhausted[i] && (smallest == heads.size() || IsSortedBefore(heads[i], heads[smallest]))) {
                smallest = i;
            }
        }
        return smallest;
    }

    // Readers go before their statements.
    void Close()
    {
        readers.clear();
        statements.clear();
    }

private:
    // Declared before the readers on purpose: members are destroyed in reverse order, so the
    // readers also go first when an exception skips Close.
    std::vector<std::unique_ptr<CSQLiteStatement>> statements;
    std::vector<std::unique_ptr<typename CReaderOf<TRow>::Type>> readers;
    std::vector<TRow> heads;
    std::vector<bool> wantsRow;
    std::vector<bool> isExhausted;
};

// Works in rounds: refill the heads used up, find the smallest key, write every head equal to it.
// Equal rows within one input come out in successive rounds: with keys 5, 5 in the first input and
// 5 in the second, round one writes one row from each and round two the remaining one.
template<class TRow>
void mergeSortedTables(CSQLiteDatabase& database, const std::vector<BObj::CUnicodeString>& inputNames,
                       const BObj::CUnicodeString& output, const char16_t* createFormat, const char16_t* insert,
                       CKeyTableWidths widths, int64_t& rowsDone, const TSortProgress& progress, CMadeTables& made)
{
    BObjAssert(inputNames.size() >= 2);
    // Counted from where this merge starts, not from multiples of the step: starting at 250000
    // rows done, the first report is due at 350000.
    int64_t nextMark = rowsDone + ExternalSortProgressStep;
    CMergeInputs<TRow> inputs(database, inputNames, widths);
    // Made before the transaction begins, so ending a failed transaction does not remove it; the
    // record in `made` does.
    createTable(database, createFormat, output, made);
    // Prepared after the CREATE, since SQLite cannot prepare an INSERT into a table that does not
    // exist yet.
    CSQLiteStatement insertStatement(database.Handle(), FormatSQLiteCommand(insert, output));
    {
        CSQLiteCachedWriter<TRow> writer(insertStatement.Handle());
        database.BeginTransaction();
        for(;;) {
            inputs.ReadAsked();
            const std::size_t smallest = inputs.Smallest();
            if(smallest == inputs.Count()) {
                break;
            }
            const TRow key = inputs.Head(smallest);
            // No input before `smallest` can hold an equal key, as Smallest answers the first one,
            // so the scan starts there.
            for(std::size_t i = smallest; i < inputs.Count(); i++) {
                if(inputs.IsLive(i) && HaveEqualSortKeys(inputs.Head(i), key)) {
                    writer.Add(inputs.Head(i));
                    rowsDone++;
                    inputs.AskForRow(i);
                }
            }
            // A round may write as many rows as there are inputs, so the value reported can lie
            // past the mark, for example 100012 for the mark 100000.
            while(progress && rowsDone >= nextMark) {
                progress(rowsDone);
                nextMark += ExternalSortProgressStep;
            }
        }
        writer.Flush();
    }
    // The inputs are dropped below, and SQLite refuses that while a statement is still reading
    // them.
    inputs.Close();
    if(progress) {
        progress(rowsDone);
    }
    // The output is committed before any input is dropped. A failure up to this point leaves the
    // input tables whole.
    database.Commit();
    insertStatement.Finalize();
    dropTables(database, inputNames);
    // Has an effect in a sort, where the inputs are chunk or merged tables recorded earlier in the
    // same list.
    made.Forget(inputNames);
}

// The merge for tables the caller owns. Its record starts empty and receives only the output, so
// the cleanup after a failure never drops an input. No stop function is needed, because the merge
// owns its readers and they are gone by the time the cleanup runs. The caller's rowsDone keeps
// whatever was added before the failure.
template<class TRow>
void mergeWithCleanup(CSQLiteDatabase& database, const std::vector<BObj::CUnicodeString>& inputs,
                      const BObj::CUnicodeString& output, const char16_t* createFormat, const char16_t* insert,
                      CKeyTableWidths widths, int64_t& rowsDone, const TSortProgress& progress)
{
    CMadeTables made(database);
    dropMadeTablesOnFailure(made, {}, [&] {
        mergeSortedTables<TRow>(database, inputs, output, createFormat, insert, widths, rowsDone, progress, made);
    });
}

template<class TRow>
void writeChunkTable(CSQLiteDatabase& database, const BObj::CUnicodeString& name, const char16_t* createFormat,
                     const std::vector<TRow>& rows, CMadeTables& made)
{
    createTable(database, createFormat, name, made);
    CSQLiteStatement insertStatement(database.Handle(), FormatSQLiteCommand(insertFormat, name));
    // One transaction for the whole chunk; otherwise SQLite would commit each INSERT separately,
    // which is far slower.
    database.BeginTransaction();
    {
        CSQLiteCachedWriter<TRow> writer(insertStatement.Handle());
        for(const TRow& row : rows) {
            writer.Add(row);
        }
        writer.Flush();
    }
    database.Commit();
}

const char16_t* createFormatOf(const CExternalSortTables& tables, const BObj::CUnicodeString& name)
{
    // The target may need another kind of table than the rest: in the key sort it is an ordinary
    // table while chunks and merged tables are TEMP.
    return name == tables.Target ? tables.CreateTargetFormat : tables.CreateOtherFormat;
}

// Steps 1 to 7: the sorted chunk tables, in order. A full chunk is followed by
// a look at the next row, so that a source ending on a chunk boundary makes
// no empty chunk table.
template<class TRow>
std::vector<BObj::CUnicodeString> writeSortedChunks(CSQLiteDatabase& database, const CSortSource<TRow>& source,
                                                    const CExternalSortTables& tables, int64_t& rowsDone,
                                                    const TSortProgress& progress, const CExternalSortLimits& limits,
                                                    CMadeTables& made)
{
    const std::size_t chunkRows = static_cast<std::size_t>(limits.ChunkRows);
    std::vector<BObj::CUnicodeString> sorted;
    std::vector<TRow> chunk;
    TRow next{};
    bool hasNext = source.ReadNext(next);
    // The body runs at least once, so an empty source still produces a target table, with no rows.
    do {
        chunk.clear();
        while(hasNext && chunk.size() < chunkRows) {
            ReserveOneMore(chunk, chunkRows);
            // `next` was read in advance, as the last step of the previous turn or chunk. It has
            // to be stored before the following read overwrites it.
            chunk.push_back(next);
            hasNext = source.ReadNext(next);
        }
        std::sort(chunk.begin(), chunk.end(), [](const TRow& a, const TRow& b) { return IsSortedBefore(a, b); });
        // A source that ends within the first chunk needs no merge, so that chunk is written
        // straight to the target. With ChunkRows 3, three rows go to the target, while four rows
        // make chunk 0 with three rows and chunk 1 with one.
        const BObj::CUnicodeString name = !hasNext && sorted.empty()
                                              ? tables.Target
                                              : BObj::Sprintf(tables.ChunkNameFormat, static_cast<int>(sorted.size()));
        writeChunkTable(database, name, createFormatOf(tables, name), chunk, made);
        sorted.push_back(name);
        rowsDone += static_cast<int64_t>(chunk.size());
        if(progress) {
            progress(rowsDone);
        }
        // Comes last because the receiver may take the rows out of `chunk`; its size has been
        // counted and its rows written by now. The target name here means that the source has
        // ended, so the loop does not need the chunk again.
        if(name == tables.Target && source.KeepOnlyChunk) {
            source.KeepOnlyChunk(chunk);
        }
    } while(hasNext);
    return sorted;
}

// Step 8: merge passes until one table is left.
template<class TRow>
BObj::CUnicodeString mergePasses(CSQLiteDatabase& database, std::vector<BObj::CUnicodeString> sorted,
                                 const CExternalSortTables& tables, CKeyTableWidths widths, int64_t& rowsDone,
                                 const TSortProgress& progress, const CExternalSortLimits& limits, CMadeTables& made)
{
    const std::size_t width = static_cast<std::size_t>(limits.MergeWidth);
    int mergedNumber = 0;
    // A single table passes through one turn unmerged: it is a group of one, is carried over, and
    // ends the loop. It already bears the target's name from writeSortedChunks.
    do {
        // Rounded up: 61 tables at width 30 make 3 groups of 30, 30 and 1. The next pass then
        // merges the 3 tables left in one group.
        const std::size_t groups = (sorted.size() + width - 1) / width;
        std::vector<BObj::CUnicodeString> next;
        for(std::size_t g = 0; g < groups; g++) {
            const auto first = sorted.begin() + static_cast<std::ptrdiff_t>(g * width);
            const auto last = sorted.begin() + static_cast<std::ptrdiff_t>(std::min(sorted.size(), (g + 1) * width));
            const std::vector<BObj::CUnicodeString> group(first, last);
            // A group of one is carried to the next pass as it is, which saves copying its rows.
            // EstimateExternalSortWork leaves these rows out in the same way.
            if(group.size() == 1) {
                next.push_back(group.front());
                continue;
            }
            // A single group means this is the last pass, so it writes the target. The number runs
            // on through all passes and does not restart, because a merged table of an earlier
            // pass still exists while the next pass makes its own.
            const BObj::CUnicodeString output =
                groups == 1 ? tables.Target : BObj::Sprintf(tables.MergedNameFormat, mergedNumber++);
            mergeSortedTables<TRow>(database, group, output, createFormatOf(tables, output), insertFormat, widths,
                                    rowsDone, progress, made);
            next.push_back(output);
        }
        sorted = std::move(next);
    } while(sorted.size() > 1);
    BObjAssert(sorted.size() == 1);
    return sorted.front();
}

} // namespace

int64_t EstimateExternalSortWork(int64_t rows, int chunkRows, int mergeWidth)
{
    // With no rows there is nothing to divide into chunks; the value goes back unchanged, so 0
    // gives 0.
    if(rows < 1) {
        return rows;
    }
    BObjAssert(chunkRows >= 1 && mergeWidth >= 2);
    // The sizes of a pass: `count` tables, all of `size` rows but the last of `lastSize`.
    int64_t count = (rows + chunkRows - 1) / chunkRows;
    int64_t size = chunkRows;
    int64_t lastSize = rows - (count - 1) * chunkRows;
    int64_t work = rows;
    // Follows the passes of mergePasses by table sizes alone. Take 7 rows, chunkRows 3, mergeWidth
    // 2: the chunks are 3, 3, 1 and work starts at 7. Pass one merges 3 + 3 and carries the 1,
    // adding 6; pass two merges 6 + 1, adding 7. The result is 20.
    while(count > 1) {
        const int64_t groups = (count + mergeWidth - 1) / mergeWidth;
        const int64_t lastGroupCount = count - (groups - 1) * mergeWidth;
        // Right for a group of one as well: no full tables plus lastSize, which is the size
        // carried to the next pass even though it adds no work.
        const int64_t lastGroupSum = (lastGroupCount - 1) * size + lastSize;
        work += (groups - 1) * mergeWidth * size + (lastGroupCount >= 2 ? lastGroupSum : 0);
        count = groups;
        size *= mergeWidth;
        lastSize = lastGroupSum;
    }
    return work;
}

template<class TRow>
void SortRowsIntoTable(CSQLiteDatabase& database, const CSortSource<TRow>& source, const CExternalSortTables& tables,
                       CKeyTableWidths keyWidths, const TSortProgress& progress, const CExternalSortLimits& limits)
{
    BObjAssert(limits.ChunkRows >= 1 && limits.MergeWidth >= 2 && source.ReadNext);
    // Checked before any row is read: with several chunks the target's name is not used until the
    // last merge, after nearly all the work.
    CheckSQLiteName(tables.Target);
    // Lives outside the action, so the record outlasts the unwinding and is there for the cleanup.
    CMadeTables made(database);
    dropMadeTablesOnFailure(made, source.Stop, [&] {
        // Shared by both phases, so progress keeps rising from the chunks into the merges. On
        // success it ends at the number EstimateExternalSortWork gives for the same rows and
        // limits.
        int64_t rowsDone = 0;
        std::vector<BObj::CUnicodeString> sorted =
            writeSortedChunks(database, source, tables, rowsDone, progress, limits, made);
        const BObj::CUnicodeString last =
            mergePasses<TRow>(database, std::move(sorted), tables, keyWidths, rowsDone, progress, limits, made);
        BObjAssert(last == tables.Target);
    });
}

// The template's body is in this file alone, so other files can link just to the row kinds
// instantiated here. Another row kind needs its own line.
template void SortRowsIntoTable<CKeyIdAndAux>(CSQLiteDatabase&, const CSortSource<CKeyIdAndAux>&,
                                              const CExternalSortTables&, CKeyTableWidths, const TSortProgress&,
                                              const CExternalSortLimits&);
template void SortRowsIntoTable<CTwoIdsAndWeight>(CSQLiteDatabase&, const CSortSource<CTwoIdsAndWeight>&,
                                                  const CExternalSortTables&, CKeyTableWidths, const TSortProgress&,
                                                  const CExternalSortLimits&);
template void SortRowsIntoTable<CPackedIdsAndWeight>(CSQLiteDatabase&, const CSortSource<CPackedIdsAndWeight>&,
                                                     const CExternalSortTables&, CKeyTableWidths, const TSortProgress&,
                                                     const CExternalSortLimits&);

namespace {

// The key table sort from a source of its rows, the source table dropped at the end.
void sortKeyRows(CSQLiteDatabase& database, const CSortSource<CKeyIdAndAux>& rows, const BObj::CUnicodeString& target,
                 CKeyTableWidths widths, ISortTableWithSQLiteCallback* callback, const CExternalSortLimits& limits)
{
    // The chunk and merged names are the same in every key sort and numbered from 0. That works
    // because a finished or failed sort drops its own; a leftover table of such a name would make
    // the CREATE fail.
    const CExternalSortTables tables{target, u"MergeSortKeyIdAndAuxTable_sorted_chunk_%i", u"sorted_merged_chunk_%i",
                                     u"CREATE TABLE %s (hashKey INT, id INT, aux INT);",
                                     u"CREATE TEMP TABLE %s (hashKey INT, id INT, aux INT);"};
    // Left empty without a callback; the sort tests it before each call.
    TSortProgress progress;
    if(callback != nullptr) {
        progress = [callback](int64_t rowsDone) { callback->OnRowsProcessed(rowsDone); };
    }
    SortRowsIntoTable(database, rows, tables, widths, progress, limits);
}

} // namespace

void SortKeyIdAndAuxTable(CSQLiteDatabase& database, const BObj::CUnicodeString& source,
                          const BObj::CUnicodeString& target, int64_t rowsCount, CKeyTableWidths widths,
                          ISortTableWithSQLiteCallback* callback, const CExternalSortLimits& limits)
{
    // The source is dropped at the end, so with equal names the result would go with it.
    BObjAssert(source != target);
    if(callback != nullptr) {
        // Passes on the caller's rowsCount; the rows of the table are not counted here.
        callback->OnSortStarted(rowsCount, limits.ChunkRows, limits.MergeWidth);
    }
    CSQLiteStatement select(database.Handle(), FormatSQLiteCommand(u"SELECT * FROM %s", source));
    CKeyIdAndAuxCachedReader reader(select.Handle(), widths);
    // The lambdas refer to the local reader and statement, so `rows` must not outlive this call.
    // The statement lives outside the guarded action and is not destroyed before the cleanup; the
    // reset is what ends its reading in time.
    const CSortSource<CKeyIdAndAux> rows{[&](CKeyIdAndAux& row) { return reader.ReadNext(row); },
                                         [&] { sqlite3_reset(select.Handle()); }};
    sortKeyRows(database, rows, target, widths, callback, limits);
    // Finalized before the DROP, which SQLite would refuse while the SELECT is open on the table.
    // Both lines are reached only on success, so a failed sort keeps its source.
    select.Finalize();
    ExecuteSQLiteCommand(FormatSQLiteCommand(u"DROP TABLE %s", source), database.Handle());
}

void SortKeyIdAndAuxRows(CSQLiteDatabase& database, const std::vector<CKeyIdAndAux>& rows,
                         const BObj::CUnicodeString& source, const BObj::CUnicodeString& target, CKeyTableWidths widths,
                         ISortTableWithSQLiteCallback* callback, const CExternalSortLimits& limits,
                         std::vector<CKeyIdAndAux>* sorted)
{
    BObjAssert(source != target);
    // The name is otherwise used just for the DROP at the very end, so it is checked before the
    // sort starts.
    CheckSQLiteName(source);
    if(callback != nullptr) {
        callback->OnSortStarted(static_cast<int64_t>(rows.size()), limits.ChunkRows, limits.MergeWidth);
    }
    std::size_t next = 0;
    // Rows are copied out because the caller's vector is const and the chunk is sorted in place.
    // Stop stays empty, as no statement reads here.
    const CSortSource<CKeyIdAndAux> held{[&](CKeyIdAndAux& row) {
                                             if(next == rows.size()) {
                                                 return false;
                                             }
                                             row = rows[next++];
                                             return true;
                                         },
                                         {},
                                         [&](std::vector<CKeyIdAndAux>& chunk) {
                                             // Swapping hands the rows over without a copy. When
                                             // the sort needs more than one chunk this is not
                                             // called and `sorted` keeps its former content, so
                                             // the caller has to be able to tell the two cases
                                             // apart.
                                             if(sorted != nullptr) {
                                                 sorted->swap(chunk);
                                             }
                                         }};
    sortKeyRows(database, held, target, widths, callback, limits);
    ExecuteSQLiteCommand(FormatSQLiteCommand(u"DROP TABLE %s", source), database.Handle());
}

void SortPairsTable(const BObj::CUnicodeString& source, const BObj::CUnicodeString& target, CSQLiteDatabase& database,
                    int tableIndex, IMergeTablesWithSQLiteCallback* callback, const CExternalSortLimits& limits)
{
    BObjAssert(source != target);
    if(callback != nullptr) {
        callback->OnTableSortStarted(tableIndex, limits.ChunkRows, limits.MergeWidth);
    }
    CSQLiteStatement select(database.Handle(), FormatSQLiteCommand(u"SELECT * FROM %s", source));
    CTwoIdsAndWeightCachedReader reader(select.Handle());
    // The same TEMP format twice: the target too belongs to this connection and disappears when it
    // closes.
    const CExternalSortTables tables{target, u"sorted_chunk_%i", u"sorted_merged_chunk_%i", createTempPairsFormat,
                                     createTempPairsFormat};
    const CSortSource<CTwoIdsAndWeight> rows{[&](CTwoIdsAndWeight& row) { return reader.ReadNext(row); },
                                             [&] { sqlite3_reset(select.Handle()); }};
    TSortProgress progress;
    if(callback != nullptr) {
        progress = [callback](int64_t rowsDone) { callback->OnTableRowsSorted(rowsDone); };
    }
    // The empty widths have no effect, since the reader made for pairs takes none. No DROP
    // follows: the source stays.
    SortRowsIntoTable(database, rows, tables, {}, progress, limits);
}

// The caller's createFormat also decides, by its "CREATE TEMP " beginning, in which schema the
// output is looked for if the merge fails. rowsDone is the caller's counter and goes on across
// several merges.
void MergeKeyIdAndAuxTables(const std::vector<BObj::CUnicodeString>& inputs, const BObj::CUnicodeString& output,
                            CSQLiteDatabase& database, const char16_t* createFormat, const char16_t* insert,
                            CKeyTableWidths widths, int64_t& rowsDone, ISortTableWithSQLiteCallback* callback)
{
    TSortProgress progress;
    if(callback != nullptr) {
        progress = [callback](int64_t done) { callback->OnRowsProcessed(done); };
    }
    mergeWithCleanup<CKeyIdAndAux>(database, inputs, output, createFormat, insert, widths, rowsDone, progress);
}

// Keeps duplicates: equal pairs from different inputs are all written, whereas
// MergeSortedPairsTables joins them into one row.
void MergePairsTables(const std::vector<BObj::CUnicodeString>& inputs, const BObj::CUnicodeString& output,
                      CSQLiteDatabase& database, const char16_t* createFormat, const char16_t* insert,
                      int64_t& rowsDone, IMergeTablesWithSQLiteCallback* callback)
{
    TSortProgress progress;
    if(callback != nullptr) {
        progress = [callback](int64_t done) { callback->OnTableRowsSorted(done); };
    }
    mergeWithCleanup<CTwoIdsAndWeight>(database, inputs, output, createFormat, insert, {}, rowsDone, progress);
}

void MergeImagesPairsTables(const std::vector<BObj::CUnicodeString>& inputs, const BObj::CUnicodeString& output,
                            CSQLiteDatabase& database, const char16_t* createFormat, const char16_t* insert,
                            int64_t& rowsDone, ISortTableWithSQLiteCallback* callback)
{
    TSortProgress progress;
    if(callback != nullptr) {
        progress = [callback](int64_t done) { callback->OnRowsProcessed(done); };
    }
    mergeWithCleanup<CPackedIdsAndWeight>(database, inputs, output, createFormat, insert, {}, rowsDone, progress);
}

namespace {

// The merge of the sorted pairs tables of several LSH tables (steps 2 to 4).
void mergeDistinctPairs(CSQLiteDatabase& database, const std::vector<BObj::CUnicodeString>& inputNames,
                        const BObj::CUnicodeString& output, IMergeTablesWithSQLiteCallback* callback, CMadeTables& made)
{
    CMergeInputs<CTwoIdsAndWeight> inputs(database, inputNames, {});
    createTable(database, createTempPairsFormat, output, made);
    CSQLiteStatement insertStatement(database.Handle(), FormatSQLiteCommand(insertFormat, output));
    int64_t rowsRead = 0;
    // Starting at 0 makes the first round report at once, before a full step has been read.
    int64_t mark = 0;
    {
        CTwoIdsAndWeightCachedWriter writer(insertStatement.Handle());
        database.BeginTransaction();
        for(;;) {
            rowsRead += inputs.ReadAsked();
            const std::size_t smallest = inputs.Smallest();
            if(smallest == inputs.Count()) {
                break;
            }
            // A copy that may change: its weight goes down during the scan while the ids, which
            // make up the sort key, stay the same, so the comparisons below remain valid.
            CTwoIdsAndWeight row = inputs.Head(smallest);
            for(std::size_t i = smallest; i < inputs.Count(); i++) {
                if(inputs.IsLive(i) && HaveEqualSortKeys(inputs.Head(i), row)) {
                    // Takes one row per input and round. If the first input holds a pair with
                    // weights 7 and 9 and the second holds it with 5, this round writes weight 5
                    // and the next one writes the 9 as a row of its own.
                    row.Weight = std::min(row.Weight, inputs.Head(i).Weight);
                    inputs.AskForRow(i);
                }
            }
            writer.Add(row);
            if(callback != nullptr && rowsRead >= mark) {
                // The number of marks reached, each reported once: at rowsRead 100003 with mark
                // 100000 it is 3 / 100000 + 1 = 1, and the mark moves to 200000.
                const int64_t marks = (rowsRead - mark) / ExternalSortProgressStep + 1;
                mark += marks * ExternalSortProgressStep;
                for(int64_t k = 0; k < marks; k++) {
                    callback->OnRowsMerged(rowsRead);
                }
            }
        }
        writer.Flush();
    }
    inputs.Close();
    database.Commit();
    if(callback != nullptr) {
        // Sent even if the inputs were empty, so the callback learns the final count of rows read.
        // That count is not the number written, which is smaller when pairs were joined.
        callback->OnRowsMerged(rowsRead);
    }
    insertStatement.Finalize();
    dropTables(database, inputNames);
    made.Forget(inputNames);
}

} // namespace

void MergeSortedPairsTables(const std::vector<BObj::CUnicodeString>& inputs, const BObj::CUnicodeString& output,
                            CSQLiteDatabase& database, IMergeTablesWithSQLiteCallback* callback)
{
    BObjAssert(inputs.size() >= 2);
    CMadeTables made(database);
    // Only the output is recorded, so a failed merge drops that table alone. The inputs' readers
    // are local to the merge, hence no stop function.
    dropMadeTablesOnFailure(made, {}, [&] { mergeDistinctPairs(database, inputs, output, callback, made); });
}

} // namespace Image
