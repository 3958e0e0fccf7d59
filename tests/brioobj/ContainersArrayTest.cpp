#include "brioobj/Array.h"
#include "brioobj/FastArray.h"
#include "brioobj/PointerArray.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"
#include "brioobj/UnicodeString.h"
#include <gtest/gtest.h>
#include <climits>
#include <string>
#include <vector>

using namespace BObj;

namespace {

// An object that records its destruction in a shared log.
class CLogged : public IObject {
public:
    CLogged(std::vector<int>& destroyedLog, int objectId) : log(destroyedLog), id(objectId) {}
    ~CLogged() override { log.push_back(id); }
private:
    std::vector<int>& log;
    int id;
};

// A value whose copy throws once a shared budget of copies is spent.
struct CFragile {
    static int copiesLeft;
    std::u16string text;
    explicit CFragile(std::u16string t = u"") : text(std::move(t)) {}
    CFragile(const CFragile& other) : text(other.text)
    {
        if(copiesLeft-- <= 0) {
            throw std::runtime_error("copy refused");
        }
    }
    CFragile(CFragile&&) noexcept = default;
    CFragile& operator=(const CFragile&) = default;
    CFragile& operator=(CFragile&&) noexcept = default;
};
int CFragile::copiesLeft = 0;

template<class TArray>
std::vector<typename TArray::TElement> Items(const TArray& array)
{
    return std::vector<typename TArray::TElement>(array.begin(), array.end());
}

} // namespace

TEST(ArrayGrowth, NewCapacityFollowsTheGrowthRule)
{
    struct CCase { int capacity; int needed; int minStep; int expected; };
    const CCase cases[] = {
        {0, 1, 8, 8},                  // the minimum step
        {2, 5, 8, 10},                 // 2 + max(3, max(1, 8))
        {20, 21, 8, 30},               // half the capacity
        {10, 100, 8, 100},             // exactly what is needed
        {INT_MAX - 3, INT_MAX, 8, INT_MAX}, // limited to INT_MAX
        {1, 2, 1, 2},                  // fast array with one inline item
        {64, 65, 64, 128},             // fast array with 64 inline items
    };
    for(const CCase& c : cases) {
        EXPECT_EQ(ArrayDetail::GrownCapacity(c.capacity, c.needed, c.minStep), c.expected)
            << c.capacity << " -> " << c.needed;
    }
}

TEST(Array, InsertingCopiesIntoAFullArrayGrowsByTheRule)
{
    CArray<int> array{1, 2};
    array.SetBufferSize(2);
    array.InsertAt(7, 1, 3);
    EXPECT_EQ(Items(array), (std::vector<int>{1, 7, 7, 7, 2}));
    EXPECT_EQ(array.GetBufferSize(), 10);

    array.InsertAt(9, 0, 0);
    array.InsertAt(9, 0, -2);
    EXPECT_EQ(array.Size(), 5);
    EXPECT_THROW(array.InsertAt(9, 6), CInternalError);
    EXPECT_THROW(array.InsertAt(9, -1), CInternalError);
}

TEST(Array, InsertingItsOwnElementSurvivesReallocation)
{
    CArray<CUnicodeString> array;
    array.Add(CUnicodeString(u"a string long enough to live on the heap"));
    array.SetBufferSize(1);
    array.InsertAt(array[0], 0, 3);
    array.Add(array[1]);
    ASSERT_EQ(array.Size(), 5);
    for(const CUnicodeString& s : array) {
        EXPECT_EQ(s, u"a string long enough to live on the heap");
    }
    array.InsertArrayAt(2, array);
    EXPECT_EQ(array.Size(), 10);
}

TEST(Array, IndexOutsideTheItemsIsInternalError)
{
    CArray<int> array{4, 5};
    EXPECT_EQ(array[1], 5);
    EXPECT_THROW(array[2], CInternalError);
    EXPECT_THROW(array[-1], CInternalError);
    const CArray<int> empty;
    EXPECT_THROW(empty.Last(), CInternalError);
    EXPECT_THROW(empty.First(), CInternalError);
    EXPECT_EQ(empty.GetPtr(), nullptr);
}

TEST(Array, SetSizeValueInitialisesNewItemsEvenAfterShrinking)
{
    CArray<double> doubles{1.5, 2.5, 3.5};
    doubles.SetSize(1);
    doubles.SetSize(4);
    EXPECT_EQ(Items(doubles), (std::vector<double>{1.5, 0.0, 0.0, 0.0}));

    CArray<INT64> longs{-1};
    longs.SetSize(0);
    longs.SetSize(2);
    EXPECT_EQ(Items(longs), (std::vector<INT64>{0, 0}));

    CArray<CPoint> points{CPoint(3, 4)};
    points.SetSize(0);
    points.SetSize(1);
    EXPECT_EQ(points[0], CPoint(0, 0));

    EXPECT_THROW(points.SetSize(-1), CInternalError);
}

