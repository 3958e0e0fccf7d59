/*
 * Tests the inverted index that keeps its hash tables in an SQLite database,
 * inverted_lsh_index.dat, with its state beside it in aux_inv.dat. The usual path is to create an
 * index, add items, sort the tables, match, and compare the pairs found; many tests also close the
 * index and open the folder again to see what was stored. A marker file in the folder tells a
 * later open that a change was broken off. Further tests compare the pairs with those of the
 * in-memory index, damage copies of a stored folder, and check that rows held in memory end up the
 * same as rows written at once.
 */
#include "LshSQLiteTestSupport.h"
#include "LshTestSupport.h"
#include "SQLiteTestSupport.h"
#include "support/ErrorChecks.h"
#include "support/TempFolder.h"
#include "lsh/InvertedLshIndexState.h"
#include "lsh/InvertedLshMatchIndexWithBTrees.h"
#include "lsh/MatchedItemsPairsWithSQLite.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/File.h"
#include "brioobj/FileSystem.h"
#include "brioobj/String.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <unistd.h>

using namespace Image;
using namespace LshTest;
using TestSupport::CheckErrorId;
using TestSupport::InternalErrorSource;

namespace {

using CIndexPtr = BObj::CPtr<CInvertedLSHMatchIndexWithBTrees>;

BObj::CPtr<IInvertedLshMatchIndexParams> Params(int tables, int keyBits = 16, int auxBits = 16)
{
    return BObj::CPtr<IInvertedLshMatchIndexParams>(new CInvertedLshMatchIndexParams(tables, keyBits, auxBits));
}

// Create begins an empty index even when the folder already holds one. An empty folder name gives
// a temporary index that leaves no files under the index's names.
CIndexPtr NewDiskIndex(const BObj::CUnicodeString& folder, int tables, int keyBits = 16, int auxBits = 16)
{
    CIndexPtr index(new CInvertedLSHMatchIndexWithBTrees());
    index->Create(Params(tables, keyBits, auxBits).Ptr(), folder);
    return index;
}

// Records every progress report; throws at the report number given (0: never).
class CProgressLog : public IInvertedLshMatchIndexCallback {
public:
    std::vector<std::pair<double, std::u16string>> Reports;
    int ThrowAt = 0;

    // The report is logged before the throw, so Reports still ends with the one that stopped the
    // work. At this point the size is at least 1, which is why a ThrowAt of 0 never matches.
    void OnProgress(double percent, const BObj::CUnicodeString& message) override
    {
        Reports.emplace_back(percent, std::u16string(message.Ptr()));
        if(static_cast<int>(Reports.size()) == ThrowAt) {
            throw std::runtime_error("stopped by the caller");
        }
    }
};

// Pair -> weight x 100 of a store.
using TPairWeights = std::map<std::pair<int64_t, int64_t>, int>;

// Turns a store into a map that can be compared as a whole. The key is the ordered pair, so (1, 2)
// and (2, 1) are separate entries, and meeting the same ordered pair twice fails the test.
TPairWeights WeightsOf(IMatchedItemsPairs& store)
{
    TPairWeights weights;
    for(const CMatchedItemsPair& pair : AllPairs(store)) {
        const bool isNew =
            weights.emplace(std::make_pair(pair.ThisItemId, pair.OtherItemId), StoredMatchWeight(pair.Weight)).second;
        EXPECT_TRUE(isNew) << "pair recorded twice";
    }
    return weights;
}

// Each test gets a fresh temporary folder. The folder member is initialized from temp, so temp has
// to stay declared before it.
class CBTreesIndexTest : public testing::Test {
protected:
    TestSupport::CTempFolder temp{"lsh-btrees"};
    BObj::CUnicodeString folder = temp.UPath();

