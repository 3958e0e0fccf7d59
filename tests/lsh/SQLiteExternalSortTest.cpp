/*
 * Checks an external merge sort over SQLite tables: rows are sorted in chunks of limited size,
 * written to tables and merged a few at a time until one sorted table is left. Small chunk sizes
 * and merge widths force several passes with few rows. Recorders passed as callbacks note the
 * limits, the running work and the temporary tables present at each report. The result is read
 * back with plain queries and compared with the source rows and the work estimate. Other cases
 * break a sort off midway and check what the database then holds.
 */
#include "lsh/SQLiteExternalSort.h"
#include "SQLiteTestSupport.h"
#include "support/ErrorChecks.h"
#include "support/TempFolder.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <set>
#include <stdexcept>
#if defined(__SANITIZE_ADDRESS__)
#define IA_TEST_WITH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define IA_TEST_WITH_ASAN 1
#endif
#endif
#if defined(IA_TEST_WITH_ASAN)
// The address sanitizer's count of the bytes allocated now.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace SQLiteTest;
using TestSupport::InternalErrorSource;

namespace {

// Rows with repeated keys in a scattered order.
std::vector<Image::CKeyIdAndAux> scatteredRows(int count)
{
    std::vector<Image::CKeyIdAndAux> rows;
    std::mt19937_64 random(7);
    for(int i = 0; i < count; i++) {
        // Keys run from -40 to 56, so negative ones take part, and 98 rows or more must repeat a
        // key. The cast comes before the subtraction because the remainder is unsigned: 3 - 40
        // would wrap instead of giving -37.
        const int64_t key = static_cast<int64_t>(random() % 97) - 40;
        rows.push_back({key, i, key * 3});
    }
    return rows;
}

// Both lists are taken by value because they are sorted again here. Order is judged by key alone,
// so rows with equal keys may stand in any order; then both lists are put in one full order and
// compared, which catches lost, doubled or altered rows.
bool isSortedPermutation(std::vector<Image::CKeyIdAndAux> sorted, std::vector<Image::CKeyIdAndAux> source)
{
    const auto byKey = [](const auto& a, const auto& b) { return a.HashKey < b.HashKey; };
    const auto byAll = [](const auto& a, const auto& b) {
        return std::tie(a.HashKey, a.Id, a.AuxData) < std::tie(b.HashKey, b.Id, b.AuxData);
    };
    if(!std::is_sorted(sorted.begin(), sorted.end(), byKey)) {
        return false;
    }
    std::sort(sorted.begin(), sorted.end(), byAll);
    std::sort(source.begin(), source.end(), byAll);
    return sorted == source;
}

// What a key sort reports, with the tables that exist at every report.
class CSortRecorder : public Image::ISortTableWithSQLiteCallback {
public:
    // The default of -1 never equals a report count, so such a recorder never throws.
    explicit CSortRecorder(Image::CSQLiteDatabase& owner, int64_t throwAtCall = -1)
        : database(owner), throwAt(throwAtCall)
    {
    }
    void OnSortStarted(int64_t rows, int chunkRows, int mergeWidth) override
    {
        Started = {rows, chunkRows, mergeWidth};
    }
    // The tables are listed from inside the sort, which is how temporary tables that are gone at
    // the end are still seen. The report is stored before the throw, so Work also holds the one
    // that stopped the sort.
    void OnRowsProcessed(int64_t rowWork) override
    {
        Work.push_back(rowWork);
        for(const std::string& name : TableNames(database, "temp")) {
            TempTablesSeen.insert(name);
        }
        // Counted from 1: with throwAt 2 the first report passes and the second throws.
        if(static_cast<int64_t>(Work.size()) == throwAt) {
            throw std::runtime_error("stopped by the caller");
        }
    }
    std::vector<int64_t> Started;
    std::vector<int64_t> Work;
    std::set<std::string> TempTablesSeen;

private:
    Image::CSQLiteDatabase& database;
    int64_t throwAt;
};

class CMergeRecorder : public Image::IMergeTablesWithSQLiteCallback {
public:
    void OnTableSortStarted(int tableIndex, int chunkRows, int mergeWidth) override
    {
        Started = {tableIndex, chunkRows, mergeWidth};
    }
    void OnTableRowsSorted(int64_t rowWork) override { Sorted.push_back(rowWork); }
    void OnRowsMerged(int64_t rows) override { Merged.push_back(rows); }
    std::vector<int64_t> Started;
    std::vector<int64_t> Sorted;
    std::vector<int64_t> Merged;
};

void fillPairs(Image::CSQLiteDatabase& database, const std::string& name,
               const std::vector<Image::CTwoIdsAndWeight>& rows, bool isTemp = false)
{
    Exec(database, std::string(isTemp ? "CREATE TEMP TABLE " : "CREATE TABLE ") + name +
                       " (thisPointId INT, otherPointId INT, weight INT)");
    Image::CSQLiteStatement insert(database.Handle(), U("INSERT INTO " + name + " VALUES (?1, ?2, ?3)"));
    // Declared after the statement, so it is destroyed first, while the insert handle it was given
    // is still valid.
    Image::CTwoIdsAndWeightCachedWriter writer(insert.Handle());
    for(const auto& row : rows) {
        writer.Add(row);
    }
}

// Without ORDER BY SQLite scans such a table by rowid, so the rows come back in the order they
// were written.
std::vector<std::vector<int64_t>> pairsOf(Image::CSQLiteDatabase& database, const std::string& name)
{
    return Query(database, "SELECT * FROM " + name);
}

} // namespace

