/*
 * Tests the buffering that stands between match rows and SQLite. Writers gather rows in memory and
 * put them through a prepared INSERT when a full batch meets another row, on Flush, or on
 * destruction. Readers step a SELECT one batch at a time and hand the rows out singly. Rows of
 * plain ids and rows of packed image and point ids both go through a writer and a reader, and
 * weights are stored as whole hundredths.
 */
#include "lsh/SQLiteCachedRows.h"
#include "SQLiteTestSupport.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <optional>

using namespace SQLiteTest;
using TestSupport::InternalErrorSource;

namespace {

// A pairs table "p" with its insert.
struct CPairsTable {
    Image::CSQLiteDatabase Database{{}};
    // Optional because the INSERT can be prepared only once the constructor has created the table.
    // Declared after Database, it is finalized before the connection closes.
    std::optional<Image::CSQLiteStatement> Insert;

    CPairsTable()
    {
        Exec(Database, "CREATE TABLE p (thisPointId INT, otherPointId INT, weight INT)");
        Insert.emplace(Database.Handle(), u"INSERT INTO p VALUES (?1, ?2, ?3)");
    }
};

Image::CTwoIdsAndWeight pairRow(int64_t i)
{
    // The columns get different values so that swapped ones would show: row 1234 is {1234, -1234,
    // 234}.
    return {i, -i, static_cast<int32_t>(i % 1000)};
}

// Counts the rows a SELECT steps through, with a column function.
void countCalls(sqlite3_context* context, int, sqlite3_value**)
{
    // The counter belongs to the test and arrives as the function's user data. The result 0 leaves
    // the weight it is added to unchanged.
    ++*static_cast<int64_t*>(sqlite3_user_data(context));
    sqlite3_result_int(context, 0);
}

} // namespace

TEST(SQLiteCachedRowsTest, WriterWritesAFullBatchOnlyWhenItFlushes)
{
    enum class Ending { NextRow, Flush, Destructor };
    for(const Ending ending : {Ending::NextRow, Ending::Flush, Ending::Destructor}) {
        CPairsTable table;
        {
            Image::CTwoIdsAndWeightCachedWriter writer(table.Insert->Handle());
            for(int64_t i = 0; i < Image::SQLiteWriterBatchRows; i++) {
                writer.Add(pairRow(i));
            }
            EXPECT_EQ(Count(table.Database, "p"), 0);
            if(ending == Ending::NextRow) {
                // The extra row pushes the full batch out and then waits in memory itself, so the
                // table holds one batch here and one row more after the destructor.
                writer.Add(pairRow(Image::SQLiteWriterBatchRows));
                EXPECT_EQ(Count(table.Database, "p"), Image::SQLiteWriterBatchRows);
            } else if(ending == Ending::Flush) {
                writer.Flush();
                EXPECT_EQ(Count(table.Database, "p"), Image::SQLiteWriterBatchRows);
            }
        }
        const int64_t expected = Image::SQLiteWriterBatchRows + (ending == Ending::NextRow ? 1 : 0);
        EXPECT_EQ(Count(table.Database, "p"), expected);
        // Rowids count from 1 and the rows from 0, so the last rowid holds pairRow(expected - 1).
        const auto last = Query(table.Database, "SELECT * FROM p WHERE rowid = " + std::to_string(expected));
        EXPECT_EQ(last, (std::vector<std::vector<int64_t>>{{expected - 1, 1 - expected, (expected - 1) % 1000}}));
    }
}

