/*
 * Keeps one SQLite key table per LSH table in one database and joins equal keys into tables of
 * item pairs. Added rows go straight to the tables or are held in memory until a sort, a match or
 * another call needs them. Create, Add and SortTables bracket a change on disk with a marker file,
 * removed only after the state file is written; Open refuses a folder that still has it. A match
 * fills one pairs table per key table in a separate database, then merges them. The SQLite indexes
 * may be built on a second thread, which must be joined before the connection is used.
 */
#include "lsh/InvertedLshMatchIndexWithBTrees.h"
#include "lsh/KeyTableJoins.h"
#include "lsh/MatchedItemsPairsWithSQLite.h"
#include "lsh/SQLiteExternalSort.h"
#include "brioobj/File.h"
#include "brioobj/FileSystem.h"
#include "brioobj/Registration.h"
#include "brioobj/Trace.h"
#include <sqlite3.h>
#include <algorithm>
#include <utility>

namespace Image {

BOBJ_ERROR(ERR_LSH_INDEX_INCOMPLETE,
           u"The LSH index in '%1' was left incomplete by an interrupted change; create it anew");

BOBJ_REGISTER_CLASS(CInvertedLSHMatchIndexWithBTrees, u"Image.Analysis.InvertedLshMatchIndexWithBTrees");

namespace {

// Calls add(table, key) for each key of the item, masked to the key bits,
// that the stop list (when given) keeps.
template<class TAdd>
void ForEachKeptKey(const CInvertedLshIndexItem& item, uint64_t mask, IIdfCalculatorForInvertedLshIndex* stopList,
                    TAdd add)
{
    // Runs over the item's own keys, so an item with fewer keys than there are tables gives rows
    // to the first tables only.
    for(int t = 0; t < item.HashKeys.Size(); t++) {
        const uint64_t key = item.HashKeys[t] & mask;
        // The stop list is asked about the masked key, the same value that is stored.
        if(stopList == nullptr || !stopList->IsStopKeyInTable(t, key)) {
            add(t, key);
        }
    }
}

constexpr const char16_t* SortedPrefix = u"Sorted_";
constexpr const char16_t* Sorted2Prefix = u"Sorted2_";

bool startsWith(const BObj::CUnicodeString& text, const BObj::CUnicodeString& prefix)
{
    // The length test comes first, so Left is never asked for more characters than the text has.
    return text.Length() >= prefix.Length() && text.Left(prefix.Length()) == prefix;
}

uint64_t keyMask(int keyBits)
{
    // Shifting a 64-bit value by 64 is undefined, so the full width has its own case. For 8 key
    // bits the mask is 256 - 1 = 255, and a key of 0x1FF becomes 0xFF.
    return keyBits >= 64 ? ~uint64_t{0} : (uint64_t{1} << keyBits) - 1;
}

void removeFileIfExists(const BObj::CUnicodeString& path)
{
    // A file that is not there is no error: the callers only need the path to be free.
    if(BObj::FileSystem::AccessFile(path)) {
        BObj::FileSystem::Remove(path);
    }
}

// The final table of a match: the one pairs table itself, or the pairs
// tables sorted by pair and merged into one row per pair with the smallest
// weight.
BObj::CUnicodeString mergePairsTables(const BObj::CArray<BObj::CUnicodeString>& pairsTables, CSQLiteDatabase& database,
                                      IMergeTablesWithSQLiteCallback* callback)
{
    BObjAssert(pairsTables.Size() >= 1);
    // With a single table there is nothing to merge, and the result keeps the name the join gave
    // it, MergeTable_0.
    if(pairsTables.Size() == 1) {
        return pairsTables[0];
    }
    std::vector<BObj::CUnicodeString> sortedTables;
    for(int t = 0; t < pairsTables.Size(); t++) {
        sortedTables.push_back(BObj::Sprintf(u"MergedTableSorted_%d", t));
        SortPairsTable(pairsTables[t], sortedTables.back(), database, t, callback);
    }
    const BObj::CUnicodeString finalTable(u"MergedTable_final");
    MergeSortedPairsTables(sortedTables, finalTable, database, callback);
    return finalTable;
}

} // namespace

// ---- progress translators ----

class CInvertedLSHMatchIndexWithBTrees::CCallbackTranslator : public IInvertedLshMatchIndexWithSQLiteCallback {
public:
    CCallbackTranslator(IInvertedLshMatchIndexCallback* caller, int tables, double startPercent, double endPercent)
        : callback(caller), start(startPercent), end(endPercent), tablesCount(tables)
    {
        BObjAssert(callback != nullptr && tablesCount >= 1);
    }

    // Must be called before the join of table t reports, because the reports carry only a record
    // number.
    void SetCurrentTable(int t)
    {
        BObjAssert(t >= 0 && t < tablesCount);
        currentTable = t;
    }

    void SetRecordsCount(int64_t records)
    {
        BObjAssert(records >= 0);
        recordsCount = records;
    }

