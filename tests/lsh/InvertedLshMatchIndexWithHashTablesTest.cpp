/*
 * Drives the LSH index that keeps its postings in hash tables, and the parameters object it is
 * created from. Each key of an item or query belongs to the table at the same position, and by
 * default an item is a candidate as soon as one of its stored keys equals the query key for that
 * table. Tests mostly get a ready index from NewIndex, fill it with AddItems and question it
 * through the Candidates helper. Using the index before Create or after Close raises an internal
 * error. Several refused calls are followed by a query or a new add to show that they left nothing
 * behind.
 */
#include "LshTestSupport.h"
#include "support/ErrorChecks.h"
#include "lsh/InvertedLshMatchIndexWithHashTables.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <set>

using namespace Image;
using namespace LshTest;
using TestSupport::CheckErrorId;
using TestSupport::InternalErrorSource;

namespace {

struct CParamsCase {
    int Tables;
    int KeyBits;
    int AuxBits;
    bool Accepted;
};

class CParamsTest : public testing::TestWithParam<CParamsCase> {};

TEST_P(CParamsTest, ValidatesAtConstruction)
{
    const CParamsCase& c = GetParam();
    // The constructor does the checking, so building the object inside the lambda is the whole
    // test; an empty source means that nothing was raised.
    const std::string source = InternalErrorSource([&] { CInvertedLshMatchIndexParams params(c.Tables, c.KeyBits, c.AuxBits); });
    EXPECT_EQ(source.empty(), c.Accepted);
}

// Accepted are one table or more, 1 to 64 key bits and aux bits from 0 up. The aux width has no
// upper check at 64 here: {4, 16, 65} passes, and it is Create of the index that refuses 65.
INSTANTIATE_TEST_SUITE_P(IndexParams, CParamsTest,
                         testing::Values(CParamsCase{0, 16, 0, false}, CParamsCase{4, 0, 0, false},
                                         CParamsCase{4, 65, 0, false}, CParamsCase{4, 16, -1, false},
                                         CParamsCase{1, 1, 0, true}, CParamsCase{4, 64, 64, true},
                                         CParamsCase{4, 16, 65, true}));

// Parameters that the parameters object would refuse, as another
// implementation could hand them over.
class CRawParams : public IInvertedLshMatchIndexParams {
public:
    CRawParams(int t, int k, int a) : tables(t), keyBits(k), auxBits(a) {}
    int GetTablesCount() const override { return tables; }
    int GetKeyBits() const override { return keyBits; }
    int GetAuxDataBits() const override { return auxBits; }
private:
    int tables;
    int keyBits;
    int auxBits;
};

// Stop list: the keys listed per table.
class CStopList : public IIdfCalculatorForInvertedLshIndex {
public:
    std::set<std::pair<int, uint64_t>> StopKeys;
    // Has to be called before IsStopKey, which looks up the pair of selected table and key: with
    // {0, 5} listed, key 5 is stopped in table 0 but not in table 1.
    void SelectTable(int t) override { table = t; }
    float GetIdf(uint64_t) override { return 1.0f; }
    bool IsStopKey(uint64_t key) override { return StopKeys.count({table, key}) > 0; }
private:
    int table = 0;
};

// Asks the index with keys[i] meant for table i. The result is a set, so tests can compare it
// without regard to the order in which ids are found.
std::set<int64_t> Candidates(IInvertedLshMatchIndex& index, std::initializer_list<uint64_t> keys)
{
    BObj::CArray<uint64_t> query;
    for(const uint64_t key : keys) {
        query.Add(key);
    }
    BObj::CArray<int64_t> ids;
    // A leftover id that no test adds: FindCandidates must replace the contents of the array,
    // otherwise 777 would turn up in every result.
    ids.Add(777);
    index.FindCandidates(query, ids);
    return {ids.begin(), ids.end()};
}

TEST(InvertedLshMatchIndexWithHashTables, IsRegisteredByName)
{
    const auto index = BObj::CreateObject<IInvertedLshMatchIndex>(u"Image.Analysis.InvertedLshMatchIndexWithHashTables");
    ASSERT_NE(index, nullptr);
    BObj::CPtr<IInvertedLshMatchIndexParams> params(new CInvertedLshMatchIndexParams(2, 16, 0));
    // There is no separate build step: the index counts as built right after Create, before any
    // item is added, while its tables never count as sorted here.
    index->Create(params.Ptr(), {});
    EXPECT_TRUE(index->IsIndexBuilt());
    EXPECT_FALSE(index->AreTablesSorted());
}

TEST(InvertedLshMatchIndexWithHashTables, PicksTheNarrowestKeyType)
{
    // Pairs of key bits and expected stored bits, taken at both edges of each width: 8 bits still
    // fit the 8-bit type, 9 already need the 16-bit one.
    const std::pair<int, int> cases[] = {{1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 64}, {64, 64}};
    for(const auto& [keyBits, stored] : cases) {
        // The aux width must not influence the key type; any width above 0 only switches aux data
        // on.
        for(const int auxBits : {0, 1, 64}) {
            const auto index = NewIndex(2, keyBits, auxBits);
            EXPECT_EQ(index->GetStoredKeyBits(), stored) << keyBits;
            EXPECT_EQ(index->HasAuxData(), auxBits > 0);
        }
    }
}

TEST(InvertedLshMatchIndexWithHashTables, RefusesBadCreateAndEveryOpen)
{
    CInvertedLshMatchIndexWithHashTables index;
    // CRawParams gets these widths past the parameters object, so Create has to check them itself.
    BObj::CPtr<IInvertedLshMatchIndexParams> keys65(new CRawParams(2, 65, 0));
    BObj::CPtr<IInvertedLshMatchIndexParams> aux65(new CRawParams(2, 16, 65));
    BObj::CPtr<IInvertedLshMatchIndexParams> good(new CInvertedLshMatchIndexParams(2, 16, 0));
    EXPECT_FALSE(InternalErrorSource([&] { index.Create(keys65.Ptr(), {}); }).empty());
    EXPECT_FALSE(InternalErrorSource([&] { index.Create(aux65.Ptr(), {}); }).empty());
    EXPECT_FALSE(InternalErrorSource([&] { index.Create(nullptr, {}); }).empty());
    EXPECT_FALSE(InternalErrorSource([&] { index.Create(good.Ptr(), u"folder"); }).empty());
    // After four refused Creates the index must still count as not created; a Create that stored
    // its state before checking would fail here.
    EXPECT_FALSE(InternalErrorSource([&] { index.IsIndexBuilt(); }).empty());
    EXPECT_FALSE(InternalErrorSource([&] { index.Open(good.Ptr(), u"folder"); }).empty());
    // The earlier refusals do not spoil the object: the same index can still be created with good
    // parameters.
    index.Create(good.Ptr(), {});
    EXPECT_FALSE(InternalErrorSource([&] { index.Open(good.Ptr(), {}); }).empty());
    index.Close();
    EXPECT_FALSE(InternalErrorSource([&] { index.AreTablesSorted(); }).empty());
    EXPECT_FALSE(InternalErrorSource([&] { AddItems(index, {Item(1, {1, 2})}); }).empty());
    // Closing an index that is already closed is allowed and raises nothing.
    index.Close();
}

TEST(InvertedLshMatchIndexWithHashTables, FindsEachSharingItemOnce)
{
    const auto index = NewIndex(3, 16, 0);
    AddItems(*index, {Item(ItemId(1, 1), {10, 20, 30}), Item(ItemId(1, 2), {10, 21, 30}), Item(ItemId(2, 1), {11, 22, 33})});
    // The first item matches in all three tables and the second in tables 0 and 2, since 21
    // differs from 20; one shared key is enough.
    EXPECT_EQ(Candidates(*index, {10, 20, 30}), (std::set<int64_t>{ItemId(1, 1), ItemId(1, 2)}));
    // Only 33 in table 2 matches; 12 and 23 are in no table.
    EXPECT_EQ(Candidates(*index, {12, 23, 33}), (std::set<int64_t>{ItemId(2, 1)}));
    EXPECT_TRUE(Candidates(*index, {99, 99, 99}).empty());
}

TEST(InvertedLshMatchIndexWithHashTables, UsesOnlyTheLowKeyBits)
{
    // 12-bit keys live in 16-bit tables: bits above the twelfth are not part of a key.
    const auto index = NewIndex(1, 12, 0);
    // Stored as 0x1ABC & 0xFFF = 0xABC. The query key needs the same masking, or 0xFABC, which
    // fits a 16-bit slot, would miss it.
    AddItems(*index, {Item(1, {0x1ABC})});
    EXPECT_EQ(Candidates(*index, {0xABC}), (std::set<int64_t>{1}));
    EXPECT_EQ(Candidates(*index, {0xFABC}), (std::set<int64_t>{1}));
}

TEST(InvertedLshMatchIndexWithHashTables, ProbesNeighbourKeysWhenAsked)
{
    const auto index = NewIndex(1, 8, 0);
    // Seen from 1010, key 1011 differs in one bit and 1001 in two, so probing reaches item 2 but
    // not item 3.
    AddItems(*index, {Item(1, {0b1010}), Item(2, {0b1011}), Item(3, {0b1001})});
    EXPECT_EQ(Candidates(*index, {0b1010}), (std::set<int64_t>{1}));
    index->ProbeNeighbourKeys = true;
    EXPECT_EQ(Candidates(*index, {0b1010}), (std::set<int64_t>{1, 2}));
    BObj::CArray<uint64_t> probes;
    index->KeysToProbe(0b1010, probes);
    // One probe for the key itself and one for each of the 8 key bits. Probe 1 + i flips bit i, so
    // probes[8] flips bit 7 and gives 10001010.
    ASSERT_EQ(probes.Size(), 9);
    EXPECT_EQ(probes[0], 0b1010u);
    EXPECT_EQ(probes[1], 0b1011u);
    EXPECT_EQ(probes[8], 0b10001010u);
}

TEST(InvertedLshMatchIndexWithHashTables, SkipsStopKeysButKeepsTheId)
{
    const auto index = NewIndex(2, 16, 0);
    CStopList stopList;
    // Items 1 and 2 have both their keys stopped and get no posting at all; item 3 loses 7 in
    // table 1 but keeps 8 in table 0.
    stopList.StopKeys = {{0, 5}, {1, 6}, {1, 7}};
    AddItems(*index, {Item(1, {5, 6}), Item(2, {5, 7}), Item(3, {8, 7})}, &stopList);
    EXPECT_TRUE(Candidates(*index, {5, 6}).empty());
    EXPECT_EQ(Candidates(*index, {8, 0}), (std::set<int64_t>{3}));
    // Item 1 cannot be found, yet its id is taken: adding it again is refused even with other keys
    // and no stop list.
    EXPECT_FALSE(InternalErrorSource([&] { AddItems(*index, {Item(1, {40, 41})}); }).empty());
}

TEST(InvertedLshMatchIndexWithHashTables, RefusesRepeatedIdsWithoutAddingAnything)
{
    const auto index = NewIndex(1, 16, 0);
    // The repeat is inside one array, and the two items before it must not go in either.
    EXPECT_FALSE(InternalErrorSource([&] { AddItems(*index, {Item(1, {4}), Item(2, {4}), Item(1, {5})}); }).empty());
    EXPECT_TRUE(Candidates(*index, {4}).empty());
    // Ids 1 and 2 are accepted now, so the refused call recorded neither postings nor ids.
    AddItems(*index, {Item(1, {4}), Item(2, {4})});
    EXPECT_EQ(Candidates(*index, {4}).size(), 2u);
}

TEST(InvertedLshMatchIndexWithHashTables, RefusesTooFewHashKeys)
{
    const auto index = NewIndex(3, 16, 0);
    const BObj::CCheckError error = TestSupport::CheckErrorOf([&] { AddItems(*index, {Item(1, {4, 5, 6}), Item(2, {4, 5})}); });
    EXPECT_EQ(std::string(error.Error().Identifier()), "ERR_LSH_TOO_FEW_HASH_KEYS");
    EXPECT_TRUE(error.Param(1) == u"2");
    // The 3 is the number of tables, the least number of keys an item must bring.
    EXPECT_TRUE(error.Param(2) == u"3");
    // Nothing of the refused array went in.
    EXPECT_TRUE(Candidates(*index, {4, 5, 6}).empty());
    // A query is held to the same minimum as an item.
    EXPECT_EQ(CheckErrorId([&] { Candidates(*index, {4}); }), "ERR_LSH_TOO_FEW_HASH_KEYS");
    // More keys than tables are fine: the fourth key, 7, has no table and is ignored.
    AddItems(*index, {Item(1, {4, 5, 6, 7})});
    EXPECT_EQ(Candidates(*index, {4, 0, 0}), (std::set<int64_t>{1}));
}

TEST(InvertedLshMatchIndexWithHashTables, FindCandidatesNeedsIdPostings)
{
    // With 8 aux bits the postings carry aux data besides the id, and FindCandidates refuses to
    // work on such an index.
    const auto index = NewIndex(1, 16, 8);
    AddItems(*index, {Item(1, {4}, 3)});
    EXPECT_FALSE(InternalErrorSource([&] { Candidates(*index, {4}); }).empty());
}

TEST(InvertedLshMatchIndexWithHashTables, SecondCreateStartsEmpty)
{
    const auto index = NewIndex(1, 16, 0);
    AddItems(*index, {Item(1, {4})});
    BObj::CPtr<IInvertedLshMatchIndexParams> params(new CInvertedLshMatchIndexParams(1, 16, 0));
    index->Create(params.Ptr(), {});
    EXPECT_TRUE(Candidates(*index, {4}).empty());
    // Id 1 would be refused as repeated if the second Create had dropped the postings but kept the
    // known ids.
    AddItems(*index, {Item(1, {4})});
    EXPECT_EQ(Candidates(*index, {4}).size(), 1u);
}

TEST(InvertedLshMatchIndexWithHashTables, EmptyAddChangesNothing)
{
    const auto index = NewIndex(1, 16, 0);
    AddItems(*index, {});
    // Key 0 is an ordinary key, so asking for it in an empty table must find nothing.
    EXPECT_TRUE(Candidates(*index, {0}).empty());
}

} // namespace