// The estimate counts rows written: each row once for its chunk and once more for each merge it
// goes through. At 8738133 rows there is one chunk and no merge; one row more makes two chunks and
// a merge that writes all rows again. 20000000 rows make three chunks but still one merge, hence
// 40000000.
TEST(SQLiteExternalSortTest, WorkEstimateCountsChunkWritesAndEveryMergeOfTwoOrMore)
{
    struct CCase {
        int64_t Rows;
        int ChunkRows;
        int MergeWidth;
        int64_t Work;
    };
    const CCase cases[] = {
        {0, 8738133, 30, 0},
        {8738133, 8738133, 30, 8738133},
        {8738134, 8738133, 30, 2 * 8738134},
        {20000000, 8738133, 30, 40000000},
        // Chunks 3, 3, 3, 1; merges {3, 3} and {3, 1}, then {6, 4}.
        {10, 3, 2, 30},
        // 31 chunks of 1: 30 merged, one passed on, then both merged.
        {31, 1, 30, 31 + 30 + 31},
    };
    for(const CCase& c : cases) {
        EXPECT_EQ(Image::EstimateExternalSortWork(c.Rows, c.ChunkRows, c.MergeWidth), c.Work) << c.Rows;
    }
}

// The case of 37 rows in chunks of 3 makes 13 chunks, which merging three at a time brings to 5, 2
// and then 1. The key sort uses up its source, so only the target may remain.
TEST(SQLiteExternalSortTest, KeySortLeavesOnlyTheSortedTargetAndReportsTheEstimatedWork)
{
    struct CCase {
        int Rows;
        int ChunkRows;
        int MergeWidth;
    };
    // Empty, within one chunk, exactly one chunk, one row more, several passes.
    const CCase cases[] = {{0, 4, 2}, {3, 4, 2}, {4, 4, 2}, {5, 4, 2}, {37, 3, 3}, {100, 7, 4}};
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Rows);
        Image::CSQLiteDatabase database({});
        const auto rows = scatteredRows(c.Rows);
        FillKeyTable(database, "InvertedTable_0", rows);
        CSortRecorder recorder(database);
        Image::SortKeyIdAndAuxTable(database, u"InvertedTable_0", u"Sorted_InvertedTable_0", c.Rows, {true, true},
                                    &recorder, {c.ChunkRows, c.MergeWidth});
        EXPECT_EQ(TableNames(database), std::vector<std::string>{"Sorted_InvertedTable_0"});
        EXPECT_TRUE(TableNames(database, "temp").empty());
        EXPECT_TRUE(isSortedPermutation(ReadKeyTable(database, "Sorted_InvertedTable_0"), rows));
        EXPECT_EQ(recorder.Started, (std::vector<int64_t>{c.Rows, c.ChunkRows, c.MergeWidth}));
        ASSERT_FALSE(recorder.Work.empty());
        // Reports are running totals, not steps, so they must not fall and the last one must equal
        // the estimate.
        EXPECT_TRUE(std::is_sorted(recorder.Work.begin(), recorder.Work.end()));
        EXPECT_EQ(recorder.Work.back(), Image::EstimateExternalSortWork(c.Rows, c.ChunkRows, c.MergeWidth));
        if(c.Rows <= c.ChunkRows) {
            // One table written directly under the target name.
            EXPECT_TRUE(recorder.TempTablesSeen.empty());
        }
    }
}

