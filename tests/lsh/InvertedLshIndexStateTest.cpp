/*
 * Checks the byte layout, the loading rules and the name rule of the stored index state. Expected
 * archives are built by hand from byte helpers, so storing and loading are each held against
 * literal bytes and not just against each other. Two layouts appear: the current one, which opens
 * with a zero int and a version byte, and an older one, which opens with the table name count.
 * Most damaged archives come from the same builder with one argument changed.
 */
#include "support/ErrorChecks.h"
#include "support/StoredBytes.h"
#include "lsh/InvertedLshIndexState.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>

using namespace Image;
using TestSupport::CheckErrorId;
using TestSupport::IntBytes;
using TestSupport::TBytes;
using TestSupport::UnicodeBytes;

namespace {

TBytes Concat(std::initializer_list<TBytes> parts)
{
    TBytes bytes;
    for(const TBytes& part : parts) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

// The low byte goes first: 258 gives 2, 1 and six zeros. The shift runs on the unsigned value, so
// a negative number yields its two's complement bytes.
TBytes Int64Bytes(int64_t value)
{
    TBytes bytes;
    for(int b = 0; b < 8; ++b) {
        bytes.push_back(static_cast<BObj::BYTE>(static_cast<uint64_t>(value) >> (8 * b)));
    }
    return bytes;
}

// The current form of two tables, with the given version, sorted byte and name counts.
TBytes CurrentForm(int version, BObj::BYTE sorted, int tableNames = 2,
                   const std::string& secondName = "Sorted_InvertedTable_1")
{
    // The zero int stands where the older form has its table name count, so the two forms differ
    // from the first int on. Changing tableNames alters the written count only: two names follow
    // whatever it says.
    return Concat({IntBytes({0}),
                   {static_cast<BObj::BYTE>(version)},
                   IntBytes({tableNames}),
                   UnicodeBytes("Sorted_InvertedTable_0"),
                   UnicodeBytes(secondName),
                   IntBytes({2}),
                   UnicodeBytes("InvertedIndex_0"),
                   UnicodeBytes("InvertedIndex_1"),
                   {sorted},
                   Int64Bytes(1234567890123)});
}

CInvertedLshIndexState Load(const TBytes& bytes)
{
    BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    file.SetFileName(u"aux_inv.dat");
    return LoadInvertedLshIndexState(file);
}

TBytes Store(const CInvertedLshIndexState& state)
{
    BObj::CMemoryFile file;
    StoreInvertedLshIndexState(file, state);
    return TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

TEST(InvertedLshIndexState, StoresTheCurrentFormByteForByte)
{
    CInvertedLshIndexState state;
    state.TableNames.Add(u"Sorted_InvertedTable_0");
    state.TableNames.Add(u"Sorted_InvertedTable_1");
    state.IndexNames.Add(u"InvertedIndex_0");
    state.IndexNames.Add(u"InvertedIndex_1");
    state.IsSorted = true;
    // A count beyond 32 bits, so that a store or load through a 32-bit integer would show.
    state.ItemsCount = 1234567890123;
    EXPECT_EQ(Store(state), CurrentForm(1, 1));

    const CInvertedLshIndexState loaded = Load(CurrentForm(1, 1));
    EXPECT_EQ(loaded.TableNames, state.TableNames);
    EXPECT_EQ(loaded.IndexNames, state.IndexNames);
    EXPECT_TRUE(loaded.IsSorted);
    EXPECT_EQ(loaded.ItemsCount, 1234567890123);
}

TEST(InvertedLshIndexState, ReadsTheOlderFormOfNameListsOnly)
{
    const TBytes older =
        Concat({IntBytes({1}), UnicodeBytes("InvertedTable_0"), IntBytes({1}), UnicodeBytes("InvertedIndex_0")});
    const CInvertedLshIndexState loaded = Load(older);
    ASSERT_EQ(loaded.TableNames.Size(), 1);
    EXPECT_EQ(loaded.TableNames[0], BObj::CUnicodeString(u"InvertedTable_0"));
    EXPECT_EQ(loaded.IndexNames[0], BObj::CUnicodeString(u"InvertedIndex_0"));
    // The older form ends after the names. The flag then reads as false and the count as -1, which
    // cannot be mistaken for an empty index with 0 items.
    EXPECT_FALSE(loaded.IsSorted);
    EXPECT_EQ(loaded.ItemsCount, -1);
}

TEST(InvertedLshIndexState, RefusesDamagedStates)
{
    struct CCase {
        const char* what;
        TBytes bytes;
    };
    const TBytes good = CurrentForm(1, 1);
    const std::vector<CCase> cases = {
        {"version 0 of the current form", CurrentForm(0, 1)},
        {"a newer version", CurrentForm(2, 1)},
        {"a sorted byte of 2", CurrentForm(1, 2)},
        {"a negative name count", CurrentForm(1, 1, -1)},
        {"a name count beyond the data", CurrentForm(1, 1, 1000000)},
        {"a name that is not a table name", CurrentForm(1, 1, 2, "t; DROP TABLE x")},
        {"an empty name", CurrentForm(1, 1, 2, "")},
        {"a name starting with a digit", CurrentForm(1, 1, 2, "1Table")},
        {"truncated items count", TBytes(good.begin(), good.end() - 3)},
        {"an older form with a negative count", IntBytes({-5})},
        {"empty file", {}},
    };
    for(const CCase& c : cases) {
        EXPECT_EQ(CheckErrorId([&] { Load(c.bytes); }), "ERR_BAD_ARCHIVE") << c.what;
    }
}

// Accepted names start with a letter and go on with letters, digits or underscores. A space or a
// quote would keep a name from standing bare in an SQL statement.
TEST(InvertedLshIndexState, AcceptsOnlyNamesTheIndexCanMake)
{
    for(const char16_t* name : {u"InvertedTable_0", u"Sorted2_InvertedTable_12", u"MergeTable_3", u"a"}) {
        EXPECT_TRUE(IsLshTableName(name)) << BObj::CUnicodeString(name).Length();
    }
    for(const char16_t* name : {u"", u"_x", u"9a", u"a b", u"a'b", u"a\"b", u"t\u00e9"}) {
        EXPECT_FALSE(IsLshTableName(name));
    }
    // The longest accepted name has 128 characters.
    EXPECT_TRUE(IsLshTableName(BObj::CUnicodeString(128, u'a')));
    EXPECT_FALSE(IsLshTableName(BObj::CUnicodeString(129, u'a')));
}

} // namespace
