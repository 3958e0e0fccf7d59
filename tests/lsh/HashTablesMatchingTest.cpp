#include "LshSQLiteTestSupport.h"
#include "LshTestSupport.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <vector>

using namespace Image;
using namespace LshTest;
using TestSupport::InternalErrorSource;

namespace {

// Weights per (table, key), 1 for others; stop keys listed per table.
struct CIdf : LshTest::CKeyWeights {
    CIdf() { Default = 1.0f; }
};

// Logs the aux data of each candidate pair in call order and gives the same answer to all, so
// tests can check both the calls and the effect of a refusal.
class CAuxMatcher : public IAuxDataMatcherForInvertedLshIndex {
public:
    bool Accept = true;
    std::vector<std::pair<int64_t, int64_t>> Calls;
    bool AreMatching(const int64_t& first, const int64_t& second) override
    {
        Calls.emplace_back(first, second);
        return Accept;
    }
};

class CProgress : public IInvertedLshMatchIndexCallback {
public:
    std::vector<double> Percents;
    // Turns false at the first message with text and stays so.
    bool AllEmpty = true;
    void OnProgress(double percent, const BObj::CUnicodeString& message) override
    {
        Percents.push_back(percent);
        AllEmpty = AllEmpty && message.IsEmpty();
    }
};

struct CRecord {
    int64_t Other;
    int64_t This;
    float Weight;
    // Compares weights exactly, which works because the tests use values such as 0.5 and 1.5 that
    // a float holds without rounding.
    bool operator==(const CRecord&) const = default;
};

// Keeps the order in which the store lists its pairs, so the comparisons below check order as well
// as content.
std::vector<CRecord> Records(IMatchedItemsPairs& store)
{
    std::vector<CRecord> records;
    for(const CMatchedItemsPair& pair : AllPairs(store)) {
        records.push_back({pair.OtherItemId, pair.ThisItemId, pair.Weight});
    }
    return records;
}

const int64_t A = ItemId(1, 7);
const int64_t B = ItemId(2, 9);

TEST(HashTablesMatching, KeepsTheSmallestWeightOverTables)
{
    const auto index = NewIndex(3, 16, 0);
    AddItems(*index, {Item(A, {1, 2, 3}), Item(B, {1, 2, 3})});
    CIdf idf;
    // The items meet in all three tables with weights 2, 0.5 and 1.5, so the pair ends up with
    // 0.5, which comes neither first nor last.
    idf.Idf = {{{0, 1}, 2.0f}, {{1, 2}, 0.5f}, {{2, 3}, 1.5f}};
    const auto pairs = index->MatchAllPairs(nullptr, &idf, nullptr);
    EXPECT_EQ(Records(*pairs), (std::vector<CRecord>{{A, B, 0.5f}, {B, A, 0.5f}}));
    EXPECT_EQ(idf.SelectedTables, (std::vector<int>{0, 1, 2}));
}

TEST(HashTablesMatching, WithoutCalculatorEveryPairWeighsOne)
{
    const auto index = NewIndex(2, 16, 0);
    // The items share key 1 in the first table and differ in the second (2 against 5); one common
    // table is enough for a pair.
    AddItems(*index, {Item(A, {1, 2}), Item(B, {1, 5})});
    EXPECT_EQ(Records(*index->MatchAllPairs(nullptr, nullptr, nullptr)), (std::vector<CRecord>{{A, B, 1.0f}, {B, A, 1.0f}}));
}

TEST(HashTablesMatching, GroupFilterOfMatchAllPairs)
{
    // Without aux data both orders, with aux data only the smaller group first;
    // items of one group never pair.
    for(const int auxBits : {0, 16}) {
        const auto index = NewIndex(2, 16, auxBits);
        // B is added first, yet the expected records begin with A: the order follows the item ids,
        // not the insertion. A and (1, 8) share both keys but also their group, so they give no
        // record.
        AddItems(*index, {Item(B, {1, 4}, 20), Item(A, {1, 4}, 10), Item(ItemId(1, 8), {1, 4}, 11)});
        CAuxMatcher matcher;
        const auto records = Records(*index->MatchAllPairs(&matcher, nullptr, nullptr));
        if(auxBits == 0) {
            EXPECT_EQ(records, (std::vector<CRecord>{{A, B, 1.0f}, {ItemId(1, 8), B, 1.0f}, {B, A, 1.0f}, {B, ItemId(1, 8), 1.0f}}));
            EXPECT_TRUE(matcher.Calls.empty());
        } else {
            EXPECT_EQ(records, (std::vector<CRecord>{{A, B, 1.0f}, {ItemId(1, 8), B, 1.0f}}));
            // Two pairs met in two tables make four calls: the matcher is asked per table, not
            // once per pair.
            EXPECT_EQ(matcher.Calls.size(), 4u);
            EXPECT_EQ(matcher.Calls[0], (std::pair<int64_t, int64_t>{10, 20}));
        }
    }
}

TEST(HashTablesMatching, GroupsCompareAsSignedIntegers)
{
    // As a signed number this group is -2147483648 and so comes before group 1. Compared as
    // unsigned it would be the larger one, and the single record would be reversed.
    const int64_t negative = ItemId(0x80000000u, 1);
    const auto index = NewIndex(1, 16, 8);
    AddItems(*index, {Item(A, {1}, 1), Item(negative, {1}, 2)});
    EXPECT_EQ(Records(*index->MatchAllPairs(nullptr, nullptr, nullptr)), (std::vector<CRecord>{{negative, A, 1.0f}}));
}

TEST(HashTablesMatching, MatchPairsAcrossIndexesWithinOneGroup)
{
    const auto thisIndex = NewIndex(2, 16, 8);
    const auto query = NewIndex(2, 16, 8);
    AddItems(*thisIndex, {Item(ItemId(1, 1), {1, 2}, 5)});
    AddItems(*query, {Item(ItemId(1, 2), {1, 9}, 6)});
    CAuxMatcher matcher;
    // Both items are in group 1 and still pair, so the group filter of MatchAllPairs does not
    // apply to Match. The query's item is the record's Other, and its aux data, 6, reaches the
    // matcher first.
    EXPECT_EQ(Records(*thisIndex->Match(query.Ptr(), &matcher, nullptr, nullptr)),
              (std::vector<CRecord>{{ItemId(1, 2), ItemId(1, 1), 1.0f}}));
    ASSERT_EQ(matcher.Calls.size(), 1u);
    EXPECT_EQ(matcher.Calls[0], (std::pair<int64_t, int64_t>{6, 5}));
    // A refusal removes the pair, while a null matcher lets it through.
    matcher.Accept = false;
    EXPECT_EQ(thisIndex->Match(query.Ptr(), &matcher, nullptr, nullptr)->GetPairsCount(), 0);
    EXPECT_EQ(thisIndex->Match(query.Ptr(), nullptr, nullptr, nullptr)->GetPairsCount(), 1);
}

TEST(HashTablesMatching, StopKeysGivePairsNoneButCountForProgress)
{
    const auto index = NewIndex(1, 16, 0);
    BObj::CArray<CInvertedLshIndexItem> items;
    // Items i and i + 500 share a key and belong to different groups, so each key would give pairs
    // if it were not a stop key.
    for(int i = 0; i < 1000; i++) {
        items.Add(Item(ItemId(i, 0), {static_cast<uint64_t>(i % 500)}));
    }
    index->Add(items, nullptr);
    CIdf idf;
    for(uint64_t key = 0; key < 500; key++) {
        idf.StopKeys.insert({0, key});
    }
    // Progress goes by keys: the 1000 items would be enough for a report, their 500 keys are not.
    CProgress progress;
    // 500 keys: no progress call.
    EXPECT_EQ(index->MatchAllPairs(nullptr, &idf, &progress)->GetPairsCount(), 0);
    EXPECT_TRUE(progress.Percents.empty());
}

TEST(HashTablesMatching, ProgressOfExactKeyCounts)
{
    // A report follows each full thousand keys, as a share of the total: 1000 of 2500 is 40 and
    // 2000 is 80. The remaining 500 give none, so the last report need not be 100.
    const std::pair<int, std::vector<double>> cases[] = {{999, {}}, {1000, {100.0}}, {2500, {40.0, 80.0}}};
    for(const auto& [keys, expected] : cases) {
        const auto index = NewIndex(1, 32, 0);
        BObj::CArray<CInvertedLshIndexItem> items;
        for(int i = 0; i < keys; i++) {
            items.Add(Item(i, {static_cast<uint64_t>(i)}));
        }
        index->Add(items, nullptr);
        CProgress progress;
        index->MatchAllPairs(nullptr, nullptr, &progress);
        EXPECT_EQ(progress.Percents, expected) << keys;
        EXPECT_TRUE(progress.AllEmpty);
        // Match walks the other index: an empty index matched against this one
        // reports the same progress and finds nothing.
        CProgress matchProgress;
        EXPECT_EQ(NewIndex(1, 32, 0)->Match(index.Ptr(), nullptr, nullptr, &matchProgress)->GetPairsCount(), 0);
        EXPECT_EQ(matchProgress.Percents, expected) << keys;
    }
}

TEST(HashTablesMatching, EmptyIndexesGiveEmptyStores)
{
    const auto empty = NewIndex(1, 16, 0);
    const auto filled = NewIndex(1, 16, 0);
    AddItems(*filled, {Item(A, {1}), Item(B, {1})});
    // Shared by all three matches, so a report from any of them fails the final check.
    CProgress progress;
    EXPECT_EQ(empty->MatchAllPairs(nullptr, nullptr, &progress)->GetPairsCount(), 0);
    EXPECT_EQ(filled->Match(empty.Ptr(), nullptr, nullptr, &progress)->GetPairsCount(), 0);
    EXPECT_EQ(empty->Match(filled.Ptr(), nullptr, nullptr, &progress)->GetPairsCount(), 0);
    EXPECT_TRUE(progress.Percents.empty());
}

TEST(HashTablesMatching, NeighbourProbingPairsOneBitApart)
{
    const auto thisIndex = NewIndex(1, 8, 0);
    const auto query = NewIndex(1, 8, 0);
    // The keys differ in a single bit, the second lowest, so they meet once neighbouring keys are
    // probed.
    AddItems(*thisIndex, {Item(A, {0b0100})});
    AddItems(*query, {Item(B, {0b0110})});
    EXPECT_EQ(thisIndex->Match(query.Ptr(), nullptr, nullptr, nullptr)->GetPairsCount(), 0);
    // The flag is set on the index whose Match is called; the query keeps its default.
    thisIndex->ProbeNeighbourKeys = true;
    EXPECT_EQ(Records(*thisIndex->Match(query.Ptr(), nullptr, nullptr, nullptr)), (std::vector<CRecord>{{B, A, 1.0f}}));
}

TEST(HashTablesMatching, RefusesIndexesThatCannotBeMatched)
{
    const auto index = NewIndex(2, 16, 0);
    // Each partner differs from the first index in one respect: 17 key bits instead of 16, 4 aux
    // bits instead of none, or being closed. A null partner and a closed index matching itself
    // must be refused too.
    const auto otherBits = NewIndex(2, 17, 0);
    const auto otherAux = NewIndex(2, 16, 4);
    auto closed = NewIndex(2, 16, 0);
    closed->Close();
    EXPECT_FALSE(InternalErrorSource([&] { index->Match(otherBits.Ptr(), nullptr, nullptr, nullptr); }).empty());
    EXPECT_FALSE(InternalErrorSource([&] { index->Match(otherAux.Ptr(), nullptr, nullptr, nullptr); }).empty());
    EXPECT_FALSE(InternalErrorSource([&] { index->Match(closed.Ptr(), nullptr, nullptr, nullptr); }).empty());
    EXPECT_FALSE(InternalErrorSource([&] { index->Match(nullptr, nullptr, nullptr, nullptr); }).empty());
    EXPECT_FALSE(InternalErrorSource([&] { closed->MatchAllPairs(nullptr, nullptr, nullptr); }).empty());
}

} // namespace