// One chunk more than the merge width: the first pass merges 30 of the 31 one-row chunks into one
// table and leaves the last as it is; the second merges those two into the target.
TEST(SQLiteExternalSortTest, ThirtyOneChunksMergeInTwoPasses)
{
    Image::CSQLiteDatabase database({});
    const auto rows = scatteredRows(31);
    FillKeyTable(database, "source", rows);
    CSortRecorder recorder(database);
    Image::SortKeyIdAndAuxTable(database, u"source", u"target", 31, {true, true}, &recorder, {1, 30});
    EXPECT_TRUE(recorder.TempTablesSeen.contains("MergeSortKeyIdAndAuxTable_sorted_chunk_30"));
    EXPECT_FALSE(recorder.TempTablesSeen.contains("MergeSortKeyIdAndAuxTable_sorted_chunk_31"));
    EXPECT_TRUE(recorder.TempTablesSeen.contains("sorted_merged_chunk_0"));
    // Only one merged table exists, because the left-over chunk is not copied and the last merge
    // writes straight to the target. That is also why the middle term of the work is 30, not 31.
    EXPECT_FALSE(recorder.TempTablesSeen.contains("sorted_merged_chunk_1"));
    EXPECT_TRUE(isSortedPermutation(ReadKeyTable(database, "target"), rows));
    EXPECT_EQ(recorder.Work.back(), 31 + 30 + 31);
}

// Narrow keys are stored as signed 32-bit numbers, and the sort follows that signed order:
// 4294967280 is 2^32 - 16, so it becomes -16 and comes before 0 and 7.
TEST(SQLiteExternalSortTest, ThirtyTwoBitKeySortPutsTheHighKeysFirst)
{
    Image::CSQLiteDatabase database({});
    Image::CKeyIdAndAuxTable table(database, u"source", u"source_index", false, 0, {false, false});
    table.Create();
    table.PrepareInsert();
    table.BeginTransaction();
    table.AddRow(0, 1, 0);
    table.AddRow(4294967280u, 2, 0);
    table.AddRow(7, 3, 0);
    table.Commit();
    Image::SortKeyIdAndAuxTable(database, u"source", u"target", 3, {false, false}, nullptr, {2, 2});
    EXPECT_EQ(Query(database, "SELECT hashKey, id FROM target"),
              (std::vector<std::vector<int64_t>>{{-16, 2}, {0, 1}, {7, 3}}));
}

// Rows held in memory sort into exactly the rows, in the same order, that
// the sort of a table holding them gives: equal keys keep the order the
// one sort gives them, across chunks and merge passes too.
TEST(SQLiteExternalSortTest, HeldRowsSortAsTheTableHoldingThemSorts)
{
    struct CCase {
        int Rows;
        int ChunkRows;
        int MergeWidth;
    };
    // These cover no rows, a single row, one partly filled chunk, 8 chunks merged by threes (8, 3,
    // 1), and 55 chunks that need two passes even at width 30 (55, 2, 1).
    const CCase cases[] = {{0, 4, 2}, {1, 4, 2}, {500, 1000, 2}, {500, 64, 3}, {2000, 37, 30}};
    for(const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Rows << " rows, chunks of " << c.ChunkRows);
        const auto rows = scatteredRows(c.Rows);
        Image::CSQLiteDatabase fromTable({});
        FillKeyTable(fromTable, "InvertedTable_0", rows);
        CSortRecorder tableProgress(fromTable);
        Image::SortKeyIdAndAuxTable(fromTable, u"InvertedTable_0", u"Sorted_InvertedTable_0", c.Rows, {true, true},
                                    &tableProgress, {c.ChunkRows, c.MergeWidth});

        Image::CSQLiteDatabase fromMemory({});
        FillKeyTable(fromMemory, "InvertedTable_0", {});
        CSortRecorder heldProgress(fromMemory);
        Image::SortKeyIdAndAuxRows(fromMemory, rows, u"InvertedTable_0", u"Sorted_InvertedTable_0", {true, true},
                                   &heldProgress, {c.ChunkRows, c.MergeWidth});

        EXPECT_EQ(TableNames(fromMemory), std::vector<std::string>{"Sorted_InvertedTable_0"});
        EXPECT_TRUE(TableNames(fromMemory, "temp").empty());
        // Reading rowid too compares the position of each row, and the ids show whether equal keys
        // come in the same order in both.
        const auto sorted = Query(fromMemory, "SELECT rowid, * FROM Sorted_InvertedTable_0");
        EXPECT_EQ(sorted, Query(fromTable, "SELECT rowid, * FROM Sorted_InvertedTable_0"));
        EXPECT_TRUE(isSortedPermutation(ReadKeyTable(fromMemory, "Sorted_InvertedTable_0"), rows));
        EXPECT_EQ(heldProgress.Started, tableProgress.Started);
        EXPECT_EQ(heldProgress.Work, tableProgress.Work);
    }
}