    bool FolderHas(const char16_t* name) const
    {
        return BObj::FileSystem::AccessFile(BObj::FileSystem::Merge(folder, name));
    }
};

TEST(InvertedLshMatchIndexWithBTrees, IsRegisteredByName)
{
    const auto index = BObj::CreateObject<IInvertedLshMatchIndex>(u"Image.Analysis.InvertedLshMatchIndexWithBTrees");
    ASSERT_NE(index, nullptr);
    index->Create(Params(2).Ptr(), {});
    EXPECT_FALSE(index->AreTablesSorted());
    EXPECT_FALSE(index->IsIndexBuilt());
}

TEST_F(CBTreesIndexTest, StateSurvivesCloseAndOpenThroughThreeSorts)
{
    // The name holds a Latin and a Cyrillic letter outside ASCII, written as UTF-8 bytes, so the
    // test also covers the conversion of the path for the database and the state file.
    TestSupport::CTempFolder utf8Temp("lsh-\xC3\xADndice-\xD0\xB8");
    const BObj::CUnicodeString utf8Folder = utf8Temp.UPath();
    const auto index = NewDiskIndex(utf8Folder, 2);
    AddItems(*index, {Item(ItemId(1, 1), {3, 4}, 1), Item(ItemId(2, 1), {3, 5}, 1), Item(ItemId(3, 1), {9, 4}, 1)});
    // A sort moves the rows into a table of another name, as the source is still being read. The
    // names therefore alternate between two prefixes, and the third sort is back at the first.
    const char16_t* expected[] = {u"Sorted_InvertedTable_0", u"Sorted2_InvertedTable_0", u"Sorted_InvertedTable_0"};
    for(const char16_t* name : expected) {
        index->SortTables(nullptr);
        EXPECT_EQ(index->GetTableNames()[0], BObj::CUnicodeString(name));
    }
    index->Close();
    EXPECT_FALSE(index->IsOpen());
    EXPECT_TRUE(std::filesystem::exists(utf8Temp.Root() / "inverted_lsh_index.dat"));

    CIndexPtr reopened(new CInvertedLSHMatchIndexWithBTrees());
    ASSERT_TRUE(reopened->Open(Params(2).Ptr(), utf8Folder));
    EXPECT_EQ(reopened->GetItemsCount(), 3);
    EXPECT_TRUE(reopened->AreTablesSorted());
    EXPECT_EQ(reopened->GetTableNames()[0], BObj::CUnicodeString(u"Sorted_InvertedTable_0"));
    EXPECT_EQ(reopened->GetTableNames()[1], BObj::CUnicodeString(u"Sorted_InvertedTable_1"));
    CAuxWithin matcher(0);
    // Key 3 of the first table pairs images 1 and 2, key 4 of the second pairs images 1 and 3.
    // Each pair is recorded in both orders, which makes 4.
    EXPECT_EQ(WeightsOf(*reopened->MatchAllPairs(&matcher, nullptr, nullptr)).size(), 4u);
}

TEST_F(CBTreesIndexTest, CreateStartsAfreshAndOpenChecksTheStoredIndex)
{
    {
        // This index goes out of scope without a Close, and its sorted tables are then in the
        // folder for the next Create to replace.
        const auto index = NewDiskIndex(folder, 2);
        AddItems(*index, {Item(ItemId(1, 1), {3, 4})});
        index->SortTables(nullptr);
    }
    const auto again = NewDiskIndex(folder, 2);
    again->Close();
    CIndexPtr reopened(new CInvertedLSHMatchIndexWithBTrees());
    ASSERT_TRUE(reopened->Open(Params(2).Ptr(), folder));
    EXPECT_EQ(reopened->GetItemsCount(), 0);
    EXPECT_FALSE(reopened->AreTablesSorted());

    // Another tables count or no index at all: false, and the open index stays as it was.
    EXPECT_FALSE(reopened->Open(Params(3).Ptr(), folder));
    TestSupport::CTempFolder empty("lsh-none");
    EXPECT_FALSE(reopened->Open(Params(2).Ptr(), empty.UPath()));
    EXPECT_TRUE(reopened->IsOpen());
    // Adding still works, so the refused opens neither closed the database nor replaced the
    // two-table index by another one.
    AddItems(*reopened, {Item(ItemId(1, 1), {3, 4})});
    EXPECT_EQ(reopened->GetItemsCount(), 1);
}

TEST_F(CBTreesIndexTest, WithoutAFolderNothingIsWritten)
{
    const auto index = NewDiskIndex({}, 1);
    AddItems(*index, {Item(ItemId(1, 1), {3}, 1), Item(ItemId(2, 1), {3}, 1)});
    index->SortTables(nullptr);
    CAuxWithin matcher(0);
    EXPECT_EQ(WeightsOf(*index->MatchAllPairs(&matcher, nullptr, nullptr)).size(), 2u);
    // Paths relative to an empty folder would name the working folder.
    for(const char* name :
        {"inverted_lsh_index.dat", "aux_inv.dat", "lsh_merge.dat", "inverted_lsh_index.dat.incomplete"}) {
        EXPECT_FALSE(std::filesystem::exists(name)) << name;
    }
    // With no folder there is nothing to look for, so this is a broken precondition and not the
    // plain false that a folder without an index gives.
    EXPECT_NE(InternalErrorSource([&] { index->Open(Params(1).Ptr(), {}); }), "");
}

// Goes through calls made in the wrong state or with arguments that do not fit. Each has to raise
// an internal error, whose source is then not empty.
TEST_F(CBTreesIndexTest, RefusesBrokenPreconditions)
{
    CIndexPtr closed(new CInvertedLSHMatchIndexWithBTrees());
    BObj::CArray<CInvertedLshIndexItem> none;
    EXPECT_NE(InternalErrorSource([&] { closed->Add(none, nullptr); }), "");
    EXPECT_NE(InternalErrorSource([&] { closed->SortTables(nullptr); }), "");
    EXPECT_NE(InternalErrorSource([&] { closed->IsIndexBuilt(); }), "");
    EXPECT_NE(InternalErrorSource([&] { closed->BuildIndex(nullptr); }), "");
    // Zero aux bits are refused by Create and by Open alike, before an index comes into being.
    EXPECT_NE(InternalErrorSource([&] { closed->Create(Params(1, 16, 0).Ptr(), {}); }), "");
    EXPECT_NE(InternalErrorSource([&] { closed->Open(Params(1, 16, 0).Ptr(), folder); }), "");

    const auto index = NewDiskIndex({}, 2);
    BObj::CArray<uint64_t> keys;
    BObj::CArray<int64_t> ids;
    // At this point the SQLite index is not built, and the key array is empty although the index
    // has two tables.
    EXPECT_NE(InternalErrorSource([&] { index->FindCandidates(keys, ids); }), "");
    // Three keys for an index of two tables: an item has to bring one key per table.
    EXPECT_NE(InternalErrorSource([&] { AddItems(*index, {Item(1, {1, 2, 3})}); }), "");
    // Once the SQLite index is built, the tables can be neither added to nor sorted. The item
    // tried below has the right number of keys, so it is the built index that stands in the way.
    index->BuildIndex(nullptr);
    EXPECT_TRUE(index->IsIndexBuilt());
    EXPECT_NE(InternalErrorSource([&] { AddItems(*index, {Item(1, {1, 2})}); }), "");
    EXPECT_NE(InternalErrorSource([&] { index->SortTables(nullptr); }), "");
    EXPECT_NE(InternalErrorSource([&] { index->MatchAllPairs(nullptr, nullptr, nullptr); }), "");

    CAuxWithin matcher(0);
    // Agrees with the first index in tables, key bits and aux bits, which leaves the null matcher
    // as the argument to refuse.
    const auto fitting = NewDiskIndex({}, 2);
    EXPECT_NE(InternalErrorSource([&] { index->Match(fitting.Ptr(), nullptr, nullptr, nullptr); }), "");
    CIndexPtr otherClosed(new CInvertedLSHMatchIndexWithBTrees());
    const auto otherTables = NewDiskIndex({}, 3);
    const auto otherAux = NewDiskIndex({}, 2, 16, 8);
    const auto inMemory = NewIndex(2, 16, 16);
    // Each of these breaks one condition on the other index: it is closed, has 3 tables and not 2,
    // has 8 aux bits and not 16, or is of the in-memory kind.
    for(IInvertedLshMatchIndex* other : std::initializer_list<IInvertedLshMatchIndex*>{
            otherClosed.Ptr(), otherTables.Ptr(), otherAux.Ptr(), inMemory.Ptr()}) {
        EXPECT_NE(InternalErrorSource([&] { index->Match(other, &matcher, nullptr, nullptr); }), "");
    }
}

TEST_F(CBTreesIndexTest, AddAfterSortWorksAndClearsTheSortedFlag)
{
    const auto index = NewDiskIndex(folder, 1);
    BObj::CArray<CInvertedLshIndexItem> none;
    AddItems(*index, {Item(ItemId(1, 1), {3}, 0)});
    index->SortTables(nullptr);
    // Adding no items changes no row, so the tables still count as sorted. The one real item added
    // next clears the flag, because its row comes after the sorted ones.
    index->Add(none, nullptr);
    EXPECT_TRUE(index->AreTablesSorted());
    AddItems(*index, {Item(ItemId(2, 1), {3}, 0)});
    EXPECT_FALSE(index->AreTablesSorted());
    EXPECT_EQ(index->GetItemsCount(), 2);
    // The tables are out of order again at this point, and the match runs after BuildIndex without
    // another sort. It finds the new row too: one pair, recorded in both orders.
    index->BuildIndex(nullptr);
    CAuxWithin matcher(0);
    EXPECT_EQ(WeightsOf(*index->MatchAllPairs(&matcher, nullptr, nullptr)).size(), 2u);
}

TEST_F(CBTreesIndexTest, OlderStateArchiveCountsTheItemsOfTheFirstTable)
{
    {
        const auto index = NewDiskIndex(folder, 2);
        AddItems(*index, {Item(ItemId(1, 1), {3, 4}), Item(ItemId(2, 1), {3, 4}), Item(ItemId(3, 1), {5, 6})});
        index->SortTables(nullptr);
    }
    // The older form: the two name lists only.
    {
        // Replaces the state written by the index. The first int is 2 and not 0, which makes it
        // the older form, and nothing follows the names.
        BObj::CFile file(BObj::FileSystem::Merge(folder, u"aux_inv.dat"),
                         BObj::CFile::ModeWrite | BObj::CFile::ModeCreate);
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive << int32_t{2} << BObj::CUnicodeString(u"Sorted_InvertedTable_0")
                << BObj::CUnicodeString(u"Sorted_InvertedTable_1");
        archive << int32_t{2} << BObj::CUnicodeString(u"InvertedIndex_0") << BObj::CUnicodeString(u"InvertedIndex_1");
    }
    CIndexPtr reopened(new CInvertedLSHMatchIndexWithBTrees());
    ASSERT_TRUE(reopened->Open(Params(2).Ptr(), folder));
    // The count is not in the archive, so it comes from the rows of the first table, one for each
    // of the three items. The flag reads false even though the table names carry the sorted
    // prefix, since the older form says nothing about it.
    EXPECT_EQ(reopened->GetItemsCount(), 3);
    EXPECT_FALSE(reopened->AreTablesSorted());
}

// A stop key of the first table leaves that table short of the items; the
// match still pairs the items through the other tables' keys.
TEST_F(CBTreesIndexTest, AStopKeyOfTheFirstTableLeavesTheOtherTablesPairing)
{
    for(const bool onDisk : {false, true}) {
        SCOPED_TRACE(onDisk ? "on disk" : "temporary");
        const auto index = NewDiskIndex(onDisk ? folder : BObj::CUnicodeString(), 2);
        CKeyWeights stopList;
        // An entry is a table number and a key, so key 3 is dropped in table 0 only.
        stopList.StopKeys.insert({0, 3});
        AddItems(*index, {Item(ItemId(1, 1), {3, 4}), Item(ItemId(2, 1), {3, 4}), Item(ItemId(3, 1), {5, 6})},
                 &stopList);
        // The count follows the items added, not the rows of the first table. There only item 3
        // has a row, under key 5, while the second table has a row for each of the three.
        EXPECT_EQ(index->GetItemsCount(), 3);
        EXPECT_EQ(index->GetTable(0).RowsCount(), 1);
        EXPECT_EQ(index->GetTable(1).RowsCount(), 3);
        index->SortTables(nullptr);
        CAuxWithin matcher(0);
        // Items 1 and 2 share key 4 of the second table only (key 3 of the first is a stop key).
        const TPairWeights pairs = WeightsOf(*index->MatchAllPairs(&matcher, nullptr, nullptr));
        std::set<std::pair<int64_t, int64_t>> found;
        for(const auto& [pair, weight] : pairs) {
            found.insert(pair);
        }
        const int64_t first = static_cast<int64_t>(ItemId(1, 1));
        const int64_t second = static_cast<int64_t>(ItemId(2, 1));
        EXPECT_EQ(found, (std::set<std::pair<int64_t, int64_t>>{{first, second}, {second, first}}));
        index->Close();
    }
}

TEST_F(CBTreesIndexTest, OneTableJoinsOverTheWholeRangeAndKeepsItsPairsTable)
{
    const auto index = NewDiskIndex(folder, 1);
    AddItems(*index, {Item(ItemId(1, 1), {3}), Item(ItemId(2, 1), {3})});
    index->SortTables(nullptr);
    CAuxWithin matcher(0);
    BObj::CPtr<CProgressLog> progress(new CProgressLog());
    // With a single table the join takes the whole range from 0 to 100, and there is nothing to
    // merge.
    const auto pairs = index->MatchAllPairs(&matcher, nullptr, progress.Ptr());
    // The cast reaches the table name, which shows that the pairs stay in the table the join wrote
    // and are not copied into another one.
    const auto* store = dynamic_cast<CMatchedItemsPairsWithSQLite*>(pairs.Ptr());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetTableName(), BObj::CUnicodeString(u"MergeTable_0"));
    ASSERT_FALSE(progress->Reports.empty());
    // Both rows share key 3 and are handled together, so the very first report already stands at
    // record 2 of 2 and 100 percent.
    EXPECT_EQ(progress->Reports.front(), std::make_pair(100.0, std::u16string(u"Table 1 of 1, record 2 of 2")));
    EXPECT_EQ(progress->Reports.back().first, 100.0);
    for(const auto& [percent, message] : progress->Reports) {
        EXPECT_EQ(message.find(u"Sorting"), std::u16string::npos);
    }
}

