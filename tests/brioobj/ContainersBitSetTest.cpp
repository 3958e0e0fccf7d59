#include "brioobj/DynamicBitSet.h"
#include <gtest/gtest.h>
#include <vector>

using namespace BObj;

namespace {

CDynamicBitSet SetOf(std::initializer_list<int> bits)
{
    CDynamicBitSet set;
    for(int bit : bits) {
        set.Include(bit);
    }
    return set;
}

std::vector<int> Members(const CDynamicBitSet& set)
{
    std::vector<int> members;
    for(int bit = set.FindFirstElement(); bit != -1; bit = set.FindNextElement(bit)) {
        members.push_back(bit);
    }
    return members;
}

} // namespace

TEST(DynamicBitSet, FindNextElementFromMinusOneFindsTheFirstMember)
{
    const CDynamicBitSet set = SetOf({5, 31, 32, 95});
    struct CCase { int index; int expected; };
    const CCase cases[] = {
        {-1, 5}, {4, 5}, {5, 31}, {31, 32}, {32, 95}, {94, 95},
        {95, -1},  // the last bit of the storage
        {500, -1}, // beyond the storage
    };
    for(const CCase& c : cases) {
        EXPECT_EQ(set.FindNextElement(c.index), c.expected) << c.index;
    }
    EXPECT_EQ(CDynamicBitSet().FindNextElement(-1), -1);
    EXPECT_EQ(SetOf({0}).FindNextElement(-1), 0);
}

TEST(DynamicBitSet, IncludeGrowsTheWordsAndExcludeNeverDoes)
{
    CDynamicBitSet set;
    EXPECT_EQ(set.WordsCount(), 0);
    set.Include(70);
    EXPECT_EQ(set.WordsCount(), 3);
    EXPECT_EQ(set.GetWord(2), DWORD(1) << 6);
    EXPECT_EQ(set.GetWord(0), 0u);
    set.Exclude(1000);
    EXPECT_EQ(set.WordsCount(), 3);
    set.Exclude(70);
    EXPECT_TRUE(set.IsEmpty());
    EXPECT_FALSE(set.Has(1000));
    EXPECT_THROW(set.Include(-1), CInternalError);
}

TEST(DynamicBitSet, IncludeRangeSetsEveryBitAcrossWords)
{
    CDynamicBitSet set;
    set.Include(30, 0);
    EXPECT_EQ(set.WordsCount(), 0);
    set.Include(30, 36); // 30 .. 65
    EXPECT_EQ(set.WordsCount(), 3);
    EXPECT_EQ(set.ElementsCount(), 36);
    EXPECT_EQ(set.FindFirstElement(), 30);
    EXPECT_FALSE(set.Has(29));
    EXPECT_TRUE(set.Has(65));
    EXPECT_FALSE(set.Has(66));
    EXPECT_EQ(set.GetWord(1), 0xFFFFFFFFu);
}

TEST(DynamicBitSet, GrowOnlyEnlargesAndNamesItsSource)
{
    CDynamicBitSet set = SetOf({3});
    set.Grow(4);
    EXPECT_EQ(set.WordsCount(), 4);
    EXPECT_EQ(set.GetWord(3), 0u);
    EXPECT_EQ(Members(set), (std::vector<int>{3}));
    for(int count : {4, 2}) {
        try {
            set.Grow(count);
            ADD_FAILURE() << "Grow(" << count << ") accepted";
        } catch(const CInternalError& e) {
            EXPECT_EQ(e.Source(), "DynamicBitSet");
        }
    }
}

TEST(DynamicBitSet, SetOperationsAndEquality)
{
    const CDynamicBitSet a = SetOf({1, 2, 40, 100});
    const CDynamicBitSet b = SetOf({2, 40, 41});
    EXPECT_EQ(Members(a | b), (std::vector<int>{1, 2, 40, 41, 100}));
    EXPECT_EQ(Members(a & b), (std::vector<int>{2, 40}));
    EXPECT_EQ(Members(a - b), (std::vector<int>{1, 100}));
    EXPECT_EQ(Members(b - a), (std::vector<int>{41}));
    EXPECT_TRUE(a.Intersects(b));
    EXPECT_FALSE((a - b).Intersects(b));

    CDynamicBitSet longer = SetOf({2});
    longer.Grow(5);
    EXPECT_EQ(longer, SetOf({2}));
    EXPECT_FALSE(longer == SetOf({2, 3}));

    CDynamicBitSet moved = std::move(longer);
    EXPECT_EQ(Members(moved), (std::vector<int>{2}));
    EXPECT_TRUE(longer.IsEmpty());
}