// With no limits passed, the defaults apply: 8738133 rows to a chunk and 30 tables to a merge. An
// empty source still gives one report, of 0, and an empty target table.
TEST(SQLiteExternalSortTest, ProductionLimitsSortASmallTableInOneChunk)
{
    Image::CSQLiteDatabase database({});
    FillKeyTable(database, "source", {});
    CSortRecorder recorder(database);
    Image::SortKeyIdAndAuxTable(database, u"source", u"target", 0, {true, true}, &recorder);
    EXPECT_EQ(recorder.Started, (std::vector<int64_t>{0, 8738133, 30}));
    EXPECT_EQ(recorder.Work, std::vector<int64_t>{0});
    EXPECT_EQ(TableNames(database), std::vector<std::string>{"target"});
    EXPECT_EQ(Count(database, "target"), 0);
}

// At 24 bytes a row, 8738133 rows give the 209,715,192 bytes named below. The bound of 4,000,000
// is under the smallest of the three full buffer sizes, so a buffer taken at full size and held
// during a report fails the test.
TEST(SQLiteExternalSortTest, ChunkBufferGrowsWithTheRowsInsteadOfTakingItsFullSize)
{
#if defined(IA_TEST_WITH_ASAN)
    // The full chunk buffer is 209,715,192 bytes; the readers' and writers' ones 12,288,000 and 4,915,200.
    for(const int rows : {0, 1000}) {
        Image::CSQLiteDatabase database({});
        FillKeyTable(database, "source", scatteredRows(rows));
        struct CPeak : Image::ISortTableWithSQLiteCallback {
            // Taken when peak is built, after the table is filled, so the rows' own setup is not
            // counted.
            std::size_t Before = __sanitizer_get_current_allocated_bytes();
            std::size_t Peak = 0;
            void OnSortStarted(int64_t, int, int) override {}
            void OnRowsProcessed(int64_t) override
            {
                Peak = std::max(Peak, __sanitizer_get_current_allocated_bytes() - Before);
            }
        } peak;
        Image::SortKeyIdAndAuxTable(database, u"source", u"target", rows, {true, true}, &peak);
        EXPECT_LT(peak.Peak, 4000000u) << rows;
    }
#else
    GTEST_SKIP() << "needs the address sanitizer's allocation counter";
#endif
}

// The pair depends on i modulo 20, so the last 3 of the 23 rows repeat earlier pairs, and the
// equal row count shows that sorting drops no duplicates. Six chunks merge by threes into 2
// tables, then 1: 23 rows written three times, 69 in all.
TEST(SQLiteExternalSortTest, PairsSortMakesOnlyTempTablesAndKeepsItsSource)
{
    Image::CSQLiteDatabase database({});
    std::vector<Image::CTwoIdsAndWeight> rows;
    for(int i = 0; i < 23; i++) {
        rows.push_back({(i * 7) % 5, (i * 11) % 4, i});
    }
    fillPairs(database, "MergeTable_0", rows);
    CMergeRecorder recorder;
    Image::SortPairsTable(u"MergeTable_0", u"MergedTableSorted_0", database, 2, &recorder, {4, 3});
    EXPECT_EQ(TableNames(database), std::vector<std::string>{"MergeTable_0"});
    EXPECT_EQ(TableNames(database, "temp"), std::vector<std::string>{"MergedTableSorted_0"});
    EXPECT_EQ(recorder.Started, (std::vector<int64_t>{2, 4, 3}));
    EXPECT_EQ(recorder.Sorted.back(), Image::EstimateExternalSortWork(23, 4, 3));
    const auto sorted = pairsOf(database, "MergedTableSorted_0");
    ASSERT_EQ(sorted.size(), rows.size());
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return std::tie(a[0], a[1]) < std::tie(b[0], b[1]);
    }));
}

