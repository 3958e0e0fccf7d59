/*
 * Tests the layer over SQLite: connections, prepared statements, transactions and the building of
 * SQL text. A failed command traces one line with SQLite's text and raises an internal error with
 * the source SQLiteDatabase, and misuse of the classes raises the same kind of error. A damaged or
 * half-written file instead raises a check error that carries the path as its first parameter. The
 * tests take the first kind through InternalErrorSource and the second through CheckErrorOf.
 */
#include "lsh/SQLiteDatabase.h"
#include "SQLiteTestSupport.h"
#include "support/ErrorChecks.h"
#include "support/TempFolder.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <functional>
#include <memory>

using namespace SQLiteTest;
using TestSupport::InternalErrorSource;

TEST(SQLiteDatabaseTest, FailedCommandTracesSQLiteTextCodeAndCommandThenRaises)
{
    Image::CSQLiteDatabase database({});
    CTraceLines trace;
    EXPECT_EQ(InternalErrorSource([&] { Exec(database, "SELEC 1"); }), "SQLiteDatabase");
    // One line: the message, and no message box beside it.
    ASSERT_EQ(trace.Lines().size(), 1u);
    EXPECT_EQ(trace.Lines()[0], "\nSQLite error: near \"SELEC\": syntax error (errorCode 1)\ncommand: 'SELEC 1'\n");
}

TEST(SQLiteDatabaseTest, FailedPrepareAndStepTraceTheSameForm)
{
    Image::CSQLiteDatabase database({});
    Exec(database, "CREATE TABLE t (a INT UNIQUE)");
    CTraceLines trace;
    EXPECT_EQ(InternalErrorSource([&] { Image::CSQLiteStatement s(database.Handle(), u"SELECT * FROM missing"); }),
              "SQLiteDatabase");
    Image::CSQLiteStatement insert(database.Handle(), u"INSERT INTO t VALUES (1)");
    EXPECT_FALSE(Image::StepSQLiteStatement(insert.Handle()));
    // The reset lets the same INSERT run again, and its second 1 breaks the UNIQUE rule. The step
    // before returned false because an INSERT yields no row.
    sqlite3_reset(insert.Handle());
    EXPECT_EQ(InternalErrorSource([&] { Image::StepSQLiteStatement(insert.Handle()); }), "SQLiteDatabase");
    ASSERT_EQ(trace.Lines().size(), 2u);
    EXPECT_EQ(trace.Lines()[0],
              "\nSQLite error: no such table: missing (errorCode 1)\ncommand: 'SELECT * FROM missing'\n");
    EXPECT_EQ(trace.Lines()[1],
              "\nSQLite error: UNIQUE constraint failed: t.a (errorCode 19)\ncommand: 'INSERT INTO t VALUES (1)'\n");
}

TEST(SQLiteDatabaseTest, TransactionsIssueOneBeginAndOneCommit)
{
    Image::CSQLiteDatabase database({});
    CStatementLog log(database.Handle());
    // With no transaction open nothing is sent; SQLite would answer a bare COMMIT with an error.
    database.Commit();
    EXPECT_EQ(log.Count("COMMIT"), 0);
    database.BeginTransaction();
    // SQLite refuses a BEGIN inside a transaction, so the second call has to be skipped. The calls
    // are not counted either: the first Commit ends the transaction.
    database.BeginTransaction();
    EXPECT_TRUE(database.IsInTransaction());
    EXPECT_EQ(log.Count("BEGIN TRANSACTION"), 1);
    database.Commit();
    database.Commit();
    EXPECT_FALSE(database.IsInTransaction());
    EXPECT_EQ(log.Count("COMMIT"), 1);
}

TEST(SQLiteDatabaseTest, EmptyPathIsAPrivateTemporaryDatabase)
{
    Image::CSQLiteDatabase first({});
    Exec(first, "CREATE TABLE t (a INT)");
    Image::CSQLiteDatabase second({});
    // SQLite reports no file name for such a database, and each connection gets its own, so the
    // table made in the first does not show in the second.
    EXPECT_EQ(std::string(sqlite3_db_filename(first.Handle(), "main")), "");
    EXPECT_TRUE(TableNames(second).empty());
}