    // Table t owns the slice from t/n to (t+1)/n of the range. With 4 tables and a range of 0 to
    // 80, record 50 of 100 in table 1 gives 0.25 + 0.5 * 0.25 = 0.375, which is reported as 30
    // percent.
    void OnRecordsProcessed(int64_t records) override
    {
        const double lo = static_cast<double>(currentTable) / tablesCount;
        const double hi = static_cast<double>(currentTable + 1) / tablesCount;
        double fraction = lo;
        // More records than expected stop at the end of the slice, so progress never runs into the
        // next table's part. A records count of 0 also ends here for any positive number, which
        // keeps the division below from dividing by zero.
        if(records > recordsCount) {
            fraction = hi;
        } else if(records > 0) {
            fraction = lo + static_cast<double>(records) / static_cast<double>(recordsCount) * (hi - lo);
        }
        callback->OnProgress(start + (end - start) * fraction,
                             BObj::Sprintf(u"Table %i of %i, record %lld of %lld", currentTable + 1, tablesCount,
                                           static_cast<long long>(records), static_cast<long long>(recordsCount)));
    }

private:
    BObj::CPtr<IInvertedLshMatchIndexCallback> callback;
    double start;
    double end;
    int tablesCount;
    int currentTable = 0;
    // Stays -1 until SetRecordsCount, which has to come before the first report: even 0 records
    // are more than -1 and would count as a finished table.
    int64_t recordsCount = -1;
};

// Turns the work of one table's sort into percent between start and end. OnSortStarted must come
// first, since it sets the total that OnRowsProcessed divides by.
class CInvertedLSHMatchIndexWithBTrees::CSortTableCallback : public ISortTableWithSQLiteCallback {
public:
    CSortTableCallback(const BObj::CUnicodeString& messagePrefix, IInvertedLshMatchIndexCallback* caller,
                       double startPercent, double endPercent)
        : prefix(messagePrefix), callback(caller), start(startPercent), end(endPercent)
    {
        BObjAssert(callback != nullptr);
    }

    void OnSortStarted(int64_t rows, int chunkRows, int mergeWidth) override
    {
        // The total is in units of the estimated sort work, not in table rows, so the "row"
        // numbers in the messages can differ from the size of the table.
        totalWork = EstimateExternalSortWork(rows, chunkRows, mergeWidth);
        callback->OnProgress(start, {});
    }

    void OnRowsProcessed(int64_t work) override
    {
        BObjAssert(totalWork != 0 || work == 0);
        // An empty table has no work and counts as finished, which avoids 0 / 0.
        const double fraction = totalWork == 0 ? 1.0 : static_cast<double>(work) / static_cast<double>(totalWork);
        callback->OnProgress(start + (end - start) * fraction,
                             prefix + BObj::Sprintf(u"Sorting table: row %lld of %lld", static_cast<long long>(work),
                                                    static_cast<long long>(totalWork)));
    }

private:
    BObj::CUnicodeString prefix;
    BObj::CPtr<IInvertedLshMatchIndexCallback> callback;
    double start;
    double end;
    int64_t totalWork = 0;
};

// Splits its range in two equal halves: the first for sorting the pairs tables one after another,
// the second for merging them.
class CInvertedLSHMatchIndexWithBTrees::CMergeTablesCallbackTranslator : public IMergeTablesWithSQLiteCallback {
public:
    CMergeTablesCallbackTranslator(IInvertedLshMatchIndexCallback* caller, const BObj::CArray<int64_t>& tableRows,
                                   double startPercent, double endPercent)
        : callback(caller), start(startPercent), end(endPercent), rowCounts(tableRows),
          mergeStart((startPercent + endPercent) / 2)
    {
        BObjAssert(callback != nullptr && rowCounts.Size() >= 1);
        tablesCount = rowCounts.Size();
        for(const int64_t rows : rowCounts) {
            totalRows += rows;
        }
    }

    void OnTableSortStarted(int t, int chunkRows, int mergeWidth) override
    {
        BObjAssert(t >= 0 && t < tablesCount);
        currentTable = t;
        const double half = mergeStart - start;
        // Each table gets an equal share of the first half, whatever its size. For a range of 80
        // to 100 and 4 tables the half is 10 and a share 2.5, so table 1 runs from 82.5 to 85 and
        // the merge starts at 90.
        tableStart = start + t * half / tablesCount;
        tableEnd = tableStart + half / tablesCount;
        tableWork = EstimateExternalSortWork(rowCounts[t], chunkRows, mergeWidth);
        callback->OnProgress(tableStart, BObj::Sprintf(u"Started sorting table %i of %i", t + 1, tablesCount));
    }

    void OnTableRowsSorted(int64_t work) override
    {
        BObjAssert(tableWork != 0 || work == 0);
        const double fraction = tableWork == 0 ? 1.0 : static_cast<double>(work) / static_cast<double>(tableWork);
        callback->OnProgress(tableStart + (tableEnd - tableStart) * fraction,
                             BObj::Sprintf(u"Sorting table %i of %i: row %lld of %lld", currentTable + 1, tablesCount,
                                           static_cast<long long>(work), static_cast<long long>(tableWork)));
    }

