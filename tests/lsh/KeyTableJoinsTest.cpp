/*
 * Tests the joins that turn key tables into rows of two ids and a weight. MatchAllPairsInTable
 * pairs the postings of each key within one table, and MatchTables pairs postings of equal keys
 * across two. The fixture writes key tables, runs a join into a new pairs table, reads that back,
 * and then looks at the counts of compared pairs, rejected pairs and rows read, which are kept on
 * the first table. Groups have to arrive in key order, so a table must be either sorted or indexed
 * before it is joined.
 */
#include "LshSQLiteTestSupport.h"
#include "LshTestSupport.h"
#include "support/ErrorChecks.h"
#include "lsh/KeyTableJoins.h"
#include <gtest/gtest.h>

using namespace Image;
using namespace LshTest;
using TestSupport::InternalErrorSource;

namespace {

struct CRow {
    int64_t Key;
    int64_t Id;
    int64_t Aux;
};

// Key tables in a private temporary database, with the pairs going to the same one.
class CJoinsTest : public testing::Test {
protected:
    CSQLiteDatabase database{BObj::CUnicodeString()};
    // Declared after the database, so the tables, which were built on it, are destroyed first. The
    // pointers keep references returned by Table valid when the vector grows.
    std::vector<std::unique_ptr<CKeyIdAndAuxTable>> tables;

    // A table of the rows: sorted (rows given in key order) or indexed.
    CKeyIdAndAuxTable& Table(const std::vector<CRow>& rows, bool sorted = true, int keyBits = 32)
    {
        // The position in the vector makes the table and index names unique within the database.
        const int t = static_cast<int>(tables.size());
        auto table = std::make_unique<CKeyIdAndAuxTable>(database, BObj::Sprintf(u"Keys_%d", t),
                                                         BObj::Sprintf(u"KeysIndex_%d", t), sorted, 0,
                                                         CKeyTableWidths{keyBits > 32, false});
        table->Create();
        table->PrepareInsert();
        table->BeginTransaction();
        // Rows are stored in the order given; with sorted set, the caller vouches for key order,
        // as the join relies on it.
        for(const CRow& row : rows) {
            table->AddRow(static_cast<uint64_t>(row.Key), row.Id, row.Aux);
        }
        table->Commit();
        // Without key order in the rows themselves, the index is what lets the join read groups by
        // key.
        if(!sorted) {
            table->BuildIndex();
        }
        tables.push_back(std::move(table));
        return *tables.back();
    }

    // Joins the table with itself. Each call writes to a pairs table of its own, so one test can
    // run several joins without mixing their rows.
    TPairRows AllPairsOf(CKeyIdAndAuxTable& table, IAuxDataMatcherForInvertedLshIndex& matcher,
                         IIdfCalculatorForInvertedLshIndex* idf = nullptr)
    {
        const BObj::CUnicodeString name = BObj::Sprintf(u"Pairs_%d", pairsTables++);
        MatchAllPairsInTable(table, matcher, idf, name, database, nullptr);
        return PairRows(database, name);
    }

    // Joins two tables; ids of the first come first in each row, and the counts go to the first
    // table, so Statistics must be asked for that one.
    TPairRows JoinOf(CKeyIdAndAuxTable& table, CKeyIdAndAuxTable& other, IAuxDataMatcherForInvertedLshIndex& matcher,
                     IIdfCalculatorForInvertedLshIndex* idf = nullptr)
    {
        const BObj::CUnicodeString name = BObj::Sprintf(u"Pairs_%d", pairsTables++);
        MatchTables(table, other, matcher, idf, name, database, nullptr);
        return PairRows(database, name);
    }