TEST_F(CBTreesIndexTest, FourTablesReportJoinsSortsAndMergeInTheirRanges)
{
    const auto index = NewDiskIndex({}, 4);
    AddItems(*index,
             {Item(ItemId(1, 1), {3, 4, 5, 6}), Item(ItemId(2, 1), {3, 4, 5, 6}), Item(ItemId(3, 1), {3, 9, 5, 9})});
    index->SortTables(nullptr);
    CAuxWithin matcher(0);
    BObj::CPtr<CProgressLog> progress(new CProgressLog());
    const auto pairs = index->MatchAllPairs(&matcher, nullptr, progress.Ptr());
    // Three items give three pairs, each in both orders. Items 1 and 2 meet in all four tables and
    // still count once, because the merge joins equal pairs.
    EXPECT_EQ(WeightsOf(*pairs).size(), 6u);
    double last = 0.0;
    for(const auto& [percent, message] : progress->Reports) {
        EXPECT_GE(percent, last) << BObj::CUnicodeString(message).Length();
        last = percent;
    }
    // Finds the percent of the first report with this text. A missing text gives -1, which equals
    // none of the expected values, so it fails the check instead of passing unseen.
    const auto reportOf = [&](const std::u16string& message) {
        for(const auto& report : progress->Reports) {
            if(report.second == message) {
                return report.first;
            }
        }
        return -1.0;
    };
    // Joins in 0-20, 20-40, 40-60, 60-80; sorts in 80-82.5 ... 87.5-90; the merge in 90-100.
    EXPECT_EQ(reportOf(u"Table 1 of 4, record 3 of 3"), 20.0);
    EXPECT_EQ(reportOf(u"Table 2 of 4, record 3 of 3"), 40.0);
    EXPECT_EQ(reportOf(u"Table 4 of 4, record 3 of 3"), 80.0);
    EXPECT_EQ(reportOf(u"Started sorting table 1 of 4"), 80.0);
    EXPECT_EQ(reportOf(u"Started sorting table 2 of 4"), 82.5);
    // The last table pairs items 1 and 2 only, through key 6, which gives 2 rows. Item 3 has key 9
    // there.
    EXPECT_EQ(reportOf(u"Sorting table 4 of 4: row 2 of 2"), 90.0);
    // The joins write 6, 2, 6 and 2 rows: keys 3 and 5 are shared by three items, keys 4 and 6 by
    // two. The merge reads all 16 and keeps 6.
    EXPECT_EQ(reportOf(u"Merged row 16 of 16"), 100.0);
    EXPECT_EQ(progress->Reports.back(), std::make_pair(100.0, std::u16string()));
}

TEST_F(CBTreesIndexTest, BuildDropAndSortReportTableByTable)
{
    using TReports = std::vector<std::pair<double, std::u16string>>;
    const auto index = NewDiskIndex({}, 2);
    AddItems(*index, {Item(ItemId(1, 1), {3, 4}), Item(ItemId(2, 1), {3, 4})});
    BObj::CPtr<CProgressLog> progress(new CProgressLog());
    index->BuildIndex(progress.Ptr());
    // A table is reported once it is done, so the first of two stands at 50 and not at 0.
    EXPECT_EQ(progress->Reports, (TReports{{50.0, u"Table 1 of 2"}, {100.0, u"Table 2 of 2"}}));
    progress->Reports.clear();
    index->DropIndex(progress.Ptr());
    EXPECT_EQ(progress->Reports, (TReports{{50.0, u"Table 1 of 2"}, {100.0, u"Table 2 of 2"}}));
    EXPECT_FALSE(index->IsIndexBuilt());

    progress->Reports.clear();
    index->SortTables(progress.Ptr());
    // Each table gives three reports: an empty one at the start of its range, the row progress of
    // the sort fitted into that range, and its end. Row 2 of 2 of the first table is therefore 50
    // and not 100.
    const TReports expected = {
        {0.0, u""},  {50.0, u"Sorting table 1 of 2. Sorting table: row 2 of 2"},  {50.0, u"Table 1 of 2"},
        {50.0, u""}, {100.0, u"Sorting table 2 of 2. Sorting table: row 2 of 2"}, {100.0, u"Table 2 of 2"}};
    EXPECT_EQ(progress->Reports, expected);
}