    void OnRowsMerged(int64_t rows) override
    {
        // The merge is measured against the rows of all pairs tables together; with no rows at all
        // it counts as finished.
        BObjAssert(totalRows != 0 || rows == 0);
        const double fraction = totalRows == 0 ? 1.0 : static_cast<double>(rows) / static_cast<double>(totalRows);
        // The merge ends where the whole range ends.
        callback->OnProgress(
            mergeStart + (end - mergeStart) * fraction,
            BObj::Sprintf(u"Merged row %lld of %lld", static_cast<long long>(rows), static_cast<long long>(totalRows)));
    }

private:
    BObj::CPtr<IInvertedLshMatchIndexCallback> callback;
    double start;
    double end;
    BObj::CArray<int64_t> rowCounts;
    int tablesCount = 0;
    int currentTable = 0;
    int64_t totalRows = 0;
    double tableStart = 0.0;
    double tableEnd = 0.0;
    // Set anew by each OnTableSortStarted, so OnTableRowsSorted refers to the table started last.
    int64_t tableWork = 0;
    double mergeStart;
};

// ---- the index ----

CInvertedLSHMatchIndexWithBTrees::~CInvertedLSHMatchIndexWithBTrees()
{
    // An exception must not leave a destructor, so failures are only traced. The join comes first:
    // a std::thread destroyed while joinable ends the program, and writing the held rows needs the
    // connection to itself.
    try {
        waitForIndexBuild();
    } catch(const std::exception& e) {
        BObj::Trace("WARNING: the SQLite indexes of the LSH index were not built: %s", e.what());
    }
    // A separate try block, so that a failed index build does not keep the held rows from being
    // written.
    try {
        writeHeldRows();
    } catch(const std::exception& e) {
        // The folder keeps its marker: the next Open refuses it.
        BObj::Trace("WARNING: the held rows of the LSH index were not written: %s", e.what());
    }
    releaseDatabase();
}

// Gives a name that differs from the current one, however often a table is sorted: InvertedTable_0
// becomes Sorted_InvertedTable_0, then Sorted2_InvertedTable_0, then Sorted_InvertedTable_0 again.
// The prefix is swapped, not stacked, so names do not grow.
BObj::CUnicodeString CInvertedLSHMatchIndexWithBTrees::SortedTableName(const BObj::CUnicodeString& name)
{
    const BObj::CUnicodeString sorted(SortedPrefix);
    const BObj::CUnicodeString sorted2(Sorted2Prefix);
    if(startsWith(name, sorted)) {
        return sorted2 + name.Mid(sorted.Length());
    }
    if(startsWith(name, sorted2)) {
        return sorted + name.Mid(sorted2.Length());
    }
    return sorted + name;
}

// Stricter than the parameters object, which allows 0 aux-data bits: the key tables here need a
// width of 1 to 64.
void CInvertedLSHMatchIndexWithBTrees::checkParams(const IInvertedLshMatchIndexParams* newParams)
{
    BObjAssert(newParams != nullptr);
    const int auxBits = newParams->GetAuxDataBits();
    BObjAssert(auxBits >= 1 && auxBits <= 64);
}

void CInvertedLSHMatchIndexWithBTrees::checkOpen() const
{
    BObjAssert(isOpen);
}

void CInvertedLSHMatchIndexWithBTrees::checkWritable() const
{
    checkOpen();
    // Rows may change only while at least one table lacks its SQLite index. IsIndexBuilt also
    // joins the build thread, so its failure can surface here.
    BObjAssert(!IsIndexBuilt());
}

// For an index with a folder only; callers test for an empty folder first.
BObj::CUnicodeString CInvertedLSHMatchIndexWithBTrees::folderFile(const char16_t* name) const
{
    return BObj::FileSystem::Merge(folder, name);
}

// Joins the index build and writes the held rows first, so the caller gets a table with all its
// rows. The reference is good only until the table object is replaced, as by SortTables, Create,
// Open or Close.
CKeyIdAndAuxTable& CInvertedLSHMatchIndexWithBTrees::GetTable(int t)
{
    checkOpen();
    BObjAssert(t >= 0 && t < tablesCount());
    waitForIndexBuild();
    writeHeldRows();
    return *tables[static_cast<size_t>(t)];
}

// Table objects go before the connection their statements belong to.
void CInvertedLSHMatchIndexWithBTrees::releaseDatabase() noexcept
{
    tables.clear();
    database.reset();
}

void CInvertedLSHMatchIndexWithBTrees::replaceDatabase(const BObj::CUnicodeString& path)
{
    // The old connection goes before the new one opens, so the two never exist together.
    releaseDatabase();
    database = std::make_unique<CSQLiteDatabase>(path);
}

std::unique_ptr<CKeyIdAndAuxTable> CInvertedLSHMatchIndexWithBTrees::makeTable(int t, bool isSorted, int64_t rows) const
{
    return std::make_unique<CKeyIdAndAuxTable>(*database, state.TableNames[t], state.IndexNames[t], isSorted, rows,
                                               CKeyTableWidths::Of(*params));
}

// Reads state, params and database, so Create and Open set all three before they call it.
void CInvertedLSHMatchIndexWithBTrees::buildTables()
{
    tables.clear();
    for(int t = 0; t < state.TableNames.Size(); t++) {
        // The items count is only an upper bound of a table's rows here, since stop keys leave
        // rows out.
        tables.push_back(makeTable(t, state.IsSorted, state.ItemsCount));
    }
}

// The marker goes first: a change that cannot write it changes nothing.
void CInvertedLSHMatchIndexWithBTrees::beginChange() const
{
    // An index without a folder cannot be reopened and needs no marker. On disk an empty file is
    // enough, because Open only tests whether it exists.
    if(!folder.IsEmpty()) {
        BObj::CFile marker(folderFile(ChangeMarkerFileName), BObj::CFile::ModeWrite | BObj::CFile::ModeCreate);
        marker.Close();
    }
}

void CInvertedLSHMatchIndexWithBTrees::endChange() const
{
    if(!folder.IsEmpty()) {
        // The state is written before the marker goes. Cut short between the two steps, the folder
        // still has its marker and is refused, instead of being opened with a state in doubt.
        WriteInvertedLshIndexState(folderFile(StateFileName), state);
        BObj::FileSystem::Remove(folderFile(ChangeMarkerFileName));
    }
}

// A change cut short leaves tables that no state describes: the index closes
// (the folder keeps its marker until the next Create).
void CInvertedLSHMatchIndexWithBTrees::abandonChange() noexcept
{
    // Clears the holding flag as well, so a later Close or the destructor does not try to write
    // these rows to tables that are gone.
    forgetHeldRows();
    if(database != nullptr) {
        // The transaction is ended while the connection still exists; releaseDatabase follows.
        database->EndFailedTransaction();
    }
    releaseDatabase();
    isOpen = false;
}

void CInvertedLSHMatchIndexWithBTrees::Create(IInvertedLshMatchIndexParams* newParams,
                                              const BObj::CUnicodeString& newFolder)
{
    checkParams(newParams);
    // Runs while params and folder still name the previous index, so its held rows and state go to
    // its own folder.
    endHeldChange();
    params = newParams;
    folder = newFolder;
    // Stays false until the last step, so a failure anywhere below leaves the object closed.
    // beginChange uses the new folder and therefore comes after the assignment above.
    isOpen = false;
    beginChange();
    if(folder.IsEmpty()) {
        replaceDatabase({});
    } else {
        const BObj::CUnicodeString path = folderFile(DatabaseFileName);
        // The connection is closed before its file is removed, since this object may have that
        // very file open.
        releaseDatabase();
        removeFileIfExists(path);
        replaceDatabase(path);
    }
    state = CInvertedLshIndexState();
    for(int t = 0; t < params->GetTablesCount(); t++) {
        state.TableNames.Add(BObj::Sprintf(u"InvertedTable_%d", t));
        state.IndexNames.Add(BObj::Sprintf(u"InvertedIndex_%d", t));
    }
    state.IsSorted = false;
    state.ItemsCount = 0;
    buildTables();
    for(const auto& table : tables) {
        table->Create();
    }
    // Writes the state of the empty index, so the folder can be opened even if nothing is ever
    // added.
    endChange();
    // From now on, rows that are held are the whole content of the index; HoldAddedRows, Add and
    // sortHeldRows rely on this flag.
    tablesHoldOnlyHeldRows = true;
    isOpen = true;
}

// To be called after Create and before the first Add; 0 leaves holding off. The limit counts rows
// of all tables together, not items: with 10 tables and no stop keys a limit of 1000 holds 100
// items, and one more item sends all the rows to the tables.
void CInvertedLSHMatchIndexWithBTrees::HoldAddedRows(int64_t maxRows)
{
    checkOpen();
    BObjAssert(maxRows >= 0 && tablesHoldOnlyHeldRows && state.ItemsCount == 0);
    heldRowsLimit = maxRows;
}

bool CInvertedLSHMatchIndexWithBTrees::Open(IInvertedLshMatchIndexParams* newParams,
                                            const BObj::CUnicodeString& newFolder)
{
    BObjAssert(!newFolder.IsEmpty());
    checkParams(newParams);
    // Nothing of this object changes before the stored index is known to fit.
    if(BObj::FileSystem::AccessFile(BObj::FileSystem::Merge(newFolder, ChangeMarkerFileName))) {
        // An index that holds added rows has its marker on disk already, so opening its folder
        // before those rows are written ends here too.
        BObj::GenerateCheck(ERR_LSH_INDEX_INCOMPLETE, newFolder);
    }
    const BObj::CUnicodeString databasePath = BObj::FileSystem::Merge(newFolder, DatabaseFileName);
    const BObj::CUnicodeString statePath = BObj::FileSystem::Merge(newFolder, StateFileName);
    if(!BObj::FileSystem::AccessFile(databasePath) || !BObj::FileSystem::AccessFile(statePath)) {
        return false;
    }
    CInvertedLshIndexState stored = ReadInvertedLshIndexState(statePath);
    // Both lists must have one name per table, because the code below indexes them with the same
    // table number.
    if(stored.TableNames.Size() != newParams->GetTablesCount() ||
       stored.TableNames.Size() != stored.IndexNames.Size()) {
        return false;
    }
    // The database is checked whole before it replaces this object's.
    auto opened = std::make_unique<CSQLiteDatabase>(databasePath);
    // The request to skip the check is good for one Open. It is cleared before the check runs, so
    // an exception from it does not carry the request over to the next Open.
    const bool checkStructure = !skipStructureCheck;
    skipStructureCheck = false;
    opened->CheckIntegrity(checkStructure);
    // May also fill in the items count of a state in the older form, so it has to run before the
    // state is taken over.
    checkStoredTables(*opened, stored, CKeyTableWidths::Of(*newParams));
    // Only now is the stored index known to fit, and the previous one may be finished: its held
    // rows are written to its own folder.
    endHeldChange();
    tablesHoldOnlyHeldRows = false;
    isOpen = false;
    // The old tables refer to the old connection and go before it is replaced.
    releaseDatabase();
    params = newParams;
    folder = newFolder;
    database = std::move(opened);
    state = std::move(stored);
    buildTables();
    isOpen = true;
    return true;
}

// Every table the state names must be there as the index made it, and none
// can hold more rows than items were added (an item gives at most one row to
// each table); the older state form takes its items count from the first
// table. Anything else is ERR_LSH_DATABASE_DAMAGED.
void CInvertedLSHMatchIndexWithBTrees::checkStoredTables(CSQLiteDatabase& stored, CInvertedLshIndexState& storedState,
                                                         CKeyTableWidths widths)
{
    for(int t = 0; t < storedState.TableNames.Size(); t++) {
        // A temporary object used only for the check; its sorted flag and row count are
        // placeholders, and the real count comes back through rows.
        const CKeyIdAndAuxTable table(stored, storedState.TableNames[t], storedState.IndexNames[t], false, 0, widths);
        int64_t rows = 0;
        if(!table.FitsStoredTable(rows)) {
            GenerateDamagedDatabase(stored.Handle(),
                                    BObj::Sprintf(u"no key table '%s' as the index makes it", storedState.TableNames[t].Ptr()));
        }
        // Replaced before the comparison below, where any row count would exceed -1.
        if(t == 0 && storedState.ItemsCount == -1) {
            storedState.ItemsCount = rows;
        }
        // Fewer rows than items is normal, because stop keys are not stored. For 100 items, 90
        // rows pass and 101 are damage.
        if(rows > storedState.ItemsCount) {
            GenerateDamagedDatabase(stored.Handle(), BObj::Sprintf(u"the key table '%s' holds %lld rows for %lld items",
                                                                   storedState.TableNames[t].Ptr(), static_cast<long long>(rows),
                                                                   static_cast<long long>(storedState.ItemsCount)));
        }
    }
}

void CInvertedLSHMatchIndexWithBTrees::Close()
{
    // Comes before isOpen is cleared, as held rows are written only for an open index.
    endHeldChange();
    releaseDatabase();
    isOpen = false;
}

// True only when every table has its index; a partly built set counts as not built. Joins the
// build thread first and rethrows its failure, although the method is const.
bool CInvertedLSHMatchIndexWithBTrees::IsIndexBuilt() const
{
    checkOpen();
    waitForIndexBuild();
    for(const auto& table : tables) {
        if(!table->IsIndexBuilt()) {
            return false;
        }
    }
    return true;
}

void CInvertedLSHMatchIndexWithBTrees::BuildIndex(IInvertedLshMatchIndexCallback* callback)
{
    checkOpen();
    writeHeldRows();
    // The build goes to a second thread only when nobody wants progress and all rows are in
    // memory, where match can read them without the connection. IsIndexBuilt has joined any
    // earlier thread by then; assigning to a joinable std::thread would end the program.
    if(callback == nullptr && tablesInMemory() && !IsIndexBuilt()) {
        // Nothing but this thread touches the connection until it is joined.
        indexBuilder = std::thread([this] {
            try {
                for(const auto& table : tables) {
                    table->BuildIndex();
                }
            } catch(...) {
                // An exception that leaves a thread function ends the program, so it is kept for
                // waitForIndexBuild to rethrow in a calling thread.
                indexBuildFailure = std::current_exception();
            }
        });
        return;
    }
    const int n = tablesCount();
    for(int t = 1; t <= n; t++) {
        tables[static_cast<size_t>(t - 1)]->BuildIndex();
        if(callback != nullptr) {
            // Counting from 1 makes this the share of finished tables: after the first of 4 it is
            // 25, after the last exactly 100.
            callback->OnProgress(t * 100.0 / n, BObj::Sprintf(u"Table %i of %i", t, n));
        }
    }
}

void CInvertedLSHMatchIndexWithBTrees::DropIndex(IInvertedLshMatchIndexCallback* callback)
{
    checkOpen();
    // The thread must be done with the connection before the indexes are dropped through it.
    waitForIndexBuild();
    writeHeldRows();
    const int n = tablesCount();
    for(int t = 1; t <= n; t++) {
        tables[static_cast<size_t>(t - 1)]->DropIndex();
        if(callback != nullptr) {
            callback->OnProgress(t * 100.0 / n, BObj::Sprintf(u"Table %i of %i", t, n));
        }
    }
}

void CInvertedLSHMatchIndexWithBTrees::SortTables(IInvertedLshMatchIndexCallback* callback)
{
    waitForIndexBuild();
    checkWritable();
    // Rows still in memory are sorted there and written once, already in order. That path also
    // ends the change the first held Add began, so nothing is left to do here.
    if(sortHeldRows(callback)) {
        return;
    }
    writeHeldRows();
    beginChange();
    try {
        sortTables(callback);
    } catch(...) {
        // Some tables may have been replaced and others not, so the index closes instead of going
        // on with a mixed set.
        abandonChange();
        throw;
    }
    endChange();
}

void CInvertedLSHMatchIndexWithBTrees::sortTables(IInvertedLshMatchIndexCallback* callback)
{
    const int n = tablesCount();
    for(int t = 0; t < n; t++) {
        const BObj::CUnicodeString oldName = state.TableNames[t];
        const BObj::CUnicodeString newName = SortedTableName(oldName);
        BObjAssert(newName != oldName);
        // The rows the table really holds: stop keys may have left it short of the items.
        const int64_t rows = tables[static_cast<size_t>(t)]->RowsCount();
        // The object for the old table goes before the sort; a new one is made for the new name
        // below.
        tables[static_cast<size_t>(t)].reset();
        BObj::CPtr<CSortTableCallback> sortCallback;
        if(callback != nullptr) {
            // Each table gets an equal part of the range: table 1 of 4, counted from 0, runs from
            // 25 to 50.
            sortCallback = new CSortTableCallback(BObj::Sprintf(u"Sorting table %i of %i. ", t + 1, n), callback,
                                                  t * 100.0 / n, (t + 1) * 100.0 / n);
        }
        SortKeyIdAndAuxTable(*database, oldName, newName, rows, CKeyTableWidths::Of(*params), sortCallback.Ptr());
        // Changes the state in memory only. The state file follows in endChange, when all the
        // tables are done.
        state.TableNames[t] = newName;
        tables[static_cast<size_t>(t)] = makeTable(t, true, rows);
        if(callback != nullptr) {
            callback->OnProgress((t + 1) * 100.0 / n, BObj::Sprintf(u"Table %i of %i", t + 1, n));
        }
    }
    state.IsSorted = true;
}

void CInvertedLSHMatchIndexWithBTrees::Add(const BObj::CArray<CInvertedLshIndexItem>& items,
                                           IIdfCalculatorForInvertedLshIndex* stopList)
{
    waitForIndexBuild();
    checkWritable();
    if(items.Size() == 0) {
        return;
    }
    // An item never holds more keys than there are tables.
    for(const CInvertedLshIndexItem& item : items) {
        // Checks the whole batch before anything changes, so an item with too many keys leaves the
        // index as it was.
        BObjAssert(item.HashKeys.Size() <= tablesCount());
    }
    if(heldRowsLimit > 0 && tablesHoldOnlyHeldRows) {
        // The first held batch begins a change that stays open, marker included, over later calls
        // of Add until the rows are written or sorted.
        if(!isHoldingChange) {
            beginChange();
            isHoldingChange = true;
            heldRows.resize(tables.size());
        }
        try {
            for(const CInvertedLshIndexItem& item : items) {
                holdItem(item, stopList);
            }
        } catch(...) {
            abandonChange();
            throw;
        }
        state.IsSorted = false;
        // Counts items, not rows: an item whose keys are all stop keys still counts. The row
        // checks in match and checkStoredTables need this upper bound.
        state.ItemsCount += items.Size();
        // Tested after the whole batch, so the held rows can pass the limit by up to one batch.
        if(heldRowsCount > heldRowsLimit) {
            // Beyond the memory allowed to them the rows go to the tables.
            heldRowsLimit = 0;
            writeHeldRows();
        }
        return;
    }
    writeHeldRows();
    beginChange();
    try {
        beginInserting();
        for(const CInvertedLshIndexItem& item : items) {
            addItem(item, stopList);
        }
        // Committed before the state is written, so the stored items count never runs ahead of the
        // rows.
        for(const auto& table : tables) {
            table->Commit();
        }
    } catch(...) {
        abandonChange();
        throw;
    }
    // The new rows are appended and need not follow the key order.
    state.IsSorted = false;
    state.ItemsCount += items.Size();
    endChange();
}

// Every table's insert statement prepared and its transaction begun.
void CInvertedLSHMatchIndexWithBTrees::beginInserting()
{
    for(const auto& table : tables) {
        // Statements stay prepared between calls, so later batches do not prepare them again.
        if(!table->IsInsertPrepared()) {
            table->PrepareInsert();
        }
    }
    for(const auto& table : tables) {
        table->BeginTransaction();
    }
}

void CInvertedLSHMatchIndexWithBTrees::addItem(const CInvertedLshIndexItem& item,
                                               IIdfCalculatorForInvertedLshIndex* stopList)
{
    ForEachKeptKey(item, keyMask(params->GetKeyBits()), stopList, [&](int t, uint64_t key) {
        tables[static_cast<size_t>(t)]->AddRow(key, item.Id, item.AuxData);
    });
}

// The rows an item gives, held in the form the tables give them back.
void CInvertedLSHMatchIndexWithBTrees::holdItem(const CInvertedLshIndexItem& item,
                                                IIdfCalculatorForInvertedLshIndex* stopList)
{
    const CKeyTableWidths widths = CKeyTableWidths::Of(*params);
    // Goes through the same masking and stop list as addItem, so holding rows does not change
    // which rows the index gets.
    ForEachKeptKey(item, keyMask(params->GetKeyBits()), stopList, [&](int t, uint64_t key) {
        std::vector<CKeyIdAndAux>& rows = heldRows[static_cast<size_t>(t)];
        ReserveOneMore(rows, static_cast<std::size_t>(heldRowsLimit) + 1);
        rows.push_back({CKeyTableWidths::StoredValue(static_cast<int64_t>(key), widths.IsKey64), item.Id,
                        CKeyTableWidths::StoredValue(item.AuxData, widths.IsAux64)});
        // One total over all tables, which Add compares with the limit.
        heldRowsCount++;
    });
}

// The held rows into their tables, in the order they were added; the
// change they belong to ends.
void CInvertedLSHMatchIndexWithBTrees::writeHeldRows()
{
    // Without held rows this does nothing, so callers need not test first. No beginChange follows,
    // as the first held Add has already written the marker.
    if(!isHoldingChange) {
        return;
    }
    try {
        beginInserting();
        for(size_t t = 0; t < heldRows.size(); t++) {
            for(const CKeyIdAndAux& row : heldRows[t]) {
                tables[t]->AddRow(static_cast<uint64_t>(row.HashKey), row.Id, row.AuxData);
            }
        }
        for(const auto& table : tables) {
            table->Commit();
        }
    } catch(...) {
        abandonChange();
        throw;
    }
    // The rows are committed by now. They are forgotten before endChange, so that a failure to
    // write the state cannot lead to their being added twice.
    forgetHeldRows();
    tablesHoldOnlyHeldRows = false;
    endChange();
}

// Before the index is created, opened or closed: the index build ends, the
// rows an open index holds are written, and no more are held.
void CInvertedLSHMatchIndexWithBTrees::endHeldChange()
{
    waitForIndexBuild();
    // After an abandoned change the index is closed and has no tables to write to.
    if(isOpen) {
        writeHeldRows();
    }
    forgetHeldRows();
    heldRowsLimit = 0;
}

void CInvertedLSHMatchIndexWithBTrees::forgetHeldRows() noexcept
{
    heldRows.clear();
    heldRowsCount = 0;
    isHoldingChange = false;
}

// The sort of tables that hold nothing but the held rows, from memory;
// false when there is no such sort to do.
bool CInvertedLSHMatchIndexWithBTrees::sortHeldRows(IInvertedLshMatchIndexCallback* callback)
{
    // Applies only while the tables themselves are empty; otherwise SortTables sorts the stored
    // tables.
    if(!isHoldingChange || !tablesHoldOnlyHeldRows) {
        return false;
    }
    try {
        const int n = tablesCount();
        for(int t = 0; t < n; t++) {
            const BObj::CUnicodeString oldName = state.TableNames[t];
            const BObj::CUnicodeString newName = SortedTableName(oldName);
            BObjAssert(newName != oldName && tables[static_cast<size_t>(t)]->RowsCount() == 0);
            std::vector<CKeyIdAndAux>& rows = heldRows[static_cast<size_t>(t)];
            // Taken before the sort, because the vector is emptied below while the count is still
            // needed for the new table object.
            const auto count = static_cast<int64_t>(rows.size());
            tables[static_cast<size_t>(t)].reset();
            BObj::CPtr<CSortTableCallback> sortCallback;
            if(callback != nullptr) {
                sortCallback = new CSortTableCallback(BObj::Sprintf(u"Sorting table %i of %i. ", t + 1, n), callback,
                                                      t * 100.0 / n, (t + 1) * 100.0 / n);
            }
            // Receives the sorted rows. It is shared because the table object may keep them after
            // this call.
            auto sorted = std::make_shared<std::vector<CKeyIdAndAux>>();
            SortKeyIdAndAuxRows(*database, rows, oldName, newName, CKeyTableWidths::Of(*params), sortCallback.Ptr(),
                                {}, sorted.get());
            // Swapping with an empty vector gives the memory back at once, where clear() would
            // keep the capacity; the next table is sorted with that much less in use.
            std::vector<CKeyIdAndAux>().swap(rows);
            state.TableNames[t] = newName;
            tables[static_cast<size_t>(t)] = makeTable(t, true, count);
            // Kept only when every row is there; a shorter result must not stand in for the table,
            // which is then read from the database.
            if(static_cast<int64_t>(sorted->size()) == count) {
                tables[static_cast<size_t>(t)]->KeepRowsInMemory(std::move(sorted));
            }
            if(callback != nullptr) {
                callback->OnProgress((t + 1) * 100.0 / n, BObj::Sprintf(u"Table %i of %i", t + 1, n));
            }
        }
        state.IsSorted = true;
    } catch(...) {
        abandonChange();
        throw;
    }
    forgetHeldRows();
    tablesHoldOnlyHeldRows = false;
    endChange();
    return true;
}

// Every table keeps its rows in memory.
bool CInvertedLSHMatchIndexWithBTrees::tablesInMemory() const
{
    // all_of is true for an empty range, so a closed index without tables needs the first test to
    // give false.
    return !tables.empty() && std::all_of(tables.begin(), tables.end(),
                                          [](const auto& table) { return table->RowsInMemory() != nullptr; });
}

void CInvertedLSHMatchIndexWithBTrees::waitForIndexBuild() const
{
    // Once joined the thread is no longer joinable, so repeated calls cost nothing.
    if(indexBuilder.joinable()) {
        indexBuilder.join();
    }
    if(indexBuildFailure) {
        const std::exception_ptr failure = indexBuildFailure;
        // Cleared before the rethrow, so a failed build is reported once and later calls go on
        // normally.
        indexBuildFailure = nullptr;
        std::rethrow_exception(failure);
    }
}

// The frame shared by Match and MatchAllPairs: join fills the pairs table of one key table, and
// everything around it, from transactions and progress to merging and cleanup, is done here. The
// query is the other index, or null when the index is matched with itself.
template<class TJoin>
BObj::CPtr<IMatchedItemsPairs>
CInvertedLSHMatchIndexWithBTrees::match(IAuxDataMatcherForInvertedLshIndex* matcher,
                                        IIdfCalculatorForInvertedLshIndex* idf, IInvertedLshMatchIndexCallback* callback,
                                        bool mergeInTransaction, CInvertedLSHMatchIndexWithBTrees* query,
                                        const TJoin& join)
{
    BObjAssert(matcher != nullptr);
    checkOpen();
    // Held rows are not in the tables yet, and the joins would miss them.
    writeHeldRows();
    // Tables kept in memory are read from there, while their SQLite
    // indexes may still be built: their connections are not touched.
    const bool fromMemory = tablesInMemory() && (query == nullptr || query->tablesInMemory());
    if(!fromMemory) {
        waitForIndexBuild();
        if(query != nullptr) {
            query->waitForIndexBuild();
        }
    }
    const int n = tablesCount();
    // With several tables the joins take the first 80 percent and the merge the rest; a single
    // table has no merge, so its join takes all 100.
    const double joinsEnd = n == 1 ? 100.0 : 80.0;
    BObj::CPtr<CCallbackTranslator> translator;
    if(callback != nullptr) {
        translator = new CCallbackTranslator(callback, n, 0.0, joinsEnd);
    }
    // Stop keys may have left the first table short of the items; more rows than items is a fault.
    BObjAssert(tables[0]->RowsCount() <= state.ItemsCount);
    if(translator != nullptr) {
        translator->SetRecordsCount(state.ItemsCount);
    }
    const BObj::CUnicodeString pairsPath = folder.IsEmpty() ? BObj::CUnicodeString() : folderFile(PairsFileName);
    if(!pairsPath.IsEmpty()) {
        // Every match in this folder uses the same file name, so the pairs of an earlier match are
        // removed first.
        removeFileIfExists(pairsPath);
    }
    auto pairsDatabase = std::make_unique<CSQLiteDatabase>(pairsPath);
    // A failed match leaves no pairs file behind and no transaction open on the key tables.
    try {
        for(const auto& table : tables) {
            if(!fromMemory) {
                table->BeginReading();
            }
        }
        pairsDatabase->BeginTransaction();
        BObj::CArray<BObj::CUnicodeString> pairsTables;
        BObj::CArray<int64_t> pairsCounts;
        for(int t = 0; t < n; t++) {
            if(idf != nullptr) {
                // GetIdf and IsStopKey answer for the current table, so it is switched before the
                // join of table t asks them.
                idf->SelectTable(t);
            }
            if(translator != nullptr) {
                translator->SetCurrentTable(t);
            }
            const BObj::CUnicodeString pairsTable = BObj::Sprintf(u"MergeTable_%d", t);
            join(t, *matcher, idf, pairsTable, *pairsDatabase, translator.Ptr());
            int64_t compared = 0;
            int64_t rejected = 0;
            int64_t read = 0;
            tables[static_cast<size_t>(t)]->GetMatchStatistics(compared, rejected, read);
            BObjAssert(read <= state.ItemsCount);
            pairsTables.Add(pairsTable);
            // Taken as the rows of this pairs table to scale the merge's progress: 1000 compared
            // pairs with 300 rejected give 700.
            pairsCounts.Add(compared - rejected);
        }
        for(const auto& table : tables) {
            if(!fromMemory) {
                table->Commit();
            }
        }
        pairsDatabase->Commit();
        BObj::CPtr<CMergeTablesCallbackTranslator> mergeTranslator;
        if(callback != nullptr) {
            mergeTranslator = new CMergeTablesCallbackTranslator(callback, pairsCounts, joinsEnd, 100.0);
        }
        if(mergeInTransaction) {
            pairsDatabase->BeginTransaction();
        }
        const BObj::CUnicodeString finalTable = mergePairsTables(pairsTables, *pairsDatabase, mergeTranslator.Ptr());
        if(mergeInTransaction) {
            pairsDatabase->Commit();
        }
        if(callback != nullptr) {
            callback->OnProgress(100.0, {});
        }
        // The result object takes over the pairs database, which therefore lives on after this
        // call.
        return BObj::CPtr<IMatchedItemsPairs>(
            new CMatchedItemsPairsWithSQLite(pairsPath, finalTable, std::move(pairsDatabase)));
    } catch(...) {
        // The connection is closed before its file is removed.
        pairsDatabase.reset();
        // A failed cleanup is only traced, so the caller gets the exception that stopped the
        // match.
        try {
            if(!pairsPath.IsEmpty()) {
                removeFileIfExists(pairsPath);
            }
        } catch(const BObj::CException& e) {
            BObj::Trace(u"WARNING: cleanup after a failed match: %s", e.MessageText().Ptr());
        }
        // A match from memory opened no transaction on the key tables, and the build thread may be
        // using that connection.
        if(!fromMemory) {
            database->EndFailedTransaction();
        }
        throw;
    }
}

BObj::CPtr<IMatchedItemsPairs> CInvertedLSHMatchIndexWithBTrees::Match(IInvertedLshMatchIndex* other,
                                                                       IAuxDataMatcherForInvertedLshIndex* matcher,
                                                                       IIdfCalculatorForInvertedLshIndex* idf,
                                                                       IInvertedLshMatchIndexCallback* callback)
{
    // Only another index of this class will do, as the joins work on its table objects directly;
    // any other gives null and fails the assertion.
    auto* query = dynamic_cast<CInvertedLSHMatchIndexWithBTrees*>(other);
    BObjAssert(query != nullptr && query->isOpen);
    checkOpen();
    // The frame writes the held rows of this index only, so those of the query are written here.
    query->writeHeldRows();
    // Equal parameters also mean equal table counts, so table t exists on both sides in the joins
    // below.
    BObjAssert(AreEqualIndexParams(*params, *query->params));
    return match(matcher, idf, callback, false, query,
                 [&](int t, IAuxDataMatcherForInvertedLshIndex& auxMatcher,
                     IIdfCalculatorForInvertedLshIndex* calculator, const BObj::CUnicodeString& pairsTable,
                     CSQLiteDatabase& pairsDatabase, IInvertedLshMatchIndexWithSQLiteCallback* progress) {
                     // Table t meets only table t of the query; keys of different tables are never
                     // compared.
                     MatchTables(*tables[static_cast<size_t>(t)], *query->tables[static_cast<size_t>(t)], auxMatcher,
                                 calculator, pairsTable, pairsDatabase, progress);
                 });
}

BObj::CPtr<IMatchedItemsPairs>
CInvertedLSHMatchIndexWithBTrees::MatchAllPairs(IAuxDataMatcherForInvertedLshIndex* matcher,
                                                IIdfCalculatorForInvertedLshIndex* idf,
                                                IInvertedLshMatchIndexCallback* callback)
{
    // Unlike Match, this asks for the merge to run inside a transaction of its own.
    return match(matcher, idf, callback, true, nullptr,
                 [&](int t, IAuxDataMatcherForInvertedLshIndex& auxMatcher,
                     IIdfCalculatorForInvertedLshIndex* calculator, const BObj::CUnicodeString& pairsTable,
                     CSQLiteDatabase& pairsDatabase, IInvertedLshMatchIndexWithSQLiteCallback* progress) {
                     MatchAllPairsInTable(*tables[static_cast<size_t>(t)], auxMatcher, calculator, pairsTable,
                                          pairsDatabase, progress);
                 });
}

} // namespace Image
