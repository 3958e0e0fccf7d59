// What the tests of the SQLite base of the on-disk index share: the trace,
// the commands a connection runs, and small readers and fillers of tables.
#pragma once
#include "lsh/KeyIdAndAuxTable.h"
#include "lsh/SQLiteDatabase.h"
#include "brioobj/String.h"
#include "brioobj/Trace.h"
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace SQLiteTest {

// Captures the trace while it lives.
class CTraceLines {
public:
    // The sink holds a pointer to this object, so the object must stay where it was built.
    // SetTraceSink hands back the sink in use before, which the destructor installs again; nested
    // captures therefore have to end in reverse order, as scopes do.
    CTraceLines()
        : previous(BObj::SetTraceSink(
              [this](const BObj::CUnicodeString& text) { lines.push_back(text.CreateString().Str()); }))
    {
    }
    ~CTraceLines() { BObj::SetTraceSink(previous); }
    const std::vector<std::string>& Lines() const { return lines; }
    bool Contains(const std::string& text) const
    {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

private:
    // Declared before previous because members are built in this order: the sink is installed
    // while previous is initialized and may append to lines from then on.
    std::vector<std::string> lines;
    BObj::TTraceSink previous;
};

// The commands a connection runs while the object lives (as SQLite sees them).
class CStatementLog {
public:
    explicit CStatementLog(sqlite3* handle) : database(handle)
    {
        // SQLite keeps one trace callback per connection, so this replaces any other, and the
        // destructor clears it instead of restoring one. The connection has to outlive the log.
        sqlite3_trace_v2(database, SQLITE_TRACE_STMT, &CStatementLog::onStatement, this);
    }
    ~CStatementLog() { sqlite3_trace_v2(database, 0, nullptr, nullptr); }
    // Compares the whole text as it was prepared, so a bound parameter still reads ?1 and not its
    // value.
    int Count(const std::string& command) const
    {
        return static_cast<int>(std::count(statements.begin(), statements.end(), command));
    }
    int CountStartingWith(const std::string& prefix) const
    {
        return static_cast<int>(std::count_if(statements.begin(), statements.end(),
                                              [&](const std::string& s) { return s.starts_with(prefix); }));
    }

private:
    static int onStatement(unsigned, void* context, void* statement, void*)
    {
        const char* text = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        static_cast<CStatementLog*>(context)->statements.push_back(text != nullptr ? text : "");
        return 0;
    }
    sqlite3* database;
    std::vector<std::string> statements;
};

inline void Exec(Image::CSQLiteDatabase& database, const std::string& command)
{
    Image::ExecuteSQLiteCommand(BObj::CString(command).CreateUnicodeString(), database.Handle());
}

// The integer columns of every row the query answers.
inline std::vector<std::vector<int64_t>> Query(Image::CSQLiteDatabase& database, const std::string& sql)
{
    Image::CSQLiteStatement statement(database.Handle(), BObj::CString(sql).CreateUnicodeString());
    std::vector<std::vector<int64_t>> rows;
    while(Image::StepSQLiteStatement(statement.Handle())) {
        std::vector<int64_t>& row = rows.emplace_back();
        for(int c = 0; c < sqlite3_column_count(statement.Handle()); c++) {
            // The integer conversion gives 0 for NULL and for text that does not start with a
            // number.
            row.push_back(sqlite3_column_int64(statement.Handle(), c));
        }
    }
    return rows;
}

inline int64_t Count(Image::CSQLiteDatabase& database, const std::string& table)
{
    // A count without grouping answers exactly one row, so [0][0] exists for an empty table too.
    return Query(database, "SELECT count(*) FROM " + table)[0][0];
}

// The names of the tables of the connection, ordinary ones first, each sorted.
inline std::vector<std::string> TableNames(Image::CSQLiteDatabase& database, const std::string& schema = "main")
{
    // The schema has to be named: a bare sqlite_master lists the main schema only, and temporary
    // tables would be missed.
    Image::CSQLiteStatement statement(
        database.Handle(),
        BObj::CString("SELECT name FROM " + schema + ".sqlite_master WHERE type = 'table' ORDER BY name")
            .CreateUnicodeString());
    std::vector<std::string> names;
    while(Image::StepSQLiteStatement(statement.Handle())) {
        // Copied into a string at once, since SQLite's text pointer is valid only until the next
        // step.
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement.Handle(), 0)));
    }
    return names;
}

inline BObj::CUnicodeString U(const std::string& text)
{
    return BObj::CString(text).CreateUnicodeString();
}

// A key table of the given widths filled with the rows, in one transaction.
inline void FillKeyTable(Image::CSQLiteDatabase& database, const std::string& name,
                         const std::vector<Image::CKeyIdAndAux>& rows, Image::CKeyTableWidths widths = {true, true})
{
    Image::CKeyIdAndAuxTable table(database, U(name), U(name + "_index"), false, 0, widths);
    table.Create();
    // The table must exist by now, as SQLite resolves table names when it prepares a statement.
    table.PrepareInsert();
    table.BeginTransaction();
    for(const Image::CKeyIdAndAux& row : rows) {
        // The cast keeps the bits of a negative key: -40 goes in as 2^64 - 40 and, with wide keys,
        // reads back as -40.
        table.AddRow(static_cast<uint64_t>(row.HashKey), row.Id, row.AuxData);
    }
    table.Commit();
}

// Rows come in rowid order, so a caller can check the order a sort wrote. The widths have to be
// those the table was filled with.
inline std::vector<Image::CKeyIdAndAux> ReadKeyTable(Image::CSQLiteDatabase& database, const std::string& name,
                                                     Image::CKeyTableWidths widths = {true, true})
{
    Image::CSQLiteStatement select(database.Handle(), U("SELECT * FROM " + name));
    Image::CKeyIdAndAuxCachedReader reader(select.Handle(), widths);
    std::vector<Image::CKeyIdAndAux> rows;
    Image::CKeyIdAndAux row;
    while(reader.ReadNext(row)) {
        rows.push_back(row);
    }
    return rows;
}

} // namespace SQLiteTest