TEST(SQLiteDatabaseTest, FileConnectionRunsWithoutJournalAndSyncUnderItsUtf8Path)
{
    TestSupport::CTempFolder folder("ia-sqlite");
    const std::string name = "Indexé 日本.dat";
    {
        Image::CSQLiteDatabase database(folder.UPath(name));
        Exec(database, "CREATE TABLE t (a INT)");
        EXPECT_EQ(Query(database, "PRAGMA synchronous")[0][0], 0);
        // The journal mode comes back as text, so it is read by hand where Query gives integers.
        Image::CSQLiteStatement mode(database.Handle(), u"PRAGMA journal_mode");
        ASSERT_TRUE(Image::StepSQLiteStatement(mode.Handle()));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(mode.Handle(), 0))), "off");
    }
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder.Path(name))));
    Image::CSQLiteDatabase reopened(folder.UPath(name));
    EXPECT_EQ(TableNames(reopened), std::vector<std::string>{"t"});
}

TEST(SQLiteDatabaseTest, UnopenableAndForeignFilesAreRefusedWithSQLiteText)
{
    TestSupport::CTempFolder folder("ia-sqlite");
    // These bytes hold no SQLite header. sqlite3_open alone does not read the file, so the
    // constructor has to make a first read for the refusal to come at opening.
    folder.Write("notes.dat", std::string(4096, 'x'));
    CTraceLines trace;
    // SQLite creates a missing file but not a missing folder, hence code 14.
    EXPECT_EQ(InternalErrorSource([&] { Image::CSQLiteDatabase d(folder.UPath("missing/folder/index.dat")); }),
              "SQLiteDatabase");
    EXPECT_TRUE(trace.Contains("\nSQLite error: unable to open database file (errorCode 14)\nfile: '" +
                               folder.Path("missing/folder/index.dat") + "'\n"));
    // Another program's file is bad data, named by its path with SQLite's text, and traces nothing.
    const size_t traced = trace.Lines().size();
    const BObj::CCheckError error = TestSupport::CheckErrorOf([&] { Image::CSQLiteDatabase d(folder.UPath("notes.dat")); });
    EXPECT_STREQ(error.Error().Identifier(), "ERR_LSH_DATABASE_DAMAGED");
    EXPECT_EQ(error.Param(1), folder.UPath("notes.dat"));
    EXPECT_EQ(error.Param(2), u"file is not a database");
    EXPECT_EQ(trace.Lines().size(), traced);
}

TEST(SQLiteDatabaseTest, FileLeftInsideATransactionIsRefusedAtItsNextOpening)
{
    TestSupport::CTempFolder folder("ia-sqlite");
    const BObj::CUnicodeString path = folder.UPath("index.dat");
    {
        Image::CSQLiteDatabase database(path);
        Exec(database, "CREATE TABLE t (a INT)");
        // With the journal off SQLite keeps nothing to roll an unfinished transaction back with,
        // so the next opening refuses the file instead of reading what was left.
        database.BeginTransaction();
        Exec(database, "INSERT INTO t VALUES (1)");
        // Closed without its commit, as when the writer's process stops.
    }
    const BObj::CCheckError error = TestSupport::CheckErrorOf([&] { Image::CSQLiteDatabase d(path); });
    EXPECT_STREQ(error.Error().Identifier(), "ERR_LSH_DATABASE_HALF_WRITTEN");
    EXPECT_EQ(error.Param(1), path);
    {
        TestSupport::CTempFolder other("ia-sqlite");
        Image::CSQLiteDatabase database(other.UPath("index.dat"));
        Exec(database, "CREATE TABLE t (a INT)");
        database.BeginTransaction();
        Exec(database, "INSERT INTO t VALUES (1)");
        // The same steps with a commit give a file that opens again, so the refusal above comes
        // from the missing commit.
        database.Commit();
        database.Close();
        Image::CSQLiteDatabase reopened(other.UPath("index.dat"));
        EXPECT_EQ(Count(reopened, "t"), 1);
    }
}

TEST(SQLiteDatabaseTest, CloseWithAnOpenStatementTracesAndGoesOn)
{
    // The pointer lets the test destroy the connection while the statement still exists; as plain
    // locals they would go in the reverse order.
    auto database = std::make_unique<Image::CSQLiteDatabase>(BObj::CUnicodeString());
    Image::CSQLiteStatement statement(database->Handle(), u"SELECT 1");
    CTraceLines trace;
    database.reset();
    EXPECT_TRUE(trace.Contains("unable to close due to unfinalized statements"));
    // The connection goes with its last statement (the leak check sees it).
    statement.Finalize();
}

