#include "LshTestSupport.h"
#include "support/ErrorChecks.h"
#include "lsh/MatchedImagesPairs.h"
#include "lsh/MatchedItemsPairsInMemory.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using namespace Image;
using namespace LshTest;
using TestSupport::InternalErrorSource;

namespace {

CWeightedMatchedPointsPair PointsPair(int tx, int ty, int ox, int oy, double weight)
{
    return {BObj::CPoint(tx, ty), BObj::CPoint(ox, oy), weight};
}

std::vector<double> WeightsOf(const BObj::CArray<CWeightedMatchedPointsPair>& pairs)
{
    std::vector<double> weights;
    for(const auto& pair : pairs) {
        weights.push_back(pair.Weight);
    }
    return weights;
}

TEST(MatchedImagesPairs, NearDuplicatesWithinTwoOnBothSides)
{
    struct CCase {
        int ThisDx;
        int OtherDy;
        double FirstWeight;
        double SecondWeight;
        std::vector<double> Kept;
    };
    const CCase cases[] = {
        {2, 2, 0.5, 0.7, {0.7}}, {2, 2, 0.7, 0.5, {0.7}}, {2, 0, 0.4, 0.4, {0.4}},
        {3, 0, 0.5, 0.7, {0.5, 0.7}}, {0, 3, 0.5, 0.7, {0.5, 0.7}}, {-2, -2, 1.0, 2.0, {2.0}},
    };
    for(const CCase& c : cases) {
        BObj::CArray<CWeightedMatchedPointsPair> pairs;
        pairs.Add(PointsPair(100, 100, 300, 300, c.FirstWeight));
        pairs.Add(PointsPair(100 + c.ThisDx, 100, 300, 300 + c.OtherDy, c.SecondWeight));
        RemoveNearDuplicatePointsPairs(pairs);
        EXPECT_EQ(WeightsOf(pairs), c.Kept) << c.ThisDx << " " << c.OtherDy;
    }
}

TEST(MatchedImagesPairs, EqualWeightsKeepTheFirstOfItsNeighbours)
{
    BObj::CArray<CWeightedMatchedPointsPair> pairs;
    pairs.Add(PointsPair(10, 10, 50, 50, 1.0));
    pairs.Add(PointsPair(11, 10, 51, 50, 1.0));
    pairs.Add(PointsPair(200, 10, 90, 90, 3.0));
    RemoveNearDuplicatePointsPairs(pairs);
    ASSERT_EQ(pairs.Size(), 2);
    EXPECT_EQ(pairs[0].ThisPoint, BObj::CPoint(10, 10));
    EXPECT_EQ(pairs[1].ThisPoint, BObj::CPoint(200, 10));
}

// Item pairs of (this image, other image) whose other points are the this
// points rotated by 30 degrees, scaled by 1.5 and shifted, plus outliers.
void AddSimilarityGroup(BObj::CArray<CMatchedItemsPair>& pairs, uint32_t thisImage, uint32_t otherImage, int points,
                        int outliers)
{
    const double angle = M_PI / 6;
    for(int i = 0; i < points + outliers; i++) {
        const int x = 100 + 37 * i % 500;
        const int y = 80 + 53 * i % 400;
        int ox = static_cast<int>(std::lround(1.5 * (x * std::cos(angle) - y * std::sin(angle)) + 900));
        int oy = static_cast<int>(std::lround(1.5 * (x * std::sin(angle) + y * std::cos(angle)) + 40));
        if(i >= points) {
            ox = (ox + 311 * i) % 2000;
            oy = (oy + 577 * i) % 2000;
        }
        const auto pointId = [](int px, int py) { return static_cast<uint32_t>((px << 20) | (py << 8)); };
        pairs.Add({ItemId(otherImage, pointId(ox, oy)), ItemId(thisImage, pointId(x, y)), 1.0f});
    }
}

BObj::CPtr<IMatchedItemsPairsGroupedByImage> Grouped(const BObj::CArray<CMatchedItemsPair>& pairs)
{
    BObj::CPtr<CMatchedItemsPairsInMemory> items(new CMatchedItemsPairsInMemory());
    items->SetPairs(pairs);
    return BObj::CPtr<IMatchedItemsPairsGroupedByImage>(new CMatchedImagesPairsInMemory(items.Ptr()));
}

TEST(MatchedImagesPairs, VerifiesGroupsAndSkipsTheRejected)
{
    BObj::CArray<CMatchedItemsPair> pairs;
    AddSimilarityGroup(pairs, 1, 2, 2, 0);   // too few pairs
    AddSimilarityGroup(pairs, 1, 5, 12, 4);  // a similarity with outliers
    AddSimilarityGroup(pairs, 3, 4, 3, 0);   // exactly three
    CMatchedImagesPairs images(Grouped(pairs).Ptr());
    double params[4] = {};
    images.GetParams(params);
    EXPECT_EQ(std::vector<double>(params, params + 4), (std::vector<double>{1, 0, 0, 0}));

    const CMatchedImagesPair first = images.GetNextImagesPair();
    EXPECT_EQ(first.ThisImageId, 1u);
    EXPECT_EQ(first.OtherImageId, 5u);
    EXPECT_EQ(first.InliersCount, 12);
    EXPECT_DOUBLE_EQ(first.Score, 12.0);
    images.GetParams(params);
    EXPECT_NEAR(params[0], 1.5, 0.01);
    EXPECT_NEAR(params[1], M_PI / 6, 0.01);

    const CMatchedImagesPair second = images.GetNextImagesPair();
    EXPECT_EQ(second.ThisImageId, 3u);
    EXPECT_EQ(second.InliersCount, 3);
    EXPECT_EQ(images.GetProcessedCount(), images.GetTotalCount());
    for(int i = 0; i < 2; i++) {
        const CMatchedImagesPair end = images.GetNextImagesPair();
        EXPECT_EQ(end.ThisImageId, 0xFFFFFFFFu);
        EXPECT_EQ(end.OtherImageId, 0xFFFFFFFFu);
        EXPECT_EQ(end.InliersCount, 0);
    }
    images.Reset();
    EXPECT_EQ(images.GetNextImagesPair().OtherImageId, 5u);
}

TEST(MatchedImagesPairs, MostPairsMustAgreeWithTheModel)
{
    // Look-alike points of repeated structure give many pairs of which few
    // fit one model: the inliers must be more than six in ten of the pairs.
    const struct {
        int Points;
        int Outliers;
        bool Accepted;
    } cases[] = {
        {3, 2, false}, // 3 of 5 = 0.6
        {4, 2, true},  // 4 of 6
        {6, 4, false}, // 6 of 10 = 0.6
        {7, 4, true},  // 7 of 11
        {5, 20, false},
        {40, 3, true},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Points << " of " << c.Points + c.Outliers);
        BObj::CArray<CMatchedItemsPair> pairs;
        AddSimilarityGroup(pairs, 1, 2, c.Points, c.Outliers);
        CMatchedImagesPairs images(Grouped(pairs).Ptr());
        const CMatchedImagesPair pair = images.GetNextImagesPair();
        EXPECT_EQ(pair.ThisImageId == 1u, c.Accepted);
        if(c.Accepted) {
            EXPECT_EQ(pair.InliersCount, c.Points);
        }
    }
}

