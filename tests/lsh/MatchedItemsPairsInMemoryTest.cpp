/*
 * Exercises the in-memory store of matched item pairs and the object that groups its pairs by
 * image. Pairs go in through SetPairs, which sorts them, and come out through GetNextPair until an
 * end marker. The grouping object is built on a store, moves through it one image pair at a time
 * with MoveToNextImagesPair, and its accessors then answer for the current group. Most stores are
 * built by hand through two helpers, and one comes from a real index match.
 */
#include "LshTestSupport.h"
#include "support/ErrorChecks.h"
#include "lsh/MatchedItemsPairsInMemory.h"
#include <gtest/gtest.h>
#include <vector>

using namespace Image;
using namespace LshTest;
using TestSupport::InternalErrorSource;

namespace {

BObj::CPtr<CMatchedItemsPairsInMemory> Store(std::initializer_list<CMatchedItemsPair> pairs)
{
    BObj::CArray<CMatchedItemsPair> array;
    for(const auto& pair : pairs) {
        array.Add(pair);
    }
    BObj::CPtr<CMatchedItemsPairsInMemory> store(new CMatchedItemsPairsInMemory());
    store->SetPairs(array);
    return store;
}

// A pair of (this image, other image) with the point ids given.
CMatchedItemsPair Pair(uint32_t thisImage, uint32_t otherImage, uint32_t thisPoint = 0, uint32_t otherPoint = 0,
                       float weight = 1.0f)
{
    // The other item goes first in CMatchedItemsPair, the reverse of the parameters here. Swapping
    // the two would still compile and would turn the images round.
    return {ItemId(otherImage, otherPoint), ItemId(thisImage, thisPoint), weight};
}

TEST(MatchedItemsPairs, UnpacksPointIds)
{
    // x sits from bit 20 up and y in bits 8 to 19. The low eight bits, 0xAB here, take no part in
    // the point.
    EXPECT_EQ(PointOfPointId((100u << 20) | (200u << 8) | 0xAB), BObj::CPoint(100, 200));
    EXPECT_EQ(PointOfPointId((291u << 20) | (1110u << 8) | 0x17), BObj::CPoint(291, 1110));
}

TEST(MatchedItemsPairsInMemory, EmptyStoreEndsAtOnce)
{
    const auto store = Store({});
    EXPECT_EQ(store->GetPairsCount(), 0);
    // The end is an ordinary return value, not an error, so a reading loop has to test for it.
    const CMatchedItemsPair end = store->GetNextPair();
    EXPECT_EQ(end.OtherItemId, -1);
    EXPECT_EQ(end.ThisItemId, -1);
    EXPECT_EQ(end.Weight, 0.0f);
    CMatchedImagesPairsInMemory grouped(store.Ptr());
    EXPECT_FALSE(grouped.MoveToNextImagesPair());
    EXPECT_EQ(grouped.GetTotalPairsCount(), 0);
    // Before a successful MoveToNextImagesPair there is no current group, and asking about one is
    // an internal error rather than an empty answer.
    EXPECT_FALSE(InternalErrorSource([&] { uint32_t a, b; grouped.GetImagesPair(a, b); }).empty());
    EXPECT_FALSE(InternalErrorSource([&] { grouped.GetPairsCount(); }).empty());
}

TEST(MatchedItemsPairsInMemory, SortsByOtherThenThisAndEndsForGood)
{
    // Sorted, these come out as (-3, 9), (5, 1), (5, 2), other item first. Item ids compare as
    // signed numbers, which puts -3 in front.
    const auto store = Store({{5, 2, 1.0f}, {-3, 9, 2.0f}, {5, 1, 3.0f}});
    const auto pairs = AllPairs(*store);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].OtherItemId, -3);
    EXPECT_EQ(pairs[1].ThisItemId, 1);
    EXPECT_EQ(pairs[2].ThisItemId, 2);
    EXPECT_EQ(store->GetNextPair().ThisItemId, -1);
    store->Reset();
    EXPECT_EQ(store->GetNextPair().OtherItemId, -3);
}

TEST(MatchedItemsPairsInMemory, SetPairsOfItsOwnArraySortsAgain)
{
    const auto store = Store({{5, 2, 1.0f}, {1, 9, 2.0f}});
    BObj::CArray<CMatchedItemsPair> copy;
    for(const auto& pair : AllPairs(*store)) {
        copy.Add(pair);
    }
    // The copy is now (5, 2), (1, 9), and the store has been read to its end. Getting 1 next
    // therefore takes both a new sort and a return to the first pair.
    std::swap(copy[0], copy[1]);
    store->SetPairs(copy);
    EXPECT_EQ(store->GetNextPair().OtherItemId, 1);
}