// However many rows a flush holds (whole groups of 64 or not), they go in
// the order they were added, one rowid each, through the writer's INSERT
// and through one of another form too; a row of the many-rows group that a
// table refuses fails the flush as a single row does.
TEST(SQLiteCachedRowsTest, WriterKeepsTheOrderOfAnyNumberOfRows)
{
    for(const char16_t* insert : {u"INSERT INTO p VALUES (?1, ?2, ?3)",
                                  u"INSERT INTO p (thisPointId, otherPointId, weight) SELECT ?1, ?2, ?3"}) {
        // 200 is three groups of 64 with 8 left over, and 64 * 7 + 3 is seven groups with 3 left
        // over; 63, 64 and 65 lie around the edge of one group.
        for(const int64_t count : {0, 1, 63, 64, 65, 200, 64 * 7 + 3}) {
            SCOPED_TRACE(testing::Message() << count << " rows");
            Image::CSQLiteDatabase database({});
            Exec(database, "CREATE TABLE p (thisPointId INT, otherPointId INT, weight INT)");
            Image::CSQLiteStatement statement(database.Handle(), insert);
            std::vector<std::vector<int64_t>> expected;
            {
                Image::CTwoIdsAndWeightCachedWriter writer(statement.Handle());
                for(int64_t i = 0; i < count; i++) {
                    // Rows out of any order of their own.
                    const int64_t value = (i * 37) % 101 - 50;
                    writer.Add({value, i, static_cast<int32_t>(-i)});
                    expected.push_back({i + 1, value, i, -i});
                }
                writer.Flush();
            }
            EXPECT_EQ(Query(database, "SELECT rowid, * FROM p"), expected);
        }
    }
    Image::CSQLiteDatabase database({});
    Exec(database, "CREATE TABLE strict (a INT CHECK (a >= 0), b INT, c INT)");
    Image::CSQLiteStatement insertStrict(database.Handle(), u"INSERT INTO strict VALUES (?1, ?2, ?3)");
    Image::CTwoIdsAndWeightCachedWriter writer(insertStrict.Handle());
    for(int64_t i = 0; i < 128; i++) {
        // Row 70 is the seventh of the second group of 64, so the refusal comes after a whole
        // group of acceptable rows.
        writer.Add({i == 70 ? -1 : i, 0, 0});
    }
    EXPECT_NE(InternalErrorSource([&] { writer.Flush(); }), "");
}

TEST(SQLiteCachedRowsTest, WriterDestructorWarnsOfAFailedFlushAndDiscardsWhileUnwinding)
{
    CPairsTable table;
    Exec(table.Database, "CREATE TABLE strict (a INT CHECK (a >= 0), b INT, c INT)");
    Image::CSQLiteStatement insertStrict(table.Database.Handle(), u"INSERT INTO strict VALUES (?1, ?2, ?3)");
    CTraceLines trace;
    {
        Image::CTwoIdsAndWeightCachedWriter writer(insertStrict.Handle());
        // The row waits for the destructor, which must not throw, so the table's refusal ends as a
        // traced warning.
        writer.Add({-1, 0, 0});
    }
    EXPECT_TRUE(trace.Contains("WARNING: exception in ~CTwoIdsAndWeightCachedWriter"));
    try {
        Image::CTwoIdsAndWeightCachedWriter writer(table.Insert->Handle());
        // Table p would accept this row, so finding p empty afterwards means that the destructor
        // dropped it because an exception was under way.
        writer.Add({1, 2, 3});
        throw std::runtime_error("cut short");
    } catch(const std::runtime_error&) {
    }
    EXPECT_EQ(Count(table.Database, "p"), 0);
    EXPECT_EQ(InternalErrorSource([] { Image::CTwoIdsAndWeightCachedWriter w(nullptr); }), "LshIndexWithSQLite");
}

TEST(SQLiteCachedRowsTest, ReaderStepsOneBatchPerRefill)
{
    CPairsTable table;
    {
        Image::CTwoIdsAndWeightCachedWriter writer(table.Insert->Handle());
        for(int64_t i = 0; i <= Image::SQLiteReaderBatchRows; i++) {
            writer.Add(pairRow(i));
        }
    }
    int64_t stepped = 0;
    // Registered before the SELECT is prepared, which could not find the function otherwise.
    // Without SQLITE_DETERMINISTIC, SQLite calls it for each row instead of treating the result as
    // constant.
    sqlite3_create_function(table.Database.Handle(), "stepped", 0, SQLITE_UTF8, &stepped, countCalls, nullptr, nullptr);
    Image::CSQLiteStatement select(table.Database.Handle(),
                                   u"SELECT thisPointId, otherPointId, weight + stepped() FROM p");
    Image::CTwoIdsAndWeightCachedReader reader(select.Handle());
    Image::CTwoIdsAndWeight row;
    for(int64_t i = 0; i < Image::SQLiteReaderBatchRows; i++) {
        ASSERT_TRUE(reader.ReadNext(row));
        ASSERT_EQ(row, pairRow(i));
        ASSERT_EQ(stepped, Image::SQLiteReaderBatchRows);
    }
    ASSERT_TRUE(reader.ReadNext(row));
    EXPECT_EQ(row, pairRow(Image::SQLiteReaderBatchRows));
    EXPECT_EQ(stepped, Image::SQLiteReaderBatchRows + 1);
    // sqlite3_step on a finished statement would start it over, so the reader has to remember the
    // end itself for the second call to stay false.
    EXPECT_FALSE(reader.ReadNext(row));
    EXPECT_FALSE(reader.ReadNext(row));
}

