/*
 * Keeps one LSH key table in SQLite as rows of key, id and aux value, and groups rows read in key
 * order into postings per key. A new table goes through Create, PrepareInsert and then AddRow for
 * each row; a stored one can be checked with FitsStoredTable before use. The SQLite index can be
 * built or dropped separately from the rows. The ReadNextKeyPostings functions turn a row source
 * into one group per call, and carry the first row of the next group between calls in the
 * look-ahead.
 */
#include "lsh/KeyIdAndAuxTable.h"
#include "brioobj/String.h"
#include <cstring>

namespace Image {

CKeyIdAndAuxTable::CKeyIdAndAuxTable(CSQLiteDatabase& owner, const BObj::CUnicodeString& tableName,
                                     const BObj::CUnicodeString& tableIndexName, bool sorted, int64_t rows,
                                     CKeyTableWidths tableWidths)
    : name(tableName), indexName(tableIndexName), isSorted(sorted), rowsCount(rows), widths(tableWidths),
      database(owner)
{
    // Table and index names cannot be bound as SQL parameters and are formatted into the command
    // text, so they are checked once here, before a command uses them.
    CheckSQLiteName(name);
    CheckSQLiteName(indexName);
}

void CKeyIdAndAuxTable::Create()
{
    ExecuteSQLiteCommand(FormatSQLiteCommand(u"CREATE TABLE %s (hashKey INT, id INT, aux INT);", name),
                         database.Handle());
}

void CKeyIdAndAuxTable::PrepareInsert()
{
    // One prepared statement serves all the inserts, so preparing while one is still held is an
    // error.
    AssertInSource(insertStatement.IsEmpty(), LshIndexWithSQLiteSource);
    insertStatement.Prepare(database.Handle(), FormatSQLiteCommand(u"INSERT INTO %s VALUES (?1, ?2, ?3)", name));
}

void CKeyIdAndAuxTable::AddRow(uint64_t key, int64_t id, int64_t auxData)
{
    AssertInSource(!insertStatement.IsEmpty(), LshIndexWithSQLiteSource);
    sqlite3_stmt* statement = insertStatement.Handle();
    // SQLite refuses to bind to a statement that was stepped and not reset. The reset also returns
    // the error of a failed previous step, which is then raised here.
    CheckSQLiteResult(statement, sqlite3_reset(statement), SQLITE_OK);
    // The cast keeps the bits of the key, so a key with its top bit set is passed as a negative
    // number.
    BindSQLiteValue(statement, 1, static_cast<int64_t>(key), widths.IsKey64);
    CheckSQLiteResult(statement, sqlite3_bind_int64(statement, 2, id), SQLITE_OK);
    BindSQLiteValue(statement, 3, auxData, widths.IsAux64);
    CheckSQLiteResult(statement, sqlite3_step(statement), SQLITE_DONE);
    // Reached only when the insert succeeded, so a failed row is not counted. Rows kept in memory
    // would now lack the new one and are dropped.
    rowsCount++;
    rowsInMemory.reset();
}

// True only for a table with exactly the columns hashKey, id and aux in that order, whose names in
// the schema stand for the expected objects. The declared column types are not compared, and rows
// is set only on success.
bool CKeyIdAndAuxTable::FitsStoredTable(int64_t& rows) const
{
    static const char* const columns[] = {"hashKey", "id", "aux"};
    CSQLiteStatement info(database.Handle(), FormatSQLiteCommand(u"PRAGMA table_info( %s )", name));
    int column = 0;
    while(StepSQLiteStatement(info.Handle())) {
        const auto* columnName = reinterpret_cast<const char*>(sqlite3_column_text(info.Handle(), 1));
        // The count is tested first, so a fourth column is refused before the name array is read
        // past its end. A table that does not exist gives no rows and fails the test after the
        // loop.
        if(column >= 3 || columnName == nullptr || std::strcmp(columnName, columns[column]) != 0) {
            return false;
        }
        column++;
    }
    if(column != 3) {
        return false;
    }
    // Each name stands for one object: the table itself, and its index if built.
    CSQLiteStatement objects(database.Handle(),
                             u"SELECT name, type, tbl_name FROM sqlite_master WHERE name = ?1 OR name = ?2");
    // Code page 65001 is UTF-8, the encoding sqlite3_bind_text expects.
    const BObj::CString utf8Name = name.CreateString(65001);
    const BObj::CString utf8IndexName = indexName.CreateString(65001);
    CheckSQLiteResult(objects.Handle(), sqlite3_bind_text(objects.Handle(), 1, utf8Name.Ptr(), -1, SQLITE_TRANSIENT),
                      SQLITE_OK);
    CheckSQLiteResult(objects.Handle(),
                      sqlite3_bind_text(objects.Handle(), 2, utf8IndexName.Ptr(), -1, SQLITE_TRANSIENT), SQLITE_OK);
    int tablesFound = 0;
    while(StepSQLiteStatement(objects.Handle())) {
        const auto* objectName = reinterpret_cast<const char*>(sqlite3_column_text(objects.Handle(), 0));
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(objects.Handle(), 1));
        const auto* table = reinterpret_cast<const char*>(sqlite3_column_text(objects.Handle(), 2));
        if(objectName == nullptr || type == nullptr || table == nullptr) {
            return false;
        }
        const bool isTable = std::strcmp(objectName, utf8Name.Ptr()) == 0;
        // The table's name must belong to a real table, since table_info also describes views. Any
        // other row found carries the index name and must be an index on this very table.
        if(isTable ? std::strcmp(type, "table") != 0
                   : std::strcmp(type, "index") != 0 || std::strcmp(table, utf8Name.Ptr()) != 0) {
            return false;
        }
        tablesFound += isTable ? 1 : 0;
    }
    // A missing index is accepted, as it may not have been built yet; a missing table is not.
    if(tablesFound != 1) {
        return false;
    }
    CSQLiteStatement count(database.Handle(), FormatSQLiteCommand(u"SELECT count(*) FROM %s;", name));
    BObjAssert(StepSQLiteStatement(count.Handle()));
    rows = sqlite3_column_int64(count.Handle(), 0);
    return true;
}

