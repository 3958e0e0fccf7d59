/*
 * Reads matched pairs from SQLite tables, row by row or grouped by image pair. The item store owns
 * the connection; the grouped store borrows it, holds the item store to keep it open, and on
 * construction drains the item cursor into a sorted TEMP table. It then steps through that table
 * with one row of look-ahead, because a group ends only when a row of another image pair appears.
 * Statements have to be finalized before their table is dropped or their connection is closed.
 */
#include "lsh/MatchedItemsPairsWithSQLite.h"
#include "lsh/SQLiteExternalSort.h"
#include "brioobj/Errors.h"
#include "brioobj/FileSystem.h"
#include "brioobj/Trace.h"
#include <sqlite3.h>
#include <utility>

namespace Image {

namespace {

constexpr const char16_t* ImagesPairsTable = u"MatchedImagesPairsTable";
// Rows are read back by column number, so the column order here has to match readRow.
constexpr const char16_t* ImagesPairsCreateFormat = u"CREATE TEMP TABLE %s (imageIds INT, pointIds INT, weight INT);";

uint32_t lowHalf(int64_t value)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(value) & 0xFFFFFFFFu);
}

uint32_t highHalf(int64_t value)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32);
}

void traceWarning(const char16_t* where, const BObj::CException& e)
{
    BObj::Trace(u"WARNING: exception in %s: %s", where, e.MessageText().Ptr());
}

} // namespace

// Counts the rows once and prepares the cursor without stepping it. The destructor does not run
// for a constructor that throws, so the handler calls release itself; otherwise the database file
// would stay on disk.
CMatchedItemsPairsWithSQLite::CMatchedItemsPairsWithSQLite(const BObj::CUnicodeString& path,
                                                           const BObj::CUnicodeString& table,
                                                           std::unique_ptr<CSQLiteDatabase> pairsDatabase)
    : databasePath(path), tableName(table), database(std::move(pairsDatabase))
{
    BObjAssert(database != nullptr);
    try {
        CSQLiteStatement count(database->Handle(), FormatSQLiteCommand(u"SELECT count(*) FROM %s;", tableName));
        // The step runs inside the assertion, as the resets below do, so BObjAssert must evaluate
        // its argument in every build.
        BObjAssert(sqlite3_step(count.Handle()) == SQLITE_ROW);
        pairsCount = sqlite3_column_int64(count.Handle(), 0);
        cursor.Prepare(database->Handle(), FormatSQLiteCommand(u"SELECT * FROM %s", tableName));
    } catch(...) {
        release();
        throw;
    }
}

CMatchedItemsPairsWithSQLite::~CMatchedItemsPairsWithSQLite()
{
    release();
}

// Closes the database and removes its file; never throws.
void CMatchedItemsPairsWithSQLite::release() noexcept
{
    try {
        // The order matters: the statement belongs to the connection, and the connection holds the
        // file open, which on Windows can prevent its removal.
        cursor.Finalize();
        database.reset();
        if(!databasePath.IsEmpty() && BObj::FileSystem::AccessFile(databasePath)) {
            BObj::FileSystem::Remove(databasePath);
        }
    } catch(const BObj::CException& e) {
        traceWarning(u"~CMatchedItemsPairsWithSQLite", e);
    }
}

CMatchedItemsPair CMatchedItemsPairsWithSQLite::GetNextPair()
{
    sqlite3_stmt* statement = cursor.Handle();
    const int result = sqlite3_step(statement);
    if(result == SQLITE_DONE) {
        return {};
    }
    BObjAssert(result == SQLITE_ROW);
    CMatchedItemsPair pair;
    // The table keeps this item's id in column 0 and the other item's in column 1, the reverse of
    // the record's field order.
    pair.OtherItemId = sqlite3_column_int64(statement, 1);
    pair.ThisItemId = sqlite3_column_int64(statement, 0);
    // Weights are stored as whole hundredths: 250 is read as 2.5.
    pair.Weight = static_cast<float>(sqlite3_column_int(statement, 2)) / 100.0f;
    return pair;
}

void CMatchedItemsPairsWithSQLite::Reset()
{
    // SQLite reports the error of a failed step again from sqlite3_reset, so a rewind after such a
    // step raises the assertion.
    BObjAssert(sqlite3_reset(cursor.Handle()) == SQLITE_OK);
}

