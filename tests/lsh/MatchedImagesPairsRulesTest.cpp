// The verification's rules at their bounds: the second model among the
// outliers that makes the first one a period of a repeated structure, the
// model's scale, images whose size is not known, and the smallest groups.
#include "support/ErrorChecks.h"
#include "lsh/MatchedImagesPairs.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>
#include <vector>

using namespace Image;
using TestSupport::InternalErrorSource;

namespace {

struct CSimilarity {
    double Scale;
    double Turn;
    double ShiftX;
    double ShiftY;
};

// Each point paired with its image under the similarity about (500, 400),
// rounded to whole pixels as detected points are.
void AddMoved(BObj::CArray<CWeightedMatchedPointsPair>& pairs, const std::vector<BObj::CPoint>& points,
              const CSimilarity& s)
{
    const double c = std::cos(s.Turn);
    const double n = std::sin(s.Turn);
    for(const BObj::CPoint& p : points) {
        const double x = p.x - 500.0;
        const double y = p.y - 400.0;
        const auto ox = static_cast<int>(std::lround(s.Scale * (c * x - n * y) + 500 + s.ShiftX));
        const auto oy = static_cast<int>(std::lround(s.Scale * (n * x + c * y) + 400 + s.ShiftY));
        pairs.Add({p, BObj::CPoint(ox, oy), 1.0});
    }
}

// 16 points spread over a 1000 x 800 image (the first model's) and 4 others
// spread as widely (the second model's): the second model is measured
// between points some 700 pixels apart, so rounding moves its turn and
// scale by less than 0.003.
const std::vector<BObj::CPoint> FirstPoints{{60, 50},   {300, 70},  {560, 40},  {900, 60},  {80, 260},  {340, 300},
                                            {620, 280}, {940, 240}, {50, 520},  {280, 500}, {590, 540}, {910, 560},
                                            {100, 760}, {360, 740}, {640, 770}, {960, 720}};
const std::vector<BObj::CPoint> SecondPoints{{150, 120}, {850, 150}, {120, 680}, {870, 650}};

TEST(MatchedImagesPairsRules, ASecondModelRepeatsTheFirstWithinATenthOfScaleAndTurnAndAQuarterOfItsInliers)
{
    const CImageExtent image{1000, 800, 5000};
    const double pi = std::numbers::pi;
    struct CCase {
        const char* Name;
        CSimilarity First;
        CSimilarity Second;
        int SecondCount;
        bool Accepted;
    };
    // The second model is shifted by (250, 180) from the first: none of its
    // points fits the first model.
    const CCase cases[] = {
        {"no second model", {1, 0, 7, -5}, {1, 0, 7, -5}, 0, true},
        {"the same scale and turn", {1, 0, 7, -5}, {1, 0, 257, 175}, 4, false},
        {"turned by 0.095 more", {1, 0, 7, -5}, {1, 0.095, 257, 175}, 4, false},
        {"turned by 0.105 more", {1, 0, 7, -5}, {1, 0.105, 257, 175}, 4, true},
        {"turned by 0.095 less", {1, 0, 7, -5}, {1, -0.095, 257, 175}, 4, false},
        {"turned by 0.105 less", {1, 0, 7, -5}, {1, -0.105, 257, 175}, 4, true},
        // Turns of pi and of -pi + 0.05 are 0.05 apart around the circle.
        {"both upside down", {1, pi, 7, -5}, {1, -pi + 0.05, 257, 175}, 4, false},
        {"scaled by 1.095", {1, 0, 7, -5}, {1.095, 0, 257, 175}, 4, false},
        {"scaled by 1.105", {1, 0, 7, -5}, {1.105, 0, 257, 175}, 4, true},
        {"scaled by 0.905", {1, 0, 7, -5}, {0.905, 0, 257, 175}, 4, false},
        {"scaled by 0.895", {1, 0, 7, -5}, {0.895, 0, 257, 175}, 4, true},
        // The ratio of the scales counts, not their difference.
        {"2 and 2.18", {2, 0, 7, -5}, {2.18, 0, 257, 175}, 4, false},
        {"0.5 and 0.56", {0.5, 0, 7, -5}, {0.56, 0, 257, 175}, 4, true},
        // A quarter of 16 inliers is 4.
        {"3 of 16", {1, 0, 7, -5}, {1, 0, 257, 175}, 3, true},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Name);
        BObj::CArray<CWeightedMatchedPointsPair> pairs;
        AddMoved(pairs, FirstPoints, c.First);
        AddMoved(pairs, std::vector<BObj::CPoint>(SecondPoints.begin(), SecondPoints.begin() + c.SecondCount),
                 c.Second);
        const CImagesPairVerification verification = VerifyImagesPair(pairs, &image, &image);
        EXPECT_EQ(verification.Accepted, c.Accepted);
        // Without the extents only the share of inliers counts.
        const CImagesPairVerification alone = VerifyImagesPair(pairs);
        ASSERT_TRUE(alone.Accepted);
        EXPECT_EQ(alone.InliersCount, 16);
        EXPECT_NEAR(alone.Model[0], c.First.Scale, 1e-3);
    }
}