TEST(SQLiteCachedRowsTest, ReaderOfAnEmptyTableAnswersFalseAgainAndAgain)
{
    CPairsTable table;
    Image::CSQLiteStatement select(table.Database.Handle(), u"SELECT * FROM p");
    Image::CTwoIdsAndWeightCachedReader reader(select.Handle());
    Image::CTwoIdsAndWeight row;
    EXPECT_FALSE(reader.ReadNext(row));
    EXPECT_FALSE(reader.ReadNext(row));
    EXPECT_EQ(InternalErrorSource([] { Image::CTwoIdsAndWeightCachedReader r(nullptr); }), "LshIndexWithSQLite");
}

TEST(SQLiteCachedRowsTest, ImagePairsRowsRoundTripTheirPacking)
{
    Image::CSQLiteDatabase database({});
    Exec(database, "CREATE TABLE q (imageIds INT, pointIds INT, weight INT)");
    Image::CSQLiteStatement insert(database.Handle(), u"INSERT INTO q VALUES (?1, ?2, ?3)");
    // The set top bit makes this id negative, and packing must not spread the sign over the
    // neighbouring half. 0x80000002 and 7 make the image ids, 0x00ABC100 and 0x12345600 the point
    // ids.
    const int64_t other = static_cast<int64_t>(0x80000002'00ABC100u);
    const int64_t self = 0x00000007'12345600;
    const Image::CPackedIdsAndWeight packed = Image::PackMatchedPair(other, self, 0.57f);
    EXPECT_EQ(static_cast<uint64_t>(packed.ImageIds), 0x80000002'00000007u);
    EXPECT_EQ(static_cast<uint64_t>(packed.PointIds), 0x00ABC100'12345600u);
    EXPECT_EQ(packed.Weight, 57);
    {
        // The writer's destructor stores the row, so this block has to end before the SELECT runs.
        Image::CPackedIdsAndWeightCachedWriter writer(insert.Handle());
        writer.Add(packed);
    }
    Image::CSQLiteStatement select(database.Handle(), u"SELECT * FROM q");
    Image::CPackedIdsAndWeightCachedReader reader(select.Handle());
    Image::CPackedIdsAndWeight row;
    ASSERT_TRUE(reader.ReadNext(row));
    EXPECT_EQ(row, packed);
}

TEST(SQLiteCachedRowsTest, StoredWeightsRoundHalfAwayFromZeroAndRefuseWhatDoesNotFit)
{
    // Weights become hundredths: -0.125 is -12.5 and goes to -13. 0.005f lies just under 0.005,
    // but times 100 in float it rounds to 0.5 and so to 1; in double it would stay below a half
    // and give 0.
    const std::pair<float, int32_t> cases[] = {{1.0f, 100}, {0.57f, 57}, {0.123f, 12}, {-0.125f, -13},
                                               {0.005f, 1}, {0.0f, 0},   {-0.0049f, 0}};
    for(const auto& [weight, stored] : cases) {
        EXPECT_EQ(Image::StoredMatchWeight(weight), stored) << weight;
    }
    // 3e7f would be 3,000,000,000 hundredths, past the int32_t limit of 2,147,483,647.
    for(const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3e7f}) {
        EXPECT_EQ(InternalErrorSource([&] { Image::StoredMatchWeight(bad); }), "LshIndexWithSQLite") << bad;
    }
}
