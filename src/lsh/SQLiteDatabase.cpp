#include "lsh/SQLiteDatabase.h"
#include "brioobj/String.h"
#include "brioobj/Trace.h"
#include <unistd.h>

namespace Image {

BOBJ_ERROR(ERR_LSH_DATABASE_DAMAGED, u"The database '%1' is damaged or not the index's own: %2");
BOBJ_ERROR(ERR_LSH_DATABASE_HALF_WRITTEN,
           u"The database '%1' was left half-written by an interrupted write and must be built anew");

namespace {

// The value of "PRAGMA user_version" while a transaction of ours is open.
constexpr int openTransactionMark = 1;

BObj::CUnicodeString fromSQLite(const char* text)
{
    return BObj::CString(text != nullptr ? text : "").CreateUnicodeString(65001);
}

// The message of a failed call: SQLite's text, the result code, then what
// was asked ("command" with the SQL text, or "file" with the path opened).
void traceSQLiteError(const BObj::CUnicodeString& sqliteText, int code, const BObj::CUnicodeString& subject,
                      const char16_t* subjectKind = u"command")
{
    const BObj::CUnicodeString message = BObj::Sprintf(u"\nSQLite error: %s (errorCode %d)\n%s: '%s'\n",
                                                       sqliteText.Ptr(), code, subjectKind, subject.Ptr());
    BObj::Trace(u"%s", message.Ptr());
}

// A result that shows the file itself to be damaged or not a database at
// all: stored data, not a fault of the program.
bool isDamagedFileResult(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

[[noreturn]] void failOpening(sqlite3* handle, int code, const BObj::CUnicodeString& path)
{
    const BObj::CUnicodeString text = fromSQLite(handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(code));
    sqlite3_close(handle);
    if(isDamagedFileResult(code)) {
        BObj::GenerateCheck(ERR_LSH_DATABASE_DAMAGED, path, text);
    }
    traceSQLiteError(text, code, path, u"file");
    BObj::GenerateInternalError(__FILE__, __LINE__);
}

// A failed call on the connection: bad data for a damaged file (the error
// carries SQLite's text), else the traced message and an internal error.
[[noreturn]] void failCall(sqlite3* database, int code, const BObj::CUnicodeString& sqliteText,
                           const BObj::CUnicodeString& subject, const char* sourceFile, int line)
{
    if(database != nullptr && isDamagedFileResult(code)) {
        GenerateDamagedDatabase(database, sqliteText);
    }
    traceSQLiteError(sqliteText, code, subject);
    BObj::GenerateInternalError(sourceFile, line);
}

// The first statements of a connection read the file's header: any failure
// there but of memory or of the system (a file of an unknown or newer format
// among others) says the file is not a database of ours.
bool isOpeningDamage(int code)
{
    const int primary = code & 0xff;
    return isDamagedFileResult(code) || primary == SQLITE_ERROR || primary == SQLITE_FORMAT;
}

// Runs one statement of the opening; the first column of its first row (0 without a row).
int runOpeningStatement(sqlite3* handle, const char16_t* sql)
{
    sqlite3_stmt* statement = nullptr;
    const BObj::CUnicodeString command(sql);
    int code = sqlite3_prepare_v2(handle, command.CreateString(0).Ptr(), -1, &statement, nullptr);
    int value = 0;
    if(code == SQLITE_OK) {
        code = sqlite3_step(statement);
        if(code == SQLITE_ROW) {
            value = sqlite3_column_int(statement, 0);
            code = SQLITE_OK;
        } else if(code == SQLITE_DONE) {
            code = SQLITE_OK;
        }
    }
    const BObj::CUnicodeString text = fromSQLite(sqlite3_errmsg(handle));
    sqlite3_finalize(statement);
    if(code != SQLITE_OK) {
        if(isOpeningDamage(code)) {
            GenerateDamagedDatabase(handle, text);
        }
        traceSQLiteError(text, code, command);
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return value;
}

bool isIdentifierStart(char16_t ch)
{
    return ch == u'_' || (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z');
}

} // namespace

CSQLiteDatabase::CSQLiteDatabase(const BObj::CUnicodeString& path)
{
    const BObj::CString utf8Path = path.CreateString(0);
    // A connection is used by one thread at a time: SQLite's lock around
    // every call on it would only cost time.
    const int code = sqlite3_open_v2(path.IsEmpty() ? nullptr : utf8Path.Ptr(), &handle,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if(code != SQLITE_OK) {
        failOpening(handle, code, path);
    }
    try {
        runOpeningStatement(handle, u"PRAGMA journal_mode = OFF");
        runOpeningStatement(handle, u"PRAGMA synchronous = OFF");
        if(runOpeningStatement(handle, u"PRAGMA user_version") == openTransactionMark) {
            BObj::Trace(u"The database '%s' still carries the mark of an open transaction", path.Ptr());
            BObj::GenerateCheck(ERR_LSH_DATABASE_HALF_WRITTEN, path);
        }
    } catch(...) {
        sqlite3_close(handle);
        handle = nullptr;
        throw;
    }
}

namespace {

// The pages the header counts times the page size (0 when either is unknown).
int64_t storedPagesBytes(sqlite3* handle)
{
    CSQLiteStatement pages(handle, u"PRAGMA page_count");
    CSQLiteStatement pageSize(handle, u"PRAGMA page_size");
    if(!StepSQLiteStatement(pages.Handle()) || !StepSQLiteStatement(pageSize.Handle())) {
        return 0;
    }
    return sqlite3_column_int64(pages.Handle(), 0) * sqlite3_column_int64(pageSize.Handle(), 0);
}

// The length of the connection's main file (-1 without one).
int64_t mainFileLength(sqlite3* handle)
{
    sqlite3_file* file = nullptr;
    sqlite3_int64 length = -1;
    if(sqlite3_file_control(handle, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
       file->pMethods == nullptr || file->pMethods->xFileSize(file, &length) != SQLITE_OK) {
        return -1;
    }
    return length;
}

} // namespace

void CSQLiteDatabase::CheckIntegrity(bool structure) const
{
    // SQLite writes whole pages: a file of another length was cut or extended.
    const int64_t length = mainFileLength(handle);
    if(length > 0 && length != storedPagesBytes(handle)) {
        GenerateDamagedDatabase(handle, u"the file is not as long as its pages");
    }
    // A file we may write that SQLite opens only for reading carries a
    // header of a format it does not write.
    const char* file = sqlite3_db_filename(handle, "main");
    if(sqlite3_db_readonly(handle, "main") == 1 && file != nullptr && file[0] != '\0' && access(file, W_OK) == 0) {
        GenerateDamagedDatabase(handle, u"its header names a format that cannot be written");
    }
    if(!structure) {
        return;
    }
    CSQLiteStatement check(handle, u"PRAGMA quick_check");
    while(StepSQLiteStatement(check.Handle())) {
        const unsigned char* line = sqlite3_column_text(check.Handle(), 0);
        const BObj::CUnicodeString text = fromSQLite(reinterpret_cast<const char*>(line));
        if(text != u"ok") {
            GenerateDamagedDatabase(handle, text);
        }
    }
}

void CSQLiteDatabase::Close() noexcept
{
    if(handle == nullptr) {
        return;
    }
    if(sqlite3_close(handle) != SQLITE_OK) {
        BObj::Trace(u"%s", fromSQLite(sqlite3_errmsg(handle)).Ptr());
        // The connection goes when its last statement is finalized.
        sqlite3_close_v2(handle);
    }
    handle = nullptr;
    isInTransaction = false;
}

void CSQLiteDatabase::setTransactionMark(bool isOpen)
{
    ExecuteSQLiteCommand(isOpen ? u"PRAGMA user_version = 1" : u"PRAGMA user_version = 0", handle);
}

void CSQLiteDatabase::BeginTransaction()
{
    if(isInTransaction) {
        return;
    }
    setTransactionMark(true);
    try {
        ExecuteSQLiteCommand(u"BEGIN TRANSACTION", handle);
    } catch(...) {
        // Nothing was written: the mark goes again if it can.
        try {
            setTransactionMark(false);
        } catch(const std::exception&) {
        }
        throw;
    }
    isInTransaction = true;
    isMarked = true;
}

void CSQLiteDatabase::BeginReadTransaction()
{
    if(isInTransaction) {
        return;
    }
    ExecuteSQLiteCommand(u"PRAGMA query_only = ON", handle);
    try {
        ExecuteSQLiteCommand(u"BEGIN DEFERRED TRANSACTION", handle);
    } catch(...) {
        try {
            ExecuteSQLiteCommand(u"PRAGMA query_only = OFF", handle);
        } catch(const std::exception&) {
        }
        throw;
    }
    isInTransaction = true;
    isMarked = false;
}

void CSQLiteDatabase::Commit()
{
    if(!isInTransaction) {
        return;
    }
    ExecuteSQLiteCommand(u"COMMIT", handle);
    isInTransaction = false;
    if(isMarked) {
        setTransactionMark(false);
    } else {
        ExecuteSQLiteCommand(u"PRAGMA query_only = OFF", handle);
    }
}

void CSQLiteDatabase::EndFailedTransaction() noexcept
{
    if(!isInTransaction || handle == nullptr) {
        return;
    }
    if(sqlite3_get_autocommit(handle) != 0) {
        // SQLite gave the transaction up; without a journal what it had
        // written may be damaged, so the mark stays.
        isInTransaction = false;
        return;
    }
    try {
        Commit();
    } catch(const std::exception& e) {
        isInTransaction = false;
        BObj::Trace("WARNING: the transaction after a failure was not committed: %s", e.what());
    }
}

void ExecuteSQLiteCommand(const BObj::CUnicodeString& command, sqlite3* database)
{
    BObjAssert(database != nullptr);
    char* errorText = nullptr;
    const int code = sqlite3_exec(database, command.CreateString(0).Ptr(), nullptr, nullptr, &errorText);
    if(code != SQLITE_OK) {
        const BObj::CUnicodeString text = fromSQLite(errorText != nullptr ? errorText : sqlite3_errmsg(database));
        sqlite3_free(errorText);
        failCall(database, code, text, command, __FILE__, __LINE__);
    }
}

CSQLiteStatement::CSQLiteStatement(sqlite3* database, const BObj::CUnicodeString& sql)
{
    Prepare(database, sql);
}

void CSQLiteStatement::Prepare(sqlite3* database, const BObj::CUnicodeString& sql)
{
    BObjAssert(handle == nullptr && database != nullptr);
    const int code = sqlite3_prepare_v2(database, sql.CreateString(0).Ptr(), -1, &handle, nullptr);
    if(code != SQLITE_OK) {
        sqlite3_finalize(handle);
        handle = nullptr;
        failCall(database, code, fromSQLite(sqlite3_errmsg(database)), sql, __FILE__, __LINE__);
    }
}

void CSQLiteStatement::Finalize() noexcept
{
    if(handle != nullptr) {
        sqlite3_finalize(handle);
        handle = nullptr;
    }
}

BObj::CUnicodeString SQLiteDatabaseName(sqlite3* database)
{
    const char* name = sqlite3_db_filename(database, "main");
    return name != nullptr && *name != '\0' ? fromSQLite(name) : BObj::CUnicodeString(u"(temporary database)");
}

void GenerateDamagedDatabase(sqlite3* database, const BObj::CUnicodeString& reason)
{
    // The first finding is enough to tell the damage (the check's report
    // starts with a heading line "*** in database main ***").
    BObj::CUnicodeString first = reason;
    if(first.Left(3) == u"***" && first.Find(u'\n') >= 0) {
        first = first.Mid(first.Find(u'\n') + 1, first.Length());
    }
    const int lineEnd = first.Find(u'\n');
    BObj::GenerateCheck(ERR_LSH_DATABASE_DAMAGED, SQLiteDatabaseName(database),
                        lineEnd >= 0 ? first.Left(lineEnd) : first);
}

bool IsSQLiteName(const BObj::CUnicodeString& name)
{
    bool isPlain = name.Length() >= 1 && name.Length() <= 128 && isIdentifierStart(name[0]);
    for(int i = 1; isPlain && i < name.Length(); i++) {
        isPlain = isIdentifierStart(name[i]) || (name[i] >= u'0' && name[i] <= u'9');
    }
    return isPlain;
}

void CheckSQLiteName(const BObj::CUnicodeString& name)
{
    BObjAssert(IsSQLiteName(name));
}

BObj::CUnicodeString FormatSQLiteCommand(const char16_t* format, const BObj::CUnicodeString& name)
{
    CheckSQLiteName(name);
    return BObj::Sprintf(format, name.Ptr());
}

BObj::CUnicodeString FormatSQLiteCommand(const char16_t* format, const BObj::CUnicodeString& first,
                                         const BObj::CUnicodeString& second)
{
    CheckSQLiteName(first);
    CheckSQLiteName(second);
    return BObj::Sprintf(format, first.Ptr(), second.Ptr());
}

void CheckSQLiteResult(sqlite3_stmt* statement, int result, int expected)
{
    if(result == expected) {
        return;
    }
    sqlite3* database = sqlite3_db_handle(statement);
    failCall(database, result, fromSQLite(database != nullptr ? sqlite3_errmsg(database) : sqlite3_errstr(result)),
             fromSQLite(sqlite3_sql(statement)), __FILE__, __LINE__);
}

bool StepSQLiteStatement(sqlite3_stmt* statement)
{
    const int result = sqlite3_step(statement);
    if(result == SQLITE_ROW) {
        return true;
    }
    CheckSQLiteResult(statement, result, SQLITE_DONE);
    return false;
}

} // namespace Image