TEST(MatchedImagesPairs, RefusesANullStore)
{
    EXPECT_FALSE(InternalErrorSource([] { CMatchedImagesPairs images(nullptr); }).empty());
}

TEST(SimpleMatchedImagesPairs, SortsBySignedOtherThenThisImage)
{
    BObj::CArray<CMatchedImagesPair> list;
    list.Add({2, 1, 5, 1.0});
    list.Add({0xFFFFFFF0u, 9, 3, 2.0});
    list.Add({2, 0, 4, 3.0});
    CSimpleMatchedImagesPairs images(list);
    EXPECT_EQ(images.GetTotalCount(), 3);
    EXPECT_EQ(images.GetNextImagesPair().OtherImageId, 0xFFFFFFF0u);
    EXPECT_EQ(images.GetNextImagesPair().ThisImageId, 0u);
    EXPECT_EQ(images.GetNextImagesPair().ThisImageId, 1u);
    EXPECT_EQ(images.GetProcessedCount(), 3);
    EXPECT_EQ(images.GetNextImagesPair().OtherImageId, 0xFFFFFFFFu);
    CSimpleMatchedImagesPairs empty({});
    EXPECT_EQ(empty.GetTotalCount(), 0);
    EXPECT_EQ(empty.GetNextImagesPair().ThisImageId, 0xFFFFFFFFu);
}

} // namespace
