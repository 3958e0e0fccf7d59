// One key table of the on-disk LSH index: the postings (hashKey, id, aux) of
// one LSH table in a SQLite table, with its compound index, its insert and
// the statistics of the last join over it; and the grouping of consecutive
// rows that share a hash key.
#pragma once
#include "lsh/InvertedLshMatchIndex.h"
#include "lsh/SQLiteCachedRows.h"
#include "lsh/SQLiteDatabase.h"
#include "brioobj/UnicodeString.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Image {

// What the last join over a table counted.
struct CKeyTableMatchStatistics {
    int64_t ComparedPostingsCount = 0;
    int64_t RejectedPostingsCount = 0;
    int64_t ReadRowsCount = 0;
};

class CKeyIdAndAuxTable {
public:
    // The database is borrowed and must outlive the table object. The names
    // must be plain SQL identifiers.
    CKeyIdAndAuxTable(CSQLiteDatabase& database, const BObj::CUnicodeString& name,
                      const BObj::CUnicodeString& indexName, bool isSorted, int64_t rowsCount, CKeyTableWidths widths);
    CKeyIdAndAuxTable(const CKeyIdAndAuxTable&) = delete;
    CKeyIdAndAuxTable& operator=(const CKeyIdAndAuxTable&) = delete;

    const BObj::CUnicodeString& Name() const { return name; }
    const BObj::CUnicodeString& IndexName() const { return indexName; }
    bool IsSorted() const { return isSorted; }
    int64_t RowsCount() const { return rowsCount; }
    CKeyTableWidths Widths() const { return widths; }
    CSQLiteDatabase& Database() const { return database; }

    // "CREATE TABLE <name> (hashKey INT, id INT, aux INT);"
    void Create();
    // Prepares "INSERT INTO <name> VALUES (?1, ?2, ?3)"; internal error when prepared before.
    void PrepareInsert();
    bool IsInsertPrepared() const { return !insertStatement.IsEmpty(); }
    void BeginTransaction() { database.BeginTransaction(); }
    // A transaction that only reads (ended by Commit).
    void BeginReading() { database.BeginReadTransaction(); }
    void Commit() { database.Commit(); }
    // Inserts one row: key and aux by the table's widths, the id as 64 bits.
    // The insert is prepared and a transaction open. The rows kept in memory go.
    void AddRow(uint64_t key, int64_t id, int64_t auxData);

    // The rows the table holds, in its order, as it gives them back, kept in
    // memory by its owner (null when not kept): joins read them from there.
    const std::shared_ptr<const std::vector<CKeyIdAndAux>>& RowsInMemory() const { return rowsInMemory; }
    void KeepRowsInMemory(std::shared_ptr<const std::vector<CKeyIdAndAux>> rows) { rowsInMemory = std::move(rows); }

    // Whether the database holds this table as the index made it: a table of
    // the columns hashKey, id and aux, and under the index's name nothing or
    // an index on this table. When it does, `rows` is the number of rows.
    bool FitsStoredTable(int64_t& rows) const;

    // The index "<index name>" exists ("PRAGMA index_info").
    bool IsIndexBuilt() const;
    // "CREATE INDEX IF NOT EXISTS <index> ON <name> (hashKey, id, aux)" unless built.
    void BuildIndex();
    // "DROP INDEX IF EXISTS <index>".
    void DropIndex();

    // The statistics of the last join, which resets and counts them.
    CKeyTableMatchStatistics& MatchStatistics() { return statistics; }
    void GetMatchStatistics(int64_t& compared, int64_t& rejected, int64_t& readRows) const;

private:
    BObj::CUnicodeString name;
    BObj::CUnicodeString indexName;
    bool isSorted;
    int64_t rowsCount;
    CKeyTableWidths widths;
    CSQLiteDatabase& database;
    CSQLiteStatement insertStatement;
    CKeyTableMatchStatistics statistics;
    std::shared_ptr<const std::vector<CKeyIdAndAux>> rowsInMemory;
};

// The postings of a run of rows with one hash key. The empty state is kept
// apart from the key, so that every stored key value (-1 included) groups.
class CKeyPostings {
public:
    void Clear();
    // Internal error when the postings have a key equal to the new one.
    void SetKey(int64_t key);
    void Add(const CIdAndAuxData& posting) { postings.push_back(posting); }
    bool IsEmpty() const { return !hasKey && postings.empty(); }
    bool HasKey() const { return hasKey; }
    int64_t GetKey() const { return key; }
    const std::vector<CIdAndAuxData>& GetPostings() const { return postings; }

private:
    int64_t key = -1;
    bool hasKey = false;
    std::vector<CIdAndAuxData> postings;
};

// The row read past the end of a group, kept by the caller between calls.
struct CKeyPostingsLookAhead {
    bool IsHeld = false;
    CKeyIdAndAux Row;
};

// Fills the postings with the next run of rows of one key (rows must come in
// key order). True when more rows may follow; the caller processes non-empty
// postings after every call and stops after the first false.
bool ReadNextKeyPostings(CKeyIdAndAuxCachedReader& reader, CKeyPostings& postings, CKeyPostingsLookAhead& lookAhead);
// The same over any source of rows (ReadNext answers false at their end).
bool ReadNextKeyPostings(const std::function<bool(CKeyIdAndAux& row)>& readNext, CKeyPostings& postings,
                         CKeyPostingsLookAhead& lookAhead);

} // namespace Image