TEST(Array, StringItemsAreDeletedAndMovedInOrder)
{
    CArray<CUnicodeString> strings{u"a", u"b", u"c", u"d", u"e"};
    strings.DeleteAt(1, 2);
    EXPECT_EQ(Items(strings), (std::vector<CUnicodeString>{u"a", u"d", u"e"}));
    strings.DeleteAt(3, 0);
    EXPECT_EQ(strings.Size(), 3);
    EXPECT_THROW(strings.DeleteAt(2, 2), CInternalError);
    strings.SetSize(5);
    EXPECT_TRUE(strings[4].IsEmpty());
    strings.SetSize(2);
    EXPECT_EQ(Items(strings), (std::vector<CUnicodeString>{u"a", u"d"}));
    EXPECT_EQ(strings.Find(u"d"), 1);
    EXPECT_EQ(strings.Find(u"z"), NotFound);
}

TEST(Array, PointerItemsAreReleasedByRangeAndAll)
{
    std::vector<int> destroyed;
    CArray<CPtr<IObject>> objects;
    for(int i = 0; i < 5; ++i) {
        objects.Add(CPtr<IObject>(new CLogged(destroyed, i)));
    }
    objects.ReleaseRange(3, 3);
    objects.ReleaseRange(4, 2);
    EXPECT_TRUE(destroyed.empty());

    objects.ReleaseRange(1, 3);
    EXPECT_EQ(destroyed, (std::vector<int>{2, 1}));
    EXPECT_EQ(objects.Size(), 5);
    EXPECT_TRUE(objects[1].IsNull());
    EXPECT_TRUE(objects[2].IsNull());

    const int capacity = objects.GetBufferSize();
    objects.DeleteAll();
    EXPECT_EQ(destroyed, (std::vector<int>{2, 1, 4, 3, 0}));
    EXPECT_EQ(objects.Size(), 0);
    EXPECT_EQ(objects.GetBufferSize(), capacity);
}

TEST(Array, ReleasingTheWholeRangeKeepsTheCount)
{
    std::vector<int> destroyed;
    CArray<CPtr<IObject>> objects;
    objects.Add(CPtr<IObject>(new CLogged(destroyed, 0)));
    objects.Add(CPtr<IObject>(new CLogged(destroyed, 1)));
    objects.ReleaseRange(0, objects.Size());
    EXPECT_EQ(destroyed, (std::vector<int>{1, 0}));
    EXPECT_EQ(objects.Size(), 2);
    EXPECT_THROW(objects.ReleaseRange(1, 3), CInternalError);
}

TEST(Array, NestedArraysAreFreedPartlyAndWhole)
{
    CArray<CArray<CPoint>> paths;
    paths.SetSize(3);
    for(int i = 0; i < 3; ++i) {
        paths[i].Add(CPoint(i, i), 20);
    }
    paths.DestroyElements(1, 3);
    EXPECT_EQ(paths.Size(), 3);
    EXPECT_EQ(paths[0].Size(), 20);
    EXPECT_EQ(paths[1].GetBufferSize(), 0);
    EXPECT_EQ(paths[2].Size(), 0);

    CArray<CArray<CPoint>> copy(paths);
    copy[0][0] = CPoint(-1, -1);
    EXPECT_EQ(paths[0][0], CPoint(0, 0));

    paths.InsertArrayAt(1, copy);
    EXPECT_EQ(paths.Size(), 6);
    EXPECT_EQ(paths[1][0], CPoint(-1, -1));

    paths.FreeBuffer();
    EXPECT_EQ(paths.Size(), 0);
    EXPECT_EQ(paths.GetBufferSize(), 0);
}

TEST(Array, SetBufferSizeIsExactAndKeepsItems)
{
    CArray<CRect> rects{CRect(0, 0, 1, 1), CRect(1, 2, 3, 4)};
    rects.SetBufferSize(33);
    EXPECT_EQ(rects.GetBufferSize(), 33);
    rects.SetBufferSize(2);
    EXPECT_EQ(rects.GetBufferSize(), 2);
    EXPECT_EQ(rects[1], CRect(1, 2, 3, 4));
    EXPECT_THROW(rects.SetBufferSize(1), CInternalError);
    rects.Grow(3);
    EXPECT_EQ(rects.GetBufferSize(), 10);
}

TEST(Array, FailedCopyLeavesTheArrayAsItWas)
{
    CArray<CFragile> array;
    CFragile::copiesLeft = 100;
    array.Add(CFragile(u"first"));
    array.Add(CFragile(u"last"));
    array.SetBufferSize(2);

    CFragile::copiesLeft = 2; // the value's own copy and one item, then refused
    EXPECT_THROW(array.InsertAt(CFragile(u"new"), 1, 3), std::runtime_error);
    ASSERT_EQ(array.Size(), 2);
    EXPECT_EQ(array[0].text, u"first");
    EXPECT_EQ(array[1].text, u"last");

    CFragile::copiesLeft = 0;
    CArray<CFragile> source;
    source.Add(CFragile(u"x"));
    EXPECT_THROW(array.InsertArrayAt(0, source), std::runtime_error);
    EXPECT_EQ(array.Size(), 2);
    EXPECT_EQ(array[0].text, u"first");
}

