#include "LshTestSupport.h"
#include "support/ErrorChecks.h"
#include "lsh/MatchedImagesPairs.h"
#include "lsh/MatchedItemsPairsInMemory.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <memory>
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

// The removal as its rule states it, over every two pairs: of two pairs
// within 2 of each other in x and y on both sides, the lighter goes (the
// later one on equal weights).
std::vector<bool> RemovedByTheRule(const BObj::CArray<CWeightedMatchedPointsPair>& pairs)
{
    const auto near = [](const BObj::CPoint& a, const BObj::CPoint& b) {
        return std::abs(a.x - b.x) <= 2 && std::abs(a.y - b.y) <= 2;
    };
    std::vector<bool> removed(static_cast<std::size_t>(pairs.Size()), false);
    for(int i = 0; i < pairs.Size(); i++) {
        for(int j = i + 1; j < pairs.Size(); j++) {
            if(near(pairs[i].ThisPoint, pairs[j].ThisPoint) && near(pairs[i].OtherPoint, pairs[j].OtherPoint)) {
                removed[static_cast<std::size_t>(pairs[j].Weight > pairs[i].Weight ? i : j)] = true;
            }
        }
    }
    return removed;
}

// Point pairs as a matched image pair gives them: corners detected a pixel
// or two apart at several scales (clusters of near points on both sides,
// points matched to several look-alikes), weights from a few stored values
// so that many are equal, all around the origin so that coordinates of both
// signs meet.
TEST(MatchedImagesPairs, NearDuplicateRemovalFollowsItsRuleOnClusteredPoints)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> place(-60, 400);
    std::uniform_int_distribution<int> jitter(-3, 3);
    std::uniform_int_distribution<int> weight(1, 6);
    for(const int clusters : {1, 5, 40, 300}) {
        SCOPED_TRACE(clusters);
        BObj::CArray<CWeightedMatchedPointsPair> pairs;
        for(int c = 0; c < clusters; c++) {
            const int tx = place(random);
            const int ty = place(random);
            const int ox = place(random);
            const int oy = place(random);
            const int members = 1 + static_cast<int>(random() % 6);
            for(int m = 0; m < members; m++) {
                pairs.Add(PointsPair(tx + jitter(random), ty + jitter(random), ox + jitter(random), oy + jitter(random),
                                     weight(random) * 0.25));
            }
        }
        // Shuffled, so that a cluster's pairs are not neighbours in the list.
        std::shuffle(pairs.begin(), pairs.end(), random);
        const std::vector<bool> removed = RemovedByTheRule(pairs);
        std::vector<std::pair<BObj::CPoint, double>> expected;
        for(int i = 0; i < pairs.Size(); i++) {
            if(!removed[static_cast<std::size_t>(i)]) {
                expected.emplace_back(pairs[i].ThisPoint, pairs[i].Weight);
            }
        }
        RemoveNearDuplicatePointsPairs(pairs);
        std::vector<std::pair<BObj::CPoint, double>> kept;
        for(const auto& pair : pairs) {
            kept.emplace_back(pair.ThisPoint, pair.Weight);
        }
        EXPECT_EQ(kept, expected);
        if(clusters >= 40) {
            EXPECT_LT(kept.size(), removed.size());
        }
    }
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

// Point pairs of a 640 x 480 image and another: each this point (x, y) paired
// with (scale * x + shiftX, scale * y + shiftY).
BObj::CArray<CWeightedMatchedPointsPair> MovedPoints(const std::vector<BObj::CPoint>& points, double scale, int shiftX,
                                                     int shiftY)
{
    BObj::CArray<CWeightedMatchedPointsPair> pairs;
    for(const BObj::CPoint& p : points) {
        pairs.Add(PointsPair(p.x, p.y, static_cast<int>(std::lround(scale * p.x)) + shiftX,
                             static_cast<int>(std::lround(scale * p.y)) + shiftY, 1.0));
    }
    return pairs;
}

// The extents' rules, case by case; the same pairs without extents are
// verified as before.
TEST(MatchedImagesPairs, WithTheImagesExtentsANearDuplicateNeedsSpreadInliersAndOnePlace)
{
    const CImageExtent image{640, 480, 2000};
    // The diagonal is 800: an eighth of it is 100 pixels.
    const std::vector<BObj::CPoint> spread{{100, 100}, {300, 120}, {180, 400}, {520, 300}, {420, 90}};
    const std::vector<BObj::CPoint> oneSpot{{300, 200}, {330, 205}, {310, 240}, {345, 230}, {320, 260}};
    const std::vector<BObj::CPoint> justEnough{{300, 200}, {400, 205}, {340, 240}, {330, 230}};
    const std::vector<BObj::CPoint> justTooLittle{{300, 200}, {398, 205}, {340, 240}, {330, 230}};
    struct CCase {
        const char* Name;
        BObj::CArray<CWeightedMatchedPointsPair> Pairs;
        bool Accepted;
    };
    std::vector<CCase> cases;
    cases.push_back({"spread over the image", MovedPoints(spread, 1.0, 7, -5), true});
    cases.push_back({"spread, scaled by 0.6", MovedPoints(spread, 0.6, 40, 30), true});
    cases.push_back({"in one spot of 45 x 60 pixels", MovedPoints(oneSpot, 1.0, 7, -5), false});
    // Spread in the image where the inliers spread the more counts: 100
    // pixels here are 20 in the other image.
    cases.push_back({"an eighth of the diagonal", MovedPoints(justEnough, 0.2, 5, 5), true});
    cases.push_back({"98 pixels", MovedPoints(justTooLittle, 1.0, 5, 5), false});
    cases.push_back({"a scale of 10", MovedPoints(spread, 10.0, 0, 0), false});
    cases.push_back({"a scale of 1/10", MovedPoints(spread, 0.1, 0, 0), false});
    cases.push_back({"a scale of 8", MovedPoints(spread, 8.0, 0, 0), true});
    {
        // A lattice: every point looks like the one a period (90 pixels) to
        // its right, so the pairs hold two models of one scale and turn.
        const std::vector<BObj::CPoint> lattice{{100, 100}, {190, 100}, {280, 100}, {100, 190}, {190, 190},
                                                {280, 190}, {100, 280}, {190, 280}, {280, 280}};
        BObj::CArray<CWeightedMatchedPointsPair> pairs = MovedPoints(lattice, 1.0, 0, 0);
        const BObj::CArray<CWeightedMatchedPointsPair> period = MovedPoints({{100, 100}, {100, 190}, {100, 280}}, 1.0, 90, 0);
        for(const auto& pair : period) {
            pairs.Add(pair);
        }
        // 9 of 12 fit the first model, 3 (a third of 9) a second one moved by a period.
        cases.push_back({"a lattice with two periods", pairs, false});
        cases.push_back({"the lattice alone", MovedPoints(lattice, 1.0, 0, 0), true});
    }
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_TRUE(VerifyImagesPair(c.Pairs).Accepted);
        EXPECT_EQ(VerifyImagesPair(c.Pairs, &image, &image).Accepted, c.Accepted);
        // An image of unknown size is verified without its extent.
        const CImageExtent unknown{0, 0, 0};
        EXPECT_TRUE(VerifyImagesPair(c.Pairs, &image, &unknown).Accepted);
    }
}

