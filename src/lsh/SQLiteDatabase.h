// The SQLite access layer of the on-disk LSH index: one connection
// (CSQLiteDatabase), one prepared statement (CSQLiteStatement) and the routine
// that runs a command and fails loudly (ExecuteSQLiteCommand). Binding,
// stepping, resetting and reading columns are done by the users on the
// statement's handle with the SQLite API; the checks below give their
// failures the same traced message.
//
// The databases are scratch and index files that their owners rebuild rather
// than repair: every connection runs without a rollback journal and without
// disk synchronisation, and bulk inserts go into explicit transactions. So
// that a write cut short (an exception, a full disk, a crash) is never read
// back as if it were whole, an open transaction is marked in the file
// ("PRAGMA user_version") until it is committed; a file that still carries
// the mark is refused when it is opened again.
//
// A file that SQLite finds damaged or that is no database at all (its
// results SQLITE_CORRUPT and SQLITE_NOTADB, at any call) is bad stored data:
// ERR_LSH_DATABASE_DAMAGED with the database's file name and SQLite's text,
// not an internal error, and nothing is traced.
//
// SQL text is built only from fixed formats and names the index makes itself
// (FormatSQLiteCommand refuses any other name); values go through bound
// parameters. Paths and commands reach SQLite as UTF-8.
#pragma once
#include "brioobj/Errors.h"
#include "brioobj/UnicodeString.h"
#include <sqlite3.h>

namespace Image {

// A damaged file, or one that is not the index's own; parameter 1 is the
// path, 2 what is wrong.
extern const BObj::CError ERR_LSH_DATABASE_DAMAGED;
// A file refused because a write into it was cut short; parameter 1 is the path.
extern const BObj::CError ERR_LSH_DATABASE_HALF_WRITTEN;

// One connection, used by one thread at a time. Not copied; destroying it
// closes the connection.
class CSQLiteDatabase {
public:
    // A file path (created when missing), or an empty path for a private
    // temporary database that disappears with the connection. Internal error
    // when SQLite cannot open it; ERR_LSH_DATABASE_HALF_WRITTEN for a file
    // left with an open transaction.
    explicit CSQLiteDatabase(const BObj::CUnicodeString& path);
    ~CSQLiteDatabase() { Close(); }
    CSQLiteDatabase(const CSQLiteDatabase&) = delete;
    CSQLiteDatabase& operator=(const CSQLiteDatabase&) = delete;

    // Compares the file's length with its pages' and its format with the one
    // written, and (with `structure`) reads the whole file through SQLite's
    // structural check ("PRAGMA quick_check"): ERR_LSH_DATABASE_DAMAGED when
    // it finds damage.
    void CheckIntegrity(bool structure = true) const;

    // Closes the connection; a failure is traced, never raised. A connection
    // that still has statements is closed when its last statement goes.
    void Close() noexcept;

    // "BEGIN TRANSACTION" unless one is open (then nothing).
    void BeginTransaction();
    // A transaction for reading only: it writes no mark, so the file stays
    // byte for byte as it was (a write inside it is an internal error of
    // the caller's making). Nothing when one is open.
    void BeginReadTransaction();
    // "COMMIT" when a transaction is open (else nothing).
    void Commit();
    // After a failure inside a transaction: commits what SQLite still holds
    // open, so that the owner can drop what it made; when SQLite has already
    // given the transaction up (a full disk), the file keeps its open
    // transaction mark and is refused at its next opening. Never throws.
    void EndFailedTransaction() noexcept;

    bool IsInTransaction() const { return isInTransaction; }
    sqlite3* Handle() const { return handle; }

private:
    sqlite3* handle = nullptr;
    bool isInTransaction = false;
    // The open transaction carries the mark in the file.
    bool isMarked = false;

    void setTransactionMark(bool isOpen);
};

// Runs a command. On failure writes through the trace
// "\nSQLite error: <SQLite's text> (errorCode <code>)\ncommand: '<command>'\n"
// and raises an internal error (ERR_LSH_DATABASE_DAMAGED for a damaged file). A null
// connection is an internal error.
void ExecuteSQLiteCommand(const BObj::CUnicodeString& command, sqlite3* database);

// One prepared statement; destroying it finalizes the statement.
class CSQLiteStatement {
public:
    CSQLiteStatement() = default;
    // Prepares the text; internal error (with the traced message) on failure.
    CSQLiteStatement(sqlite3* database, const BObj::CUnicodeString& sql);
    ~CSQLiteStatement() { Finalize(); }
    CSQLiteStatement(const CSQLiteStatement&) = delete;
    CSQLiteStatement& operator=(const CSQLiteStatement&) = delete;

    // Prepares into an empty holder; internal error when one is held.
    void Prepare(sqlite3* database, const BObj::CUnicodeString& sql);
    // Finalizes the statement held, if any; the holder is empty afterwards.
    void Finalize() noexcept;

    bool IsEmpty() const { return handle == nullptr; }
    sqlite3_stmt* Handle() const { return handle; }

private:
    sqlite3_stmt* handle = nullptr;
};

// The file of the connection's main database, "(temporary database)" for a
// private one.
BObj::CUnicodeString SQLiteDatabaseName(sqlite3* database);
// Raises ERR_LSH_DATABASE_DAMAGED for the connection's file with the first
// line of the reason.
[[noreturn]] void GenerateDamagedDatabase(sqlite3* database, const BObj::CUnicodeString& reason);

// Whether a name may go into SQL text: letters, digits and '_', not starting
// with a digit, 1 to 128 characters.
bool IsSQLiteName(const BObj::CUnicodeString& name);
// The same as a precondition: internal error otherwise.
void CheckSQLiteName(const BObj::CUnicodeString& name);
// A fixed format whose "%s" (one or two) are filled with checked names.
BObj::CUnicodeString FormatSQLiteCommand(const char16_t* format, const BObj::CUnicodeString& name);
BObj::CUnicodeString FormatSQLiteCommand(const char16_t* format, const BObj::CUnicodeString& first,
                                         const BObj::CUnicodeString& second);

// A result of a call on a statement that is not the expected one: traces
// SQLite's message, the result and the statement's text as
// ExecuteSQLiteCommand does, then raises an internal error
// (ERR_LSH_DATABASE_DAMAGED for a damaged file).
void CheckSQLiteResult(sqlite3_stmt* statement, int result, int expected);
// Steps the statement: true for a row, false at SQLITE_DONE; any other
// result fails as CheckSQLiteResult.
bool StepSQLiteStatement(sqlite3_stmt* statement);

} // namespace Image
