/*
 * Checks the SQLite table that holds rows of hash key, id and aux data, and the reader that
 * gathers its rows into groups of one key. Rows are written in the order Create, PrepareInsert,
 * BeginTransaction, AddRow, Commit. The widths given to the table decide whether keys and aux data
 * are stored as signed 32-bit or as 64-bit values, and the same widths are needed to read them
 * back. Reading goes through ReadNextKeyPostings, which is called until it says that no group can
 * follow.
 */
#include "lsh/KeyIdAndAuxTable.h"
#include "SQLiteTestSupport.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>

using namespace SQLiteTest;
using TestSupport::InternalErrorSource;

namespace {

struct CGroup {
    int64_t Key;
    std::vector<Image::CIdAndAuxData> Postings;
    // What ReadNextKeyPostings returned along with this group; false marks the last one.
    bool MayFollow;

    bool operator==(const CGroup&) const = default;
};

// Reads a table in its own row order, so rows of one key form one group only if they lie next to
// each other. The look-ahead object must live across the calls: a group's end shows only when a
// row of the next key has been read, and that row belongs to the next call.
std::vector<CGroup> groupsOf(Image::CSQLiteDatabase& database, const std::string& table, Image::CKeyTableWidths widths)
{
    Image::CSQLiteStatement select(database.Handle(), U("SELECT * FROM " + table));
    Image::CKeyIdAndAuxCachedReader reader(select.Handle(), widths);
    Image::CKeyPostings postings;
    Image::CKeyPostingsLookAhead lookAhead;
    std::vector<CGroup> groups;
    bool mayFollow = true;
    while(mayFollow) {
        mayFollow = Image::ReadNextKeyPostings(reader, postings, lookAhead);
        // An empty table still takes one call, which returns no group.
        if(!postings.IsEmpty()) {
            groups.push_back({postings.GetKey(), postings.GetPostings(), mayFollow});
        }
    }
    return groups;
}

} // namespace

TEST(KeyIdAndAuxTableTest, ThirtyTwoBitValuesAreStoredSignedAndSortFirst)
{
    Image::CSQLiteDatabase database({});
    // 2^32 - 16, so as a signed 32-bit value it is -16.
    const uint64_t key = 4294967280u;
    // Needs 33 bits. Its low half 0xFFFFFFF5 is -11 as a signed 32-bit value, and the bit above is
    // lost in a narrow aux column.
    const int64_t wideAux = 0x1'FFFFFFF5;
    struct CCase {
        Image::CKeyTableWidths Widths;
        int64_t StoredKey;
        int64_t StoredAux;
    };
    const CCase cases[] = {{{false, false}, -16, -11},
                           {{false, true}, -16, wideAux},
                           {{true, false}, 4294967280, -11},
                           {{true, true}, 4294967280, wideAux}};
    int n = 0;
    for(const CCase& c : cases) {
        const std::string name = "t" + std::to_string(n++);
        Image::CKeyIdAndAuxTable table(database, U(name), U(name + "_index"), false, 7, c.Widths);
        table.Create();
        table.PrepareInsert();
        table.BeginTransaction();
        table.AddRow(0, 1, 0);
        table.AddRow(key, -2, wideAux);
        table.Commit();
        // The constructor was told of 7 rows and two were added; the count is kept by the table
        // object, not taken from the database.
        EXPECT_EQ(table.RowsCount(), 9);
        EXPECT_EQ(Query(database, "SELECT hashKey, aux FROM " + name + " WHERE id = -2"),
                  (std::vector<std::vector<int64_t>>{{c.StoredKey, c.StoredAux}}))
            << name;
        // The stored -16 sorts before the key 0.
        EXPECT_EQ(Query(database, "SELECT id FROM " + name + " ORDER BY hashKey LIMIT 1")[0][0],
                  c.StoredKey < 0 ? -2 : 1)
            << name;
        // Both rows come back in the order of insertion, so the row with id -2 is at index 1
        // whatever its key sorts as.
        const auto rows = ReadKeyTable(database, name, c.Widths);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1], (Image::CKeyIdAndAux{c.StoredKey, -2, c.StoredAux})) << name;
        // HashKeyOf and AuxDataOf undo the sign: a stored -16 becomes 4294967280 again. Code that
        // used the stored value directly would see another key.
        EXPECT_EQ(c.Widths.HashKeyOf(rows[1].HashKey), key) << name;
        EXPECT_EQ(c.Widths.AuxDataOf(rows[1].AuxData), c.Widths.IsAux64 ? wideAux : 0xFFFFFFF5) << name;
    }
}