TEST(SQLiteDatabaseTest, StatementHolderPreparesOnce)
{
    Image::CSQLiteDatabase database({});
    Image::CSQLiteStatement statement;
    EXPECT_TRUE(statement.IsEmpty());
    statement.Prepare(database.Handle(), u"SELECT 1");
    // The second SQL text is valid, so the refusal is for the statement already held, which a
    // replacement would leave unfinalized.
    EXPECT_EQ(InternalErrorSource([&] { statement.Prepare(database.Handle(), u"SELECT 2"); }), "SQLiteDatabase");
    EXPECT_EQ(InternalErrorSource([&] { Image::ExecuteSQLiteCommand(u"SELECT 1", nullptr); }), "SQLiteDatabase");
}

TEST(SQLiteDatabaseTest, OnlyPlainNamesGoIntoSQLText)
{
    // SQLite binds values, not table or index names, so names have to be pasted into the text and
    // are checked first.
    EXPECT_EQ(Image::FormatSQLiteCommand(u"DROP TABLE %s", u"Sorted_InvertedTable_0"),
              u"DROP TABLE Sorted_InvertedTable_0");
    EXPECT_EQ(Image::FormatSQLiteCommand(u"CREATE INDEX %s ON %s (a)", u"i", u"_t9"), u"CREATE INDEX i ON _t9 (a)");
    // Refused in turn are an empty name, a leading digit, a semicolon with spaces, a quote, a
    // space, a hyphen and a letter outside ASCII.
    for(const char16_t* name : {u"", u"0table", u"t; DROP TABLE x", u"t'", u"t x", u"t-1", u"täble"}) {
        EXPECT_EQ(InternalErrorSource([&] { Image::FormatSQLiteCommand(u"DROP TABLE %s", name); }), "SQLiteDatabase")
            << BObj::CUnicodeString(name).CreateString().Str();
    }
    // The characters are all plain letters, so 129 of them are refused for the length alone.
    EXPECT_EQ(InternalErrorSource([&] { Image::CheckSQLiteName(BObj::CUnicodeString(129, u'a')); }), "SQLiteDatabase");
}

// Damage that shows only when a page is read, after the connection was
// opened, is bad data naming the file too, at a prepared statement and at a
// command; the structural check finds it before any read.
TEST(SQLiteDatabaseTest, DamageFoundOnReadingIsBadDataNamingTheFile)
{
    TestSupport::CTempFolder folder("ia-sqlite");
    const BObj::CUnicodeString path = folder.UPath("index.dat");
    {
        Image::CSQLiteDatabase database(path);
        Exec(database, "CREATE TABLE t (a INT, b INT)");
        // Three thousand rows spread the table over several pages, so one leaf can be damaged
        // while the first page, which opening needs, stays whole.
        Exec(database, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                       "INSERT INTO t SELECT i, i * 7 FROM n");
        database.CheckIntegrity();
    }
    std::string bytes = folder.Read("index.dat");
    // The file header holds the page size from byte 16, high byte first: 0x10 and 0x00 make 4096.
    const size_t page = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
    ASSERT_GT(bytes.size(), 4 * page);
    // The kind byte of the third page, a leaf of the table.
    bytes[2 * page] = static_cast<char>(~bytes[2 * page]);
    // The first connection is closed by now, so the next one reads the changed bytes from the file
    // and not from an older cache.
    folder.Write("index.dat", bytes);

    Image::CSQLiteDatabase database(path);
    CTraceLines trace;
    // Checks the identifier and the path in one place and returns SQLite's own text for the caller
    // to compare.
    const auto expectBadData = [&](const std::function<void()>& action, const char* what) {
        const BObj::CCheckError error = TestSupport::CheckErrorOf(action);
        EXPECT_STREQ(error.Error().Identifier(), "ERR_LSH_DATABASE_DAMAGED") << what;
        EXPECT_EQ(error.Param(1), path) << what;
        return std::string(error.Param(2).CreateString(65001).Ptr());
    };
    // The check names the page it found damaged.
    EXPECT_NE(expectBadData([&] { Image::CSQLiteDatabase(path).CheckIntegrity(); }, "check").find("Page 3"),
              std::string::npos);
    const std::string read = expectBadData(
        [&] {
            // No index covers b, so the sum has to read the table's leaves and meets the damaged
            // page.
            Image::CSQLiteStatement sum(database.Handle(), u"SELECT sum(b) FROM t");
            Image::StepSQLiteStatement(sum.Handle());
        },
        "statement");
    EXPECT_EQ(read, "database disk image is malformed");
    EXPECT_EQ(expectBadData([&] { Exec(database, "DELETE FROM t WHERE a > 100"); }, "command"),
              "database disk image is malformed");
    EXPECT_TRUE(trace.Lines().empty());
}