bool CKeyIdAndAuxTable::IsIndexBuilt() const
{
    CSQLiteStatement statement(database.Handle(), FormatSQLiteCommand(u"PRAGMA index_info( %s )", indexName));
    return StepSQLiteStatement(statement.Handle());
}

void CKeyIdAndAuxTable::BuildIndex()
{
    if(!IsIndexBuilt()) {
        ExecuteSQLiteCommand(
            FormatSQLiteCommand(u"CREATE INDEX IF NOT EXISTS %s ON %s (hashKey, id, aux)", indexName, name),
            database.Handle());
    }
}

void CKeyIdAndAuxTable::DropIndex()
{
    ExecuteSQLiteCommand(FormatSQLiteCommand(u"DROP INDEX IF EXISTS %s", indexName), database.Handle());
}

void CKeyIdAndAuxTable::GetMatchStatistics(int64_t& compared, int64_t& rejected, int64_t& readRows) const
{
    compared = statistics.ComparedPostingsCount;
    rejected = statistics.RejectedPostingsCount;
    readRows = statistics.ReadRowsCount;
}

void CKeyPostings::Clear()
{
    // The flag, not the -1, tells that there is no key: a 64-bit key with all bits set is also -1.
    key = -1;
    hasKey = false;
    postings.clear();
}

void CKeyPostings::SetKey(int64_t newKey)
{
    // Setting the current key again would throw away postings already gathered for it, so it is
    // refused.
    AssertInSource(!hasKey || newKey != key, LshIndexWithSQLiteSource);
    key = newKey;
    hasKey = true;
    postings.clear();
}

bool ReadNextKeyPostings(CKeyIdAndAuxCachedReader& reader, CKeyPostings& postings, CKeyPostingsLookAhead& lookAhead)
{
    return ReadNextKeyPostings([&](CKeyIdAndAux& row) { return reader.ReadNext(row); }, postings, lookAhead);
}

// Collects the rows of one key from a source that gives equal keys next to each other. For keys 5,
// 5, 7 the first call gathers both rows of 5, keeps 7 in the look-ahead and returns true; the
// second gathers 7 and returns false. False therefore means that the rows ran out, and the
// postings may still hold a last group to be processed. Pass the same look-ahead to each call on a
// source.
bool ReadNextKeyPostings(const std::function<bool(CKeyIdAndAux& row)>& readNext, CKeyPostings& postings,
                         CKeyPostingsLookAhead& lookAhead)
{
    postings.Clear();
    if(lookAhead.IsHeld) {
        postings.SetKey(lookAhead.Row.HashKey);
        postings.Add({lookAhead.Row.Id, lookAhead.Row.AuxData});
    }
    CKeyIdAndAux row;
    while(readNext(row)) {
        // Each row is noted before its key is compared, so when the key changes the row that
        // belongs to the next group is already held.
        lookAhead.IsHeld = true;
        lookAhead.Row = row;
        if(!postings.HasKey()) {
            postings.SetKey(row.HashKey);
        } else if(row.HashKey != postings.GetKey()) {
            return true;
        }
        postings.Add({row.Id, row.AuxData});
    }
    // The held row is already in the postings here; left held, it would come back as another group
    // on the next call.
    lookAhead.IsHeld = false;
    return false;
}

} // namespace Image