    // Returns compared pairs, rejected pairs and rows read, in this order.
    static std::tuple<int64_t, int64_t, int64_t> Statistics(CKeyIdAndAuxTable& table)
    {
        int64_t compared = 0;
        int64_t rejected = 0;
        int64_t read = 0;
        table.GetMatchStatistics(compared, rejected, read);
        return {compared, rejected, read};
    }

private:
    int pairsTables = 0;
};

TEST_F(CJoinsTest, ThreePostingsOfThreeImagesGiveSixRows)
{
    CAuxWithin matcher(0);
    const int64_t a = ItemId(1, 10);
    const int64_t b = ItemId(2, 20);
    const int64_t c = ItemId(3, 30);
    // The join must give the same result whether key order comes from the rows or from the index.
    for(const bool sorted : {true, false}) {
        CKeyIdAndAuxTable& table = Table({{5, a, 7}, {5, b, 7}, {5, c, 7}}, sorted);
        // Each pair is written in both directions, 3 x 2 = 6 rows, and the weight is 100 when
        // there is no calculator.
        EXPECT_EQ(AllPairsOf(table, matcher),
                  (TPairRows{{a, b, 100}, {a, c, 100}, {b, a, 100}, {b, c, 100}, {c, a, 100}, {c, b, 100}}));
        EXPECT_EQ(Statistics(table), std::make_tuple(6, 0, 3));
    }
}

TEST_F(CJoinsTest, PostingsOfOneImageNeverPair)
{
    CAuxWithin matcher(0);
    CKeyIdAndAuxTable& table = Table({{5, ItemId(4, 1), 0}, {5, ItemId(4, 2), 0}, {9, ItemId(4, 3), 0}});
    EXPECT_TRUE(AllPairsOf(table, matcher).empty());
    // Pairs within one image are skipped before the matcher is asked and do not count as compared,
    // but their rows do count as read.
    EXPECT_EQ(Statistics(table), std::make_tuple(0, 0, 3));
    EXPECT_EQ(matcher.Calls, 0);
}

TEST_F(CJoinsTest, RefusedAuxDataAreCountedAndNotWritten)
{
    CAuxWithin matcher(2);
    const int64_t a = ItemId(1, 1);
    const int64_t b = ItemId(2, 1);
    const int64_t c = ItemId(3, 1);
    CKeyIdAndAuxTable& table = Table({{3, a, 0}, {3, b, 2}, {3, c, 4}});
    // Aux data 0 and 4 lie further apart than 2, so a and c are refused in both directions: 6
    // compared, 2 rejected, 4 written.
    EXPECT_EQ(AllPairsOf(table, matcher), (TPairRows{{a, b, 100}, {b, a, 100}, {b, c, 100}, {c, b, 100}}));
    EXPECT_EQ(Statistics(table), std::make_tuple(6, 2, 3));
}

TEST_F(CJoinsTest, StopKeysPairNothingAndWeightsComeFromTheIdf)
{
    CAuxWithin matcher(0);
    CKeyWeights idf;
    idf.StopKeys.insert({0, 5});
    idf.Idf[{0, 8}] = 0.123f;
    idf.Idf[{0, 9}] = -0.125f;
    const int64_t a = ItemId(1, 1);
    const int64_t b = ItemId(2, 1);
    CKeyIdAndAuxTable& table = Table({{5, a, 0}, {5, b, 0}, {8, a, 0}, {8, b, 0}, {9, a, 0}, {9, b, 0}});
    // Weights are the idf times 100, rounded to whole numbers: 12.3 gives 12 and -12.5 gives -13,
    // away from zero. Each shared key writes rows of its own; the weights of keys 8 and 9 are not
    // added up.
    EXPECT_EQ(AllPairsOf(table, matcher, &idf), (TPairRows{{a, b, 12}, {b, a, 12}, {a, b, -13}, {b, a, -13}}));
    // The stop key 5 adds no comparison, but its two rows are among the 6 read.
    EXPECT_EQ(Statistics(table), std::make_tuple(4, 0, 6));
}

// 32-bit keys and aux data of 2^31 or more are stored negative; the
// calculator and the matcher see them as they were given.
TEST_F(CJoinsTest, CalculatorAndMatcherSeeKeysAndAuxDataAsGiven)
{
    CAuxWithin matcher(1);
    CKeyWeights idf;
    // Stored as -2147483643. Looking up that value instead of the given key would miss the weight
    // 0.25.
    const uint64_t key = 0x80000005u;
    idf.Idf[{0, key}] = 0.25f;
    const int64_t a = ItemId(1, 1);
    const int64_t b = ItemId(2, 1);
    CKeyIdAndAuxTable& table =
        Table({{static_cast<int64_t>(key), a, 0xFFFFFFF0}, {static_cast<int64_t>(key), b, 0xFFFFFFF1}});
    EXPECT_EQ(AllPairsOf(table, matcher, &idf), (TPairRows{{a, b, 25}, {b, a, 25}}));
    // These aux values are stored as -16 and -15; the set holds them without the sign.
    EXPECT_EQ(matcher.Seen, (std::set<int64_t>{0xFFFFFFF0, 0xFFFFFFF1}));
}

TEST_F(CJoinsTest, MatchTablesPairsEqualKeysAcrossTablesWithoutTheImageTest)
{
    CAuxWithin matcher(1);
    const int64_t a = ItemId(1, 1);
    const int64_t b = ItemId(1, 2);
    const int64_t x = ItemId(1, 3);
    const int64_t y = ItemId(7, 4);
    CKeyIdAndAuxTable& table = Table({{2, a, 0}, {4, a, 0}, {4, b, 5}, {9, b, 0}});
    CKeyIdAndAuxTable& other = Table({{1, x, 0}, {4, x, 0}, {4, y, 5}, {6, y, 0}, {9, y, 9}});
    // For key 4, a with x and b with y agree in aux data, while a with y and b with x are 5 apart.
    // The pair a, x stands although both ids are of image 1, and nothing is written in the reverse
    // direction.
    EXPECT_EQ(JoinOf(table, other, matcher), (TPairRows{{a, x, 100}, {b, y, 100}}));
    // Key 4: 2 x 2 offers, 2 refused; key 9: 1 offer, refused.
    EXPECT_EQ(Statistics(table), std::make_tuple(5, 3, 4));
}

TEST_F(CJoinsTest, MatchTablesReadsThisTableToTheEnd)
{
    CAuxWithin matcher(0);
    CKeyIdAndAuxTable& empty = Table({});
    CKeyIdAndAuxTable& table = Table({{1, ItemId(1, 1), 0}, {2, ItemId(1, 2), 0}, {3, ItemId(1, 3), 0}});
    CKeyIdAndAuxTable& low = Table({{1, ItemId(2, 1), 0}});

    EXPECT_TRUE(JoinOf(empty, table, matcher).empty());
    EXPECT_EQ(Statistics(empty), std::make_tuple(0, 0, 0));

    EXPECT_TRUE(JoinOf(table, empty, matcher).empty());
    // With nothing to join, the three rows of the first table are still read and counted.
    EXPECT_EQ(Statistics(table), std::make_tuple(0, 0, 3));

    EXPECT_EQ(JoinOf(table, low, matcher).size(), 1u);
    // The other table ends after key 1, yet the read count is 3, so callers can take it as the
    // size of this table.
    EXPECT_EQ(Statistics(table), std::make_tuple(1, 0, 3));
}

TEST_F(CJoinsTest, RefusesATableInNoKeyOrderAndEmptyOrUnequalGroups)
{
    CAuxWithin matcher(0);
    CKeyIdAndAuxTable& table = Table({{1, ItemId(1, 1), 0}}, true);
    // Opens the rows of the first table again, this time as neither sorted nor indexed, which
    // leaves no key order to read them in.
    CKeyIdAndAuxTable unordered(database, u"Keys_0", u"KeysIndex_0", false, 1, CKeyTableWidths{});
    EXPECT_NE(InternalErrorSource([&] { AllPairsOf(unordered, matcher); }), "");

    // The group functions write through a prepared insert, so they need a pairs table even though
    // each call here is refused.
    CreatePairsTable(u"Scratch", database);
    CSQLiteStatement insert(database.Handle(), u"INSERT INTO Scratch VALUES (?1, ?2, ?3)");
    CTwoIdsAndWeightCachedWriter writer(insert.Handle());
    CKeyPostings empty;
    CKeyPostings five;
    five.SetKey(5);
    five.Add(CIdAndAuxData{ItemId(1, 1), 0});
    CKeyPostings six;
    six.SetKey(6);
    six.Add(CIdAndAuxData{ItemId(2, 1), 0});
    EXPECT_NE(InternalErrorSource([&] { MatchPostingsWithItself(table, empty, matcher, nullptr, writer); }), "");
    EXPECT_NE(InternalErrorSource([&] { MatchPostings(table, five, empty, matcher, nullptr, writer); }), "");
    // Groups of different keys must not be paired; finding equal keys is left to the caller.
    EXPECT_NE(InternalErrorSource([&] { MatchPostings(table, five, six, matcher, nullptr, writer); }), "");
    // An empty group has the key -1 of a stored 32-bit key 0xFFFFFFFF: equal keys, still refused.
    CKeyPostings last;
    last.SetKey(-1);
    last.Add(CIdAndAuxData{ItemId(2, 1), 0});
    // Comparing keys alone would let this pair of groups through, so emptiness has to be checked
    // separately, and on both sides.
    ASSERT_EQ(empty.GetKey(), last.GetKey());
    EXPECT_NE(InternalErrorSource([&] { MatchPostings(table, last, empty, matcher, nullptr, writer); }), "");
    EXPECT_NE(InternalErrorSource([&] { MatchPostings(table, empty, last, matcher, nullptr, writer); }), "");
}

// 32-bit keys of 2^31 or more are stored negative and come first in key
// order; the key 0xFFFFFFFF is stored as -1.
TEST_F(CJoinsTest, MatchTablesJoinsTheNegativeStoredKeysFirst)
{
    CAuxWithin matcher(0);
    const int64_t a = ItemId(1, 1);
    const int64_t b = ItemId(1, 2);
    const int64_t x = ItemId(2, 1);
    const int64_t y = ItemId(2, 2);
    CKeyIdAndAuxTable& table = Table({{0xFFFFFFFF, a, 0}, {5, b, 0}});
    CKeyIdAndAuxTable& other = Table({{0xFFFFFFFF, x, 0}, {5, y, 0}});
    // Both tables begin with a group of key -1, the key an empty group also shows. A join that
    // took -1 for the end of a table would lose the pair a, x.
    EXPECT_EQ(JoinOf(table, other, matcher), (TPairRows{{a, x, 100}, {b, y, 100}}));
    EXPECT_EQ(JoinOf(other, table, matcher), (TPairRows{{x, a, 100}, {y, b, 100}}));
}

// The rows of this table read so far, reported once a group reaches the
// next multiple of 100,000 (the first group reaches 0) and once at the end.
class CRecordsProgress : public IInvertedLshMatchIndexWithSQLiteCallback {
public:
    std::vector<int64_t> Reported;
    void OnRecordsProcessed(int64_t records) override { Reported.push_back(records); }
};

TEST_F(CJoinsTest, ProgressIsReportedEveryHundredThousandRowsOfThisTable)
{
    // 250,000 rows under keys of their own: no pairs, one group each.
    std::vector<CRow> rows;
    // Keys rise by one per row, so the rows are in key order and the row count after key k is k +
    // 1.
    for(int64_t key = 0; key < 250000; key++) {
        rows.push_back({key, ItemId(1, static_cast<uint32_t>(key)), 0});
    }
    CKeyIdAndAuxTable& table = Table(rows);
    CKeyIdAndAuxTable& middle = Table({{150000, ItemId(2, 1), 0}});
    CAuxWithin matcher(0);

    CRecordsProgress all;
    MatchAllPairsInTable(table, matcher, nullptr, u"AllPairs", database, &all);
    // The first group brings the count to 1, which passes the threshold 0; the next reports come
    // at 100,000 and 200,000, and the last gives the total.
    EXPECT_EQ(all.Reported, (std::vector<int64_t>{1, 100000, 200000, 250000}));

    // Once the other table is used up (after key 150,000) the rest of this
    // table is only counted: no report until the last one.
    CRecordsProgress joined;
    MatchTables(table, middle, matcher, nullptr, u"Joined", database, &joined);
    // Key 150,000 is row 150,001, so the report for 100,000 is already out and the one for 200,000
    // falls into the part that is only counted.
    EXPECT_EQ(joined.Reported, (std::vector<int64_t>{1, 100000, 250000}));
    EXPECT_EQ(PairRows(database, u"Joined"), (TPairRows{{ItemId(1, 150000), ItemId(2, 1), 100}}));
    // The total covers the counted rows as well, though only one pair was compared.
    EXPECT_EQ(Statistics(table), std::make_tuple(1, 0, 250000));
}

} // namespace
