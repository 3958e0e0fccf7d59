#include "brioobj/HashTable.h"
#include "brioobj/Map.h"
#include "brioobj/Memory.h"
#include "brioobj/UnicodeString.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace BObj;

namespace {

template<class TMap>
std::vector<typename std::remove_cvref_t<decltype(std::declval<TMap>().begin()->Key)>> Keys(const TMap& map)
{
    std::vector<std::remove_cvref_t<decltype(map.begin()->Key)>> keys;
    for(const auto& entry : map) {
        keys.push_back(entry.Key);
    }
    return keys;
}

// Names equal whatever their letter case.
struct CNoCaseHash {
    static CUnicodeString Lower(const CUnicodeString& s)
    {
        CUnicodeString lower = s;
        lower.MakeLower();
        return lower;
    }
    static int HashKey(const CUnicodeString& s) { return Lower(s).HashKey(); }
    static bool IsEqual(const CUnicodeString& a, const CUnicodeString& b) { return a.CompareNoCase(b) == 0; }
};

} // namespace

TEST(Map, SetLookupAndDeleteByStringKeys)
{
    CMap<CUnicodeString, int> map(31);
    map.Set(u"one", 1);
    map.Set(u"two", 2);
    map.Set(u"one", 11);
    EXPECT_EQ(map.Size(), 2);
    EXPECT_EQ(map.Get(u"one"), 11);
    int value = -1;
    EXPECT_FALSE(map.Lookup(u"three", value));
    EXPECT_EQ(value, -1);
    EXPECT_TRUE(map.Lookup(u"two", value));
    EXPECT_EQ(value, 2);
    EXPECT_EQ(map.Lookup(u"ONE"), nullptr);
    EXPECT_THROW(map.Get(u"three"), CInternalError);

    EXPECT_EQ(map.GetOrCreateValue(u"three"), 0);
    map.GetOrCreateValue(u"three") += 5;
    EXPECT_EQ(map.Get(u"three"), 5);

    EXPECT_TRUE(map.Delete(u"one"));
    EXPECT_FALSE(map.Delete(u"one"));
    EXPECT_FALSE(map.Has(u"one"));
    EXPECT_EQ(map.Size(), 2);
}

TEST(Map, IteratesInTheOrderKeysWereFirstAdded)
{
    CMap<int, CUnicodeString> map;
    for(int key : {50, 3, 977, -4, 12}) {
        map.Set(key, u"v");
    }
    map.Set(3, u"replaced");
    map.Delete(977);
    map.Set(977, u"again");
    EXPECT_EQ(Keys(map), (std::vector<int>{50, 3, -4, 12, 977}));
    EXPECT_EQ(map.Get(3), u"replaced");

    CMap<int, CUnicodeString> copy = map;
    copy.Set(50, u"changed");
    EXPECT_EQ(map.Get(50), u"v");
    EXPECT_EQ(Keys(copy), Keys(map));
    map.DeleteAll();
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(copy.Size(), 5);
}

TEST(Map, EntriesKeepTheirAddressesAsTheMapGrows)
{
    CMap<const void*, int> map;
    int anchor = 0;
    map.Set(&anchor, 7);
    int* value = map.Lookup(&anchor);
    std::vector<int> others(1000);
    for(int& other : others) {
        map.Set(&other, 1);
    }
    EXPECT_EQ(map.Lookup(&anchor), value);
    EXPECT_EQ(*value, 7);
}

TEST(Map, AHashClassGivesTheKeyEquality)
{
    CMap<CUnicodeString, int, CNoCaseHash> names;
    names.Set(u"Model.cnnmodel", 1);
    names.Set(u"MODEL.CNNMODEL", 2);
    EXPECT_EQ(names.Size(), 1);
    EXPECT_EQ(names.Get(u"model.CnnModel"), 2);
    EXPECT_EQ(Keys(names), (std::vector<CUnicodeString>{u"Model.cnnmodel"}));
}

TEST(Map, NodesComeFromTheCurrentMemoryManager)
{
    CHeapManager heap;
    heap.Create(0);
    {
        CMemoryManagerSwitcher switcher(&heap);
        CMap<int, int> map;
        for(int i = 0; i < 100; ++i) {
            map.Set(i, i);
        }
        EXPECT_GT(heap.BlocksCount(), 100);
    }
    EXPECT_EQ(heap.BlocksCount(), 0);
}

TEST(HashTable, HoldsEachValueOnce)
{
    CHashTable<CPoint> cells(31);
    EXPECT_TRUE(cells.Add(CPoint(1, 2)));
    EXPECT_FALSE(cells.Add(CPoint(1, 2)));
    EXPECT_TRUE(cells.Add(CPoint(2, 1)));
    EXPECT_TRUE(cells.Has(CPoint(2, 1)));
    EXPECT_EQ(cells.Size(), 2);
    EXPECT_TRUE(cells.Delete(CPoint(1, 2)));
    EXPECT_FALSE(cells.Has(CPoint(1, 2)));

    CHashTable<float> values;
    values.Add(0.0f);
    EXPECT_FALSE(values.Add(-0.0f));
    values.Add(2.5f);
    EXPECT_EQ(values.Size(), 2);

    CHashTable<CUnicodeString, CNoCaseHash> names;
    names.Add(u"Data/File.bin");
    const CUnicodeString* stored = names.Lookup(u"data/file.BIN");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(*stored, u"Data/File.bin");
}