TEST(MatchedImagesPairsRules, TheModelsScaleLiesBetweenAnEighthAndEight)
{
    const CImageExtent image{640, 480, 2000};
    // Multiples of 200: every scale below gives whole pixels.
    const std::vector<BObj::CPoint> points{{200, 200}, {400, 200}, {200, 400}, {600, 400}, {400, 0}};
    const struct {
        double Scale;
        bool Accepted;
    } cases[] = {{0.12, false}, {0.125, true}, {1, true}, {8, true}, {8.5, false}};
    for(const auto& c : cases) {
        SCOPED_TRACE(c.Scale);
        BObj::CArray<CWeightedMatchedPointsPair> pairs;
        for(const BObj::CPoint& p : points) {
            pairs.Add({p,
                       BObj::CPoint(static_cast<int>(std::lround(c.Scale * p.x)) + 10,
                                    static_cast<int>(std::lround(c.Scale * p.y)) + 10),
                       1.0});
        }
        EXPECT_EQ(VerifyImagesPair(pairs, &image, &image).Accepted, c.Accepted);
        EXPECT_TRUE(VerifyImagesPair(pairs).Accepted);
    }
}

// An extent with a side of 0 is no size: the pair is verified as without
// extents (a scale of 10 passes).
TEST(MatchedImagesPairsRules, AnExtentWithoutWidthOrHeightIsNotASize)
{
    const CImageExtent image{640, 480, 2000};
    BObj::CArray<CWeightedMatchedPointsPair> pairs;
    for(const BObj::CPoint& p : std::vector<BObj::CPoint>{{10, 10}, {50, 12}, {20, 40}, {45, 44}}) {
        pairs.Add({p, BObj::CPoint(10 * p.x, 10 * p.y), 1.0});
    }
    ASSERT_FALSE(VerifyImagesPair(pairs, &image, &image).Accepted);
    for(const CImageExtent& unknown : {CImageExtent{0, 480, 10}, CImageExtent{640, 0, 10}, CImageExtent{0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << unknown.Width << " x " << unknown.Height);
        EXPECT_TRUE(VerifyImagesPair(pairs, &image, &unknown).Accepted);
        EXPECT_TRUE(VerifyImagesPair(pairs, &unknown, &image).Accepted);
    }
}

TEST(MatchedImagesPairsRules, OneOrTwoPairsAreRejectedNoneIsAnInternalError)
{
    BObj::CArray<CWeightedMatchedPointsPair> pairs;
    EXPECT_NE(InternalErrorSource([&] { VerifyImagesPair(pairs); }), "");
    pairs.Add({BObj::CPoint(10, 10), BObj::CPoint(20, 20), 1.0});
    for(int count = 1; count <= 2; count++) {
        CImagesPairVerification verification;
        EXPECT_EQ(InternalErrorSource([&] { verification = VerifyImagesPair(pairs); }), "");
        EXPECT_FALSE(verification.Accepted);
        EXPECT_EQ(verification.InliersCount, 0);
        EXPECT_EQ(verification.Score, 0.0);
        pairs.Add({BObj::CPoint(100, 10), BObj::CPoint(110, 20), 1.0});
    }
}

// Many records of equal ids: all come back, in id order.
TEST(SimpleMatchedImagesPairsRules, EqualIdsAreAllReturnedInOrder)
{
    BObj::CArray<CMatchedImagesPair> list;
    for(int i = 0; i < 60; i++) {
        list.Add({static_cast<uint32_t>(i % 3 == 0 ? 7 : 4), 2, i, static_cast<double>(i)});
    }
    CSimpleMatchedImagesPairs images(list);
    std::vector<bool> seen(60, false);
    uint32_t lastOther = 0;
    for(int i = 0; i < 60; i++) {
        const CMatchedImagesPair pair = images.GetNextImagesPair();
        ASSERT_GE(pair.InliersCount, 0);
        ASSERT_LT(pair.InliersCount, 60);
        EXPECT_FALSE(seen[static_cast<size_t>(pair.InliersCount)]);
        seen[static_cast<size_t>(pair.InliersCount)] = true;
        EXPECT_GE(pair.OtherImageId, lastOther);
        lastOther = pair.OtherImageId;
    }
    EXPECT_EQ(images.GetNextImagesPair().OtherImageId, 0xFFFFFFFFu);
}

} // namespace