// The verifier looks the extents up by image id on each side.
TEST(MatchedImagesPairs, TheExtentsOfEachSideAreTheImagesOfThatSide)
{
    BObj::CArray<CMatchedItemsPair> pairs;
    AddSimilarityGroup(pairs, 1, 5, 12, 0);
    // The this points spread over 407 pixels, the other points 1.5 times
    // as far: more than an eighth of the diagonal of a 640 x 480 image,
    // less than an eighth of one of 8000 x 6000 (1250 pixels).
    const auto small = std::make_shared<const CImageExtents>(CImageExtents{{1u, CImageExtent{640, 480, 100}},
                                                                          {5u, CImageExtent{640, 480, 100}}});
    const auto large = std::make_shared<const CImageExtents>(CImageExtents{{1u, CImageExtent{8000, 6000, 100}},
                                                                          {5u, CImageExtent{8000, 6000, 100}}});
    const struct {
        std::shared_ptr<const CImageExtents> ThisImages;
        std::shared_ptr<const CImageExtents> OtherImages;
        bool Accepted;
    } cases[] = {
        {small, large, true}, {large, small, true}, {large, large, false},
        // Without the other image's extent the pair is verified as before.
        {large, std::make_shared<const CImageExtents>(), true},
    };
    for(const auto& c : cases) {
        CMatchedImagesPairs images(Grouped(pairs).Ptr(), c.ThisImages, c.OtherImages);
        EXPECT_EQ(images.GetNextImagesPair().ThisImageId == 1u, c.Accepted);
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

namespace {

// What a verifier hands out: each pair with the model GetParams gives after it.
struct CHandedOut {
    uint32_t ThisImage = 0;
    uint32_t OtherImage = 0;
    int Inliers = 0;
    double Score = 0;
    std::vector<double> Model;

    bool operator==(const CHandedOut&) const = default;
};

std::vector<CHandedOut> HandOutAll(CMatchedImagesPairs& images)
{
    std::vector<CHandedOut> all;
    for(CMatchedImagesPair pair = images.GetNextImagesPair(); pair.ThisImageId != 0xFFFFFFFFu;
        pair = images.GetNextImagesPair()) {
        double params[4] = {};
        images.GetParams(params);
        all.push_back({pair.ThisImageId, pair.OtherImageId, pair.InliersCount, pair.Score,
                       std::vector<double>(params, params + 4)});
    }
    return all;
}

} // namespace

// Image pairs verified on several threads, batch by batch, come as those
// verified one by one: the same pairs, scores and models in the same order,
// over more batches than one, with some of them rejected, and again after a
// reset.
TEST(MatchedImagesPairs, ThreadsHandOutWhatOneThreadHandsOut)
{
    BObj::CArray<CMatchedItemsPair> pairs;
    auto extents = std::make_shared<CImageExtents>();
    for(uint32_t g = 0; g < 700; g++) {
        const uint32_t thisImage = g / 25;
        const uint32_t otherImage = 100 + g % 25;
        AddSimilarityGroup(pairs, thisImage, otherImage, 2 + static_cast<int>(g % 9), static_cast<int>(g % 5));
        (*extents)[thisImage] = CImageExtent{700, 600, 1000};
        (*extents)[otherImage] = CImageExtent{2000, 2000, 1000};
    }
    CMatchedImagesPairs oneByOne(Grouped(pairs).Ptr(), extents, extents, 1);
    const std::vector<CHandedOut> expected = HandOutAll(oneByOne);
    ASSERT_GT(expected.size(), 256u);
    ASSERT_LT(expected.size(), 700u);
    for(const int threads : {2, 3, 15, 0}) {
        SCOPED_TRACE(threads);
        CMatchedImagesPairs images(Grouped(pairs).Ptr(), extents, extents, threads);
        EXPECT_EQ(HandOutAll(images), expected);
        EXPECT_EQ(images.GetProcessedCount(), images.GetTotalCount());
        EXPECT_EQ(images.GetNextImagesPair().ThisImageId, 0xFFFFFFFFu);
        images.Reset();
        EXPECT_EQ(HandOutAll(images), expected);
    }
}