TEST(MatchedImagesPairsInMemory, GroupsByThisThenOtherImage)
{
    const uint32_t p = (291u << 20) | (1110u << 8) | 3;
    const uint32_t q = (7u << 20) | (8u << 8);
    // The two pairs of images (1, 0) stand apart here and would lead in the store's own order,
    // which goes by other item. The grouping has to order by this image first, giving (0, 1), (0,
    // 2), (1, 0).
    const auto store = Store({Pair(1, 0, 1), Pair(0, 2, 2), Pair(1, 0, 3), Pair(0, 1, p, q, 0.25f)});
    CMatchedImagesPairsInMemory grouped(store.Ptr());
    EXPECT_EQ(grouped.GetTotalPairsCount(), 4);
    std::vector<std::pair<uint32_t, uint32_t>> groups;
    std::vector<int> sizes;
    while(grouped.MoveToNextImagesPair()) {
        uint32_t thisImage = 0;
        uint32_t otherImage = 0;
        grouped.GetImagesPair(thisImage, otherImage);
        groups.emplace_back(thisImage, otherImage);
        sizes.push_back(grouped.GetPairsCount());
        if(groups.size() == 1) {
            BObj::CArray<CWeightedMatchedPointsPair> points;
            grouped.GetPointsPairsWithWeights(points);
            ASSERT_EQ(points.Size(), 1);
            EXPECT_EQ(points[0].ThisPoint, BObj::CPoint(291, 1110));
            EXPECT_EQ(points[0].OtherPoint, BObj::CPoint(7, 8));
            EXPECT_EQ(points[0].Weight, 0.25);
            BObj::CArray<CItemIdsPair> ids;
            grouped.GetItemIdsPairs(ids);
            EXPECT_EQ(ids[0].ThisPointId, p);
            EXPECT_EQ(ids[0].OtherPointId, q);
        }
    }
    EXPECT_EQ(groups, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {0, 2}, {1, 0}}));
    EXPECT_EQ(sizes, (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(grouped.GetReadPairsCount(), 4);
    EXPECT_FALSE(grouped.MoveToNextImagesPair());
    grouped.Reset();
    EXPECT_EQ(grouped.GetReadPairsCount(), 0);
    ASSERT_TRUE(grouped.MoveToNextImagesPair());
    // Starting from 9 shows that both values are really written, since 0 and 1 are expected.
    uint32_t thisImage = 9;
    uint32_t otherImage = 9;
    grouped.GetImagesPair(thisImage, otherImage);
    EXPECT_EQ(thisImage, 0u);
    EXPECT_EQ(otherImage, 1u);
}

// Inside a group the pairs come by other point, then this point, as the
// SQLite form's image-pairs table gives them, however many pairs the groups
// hold (the verifier's outcome depends on this order).
TEST(MatchedImagesPairsInMemory, AGroupKeepsItsPairsByOtherThenThisPoint)
{
    BObj::CArray<CMatchedItemsPair> array;
    for(uint32_t i = 0; i < 60; i++) {
        // 37 has no factor in common with 60, so the 60 this points all differ, while the other
        // points take just seven values and leave many ties for this point to settle. Image 4 gets
        // 20 pairs and image 2 gets 40.
        const uint32_t thisPoint = ((i * 37) % 60) << 8;
        const uint32_t otherPoint = ((i * 11) % 7) << 8;
        array.Add(Pair(i % 3 == 0 ? 4 : 2, 5, thisPoint, otherPoint));
    }
    BObj::CPtr<CMatchedItemsPairsInMemory> store(new CMatchedItemsPairsInMemory());
    store->SetPairs(array);
    CMatchedImagesPairsInMemory grouped(store.Ptr());
    while(grouped.MoveToNextImagesPair()) {
        BObj::CArray<CItemIdsPair> ids;
        grouped.GetItemIdsPairs(ids);
        ASSERT_GT(ids.Size(), 16);
        for(int i = 1; i < ids.Size(); i++) {
            EXPECT_TRUE(ids[i - 1].OtherPointId < ids[i].OtherPointId ||
                        (ids[i - 1].OtherPointId == ids[i].OtherPointId && ids[i - 1].ThisPointId < ids[i].ThisPointId))
                << "pair " << i;
        }
    }
}

TEST(MatchedImagesPairsInMemory, GroupsTheResultOfAMatch)
{
    const auto index = NewIndex(1, 16, 0);
    // Both items carry the same value 1, which makes them match. Image 3 becomes this side of the
    // pair and image 8 the other.
    AddItems(*index, {Item(ItemId(3, 5), {1}), Item(ItemId(8, 6), {1})});
    const auto pairs = index->MatchAllPairs(nullptr, nullptr, nullptr);
    CMatchedImagesPairsInMemory grouped(pairs.Ptr());
    ASSERT_TRUE(grouped.MoveToNextImagesPair());
    uint32_t thisImage = 0;
    uint32_t otherImage = 0;
    grouped.GetImagesPair(thisImage, otherImage);
    EXPECT_EQ(thisImage, 3u);
    EXPECT_EQ(otherImage, 8u);
    BObj::CArray<CItemIdsPair> ids;
    grouped.GetItemIdsPairs(ids);
    ASSERT_EQ(ids.Size(), 1);
    EXPECT_EQ(ids[0].ThisPointId, 5u);
    EXPECT_EQ(ids[0].OtherPointId, 6u);
}

// Another kind of store cannot be grouped in memory.
class COtherStore : public IMatchedItemsPairs {
public:
    // Empty answers are enough: the constructor has to refuse the store for its kind, whatever
    // pairs it holds.
    int64_t GetPairsCount() const override { return 0; }
    CMatchedItemsPair GetNextPair() override { return {}; }
    void Reset() override {}
};

TEST(MatchedImagesPairsInMemory, RefusesOtherStores)
{
    BObj::CPtr<IMatchedItemsPairs> other(new COtherStore());
    EXPECT_FALSE(InternalErrorSource([&] { CMatchedImagesPairsInMemory grouped(other.Ptr()); }).empty());
    EXPECT_FALSE(InternalErrorSource([&] { CMatchedImagesPairsInMemory grouped(nullptr); }).empty());
}

} // namespace
