#include "lsh/KeyIdAndAuxTable.h"

namespace Image {

CKeyIdAndAuxTable::CKeyIdAndAuxTable(CSQLiteDatabase& owner, const BObj::CUnicodeString& tableName,
                                     const BObj::CUnicodeString& tableIndexName, bool sorted, int64_t rows,
                                     CKeyTableWidths tableWidths)
    : name(tableName), indexName(tableIndexName), isSorted(sorted), rowsCount(rows), widths(tableWidths),
      database(owner)
{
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
    AssertInSource(insertStatement.IsEmpty(), LshIndexWithSQLiteSource);
    insertStatement.Prepare(database.Handle(), FormatSQLiteCommand(u"INSERT INTO %s VALUES (?1, ?2, ?3)", name));
}

void CKeyIdAndAuxTable::AddRow(uint64_t key, int64_t id, int64_t auxData)
{
    AssertInSource(!insertStatement.IsEmpty(), LshIndexWithSQLiteSource);
    sqlite3_stmt* statement = insertStatement.Handle();
    CheckSQLiteResult(statement, sqlite3_reset(statement), SQLITE_OK);
    BindSQLiteValue(statement, 1, static_cast<int64_t>(key), widths.IsKey64);
    CheckSQLiteResult(statement, sqlite3_bind_int64(statement, 2, id), SQLITE_OK);
    BindSQLiteValue(statement, 3, auxData, widths.IsAux64);
    CheckSQLiteResult(statement, sqlite3_step(statement), SQLITE_DONE);
    rowsCount++;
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
    key = -1;
    hasKey = false;
    postings.clear();
}

void CKeyPostings::SetKey(int64_t newKey)
{
    AssertInSource(!hasKey || newKey != key, LshIndexWithSQLiteSource);
    key = newKey;
    hasKey = true;
    postings.clear();
}

bool ReadNextKeyPostings(CKeyIdAndAuxCachedReader& reader, CKeyPostings& postings, CKeyPostingsLookAhead& lookAhead)
{
    postings.Clear();
    if(lookAhead.IsHeld) {
        postings.SetKey(lookAhead.Row.HashKey);
        postings.Add({lookAhead.Row.Id, lookAhead.Row.AuxData});
    }
    CKeyIdAndAux row;
    while(reader.ReadNext(row)) {
        lookAhead.IsHeld = true;
        lookAhead.Row = row;
        if(!postings.HasKey()) {
            postings.SetKey(row.HashKey);
        } else if(row.HashKey != postings.GetKey()) {
            return true;
        }
        postings.Add({row.Id, row.AuxData});
    }
    lookAhead.IsHeld = false;
    return false;
}

} // namespace Image