TEST(KeyIdAndAuxTableTest, IndexIsBuiltOnceAndDropped)
{
    Image::CSQLiteDatabase database({});
    Image::CKeyIdAndAuxTable table(database, u"InvertedTable_0", u"InvertedIndex_0", false, 0, {});
    table.Create();
    EXPECT_FALSE(table.IsIndexBuilt());
    CStatementLog log(database.Handle());
    table.BuildIndex();
    EXPECT_TRUE(table.IsIndexBuilt());
    table.BuildIndex();
    // The log started after Create and sees one statement for two BuildIndex calls, so the second
    // returns without going to the database. The index holds all three columns with the key first,
    // which lets SQLite answer from it in key order without visiting the table.
    EXPECT_EQ(log.Count("CREATE INDEX IF NOT EXISTS InvertedIndex_0 ON InvertedTable_0 (hashKey, id, aux)"), 1);
    table.DropIndex();
    EXPECT_FALSE(table.IsIndexBuilt());
    // Dropping an index that is not there raises nothing.
    table.DropIndex();
}

TEST(KeyIdAndAuxTableTest, InsertIsPreparedOnceAndNeededForRows)
{
    Image::CSQLiteDatabase database({});
    Image::CKeyIdAndAuxTable table(database, u"t", u"i", true, 0, {});
    table.Create();
    EXPECT_FALSE(table.IsInsertPrepared());
    // Rows need the prepared insert; a second PrepareInsert is refused as well.
    EXPECT_EQ(InternalErrorSource([&] { table.AddRow(1, 1, 1); }), "LshIndexWithSQLite");
    table.PrepareInsert();
    EXPECT_EQ(InternalErrorSource([&] { table.PrepareInsert(); }), "LshIndexWithSQLite");
    // Names become part of the SQL text, so one with a space is refused by the constructor.
    EXPECT_EQ(InternalErrorSource([&] { Image::CKeyIdAndAuxTable bad(database, u"t x", u"i", true, 0, {}); }),
              "SQLiteDatabase");
    // Starting from -1 shows that all three outputs are written, the zeros included.
    int64_t compared = -1, rejected = -1, read = -1;
    table.MatchStatistics().ReadRowsCount = 4;
    table.GetMatchStatistics(compared, rejected, read);
    EXPECT_EQ(compared, 0);
    EXPECT_EQ(rejected, 0);
    EXPECT_EQ(read, 4);
}

TEST(KeyIdAndAuxTableTest, ConsecutiveRowsOfOneKeyFormOneGroup)
{
    Image::CSQLiteDatabase database({});
    FillKeyTable(database, "t", {{5, 1, 10}, {5, 2, 20}, {7, 3, 30}, {7, 4, 40}, {7, 5, 50}, {9, 6, 60}});
    // Look-ahead tells after key 5 and key 7 that more follows, and after key 9 that the table has
    // ended.
    EXPECT_EQ(groupsOf(database, "t", {true, true}),
              (std::vector<CGroup>{
                  {5, {{1, 10}, {2, 20}}, true}, {7, {{3, 30}, {4, 40}, {5, 50}}, true}, {9, {{6, 60}}, false}}));
    FillKeyTable(database, "empty", {});
    EXPECT_TRUE(groupsOf(database, "empty", {true, true}).empty());
}

TEST(KeyIdAndAuxTableTest, KeyWithAllBitsSetGroupsLikeAnyOther)
{
    // The 32-bit key 0xFFFFFFFF reads back as -1, the value that once marked "no key".
    Image::CSQLiteDatabase database({});
    Image::CKeyIdAndAuxTable table(database, u"t", u"i", true, 0, {});
    table.Create();
    table.PrepareInsert();
    table.BeginTransaction();
    for(const auto& [key, id] : std::vector<std::pair<uint64_t, int64_t>>{{0xFFFFFFFFu, 1}, {0xFFFFFFFFu, 2}, {3, 3}}) {
        table.AddRow(key, id, 0);
    }
    table.Commit();
    // The group keeps the stored key -1 and is still told apart from an empty one.
    EXPECT_EQ(groupsOf(database, "t", {}), (std::vector<CGroup>{{-1, {{1, 0}, {2, 0}}, true}, {3, {{3, 0}}, false}}));
}

TEST(KeyIdAndAuxTableTest, PostingsRefuseTheirOwnKeyAgain)
{
    Image::CKeyPostings postings;
    EXPECT_TRUE(postings.IsEmpty());
    // Setting a key is what ends emptiness, even for -1 and even with no posting added yet.
    postings.SetKey(-1);
    EXPECT_FALSE(postings.IsEmpty());
    EXPECT_EQ(InternalErrorSource([&] { postings.SetKey(-1); }), "LshIndexWithSQLite");
    postings.Add({1, 2});
    // A new key drops the postings of the one before, so one object can be reused for group after
    // group.
    postings.SetKey(4);
    EXPECT_TRUE(postings.GetPostings().empty());
    postings.Clear();
    EXPECT_TRUE(postings.IsEmpty());
    // Allowed only because of the Clear before it; without that, key 4 would be refused as a
    // repeat.
    postings.SetKey(4);
}