// At each step the lowest pair among the tables' current rows is written once, with the smallest
// weight found there. For (5, 9) the heads weigh 70, 40 and 50, giving 40; then "a" offers 30
// alone, which becomes a second row.
TEST(SQLiteExternalSortTest, MergeOfSortedPairsTablesKeepsTheSmallestWeightOfEachPair)
{
    Image::CSQLiteDatabase database({});
    // The largest 64-bit id has to count as a real id, not as a sign that a table has run out.
    const int64_t top = std::numeric_limits<int64_t>::max();
    fillPairs(database, "a", {{1, 2, 5}, {5, 9, 70}, {5, 9, 30}, {top, 1, 8}}, true);
    fillPairs(database, "b", {{5, 9, 40}, {6, 0, 1}}, true);
    fillPairs(database, "c", {{0, 0, 3}, {5, 9, 50}, {top, 1, 2}}, true);
    CMergeRecorder recorder;
    Image::MergeSortedPairsTables({u"a", u"b", u"c"}, u"MergedTable_final", database, &recorder);
    // (5, 9) appears twice in "a": its heads are met in two steps.
    EXPECT_EQ(
        pairsOf(database, "MergedTable_final"),
        (std::vector<std::vector<int64_t>>{{0, 0, 3}, {1, 2, 5}, {5, 9, 40}, {5, 9, 30}, {6, 0, 1}, {top, 1, 2}}));
    EXPECT_EQ(TableNames(database, "temp"), std::vector<std::string>{"MergedTable_final"});
    // The last figure counts the 9 rows read from the three tables, not the 6 written.
    EXPECT_EQ(recorder.Merged, (std::vector<int64_t>{3, 9}));
    EXPECT_EQ(
        InternalErrorSource([&] { Image::MergeSortedPairsTables({u"MergedTable_final"}, u"x", database, nullptr); }),
        "SQLiteExternalSort");
}

TEST(SQLiteExternalSortTest, SortStoppedByItsCallbackLeavesTheDatabaseAsItWas)
{
    TestSupport::CTempFolder folder("ia-sort");
    const BObj::CUnicodeString path = folder.UPath("inverted_lsh_index.dat");
    const auto rows = scatteredRows(50);
    // Stopped after the second chunk, and in the merge of the first pass.
    for(const int64_t stopAt : {2, 18}) {
        // 50 rows in chunks of 3 make 17 chunks with a report each, so report 18 is the first to
        // come from a merge.
        SCOPED_TRACE(stopAt);
        {
            Image::CSQLiteDatabase database(path);
            Exec(database, "DROP TABLE IF EXISTS source");
            FillKeyTable(database, "source", rows);
            CSortRecorder recorder(database, stopAt);
            EXPECT_THROW(
                Image::SortKeyIdAndAuxTable(database, u"source", u"target", 50, {true, true}, &recorder, {3, 4}),
                std::runtime_error);
            EXPECT_FALSE(database.IsInTransaction());
            EXPECT_TRUE(TableNames(database, "temp").empty());
        }
        Image::CSQLiteDatabase reopened(path);
        EXPECT_EQ(TableNames(reopened), std::vector<std::string>{"source"});
        EXPECT_EQ(ReadKeyTable(reopened, "source"), rows);
        EXPECT_EQ(Query(reopened, "PRAGMA integrity_check").size(), 1u);
    }
}

// All 20000 rows fit in one chunk under the default limits, so the target is written directly to
// the main file, which is where the page limit applies.
TEST(SQLiteExternalSortTest, SortOnAFullDiskIsRefusedAtTheNextOpening)
{
    TestSupport::CTempFolder folder("ia-sort");
    const BObj::CUnicodeString path = folder.UPath("inverted_lsh_index.dat");
    {
        Image::CSQLiteDatabase database(path);
        // With a cache of 10 pages SQLite has to write changed pages out before the commit, so the
        // file can already be altered when the limit is hit.
        Exec(database, "PRAGMA cache_size = 10");
        FillKeyTable(database, "source", scatteredRows(20000));
        // Read after the fill, so the source table is whole and the file can grow by at most 20
        // pages.
        const int64_t pages = Query(database, "PRAGMA page_count")[0][0];
        // The file may grow by a few pages only: the disk is full from then on.
        Exec(database, "PRAGMA max_page_count = " + std::to_string(pages + 20));
        CTraceLines trace;
        EXPECT_EQ(InternalErrorSource([&] {
                      Image::SortKeyIdAndAuxTable(database, u"source", u"target", 20000, {true, true}, nullptr);
                  }),
                  "SQLiteDatabase");
        EXPECT_TRUE(trace.Contains("database or disk is full"));
        EXPECT_FALSE(database.IsInTransaction());
    }
    // The page limit belongs to the closed connection and is not stored in the file, so this error
    // comes from the state the file was left in.
    const BObj::CCheckError error = TestSupport::CheckErrorOf([&] { Image::CSQLiteDatabase d(path); });
    EXPECT_STREQ(error.Error().Identifier(), "ERR_LSH_DATABASE_HALF_WRITTEN");
}