TEST_F(CBTreesIndexTest, EachMatchReplacesThePairsFileWhichGoesWithTheStore)
{
    const auto index = NewDiskIndex(folder, 2);
    AddItems(*index, {Item(ItemId(1, 1), {3, 4}), Item(ItemId(2, 1), {3, 4})});
    index->SortTables(nullptr);
    CAuxWithin matcher(0);
    {
        const auto first = index->MatchAllPairs(&matcher, nullptr, nullptr);
        EXPECT_TRUE(FolderHas(u"lsh_merge.dat"));
        // The first store is still alive here. The second match has to put its own pairs file in
        // place of the first one's, and its pairs must be readable from it.
        const auto second = index->MatchAllPairs(&matcher, nullptr, nullptr);
        EXPECT_EQ(WeightsOf(*second).size(), 2u);
    }
    // Both stores are gone at the end of the block, and the pairs file with them; the index itself
    // stays open.
    EXPECT_FALSE(FolderHas(u"lsh_merge.dat"));
}

TEST_F(CBTreesIndexTest, AnInterruptedSortIsRefusedByTheNextOpen)
{
    const auto index = NewDiskIndex(folder, 3);
    AddItems(*index, {Item(ItemId(1, 1), {3, 4, 5}), Item(ItemId(2, 1), {3, 4, 5})});
    BObj::CPtr<CProgressLog> progress(new CProgressLog());
    // With two rows per table the third report is the one that ends table 1, so the sort stops
    // with one table sorted and two not.
    progress->ThrowAt = 3;
    EXPECT_THROW(index->SortTables(progress.Ptr()), std::runtime_error);
    // A sort broken off half way leaves the tables in a mixed state, so the index closes itself
    // and cannot be used further.
    EXPECT_FALSE(index->IsOpen());
    CIndexPtr reopened(new CInvertedLSHMatchIndexWithBTrees());
    // The refusal is an error and not false: false means that no fitting index is there, whereas
    // this folder has one that was left in the middle of a change. The error carries the folder as
    // its first parameter.
    const BObj::CCheckError error = TestSupport::CheckErrorOf([&] { reopened->Open(Params(3).Ptr(), folder); });
    EXPECT_STREQ(error.Error().Identifier(), "ERR_LSH_INDEX_INCOMPLETE");
    EXPECT_EQ(error.Param(1), folder);

    // Create recovers the folder.
    reopened->Create(Params(3).Ptr(), folder);
    reopened->Close();
    EXPECT_TRUE(reopened->Open(Params(3).Ptr(), folder));
}

// A file of the marker's or the state's name that cannot be written: a folder in its place.
TEST_F(CBTreesIndexTest, AFailedWriteLeavesTheIndexAsItWasOrRefused)
{
    {
        const auto index = NewDiskIndex(folder, 1);
        AddItems(*index, {Item(ItemId(1, 1), {3})});
        // The marker has to be written before any row changes. With a folder of its name in the
        // way the add fails at that first step, and the reopened index below still has one item
        // and one row.
        temp.MakeFolder("inverted_lsh_index.dat.incomplete");
        EXPECT_ANY_THROW(AddItems(*index, {Item(ItemId(2, 1), {3})}));
    }
    // The folder in the marker's place has to go before the next open, which takes the marker for
    // a sign of an unfinished change.
    std::filesystem::remove(temp.Root() / "inverted_lsh_index.dat.incomplete");
    {
        CIndexPtr reopened(new CInvertedLSHMatchIndexWithBTrees());
        ASSERT_TRUE(reopened->Open(Params(1).Ptr(), folder));
        EXPECT_EQ(reopened->GetItemsCount(), 1);
        EXPECT_EQ(reopened->GetTable(0).RowsCount(), 1);

        // Here the marker can be written and the new state cannot, so the add fails after the
        // change has begun. The marker then stays behind, and the next open refuses the folder.
        temp.MakeFolder("aux_inv.dat.new");
        EXPECT_ANY_THROW(AddItems(*reopened, {Item(ItemId(2, 1), {3})}));
    }
    CIndexPtr refused(new CInvertedLSHMatchIndexWithBTrees());
    EXPECT_EQ(CheckErrorId([&] { refused->Open(Params(1).Ptr(), folder); }), "ERR_LSH_INDEX_INCOMPLETE");
}