CMatchedImagesPairsWithSQLite::CMatchedImagesPairsWithSQLite(IMatchedItemsPairs* itemPairs,
                                                             ISortTableWithSQLiteCallback* callback)
    : tableName(ImagesPairsTable)
{
    auto* store = dynamic_cast<CMatchedItemsPairsWithSQLite*>(itemPairs);
    BObjAssert(store != nullptr);
    itemsPairs = store;
    database = &store->GetDatabase();
    // The build reads from the cursor's current position and insists on the full count, so a
    // partly read store has to be rewound first.
    itemsPairs->Reset();
    totalPairsCount = BuildImagesPairsTable(*store, callback);
    // Preparing a SELECT resolves the table name, so this can only follow the build.
    cursor.Prepare(database->Handle(), FormatSQLiteCommand(u"SELECT * FROM %s", tableName));
}

CMatchedImagesPairsWithSQLite::~CMatchedImagesPairsWithSQLite()
{
    try {
        // An unfinished SELECT would lock the table against DROP. The explicit call also matters
        // because itemsPairs is declared after cursor and so is released before it, possibly
        // closing the connection.
        cursor.Finalize();
        ExecuteSQLiteCommand(FormatSQLiteCommand(u"DROP TABLE %s", tableName), database->Handle());
    } catch(const BObj::CException& e) {
        traceWarning(u"~CMatchedImagesPairsWithSQLite", e);
    }
}

// Steps the cursor once. At the end of the table the outputs keep their values. Each row counts as
// read, the look-ahead included, so progress can be one row ahead of the groups handed out.
bool CMatchedImagesPairsWithSQLite::readRow(int64_t& imageIds, int64_t& pointIds, double& weight)
{
    sqlite3_stmt* statement = cursor.Handle();
    const int result = sqlite3_step(statement);
    if(result == SQLITE_DONE) {
        return false;
    }
    BObjAssert(result == SQLITE_ROW);
    imageIds = sqlite3_column_int64(statement, 0);
    pointIds = sqlite3_column_int64(statement, 1);
    weight = sqlite3_column_int(statement, 2) / 100.0;
    readPairsCount++;
    return true;
}

bool CMatchedImagesPairsWithSQLite::MoveToNextImagesPair()
{
    currentPointIds.DeleteAll();
    currentWeights.DeleteAll();
    // The value -1 stands for no image pair in both fields. Once a group has been started, only
    // the look-ahead decides: after the last group the finished statement is not stepped again,
    // which could restart the SELECT. The current ids stay set, so further calls return false
    // until Reset.
    if(currentImageIds != -1) {
        if(nextImageIds == -1) {
            return false;
        }
        startGroup(nextImageIds, nextPointIds, nextWeight);
        return true;
    }
    int64_t imageIds = 0;
    int64_t pointIds = 0;
    double weight = 0.0;
    if(!readRow(imageIds, pointIds, weight)) {
        return false;
    }
    startGroup(imageIds, pointIds, weight);
    return true;
}

// The group of the given first row, read up to the first row of another
// image pair, which is kept as the look-ahead.
void CMatchedImagesPairsWithSQLite::startGroup(int64_t imageIds, int64_t pointIds, double weight)
{
    currentImageIds = imageIds;
    currentPointIds.Add(pointIds);
    currentWeights.Add(weight);
    // Stays -1 when the table ends inside this group, which makes the next move return false. The
    // arguments are copies, so the loop can reuse them as row buffers even when they came from the
    // look-ahead fields.
    nextImageIds = -1;
    while(readRow(imageIds, pointIds, weight)) {
        // One comparison with the current key is enough because the table is sorted by image ids
        // first.
        if(imageIds != currentImageIds) {
            nextImageIds = imageIds;
            nextPointIds = pointIds;
            nextWeight = weight;
            return;
        }
        currentPointIds.Add(pointIds);
        currentWeights.Add(weight);
    }
}

void CMatchedImagesPairsWithSQLite::GetImagesPair(uint32_t& thisImageId, uint32_t& otherImageId) const
{
    BObjAssert(currentImageIds != -1);
    // A key of 0x0000000700000003 means this image 3 and other image 7. With the other image in
    // the high half, groups come by other image first, whereas the in-memory form orders them by
    // this image first.
    thisImageId = lowHalf(currentImageIds);
    otherImageId = highHalf(currentImageIds);
}