// The sort needs only a function that fills the next row and returns false at the end; here it
// walks a vector. 20 rows in chunks of 6 make 4 chunks, merged in twos to 2 and then 1, so the
// work is 20 + 20 + 20 = 60.
TEST(SQLiteExternalSortTest, GenericSortTakesItsRowsFromAnySource)
{
    Image::CSQLiteDatabase database({});
    std::vector<Image::CPackedIdsAndWeight> rows;
    for(int i = 0; i < 20; i++) {
        rows.push_back(Image::PackMatchedPair((int64_t{i % 3} << 32) | 5, (int64_t{i % 2} << 32) | i, 0.5f));
    }
    std::size_t next = 0;
    const Image::CSortSource<Image::CPackedIdsAndWeight> source{[&](Image::CPackedIdsAndWeight& row) {
                                                                    if(next == rows.size()) {
                                                                        return false;
                                                                    }
                                                                    row = rows[next++];
                                                                    return true;
                                                                },
                                                                {}};
    const Image::CExternalSortTables tables{u"MatchedImagesPairsTable", u"MatchedImagesPairs_sorted_chunk_%i",
                                            u"MatchedImagesPairs_sorted_merged_chunk_%i",
                                            u"CREATE TEMP TABLE %s (imageIds INT, pointIds INT, weight INT);",
                                            u"CREATE TEMP TABLE %s (imageIds INT, pointIds INT, weight INT);"};
    int64_t lastWork = 0;
    Image::SortRowsIntoTable(database, source, tables, {}, [&](int64_t work) { lastWork = work; }, {6, 2});
    EXPECT_EQ(TableNames(database, "temp"), std::vector<std::string>{"MatchedImagesPairsTable"});
    EXPECT_EQ(lastWork, Image::EstimateExternalSortWork(20, 6, 2));
    const auto sorted = Query(database, "SELECT imageIds, pointIds FROM MatchedImagesPairsTable");
    ASSERT_EQ(sorted.size(), rows.size());
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
}

// SQLite refuses to drop a table while a statement of the same connection is still reading, so the
// source's second function resets the select before the temporary tables go. Two chunks of 3 leave
// 14 of the 20 rows unread at the failure.
TEST(SQLiteExternalSortTest, FailedSortStopsItsReadingSourceBeforeDroppingItsTables)
{
    // The source steps its statement row by row, so it is still reading when
    // the progress callback fails after the second chunk.
    Image::CSQLiteDatabase database({});
    FillKeyTable(database, "source", scatteredRows(20));
    Image::CSQLiteStatement select(database.Handle(), u"SELECT * FROM source");
    const Image::CSortSource<Image::CKeyIdAndAux> source{[&](Image::CKeyIdAndAux& row) {
                                                             if(!Image::StepSQLiteStatement(select.Handle())) {
                                                                 return false;
                                                             }
                                                             Image::ReadSQLiteRow(select.Handle(), row, {true, true});
                                                             return true;
                                                         },
                                                         [&] { sqlite3_reset(select.Handle()); }};
    const Image::CExternalSortTables tables{u"target", u"chunk_%i", u"merged_%i",
                                            u"CREATE TABLE %s (hashKey INT, id INT, aux INT);",
                                            u"CREATE TEMP TABLE %s (hashKey INT, id INT, aux INT);"};
    int reports = 0;
    CTraceLines trace;
    EXPECT_THROW(Image::SortRowsIntoTable(database, source, tables, {true, true},
                                          [&](int64_t) {
                                              if(++reports == 2) {
                                                  throw std::runtime_error("stopped by the caller");
                                              }
                                          },
                                          {3, 2}),
                 std::runtime_error);
    EXPECT_TRUE(TableNames(database, "temp").empty());
    EXPECT_EQ(TableNames(database), std::vector<std::string>{"source"});
    EXPECT_TRUE(trace.Lines().empty());
}