TEST(Array, ItemsComeFromTheCurrentMemoryManager)
{
    CHeapManager heap;
    heap.Create(0);
    CArray<CUnicodeString> strings;
    {
        CMemoryManagerSwitcher switcher(&heap);
        strings.SetSize(100);
    }
    EXPECT_EQ(heap.BlocksCount(), 1);
    strings.SetSize(1000); // grows outside the switcher: the old block goes back to the heap
    EXPECT_EQ(heap.BlocksCount(), 0);
}

TEST(Array, MovingTakesTheBufferAndLeavesTheSourceEmpty)
{
    CArray<CUnicodeString> source{u"x", u"y"};
    const CUnicodeString* items = source.GetPtr();
    CArray<CUnicodeString> target(std::move(source));
    EXPECT_EQ(target.GetPtr(), items);
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_EQ(source.GetBufferSize(), 0);
    source.Add(u"z");
    target.Swap(source);
    EXPECT_EQ(Items(target), (std::vector<CUnicodeString>{u"z"}));
    EXPECT_EQ(Items(source), (std::vector<CUnicodeString>{u"x", u"y"}));
}

TEST(FastArray, KeepsItemsInlineUpToItsSizeAndGrowsByTheRule)
{
    CFastArray<DWORD, 1> words;
    EXPECT_EQ(words.GetBufferSize(), 1);
    words.SetSize(1);
    const DWORD* inlineItems = words.GetPtr();
    words.SetSize(2);
    EXPECT_EQ(words.GetBufferSize(), 2);
    words.SetSize(3);
    EXPECT_EQ(words.GetBufferSize(), 3);
    words.SetSize(10);
    EXPECT_EQ(words.GetBufferSize(), 10);
    words[0] = 42;
    words.SetSize(1);
    words.SetBufferSize(1);
    EXPECT_EQ(words.GetBufferSize(), 1);
    EXPECT_EQ(words.GetPtr(), inlineItems);
    EXPECT_EQ(words[0], 42u);

    CFastArray<int, 64> runs;
    runs.SetSize(64);
    EXPECT_EQ(runs.GetBufferSize(), 64);
    runs.SetSize(65);
    EXPECT_EQ(runs.GetBufferSize(), 128);
    runs.SetSize(10);
    runs.SetBufferSize(64);
    EXPECT_EQ(runs.GetBufferSize(), 64);
}

TEST(FastArray, CopiesAndMovesInlineAndHeapItems)
{
    CFastArray<CUnicodeString, 2> small{u"a", u"b"};
    CFastArray<CUnicodeString, 2> movedSmall(std::move(small));
    EXPECT_EQ(Items(movedSmall), (std::vector<CUnicodeString>{u"a", u"b"}));
    EXPECT_TRUE(small.IsEmpty());

    CFastArray<CUnicodeString, 2> large{u"a", u"b", u"c"};
    const CUnicodeString* heapItems = large.GetPtr();
    CFastArray<CUnicodeString, 2> copy = large;
    CFastArray<CUnicodeString, 2> movedLarge = std::move(large);
    EXPECT_EQ(movedLarge.GetPtr(), heapItems);
    EXPECT_EQ(Items(copy), Items(movedLarge));
    EXPECT_NE(copy.GetPtr(), heapItems);

    movedSmall = std::move(movedLarge);
    EXPECT_EQ(movedSmall.Size(), 3);
    movedSmall.DeleteAt(0, 2);
    EXPECT_EQ(Items(movedSmall), (std::vector<CUnicodeString>{u"c"}));
}

TEST(PointerArray, OwnsItsObjects)
{
    std::vector<int> destroyed;
    {
        CPointerArray<CLogged> objects;
        for(int i = 0; i < 4; ++i) {
            objects.Add(new CLogged(destroyed, i));
        }
        objects.DeleteAt(1);
        EXPECT_EQ(destroyed, (std::vector<int>{1}));
        CLogged* detached = objects.DetachAt(0);
        objects.ReplaceAt(new CLogged(destroyed, 9), 1);
        EXPECT_EQ(destroyed, (std::vector<int>{1, 3}));
        delete detached;
        objects.SetSize(3);
        EXPECT_EQ(objects[2], nullptr);
        EXPECT_THROW(objects.ReplaceAt(new CLogged(destroyed, 7), 5), CInternalError);
        destroyed.clear();
    }
    EXPECT_EQ(destroyed, (std::vector<int>{9, 2}));
}