// A read-only folder stands for a full disk (the superuser writes there anyway).
TEST_F(CBTreesIndexTest, AReadOnlyFolderLeavesTheIndexAsItWas)
{
    if(::geteuid() == 0) {
        GTEST_SKIP() << "the superuser writes into read-only folders";
    }
    const auto index = NewDiskIndex(folder, 1);
    AddItems(*index, {Item(ItemId(1, 1), {3})});
    namespace fs = std::filesystem;
    // Without the write permission no file can be made in the folder, the marker included. The add
    // and the sort both have to fail before they touch the tables.
    fs::permissions(temp.Root(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_ANY_THROW(AddItems(*index, {Item(ItemId(2, 1), {3})}));
    EXPECT_ANY_THROW(index->SortTables(nullptr));
    // The permission is given back before the folder is opened again, and the temporary folder
    // needs it too so that its files can be removed.
    fs::permissions(temp.Root(), fs::perms::owner_write, fs::perm_options::add);
    CIndexPtr reopened(new CInvertedLSHMatchIndexWithBTrees());
    ASSERT_TRUE(reopened->Open(Params(1).Ptr(), folder));
    EXPECT_EQ(reopened->GetItemsCount(), 1);
    EXPECT_FALSE(reopened->AreTablesSorted());
}

TEST_F(CBTreesIndexTest, AFailedMatchLeavesNoPairsFile)
{
    const auto index = NewDiskIndex(folder, 2);
    AddItems(*index, {Item(ItemId(1, 1), {3, 4}), Item(ItemId(2, 1), {3, 4})});
    index->SortTables(nullptr);
    CAuxWithin matcher(0);
    BObj::CPtr<CProgressLog> progress(new CProgressLog());
    // Stops the match at its second report, before the result is complete.
    progress->ThrowAt = 2;
    EXPECT_THROW(index->MatchAllPairs(&matcher, nullptr, progress.Ptr()), std::runtime_error);
    EXPECT_FALSE(FolderHas(u"lsh_merge.dat"));
    // A match does not change the index's own tables. After a failed one the index stays open,
    // unlike after a broken sort, and the same match can simply be run again.
    EXPECT_EQ(WeightsOf(*index->MatchAllPairs(&matcher, nullptr, nullptr)).size(), 2u);
}

// The sort of the grouped store reports its start and its rows.
class CSortLog : public ISortTableWithSQLiteCallback {
public:
    std::vector<std::tuple<int64_t, int, int>> Starts;
    std::vector<int64_t> Rows;
    void OnSortStarted(int64_t rows, int chunkRows, int mergeWidth) override
    {
        Starts.emplace_back(rows, chunkRows, mergeWidth);
    }
    void OnRowsProcessed(int64_t rows) override { Rows.push_back(rows); }
};

TEST_F(CBTreesIndexTest, MatchedPairsGroupByImagePair)
{
    const auto index = NewDiskIndex(folder, 2);
    AddItems(*index, {Item(ItemId(1, 1 << 8), {3, 4}), Item(ItemId(2, 2 << 8), {3, 4}), Item(ItemId(2, 3 << 8), {5, 4}),
                      Item(ItemId(3, 4 << 8), {5, 7})});
    index->SortTables(nullptr);
    CAuxWithin matcher(0);
    const auto pairs = index->MatchAllPairs(&matcher, nullptr, nullptr);
    // Table 0: key 3 pairs A and B, key 5 C and D; table 1: key 4 pairs A with B and C (B, C: one image).
    EXPECT_EQ(pairs->GetPairsCount(), 6);
    BObj::CPtr<CSortLog> sortLog(new CSortLog());
    // The constructor already sorts the pairs by image, which is why the log can be checked before
    // the first group is read.
    CMatchedImagesPairsWithSQLite grouped(pairs.Ptr(), sortLog.Ptr());
    EXPECT_EQ(sortLog->Starts, (std::vector<std::tuple<int64_t, int, int>>{{6, 8738133, 30}}));
    EXPECT_EQ(sortLog->Rows, std::vector<int64_t>{6});
    std::map<std::pair<uint32_t, uint32_t>, int> groups;
    // Each move goes to the next group, whose images and pair count can then be asked for. Image 1
    // has two pairs with image 2 (A with B, A with C), and image 2 has one with image 3 (C with
    // D).
    while(grouped.MoveToNextImagesPair()) {
        uint32_t thisImage = 0;
        uint32_t otherImage = 0;
        grouped.GetImagesPair(thisImage, otherImage);
        groups[{thisImage, otherImage}] = grouped.GetPairsCount();
    }
    EXPECT_EQ(groups,
              (std::map<std::pair<uint32_t, uint32_t>, int>{{{1, 2}, 2}, {{2, 1}, 2}, {{2, 3}, 1}, {{3, 2}, 1}}));
    // The loop asks only for the size of each group, and yet all pairs count as read: 2 + 2 + 1 +
    // 1.
    EXPECT_EQ(grouped.GetReadPairsCount(), 6);
}

// ---- the same pairs as the in-memory index ----

struct CRandomItems {
    std::vector<CInvertedLshIndexItem> Items;

    // Equal arguments give equal items within a run, so both kinds of index can be filled alike.
    // keyBits has to be from 1 to 63, as the shifts below are undefined outside that range.
    CRandomItems(unsigned seed, int images, int pointsPerImage, int tables, int keyBits)
    {
        std::mt19937 random(seed);
        std::uniform_int_distribution<uint64_t> key(0, (uint64_t{1} << keyBits) - 1);
        std::uniform_int_distribution<int64_t> aux(0, 6);
        for(int image = 0; image < images; image++) {
            for(int point = 0; point < pointsPerImage; point++) {
                CInvertedLshIndexItem item;
                item.Id = ItemId(static_cast<uint32_t>(image + 1), static_cast<uint32_t>(point << 8));
                // Aux data of 2^31 or more are stored negative in 32 bits.
                item.AuxData = (point % 4 == 1 ? int64_t{0xFFFFFFF0} : 0) + aux(random);
                for(int t = 0; t < tables; t++) {
                    const uint64_t k = key(random);
                    // Some keys use the top key bit, stored as negative 32-bit integers.
                    item.HashKeys.Add(point % 3 == 0 ? k | (uint64_t{1} << (keyBits - 1)) : k);
                }
                Items.push_back(item);
            }
        }
    }

    void AddTo(IInvertedLshMatchIndex& index, IIdfCalculatorForInvertedLshIndex* stopList) const
    {
        BObj::CArray<CInvertedLshIndexItem> array;
        for(const auto& item : Items) {
            array.Add(item);
        }
        index.Add(array, stopList);
    }
};

// IDFs that differ per key and table, and a few stop keys (none in table 0 for the items' first keys).
void FillWeights(CKeyWeights& weights, const CRandomItems& items, int tables)
{
    for(const auto& item : items.Items) {
        for(int t = 0; t < tables; t++) {
            const uint64_t key = item.HashKeys[t];
            // The weight depends on the key and the table alone, so filling from a second set of
            // items repeats the same value for a shared key. Key 10 in table 1 gives (70 + 13) %
            // 300 = 83, hence 0.835.
            weights.Idf[{t, key}] =
                static_cast<float>((key * 7 + static_cast<uint64_t>(t) * 13) % 300) / 100.0f + 0.005f;
            if(t > 0 && key % 17 == 0) {
                weights.StopKeys.insert({t, key});
            }
        }
    }
}

// Adds the mirrored entry of each pair with the same weight. An entry that is already there is
// kept, since emplace does not overwrite.
TPairWeights WithReverses(const TPairWeights& pairs)
{
    TPairWeights both = pairs;
    for(const auto& [ids, weight] : pairs) {
        both.emplace(std::make_pair(ids.second, ids.first), weight);
    }
    return both;
}

TEST(InvertedLshMatchIndexWithBTreesCrossCheck, MatchesLikeTheHashTableIndex)
{
    const int tables = 3;
    const int keyBits = 32;
    // 6 images of 40 points make 240 items over 64 keys, so each table has many items under the
    // same key. The second set has another seed but the same key range, so the two share keys.
    const CRandomItems first(7, 6, 40, tables, 6);
    const CRandomItems second(8, 5, 40, tables, 6);
    // 6-bit keys shifted into the top of 32-bit keys keep collisions frequent.
    auto widen = [](CRandomItems items) {
        for(auto& item : items.Items) {
            for(int t = 0; t < item.HashKeys.Size(); t++) {
                // Key 33 becomes 0x84000005. Keys of 32 and more reach the top bit of the 32-bit
                // key and are stored as negative numbers, while equal keys stay equal and
                // different ones different.
                item.HashKeys[t] = (item.HashKeys[t] << 26) | 5;
            }
        }
        return items;
    };
    const CRandomItems a = widen(first);
    const CRandomItems b = widen(second);
    CKeyWeights weights;
    FillWeights(weights, a, tables);
    FillWeights(weights, b, tables);

    const auto diskA = NewDiskIndex({}, tables, keyBits, 32);
    const auto diskB = NewDiskIndex({}, tables, keyBits, 32);
    const auto memoryA = NewIndex(tables, keyBits, 32);
    const auto memoryB = NewIndex(tables, keyBits, 32);
    // The items go in without a stop list, so all four indexes hold every key. The weights and
    // stop keys come in only through the idf argument of the matches below.
    a.AddTo(*diskA, nullptr);
    a.AddTo(*memoryA, nullptr);
    b.AddTo(*diskB, nullptr);
    b.AddTo(*memoryB, nullptr);
    // The first index is sorted but has no SQLite index, and the second has an SQLite index but is
    // not sorted. The match between them has to cope with both forms.
    diskA->SortTables(nullptr);
    diskB->BuildIndex(nullptr);

    CAuxWithin matcher(2);
    // The first round runs without weights and the second with them.
    for(IIdfCalculatorForInvertedLshIndex* idf : {static_cast<IIdfCalculatorForInvertedLshIndex*>(nullptr),
                                                  static_cast<IIdfCalculatorForInvertedLshIndex*>(&weights)}) {
        const TPairWeights disk = WeightsOf(*diskA->MatchAllPairs(&matcher, idf, nullptr));
        const TPairWeights memory = WeightsOf(*memoryA->MatchAllPairs(&matcher, idf, nullptr));
        // Guards against a comparison of two empty or nearly empty maps, which would prove
        // nothing.
        EXPECT_GT(memory.size(), 50u);
        // The on-disk index records both orders of a pair, the in-memory one the smaller image first.
        EXPECT_EQ(disk, WithReverses(memory));

        const TPairWeights diskMatch = WeightsOf(*diskA->Match(diskB.Ptr(), &matcher, idf, nullptr));
        const TPairWeights memoryMatch = WeightsOf(*memoryA->Match(memoryB.Ptr(), &matcher, idf, nullptr));
        EXPECT_GT(memoryMatch.size(), 50u);
        // Between two indexes a pair has one order only, this index's item first, so the results
        // are compared without adding reverses.
        EXPECT_EQ(diskMatch, memoryMatch);
    }
}

} // namespace

namespace {

namespace fs = std::filesystem;

// Every file of a folder with its bytes.
std::map<std::string, std::string> FolderContent(const fs::path& folder)
{
    std::map<std::string, std::string> content;
    for(const auto& entry : fs::directory_iterator(folder)) {
        std::string bytes;
        if(entry.is_regular_file()) {
            std::FILE* file = std::fopen(entry.path().c_str(), "rb");
            for(int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
                bytes.push_back(static_cast<char>(c));
            }
            std::fclose(file);
        }
        content[entry.path().filename().string()] = bytes;
    }
    return content;
}

// The page size of a database file (big-endian bytes 16 and 17 of its header; 1 stands for 65536).
size_t PageSizeOf(const std::string& database)
{
    // Bytes 0x10 and 0x00 give 4096. The casts to unsigned char keep a byte of 0x80 or more from
    // turning negative before the shift. The text must have at least 18 bytes.
    const size_t size = (static_cast<unsigned char>(database[16]) << 8) | static_cast<unsigned char>(database[17]);
    return size == 1 ? 65536 : size;
}

// Inverts every bit of the chosen bytes, so each of them is sure to change whatever it held. The
// range stops at the end of the text, and the caller's string stays as it is because the argument
// is a copy.
std::string Flipped(std::string bytes, size_t offset, size_t count = 1)
{
    for(size_t i = offset; i < offset + count && i < bytes.size(); i++) {
        bytes[i] = static_cast<char>(~bytes[i]);
    }
    return bytes;
}

// Another program's database in the index's place.
void WriteForeignDatabase(const std::string& path, const std::string& schema)
{
    Image::CSQLiteDatabase foreign(BObj::CString(path).CreateUnicodeString(65001));
    Image::ExecuteSQLiteCommand(BObj::CString(schema).CreateUnicodeString(65001), foreign.Handle());
}

struct CDamagedDatabase {
    const char* Name;
    // Makes the damaged file from the sound one at the path.
    std::function<void(const std::string& path, const std::string& sound)> Damage;
};

// What Open raises: the check error's identifier and the file name of its
// first parameter, or the text of any other failure ("opened" for none).
std::pair<std::string, std::string> OpenRefusal(const std::function<void()>& open)
{
    try {
        open();
    } catch(const BObj::CCheckError& e) {
        // Only the file name is kept, as the temporary folder differs from run to run.
        return {e.Error().Identifier(), fs::path(e.Param(1).CreateString(65001).Ptr()).filename().string()};
    } catch(const std::exception& e) {
        return {e.what(), ""};
    }
    return {"opened", ""};
}

// Opening for writing cuts the file to nothing first, so shorter content leaves no old bytes at
// the end.
void Replace(const std::string& path, const std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

} // namespace

// A stored index whose database is damaged, cut short or another program's
// is refused naming the database file; the folder is left as it was and the
// object stays closed.
TEST(InvertedLshMatchIndexWithBTrees, ADamagedDatabaseIsBadDataNamingTheFileAndChangesNothing)
{
    const TestSupport::CTempFolder sound("lsh-sound");
    {
        const auto index = NewDiskIndex(sound.UPath(), 2);
        // Enough rows for several pages per table.
        BObj::CArray<CInvertedLshIndexItem> items;
        for(uint32_t i = 0; i < 3000; i++) {
            // The remainders keep the keys within 16 bits. Both factors are odd, so 3000
            // consecutive numbers give 3000 different keys per table; for i = 9 the first key is
            // 71271 - 65536 = 5735.
            items.Add(Item(ItemId(i / 10, i % 10), {i * 7919 % 65536, i * 104729 % 65536}, i % 97));
        }
        index->Add(items, nullptr);
        index->SortTables(nullptr);
        index->Close();
    }
    const std::string database = sound.Read("inverted_lsh_index.dat");
    const size_t page = PageSizeOf(database);
    // The cases below reach into the second and fourth pages, so the file must be long enough for
    // those offsets to lie inside it.
    ASSERT_GE(database.size(), 6 * page);
    // The schema is kept as plain text in the database. Seven bytes further on is the word TABLE,
    // whose first three letters one case flips.
    const size_t schemaText = database.find("CREATE TABLE");
    ASSERT_NE(schemaText, std::string::npos);

    // The damage goes from the file's length through the header fields, the schema text and single
    // pages up to files that are valid SQLite databases with the wrong tables, names or row
    // counts. The functions refer to page and schemaText, which must outlive them.
    const std::vector<CDamagedDatabase> cases = {
        {"cut in half", [&](const std::string& path, const std::string& bytes) { Replace(path, bytes.substr(0, bytes.size() / 2)); }},
        {"cut by one byte", [&](const std::string& path, const std::string& bytes) { Replace(path, bytes.substr(0, bytes.size() - 1)); }},
        {"a byte added", [&](const std::string& path, const std::string& bytes) { Replace(path, bytes + "x"); }},
        {"cut inside the header", [&](const std::string& path, const std::string& bytes) { Replace(path, bytes.substr(0, 60)); }},
        {"empty", [&](const std::string& path, const std::string&) { Replace(path, ""); }},
        {"header text flipped", [&](const std::string& path, const std::string& bytes) { Replace(path, Flipped(bytes, 0, 4)); }},
        {"a schema format of a newer file",
         [&](const std::string& path, const std::string& bytes) {
             std::string newer = bytes;
             // The big-endian schema format number (1 to 4) at byte 44 of the header.
             newer[47] = 9;
             Replace(path, newer);
         }},
        {"a write format of a newer file",
         [&](const std::string& path, const std::string& bytes) {
             std::string newer = bytes;
             // The file format write version at byte 18 of the header (1 or 2):
             // SQLite opens a file of a higher one for reading only.
             newer[18] = 3;
             Replace(path, newer);
         }},
        {"page size flipped", [&](const std::string& path, const std::string& bytes) { Replace(path, Flipped(bytes, 16)); }},
        {"schema text flipped",
         [&](const std::string& path, const std::string& bytes) { Replace(path, Flipped(bytes, schemaText + 7, 3)); }},
        {"page kind of the second page flipped",
         [&](const std::string& path, const std::string& bytes) { Replace(path, Flipped(bytes, page)); }},
        {"cell pointers of the fourth page flipped",
         [&](const std::string& path, const std::string& bytes) { Replace(path, Flipped(bytes, 3 * page + 8, 8)); }},
        {"a text file", [&](const std::string& path, const std::string&) { Replace(path, std::string(3000, 'x')); }},
        {"another program's tables",
         [&](const std::string& path, const std::string&) {
             // The old file is removed first, as otherwise the foreign table would be added to the
             // index's own database.
             fs::remove(path);
             WriteForeignDatabase(path, "CREATE TABLE notes (title TEXT, body TEXT);");
         }},
        {"key tables of other columns",
         [&](const std::string& path, const std::string&) {
             fs::remove(path);
             // The first table lacks the aux column while the second has all three, so one wrong
             // table has to be enough for a refusal.
             WriteForeignDatabase(path, "CREATE TABLE Sorted_InvertedTable_0 (hashKey INT, id INT);"
                                        "CREATE TABLE Sorted_InvertedTable_1 (hashKey INT, id INT, aux INT);");
         }},
        {"an index name given to a table",
         [&](const std::string& path, const std::string&) {
             // The database stays sound and keeps its key tables. It only gains a table under the
             // name that the SQLite index of the second key table needs.
             Image::CSQLiteDatabase held(BObj::CString(path).CreateUnicodeString(65001));
             Image::ExecuteSQLiteCommand(u"CREATE TABLE InvertedIndex_1 (a INT);", held.Handle());
         }},
        {"more rows than items",
         [&](const std::string& path, const std::string&) {
             Image::CSQLiteDatabase held(BObj::CString(path).CreateUnicodeString(65001));
             // The second table then has 3001 rows against the 3000 items of the stored state.
             // Fewer rows than items are normal because of stop keys, but more are not possible.
             Image::ExecuteSQLiteCommand(u"INSERT INTO Sorted_InvertedTable_1 VALUES (1, 2, 3);", held.Handle());
         }},
    };
    for(const CDamagedDatabase& damaged : cases) {
        const TestSupport::CTempFolder folder("lsh-damaged");
        for(const auto& [name, bytes] : FolderContent(sound.Root())) {
            folder.Write(name, bytes);
        }
        damaged.Damage(folder.Path("inverted_lsh_index.dat"), database);
        // Taken after the damage, so that the comparison shows only what Open itself does to the
        // folder.
        const auto before = FolderContent(folder.Root());
        CIndexPtr index(new CInvertedLSHMatchIndexWithBTrees());
        EXPECT_EQ(OpenRefusal([&] { index->Open(Params(2).Ptr(), folder.UPath()); }),
                  std::make_pair(std::string("ERR_LSH_DATABASE_DAMAGED"), std::string("inverted_lsh_index.dat")))
            << damaged.Name;
        EXPECT_FALSE(index->IsOpen()) << damaged.Name;
        // Releases the index before the folder is read again, so that anything its destruction
        // writes or deletes would be noticed too.
        index = nullptr;
        EXPECT_EQ(FolderContent(folder.Root()), before) << damaged.Name;
    }

    // The sound copy opens and matches as before.
    CIndexPtr index(new CInvertedLSHMatchIndexWithBTrees());
    ASSERT_TRUE(index->Open(Params(2).Ptr(), sound.UPath()));
    EXPECT_EQ(index->GetItemsCount(), 3000);
}

// A damaged state archive is bad data naming it; a missing one makes Open false.
TEST(InvertedLshMatchIndexWithBTrees, ADamagedOrMissingStateArchiveIsRefused)
{
    const TestSupport::CTempFolder sound("lsh-sound");
    {
        const auto index = NewDiskIndex(sound.UPath(), 2);
        AddItems(*index, {Item(ItemId(1, 1), {3, 4}), Item(ItemId(2, 1), {3, 5})});
    }
    const std::string state = sound.Read("aux_inv.dat");
    // The cut leaves 3 of the 8 bytes of the items count. Byte 4 comes after the leading int and
    // is the version, which turns from 1 into 254. The last flip starts at the highest byte of the
    // table name count, which makes the count negative.
    const std::pair<const char*, std::string> cases[] = {
        {"cut short", state.substr(0, state.size() - 5)},
        {"version flipped", Flipped(state, 4)},
        {"first name count flipped", Flipped(state, 8, 4)},
    };
    for(const auto& [name, bytes] : cases) {
        const TestSupport::CTempFolder folder("lsh-damaged");
        folder.Write("inverted_lsh_index.dat", sound.Read("inverted_lsh_index.dat"));
        folder.Write("aux_inv.dat", bytes);
        const auto before = FolderContent(folder.Root());
        CIndexPtr index(new CInvertedLSHMatchIndexWithBTrees());
        EXPECT_EQ(OpenRefusal([&] { index->Open(Params(2).Ptr(), folder.UPath()); }),
                  std::make_pair(std::string("ERR_BAD_ARCHIVE"), std::string("aux_inv.dat")))
            << name;
        EXPECT_EQ(FolderContent(folder.Root()), before) << name;
    }
    const TestSupport::CTempFolder folder("lsh-missing");
    folder.Write("inverted_lsh_index.dat", sound.Read("inverted_lsh_index.dat"));
    CIndexPtr index(new CInvertedLSHMatchIndexWithBTrees());
    // The database alone is no stored index, so the answer is false and not an error. Open must
    // not write a new state file either, which the count of one file confirms.
    EXPECT_FALSE(index->Open(Params(2).Ptr(), folder.UPath()));
    EXPECT_EQ(FolderContent(folder.Root()).size(), 1u);
}

namespace {

// The keys of an image index: images in groups of four near copies that
// share most of their points' keys, keys drawn unevenly from a vocabulary of
// 32-bit words (high ones among them, which the tables store as negative
// numbers), so that the sort meets long runs of equal keys, and a few stop
// keys.
struct CImageKeys {
    std::vector<BObj::CArray<CInvertedLshIndexItem>> Images;
    CKeyWeights Weights;
};

CImageKeys MakeImageKeys(int images, int points, int tables)
{
    // A fixed seed, so a failure comes back with the same keys in the next run.
    std::mt19937 random(2024);
    std::vector<uint64_t> vocabulary(20000);
    for(uint64_t& word : vocabulary) {
        word = random();
    }
    // Word w is drawn 50 / (w + 50) times as often as the first.
    std::vector<double> odds(vocabulary.size());
    for(std::size_t w = 0; w < odds.size(); w++) {
        odds[w] = 1.0 / static_cast<double>(w + 50);
    }
    std::discrete_distribution<std::size_t> draw(odds.begin(), odds.end());
    std::uniform_int_distribution<int64_t> aux(0, 0xFFFFFFFF);
    CImageKeys keys;
    std::vector<std::vector<uint64_t>> original;
    for(int image = 0; image < images; image++) {
        // Images 0, 4, 8 and so on draw new keys. The three images after each of them copy from
        // the keys kept in original until the next group begins.
        const bool startsGroup = image % 4 == 0;
        if(startsGroup) {
            original.assign(static_cast<std::size_t>(points), std::vector<uint64_t>(static_cast<std::size_t>(tables)));
            for(auto& pointKeys : original) {
                for(uint64_t& key : pointKeys) {
                    key = vocabulary[draw(random)];
                }
            }
        }
        BObj::CArray<CInvertedLshIndexItem> items;
        for(int p = 0; p < points; p++) {
            CInvertedLshIndexItem item;
            item.Id = ItemId(static_cast<uint32_t>(image), static_cast<uint32_t>(p));
            item.AuxData = aux(random);
            for(int t = 0; t < tables; t++) {
                // A copy keeps four keys of five.
                const bool kept = startsGroup || random() % 5 != 0;
                item.HashKeys.Add(kept ? original[static_cast<std::size_t>(p)][static_cast<std::size_t>(t)]
                                       : vocabulary[draw(random)]);
            }
            items.Add(item);
        }
        keys.Images.push_back(items);
    }
    // A match takes the items count from the first table: the stop key is
    // of the second.
    keys.Weights.StopKeys.insert({1, vocabulary[0]});
    for(int t = 0; t < tables; t++) {
        // The second most frequent word gets a weight of its own in every table, so that the
        // weights have an effect on the pairs compared later.
        keys.Weights.Idf[{t, vocabulary[1]}] = 0.25f;
    }
    return keys;
}

// What an index holds and finds: each table's name, rows in their stored
// order and rows through its SQLite index, the state, the sort's progress
// and the pairs of a match.
struct CIndexContent {
    std::vector<std::u16string> TableNames;
    std::vector<std::vector<std::vector<int64_t>>> Rows;
    std::vector<std::vector<std::vector<int64_t>>> IndexedRows;
    bool IsIndexBuilt = false;
    int64_t ItemsCount = 0;
    bool IsSorted = false;
    std::vector<std::pair<double, std::u16string>> SortReports;
    TPairWeights Pairs;

    // The comparison covers every member, so a field added here becomes part of what held and
    // written rows must agree on.
    bool operator==(const CIndexContent&) const = default;
};

// Adds the images one by one (holding the rows when `heldRows` >= 0), sorts,
// builds the SQLite index, matches all pairs and closes; then reads the
// folder's database.
CIndexContent BuildAndMatch(const BObj::CUnicodeString& folder, CImageKeys& keys, int tables, int64_t heldRows)
{
    CIndexContent content;
    {
        const auto index = NewDiskIndex(folder, tables, 32, 32);
        // A negative number leaves holding off, and each Add then writes its rows at once. Holding
        // has to be switched on before the first Add.
        if(heldRows >= 0) {
            index->HoldAddedRows(heldRows);
        }
        for(const auto& items : keys.Images) {
            index->Add(items, &keys.Weights);
        }
        BObj::CPtr<CProgressLog> progress(new CProgressLog());
        index->SortTables(progress.Ptr());
        content.SortReports = progress->Reports;
        // Rows held whole are kept for the match, which reads them from memory.
        EXPECT_EQ(index->GetTable(0).RowsInMemory() != nullptr, heldRows >= 1000000);
        index->BuildIndex(nullptr);
        // The aux data are random over the whole 32-bit range, so this tolerance accepts some of
        // the pairs with equal keys and turns down others.
        CAuxWithin matcher(1 << 30);
        content.Pairs = WeightsOf(*index->MatchAllPairs(&matcher, &keys.Weights, nullptr));
        content.ItemsCount = index->GetItemsCount();
        content.IsSorted = index->AreTablesSorted();
        content.IsIndexBuilt = index->IsIndexBuilt();
        index->Close();
    }
    // The content is read through a newly opened index, so it shows what reached the files and not
    // what the first index still had in memory.
    CIndexPtr reopened(new CInvertedLSHMatchIndexWithBTrees());
    EXPECT_TRUE(reopened->Open(Params(tables, 32, 32).Ptr(), folder));
    for(int t = 0; t < tables; t++) {
        const CKeyIdAndAuxTable& table = reopened->GetTable(t);
        content.TableNames.emplace_back(table.Name().Ptr());
        const std::string name = BObj::Utf16ToUtf8(table.Name().Ptr());
        // Without an ORDER BY the rows come as the table stores them, and the row numbers are part
        // of the result. A different order of writing would therefore show.
        content.Rows.push_back(SQLiteTest::Query(table.Database(), "SELECT rowid, * FROM " + name));
        // INDEXED BY makes the query fail if SQLite cannot use the named index. The condition
        // gives the index a range to search and leaves out no row, since 32-bit keys lie far above
        // the bound.
        content.IndexedRows.push_back(SQLiteTest::Query(
            table.Database(), "SELECT hashKey, id, aux, rowid FROM " + name + " INDEXED BY " +
                                  BObj::Utf16ToUtf8(table.IndexName().Ptr()) + " WHERE hashKey > -9223372036854775807"));
    }
    // Exactly one SQLite index per table: a leftover from before the sort would raise the count.
    EXPECT_EQ(SQLiteTest::Query(reopened->GetTable(0).Database(), "SELECT count(*) FROM sqlite_master WHERE type = 'index'"),
              (std::vector<std::vector<int64_t>>{{tables}}));
    return content;
}

} // namespace

// Rows held in memory until the sort give the tables, the stored state, the
// progress and the pairs of rows written as they came, and so do rows held
// until they outgrow their allowance.
TEST(InvertedLshMatchIndexWithBTrees, HeldRowsGiveWhatWrittenRowsGive)
{
    constexpr int tables = 2;
    CImageKeys keys = MakeImageKeys(300, 80, tables);
    TestSupport::CTempFolder written("lsh-written");
    // Rows written at each Add are the yardstick for both runs with held rows.
    const CIndexContent expected = BuildAndMatch(written.UPath(), keys, tables, -1);
    ASSERT_EQ(expected.Rows.size(), 2u);
    // The stop key left some points out of the second table.
    EXPECT_EQ(expected.Rows[0].size(), 300u * 80u);
    EXPECT_LT(expected.Rows[1].size(), 300u * 80u);
    EXPECT_GT(expected.Rows[1].size(), 250u * 80u);
    EXPECT_FALSE(expected.Pairs.empty());
    EXPECT_TRUE(expected.IsIndexBuilt);
    // The SQLite index gives the rows by key, id and aux.
    for(const auto& rows : expected.IndexedRows) {
        EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
    }
    // The first table alone has 24000 rows, so the larger allowance holds everything until the
    // sort, and the smaller one runs out while images are still being added.
    for(const int64_t allowance : {int64_t{1000000}, int64_t{20000}}) {
        SCOPED_TRACE(allowance);
        TestSupport::CTempFolder held("lsh-held");
        EXPECT_TRUE(BuildAndMatch(held.UPath(), keys, tables, allowance) == expected);
        EXPECT_FALSE(std::filesystem::exists(held.Root() / "inverted_lsh_index.dat.incomplete"));
    }
}

// While rows are held the folder carries the change marker; they are
// written by Close, by any other operation, or when the index goes.
TEST_F(CBTreesIndexTest, HeldRowsKeepTheMarkerUntilTheyAreWritten)
{
    // That Open returns true already shows that the marker is gone and the state is stored; the
    // query then shows the rows themselves.
    const auto reopenedRows = [&] {
        CIndexPtr reopened(new CInvertedLSHMatchIndexWithBTrees());
        EXPECT_TRUE(reopened->Open(Params(1).Ptr(), folder));
        return SQLiteTest::Query(reopened->GetTable(0).Database(), "SELECT * FROM InvertedTable_0");
    };
    // The columns are hash key, id and aux, in the order in which the items are added.
    const std::vector<std::vector<int64_t>> rows{{3, ItemId(1, 1), 5}, {4, ItemId(2, 1), 6}};
    // Each writer, and whether the rows are written when it returns.
    const std::vector<std::pair<std::function<void(CInvertedLSHMatchIndexWithBTrees&)>, bool>> writers{
        {[](CInvertedLSHMatchIndexWithBTrees& index) { index.Close(); }, true},
        {[](CInvertedLSHMatchIndexWithBTrees& index) {
             // Building the SQLite index needs the rows in the table, so they are written first.
             // Dropping it again leaves the folder as the other cases do.
             index.BuildIndex(nullptr);
             index.DropIndex(nullptr);
         },
         true},
        {[](CInvertedLSHMatchIndexWithBTrees&) {}, false},
    };
    for(const auto& [write, writes] : writers) {
        {
            // The folder is used again in each round. Create starts an empty index there, so rows
            // of earlier rounds do not add up.
            const auto index = NewDiskIndex(folder, 1);
            // The allowance is far above the two rows added, so they are not written for lack of
            // room.
            index->HoldAddedRows(1000);
            AddItems(*index, {Item(ItemId(1, 1), {3}, 5)});
            AddItems(*index, {Item(ItemId(2, 1), {4}, 6)});
            EXPECT_TRUE(FolderHas(u"inverted_lsh_index.dat.incomplete"));
            // Held rows already count as items, although the database does not have them yet.
            EXPECT_EQ(index->GetItemsCount(), 2);
            EXPECT_FALSE(index->AreTablesSorted());
            write(*index);
            // In the last case nothing asks for the rows, so the marker is still there at this
            // point. It goes when the index is destroyed at the end of the block, which writes
            // them.
            EXPECT_EQ(FolderHas(u"inverted_lsh_index.dat.incomplete"), !writes);
        }
        EXPECT_FALSE(FolderHas(u"inverted_lsh_index.dat.incomplete"));
        EXPECT_EQ(reopenedRows(), rows);
    }
}