// Fails before the first move, after a move that returned false and after Reset, since each of
// these leaves the arrays empty.
void CMatchedImagesPairsWithSQLite::checkGroup() const
{
    BObjAssert(currentPointIds.Size() > 0);
}

int CMatchedImagesPairsWithSQLite::GetPairsCount() const
{
    checkGroup();
    return currentPointIds.Size();
}

void CMatchedImagesPairsWithSQLite::GetPointsPairs(BObj::CArray<CMatchedPointsPair>& pairs) const
{
    checkGroup();
    pairs.SetSize(currentPointIds.Size());
    for(int i = 0; i < currentPointIds.Size(); i++) {
        const int64_t p = currentPointIds[i];
        // Point ids are packed like image ids, with this point in the low half and the other point
        // in the high half.
        pairs[i] = {PointOfPointId(lowHalf(p)), PointOfPointId(highHalf(p))};
    }
}

void CMatchedImagesPairsWithSQLite::GetPointsPairsWithWeights(BObj::CArray<CWeightedMatchedPointsPair>& pairs) const
{
    checkGroup();
    BObjAssert(currentPointIds.Size() == currentWeights.Size());
    pairs.SetSize(currentPointIds.Size());
    for(int i = 0; i < currentPointIds.Size(); i++) {
        const int64_t p = currentPointIds[i];
        pairs[i] = {PointOfPointId(lowHalf(p)), PointOfPointId(highHalf(p)), currentWeights[i]};
    }
}

void CMatchedImagesPairsWithSQLite::GetItemIdsPairs(BObj::CArray<CItemIdsPair>& pairs) const
{
    checkGroup();
    pairs.SetSize(currentPointIds.Size());
    for(int i = 0; i < currentPointIds.Size(); i++) {
        pairs[i] = {lowHalf(currentPointIds[i]), highHalf(currentPointIds[i])};
    }
}

// Rewinds the SELECT over the table already built; nothing is sorted again. Setting the current
// key to -1 makes the next move read the first row afresh.
void CMatchedImagesPairsWithSQLite::Reset()
{
    BObjAssert(sqlite3_reset(cursor.Handle()) == SQLITE_OK);
    currentImageIds = -1;
    nextImageIds = -1;
    readPairsCount = 0;
    currentPointIds.DeleteAll();
    currentWeights.DeleteAll();
}

int64_t BuildImagesPairsTable(CMatchedItemsPairsWithSQLite& itemPairs, ISortTableWithSQLiteCallback* callback,
                              const CExternalSortLimits& limits)
{
    const int64_t total = itemPairs.GetPairsCount();
    if(callback != nullptr) {
        callback->OnSortStarted(total, limits.ChunkRows, limits.MergeWidth);
    }
    int64_t read = 0;
    // The source captures locals by reference, so it is usable only during this call. The first
    // function supplies one packed row per item pair and returns false at the end record; the
    // second resets the item cursor, ending its read of the pairs table.
    const CSortSource<CPackedIdsAndWeight> pairs{[&](CPackedIdsAndWeight& row) {
                                                     const CMatchedItemsPair pair = itemPairs.GetNextPair();
                                                     if(pair.OtherItemId == -1 && pair.ThisItemId == -1) {
                                                         return false;
                                                     }
                                                     read++;
                                                     row = PackMatchedPair(pair.OtherItemId, pair.ThisItemId,
                                                                           pair.Weight);
                                                     return true;
                                                 },
                                                 [&] { itemPairs.StopReading(); }};
    const CExternalSortTables tables{ImagesPairsTable, u"MatchedImagesPairs_sorted_chunk_%i",
                                     u"MatchedImagesPairs_sorted_merged_chunk_%i", ImagesPairsCreateFormat,
                                     ImagesPairsCreateFormat};
    TSortProgress progress;
    // Without a callback the progress function stays empty.
    if(callback != nullptr) {
        progress = [callback](int64_t rowsDone) { callback->OnRowsProcessed(rowsDone); };
    }
    SortRowsIntoTable(itemPairs.GetDatabase(), pairs, tables, {}, progress, limits);
    // The count was taken when the store was constructed. Fewer pairs here mean that reading did
    // not start at the first row or met a stored pair with both ids -1, which looks like the end.
    BObjAssert(read == total);
    return total;
}

} // namespace Image
