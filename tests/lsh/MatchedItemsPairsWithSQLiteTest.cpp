/*
 * Checks the pairs store kept in an SQLite table and the grouping of its pairs by image. The Store
 * helper fills a pairs table and hands the database over to a store, which reads the rows back in
 * order. For grouping, the pairs are packed, sorted in chunks and, where there are several, merged
 * into a temporary table of the same database, which is then read one image pair at a time. The
 * grouped object shares the store, so the database lives until both are released.
 */
#include "LshSQLiteTestSupport.h"
#include "LshTestSupport.h"
#include "SQLiteTestSupport.h"
#include "support/ErrorChecks.h"
#include "support/TempFolder.h"
#include "lsh/KeyTableJoins.h"
#include "lsh/MatchedItemsPairsInMemory.h"
#include "lsh/MatchedItemsPairsWithSQLite.h"
#include "brioobj/FileSystem.h"
#include <gtest/gtest.h>

using namespace Image;
using namespace LshTest;
using TestSupport::InternalErrorSource;

namespace {

struct CPairRow {
    // This item comes first, unlike in CMatchedItemsPair. Weight is in hundredths, so 57 stands
    // for 0.57.
    int64_t This;
    int64_t Other;
    int Weight;
};

// An item store over a pairs table of the rows, in a database at the path
// (empty: a private temporary one).
BObj::CPtr<CMatchedItemsPairsWithSQLite> Store(const std::vector<CPairRow>& rows, const BObj::CUnicodeString& path = {})
{
    auto database = std::make_unique<CSQLiteDatabase>(path);
    CreatePairsTable(u"Pairs", *database);
    {
        // The inner block finalizes the statement before the database moves into the store, so the
        // helper leaves nothing open on the connection.
        CSQLiteStatement insert(database->Handle(), u"INSERT INTO Pairs VALUES (?1, ?2, ?3)");
        for(const CPairRow& row : rows) {
            // SQLite refuses new bindings on a statement that has been stepped and not reset. On
            // the first turn the reset has nothing to do.
            sqlite3_reset(insert.Handle());
            sqlite3_bind_int64(insert.Handle(), 1, row.This);
            sqlite3_bind_int64(insert.Handle(), 2, row.Other);
            sqlite3_bind_int(insert.Handle(), 3, row.Weight);
            EXPECT_EQ(sqlite3_step(insert.Handle()), SQLITE_DONE);
        }
    }
    return BObj::CPtr<CMatchedItemsPairsWithSQLite>(
        new CMatchedItemsPairsWithSQLite(path, u"Pairs", std::move(database)));
}

struct CGroup {
    uint32_t ThisImage;
    uint32_t OtherImage;
    std::vector<std::pair<uint32_t, uint32_t>> PointIds;
    std::vector<double> Weights;
    // Weights are compared without tolerance. That works for doubles made from hundredths: 57 /
    // 100.0 is the same double as 0.57, while 0.57f widened to double is not.
    bool operator==(const CGroup&) const = default;
};

std::vector<CGroup> Groups(IMatchedItemsPairsGroupedByImage& grouped)
{
    std::vector<CGroup> groups;
    // Reads on to the last group, so a caller that wants the groups again has to call Reset first.
    while(grouped.MoveToNextImagesPair()) {
        CGroup group;
        grouped.GetImagesPair(group.ThisImage, group.OtherImage);
        BObj::CArray<CItemIdsPair> ids;
        grouped.GetItemIdsPairs(ids);
        BObj::CArray<CWeightedMatchedPointsPair> weighted;
        grouped.GetPointsPairsWithWeights(weighted);
        EXPECT_EQ(grouped.GetPairsCount(), ids.Size());
        // The two arrays run in parallel: entry i of both describes the same pair.
        for(int i = 0; i < ids.Size(); i++) {
            group.PointIds.emplace_back(ids[i].ThisPointId, ids[i].OtherPointId);
            group.Weights.push_back(weighted[i].Weight);
        }
        groups.push_back(group);
    }
    return groups;
}

TEST(MatchedItemsPairsWithSQLite, EmptyTableHasNoPairsAndNoGroups)
{
    const auto store = Store({});
    EXPECT_EQ(store->GetPairsCount(), 0);
    const CMatchedItemsPair end = store->GetNextPair();
    EXPECT_EQ(end.ThisItemId, -1);
    EXPECT_EQ(end.OtherItemId, -1);
    EXPECT_EQ(end.Weight, 0.0f);
    CMatchedImagesPairsWithSQLite grouped(store.Ptr(), nullptr);
    EXPECT_EQ(grouped.GetTotalPairsCount(), 0);
    EXPECT_FALSE(grouped.MoveToNextImagesPair());
}

TEST(MatchedItemsPairsWithSQLite, ReadsRowsInOrderWithWeightsOverOneHundred)
{
    const auto store = Store({{ItemId(1, 2), ItemId(3, 4), 57}, {ItemId(5, 6), ItemId(7, 8), -13}});
    EXPECT_EQ(store->GetPairsCount(), 2);
    for(int pass = 0; pass < 2; pass++) {
        const std::vector<CMatchedItemsPair> pairs = AllPairs(*store);
        ASSERT_EQ(pairs.size(), 2u);
        EXPECT_EQ(pairs[0].ThisItemId, ItemId(1, 2));
        EXPECT_EQ(pairs[0].OtherItemId, ItemId(3, 4));
        EXPECT_EQ(pairs[0].Weight, 0.57f);
        EXPECT_EQ(pairs[1].Weight, -0.13f);
        store->Reset();
    }
}

TEST(MatchedItemsPairsWithSQLite, GroupsPairsByImagePair)
{
    const uint32_t p = (100u << 20) | (200u << 8) | 7u;
    // The two pairs of images 1 and 2 are the second and the last row, so one group holding both
    // needs the rows sorted by image pair first.
    const auto store = Store({{ItemId(1, 30), ItemId(5, 31), 40},
                              {ItemId(1, 10), ItemId(2, 11), 57},
                              {ItemId(3, p), ItemId(8, 21), 100},
                              {ItemId(1, 12), ItemId(2, 13), 20}});
    CMatchedImagesPairsWithSQLite grouped(store.Ptr(), nullptr);
    EXPECT_EQ(grouped.GetTotalPairsCount(), 4);
    const std::vector<CGroup> expected = {
        {1, 2, {{10, 11}, {12, 13}}, {0.57, 0.20}}, {1, 5, {{30, 31}}, {0.40}}, {3, 8, {{p, 21}}, {1.0}}};
    EXPECT_EQ(Groups(grouped), expected);
    EXPECT_FALSE(grouped.MoveToNextImagesPair());
    EXPECT_EQ(grouped.GetReadPairsCount(), 4);

    grouped.Reset();
    EXPECT_EQ(grouped.GetReadPairsCount(), 0);
    ASSERT_EQ(Groups(grouped), expected);
    // Three moves reach images 3 and 8, whose this point id p unpacks to x 100 and y 200 with its
    // low byte 7 dropped.
    grouped.Reset();
    ASSERT_TRUE(grouped.MoveToNextImagesPair());
    ASSERT_TRUE(grouped.MoveToNextImagesPair());
    ASSERT_TRUE(grouped.MoveToNextImagesPair());
    BObj::CArray<CMatchedPointsPair> points;
    grouped.GetPointsPairs(points);
    ASSERT_EQ(points.Size(), 1);
    EXPECT_EQ(points[0].ThisPoint.x, 100);
    EXPECT_EQ(points[0].ThisPoint.y, 200);
}

// What the image-pairs build reports.
class CBuildRecorder : public ISortTableWithSQLiteCallback {
public:
    void OnSortStarted(int64_t rows, int chunkRows, int mergeWidth) override
    {
        Started = {rows, chunkRows, mergeWidth};
    }
    // Reports are running totals, not steps. Five pairs in chunks of four give 4, then 5, then 10
    // once the merge has handled all five again.
    void OnRowsProcessed(int64_t rowWork) override { Work.push_back(rowWork); }
    std::vector<int64_t> Started;
    std::vector<int64_t> Work;
};

// The end of the pairs is known from their count: a store of exactly one
// chunk of pairs is one chunk written under the target name, with no empty
// chunk after it and no merge; one pair more makes two chunks and a merge.
// The row work reported is the chunk rows plus the merged rows.
TEST(MatchedItemsPairsWithSQLite, StoreOfOneFullChunkIsWrittenAsTheTargetTable)
{
    constexpr int Chunk = 4;
    const struct {
        int Pairs;
        std::vector<int64_t> Work;
        // A lone chunk goes straight into the target, so chunk tables appear from two chunks on.
        // Two are within the merge width, so a single merge writes the target and no intermediate
        // merged table is made.
        int ChunkTables;
        int MergedTables;
    } cases[] = {
        {0, {0}, 0, 0},
        {Chunk - 1, {Chunk - 1}, 0, 0},
        {Chunk, {Chunk}, 0, 0},
        {Chunk + 1, {Chunk, Chunk + 1, 2 * (Chunk + 1)}, 2, 0},
        {2 * Chunk, {Chunk, 2 * Chunk, 4 * Chunk}, 2, 0},
    };
    for(const auto& c : cases) {
        // This image ids falling, other image 9: sorted by this image id.
        std::vector<CPairRow> rows;
        for(int i = 0; i < c.Pairs; i++) {
            // For five pairs the this images run 5, 4, 3, 2, 1. The last row, alone in the second
            // chunk, belongs in front of the whole first chunk, so appending the chunks would give
            // a wrong order.
            rows.push_back({ItemId(static_cast<uint32_t>(c.Pairs - i), 7), ItemId(9, 3), 50});
        }
        const auto store = Store(rows);
        CSQLiteDatabase& database = store->GetDatabase();
        CBuildRecorder recorder;
        // The log starts after Store has made its own table and rows, so the counts cover the
        // build alone.
        SQLiteTest::CStatementLog statements(database.Handle());
        EXPECT_EQ(BuildImagesPairsTable(*store, &recorder, {Chunk, ExternalSortMergeWidth}), c.Pairs);
        EXPECT_EQ(recorder.Started, (std::vector<int64_t>{c.Pairs, Chunk, ExternalSortMergeWidth})) << c.Pairs;
        EXPECT_EQ(recorder.Work, c.Work) << c.Pairs;
        EXPECT_EQ(statements.CountStartingWith("CREATE TEMP TABLE MatchedImagesPairsTable "), 1) << c.Pairs;
        EXPECT_EQ(statements.CountStartingWith("CREATE TEMP TABLE MatchedImagesPairs_sorted_chunk_"), c.ChunkTables)
            << c.Pairs;
        EXPECT_EQ(statements.CountStartingWith("CREATE TEMP TABLE MatchedImagesPairs_sorted_merged_chunk_"),
                  c.MergedTables)
            << c.Pairs;
        // The chunk tables are dropped by the end of the build, and the target exists even when
        // there are no pairs.
        EXPECT_EQ(SQLiteTest::TableNames(database, "temp"), std::vector<std::string>{"MatchedImagesPairsTable"});
        std::vector<std::vector<int64_t>> expected;
        for(int image = 1; image <= c.Pairs; image++) {
            // The other image fills the high half and this image the low half, and the point ids
            // are packed the same way.
            expected.push_back({(int64_t{9} << 32) | image, (int64_t{3} << 32) | 7, 50});
        }
        EXPECT_EQ(SQLiteTest::Query(database, "SELECT * FROM MatchedImagesPairsTable"), expected) << c.Pairs;
    }
    // The grouped store sorts with the production chunk of 8,738,133 pairs
    // and merges 30 tables at a time.
    const auto store = Store({{ItemId(1, 1), ItemId(2, 1), 100}});
    CBuildRecorder recorder;
    CMatchedImagesPairsWithSQLite grouped(store.Ptr(), &recorder);
    EXPECT_EQ(recorder.Started, (std::vector<int64_t>{1, 8738133, 30}));
    EXPECT_EQ(recorder.Work, std::vector<int64_t>{1});
}

TEST(MatchedItemsPairsWithSQLite, GroupAccessorsNeedAGroupAndTheStoreItsKind)
{
    const auto store = Store({{ItemId(1, 1), ItemId(2, 1), 100}});
    CMatchedImagesPairsWithSQLite grouped(store.Ptr(), nullptr);
    uint32_t thisImage = 0;
    uint32_t otherImage = 0;
    BObj::CArray<CItemIdsPair> ids;
    EXPECT_NE(InternalErrorSource([&] { grouped.GetImagesPair(thisImage, otherImage); }), "");
    EXPECT_NE(InternalErrorSource([&] { grouped.GetPairsCount(); }), "");
    EXPECT_NE(InternalErrorSource([&] { grouped.GetItemIdsPairs(ids); }), "");

    // The grouping builds its table in the store's own database, which an in-memory store does not
    // have.
    BObj::CPtr<CMatchedItemsPairsInMemory> inMemory(new CMatchedItemsPairsInMemory());
    EXPECT_NE(InternalErrorSource([&] { CMatchedImagesPairsWithSQLite wrong(inMemory.Ptr(), nullptr); }), "");
}

TEST(MatchedItemsPairsWithSQLite, ReleasingTheStoreRemovesItsDatabaseFile)
{
    TestSupport::CTempFolder folder("lsh-pairs");
    const BObj::CUnicodeString path = folder.UPath("lsh_merge.dat");
    {
        auto store = Store({{ItemId(1, 1), ItemId(2, 1), 100}}, path);
        {
            CMatchedImagesPairsWithSQLite grouped(store.Ptr(), nullptr);
            // Gives up the test's own reference. The grouped object still holds one, which keeps
            // the store, its connection and its file.
            store = nullptr;
            EXPECT_TRUE(grouped.MoveToNextImagesPair());
            EXPECT_TRUE(BObj::FileSystem::AccessFile(path));
        }
    }
    // Both references are gone by now. The folder itself lives until the end of the test, so the
    // missing file is the store's doing.
    EXPECT_FALSE(BObj::FileSystem::AccessFile(path));
}

} // namespace
