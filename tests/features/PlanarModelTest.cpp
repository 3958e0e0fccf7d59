/*
 * Checks a planar similarity model, given by scale, angle and shift, and the robust search that
 * fits it to point matches. CScene gathers two point lists and the matches that join them by
 * index; the search reads the points, writes four parameters and cuts the match list down to those
 * that fit. Because the list is edited in place, tests that repeat a search rebuild or copy it
 * first. A search without a result must leave its outputs alone, while a match index outside the
 * points is an internal error.
 */
#include "support/ErrorChecks.h"
#include "features/PlanarModel.h"
#include "math/XorShiftRandom.h"
#include "brioobj/Errors.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

namespace {

using BObj::CArray;
using Image::CPlanarModel;
using Image::EstimatePlanarModelRobustly;

// Points and their images under a similarity, match i joining point i to point i.
struct CScene {
    CArray<CFPoint> First;
    CArray<CFPoint> Second;
    CArray<CPointMatch> Matches;

    void Add(const CFPoint& p, const CFPoint& q)
    {
        // The match is added first because it takes its indices from the current sizes; after the
        // points were appended, both would be one too high.
        Matches.Add(CPointMatch{First.Size(), Second.Size()});
        First.Add(p);
        Second.Add(q);
    }
};

TEST(PlanarModelTest, IdentityAndRoundTrip)
{
    const CPlanarModel identity;
    const CFPoint p(12.5, -3.25);
    // Exact equality is intended: the default model must not bring in any rounding.
    EXPECT_EQ(identity.Project(p), p);
    // The order is scale, angle in radians, x shift, y shift. Rotation and scaling are applied
    // first and the shift last, as the expected values below spell out.
    const double parameters[4] = {1.7, 0.6, -20.0, 35.5};
    const CPlanarModel model(parameters);
    const CFPoint projected = model.Project(p);
    const double c = 1.7 * std::cos(0.6);
    const double s = 1.7 * std::sin(0.6);
    EXPECT_NEAR(projected.x, c * p.x - s * p.y - 20.0, 1e-12);
    EXPECT_NEAR(projected.y, s * p.x + c * p.y + 35.5, 1e-12);
    const CFPoint back = model.ProjectBack(projected);
    EXPECT_NEAR(back.x, p.x, 1e-12);
    EXPECT_NEAR(back.y, p.y, 1e-12);
}

// Projecting back divides by the scale, so a scale as small as 1e-9 is refused in the constructor,
// before any caller can hold such a model.
TEST(PlanarModelTest, TinyScaleIsSingular)
{
    const double parameters[4] = {1e-9, 0.0, 0.0, 0.0};
    EXPECT_THROW(CPlanarModel{parameters}, BObj::CInternalError);
}

TEST(PlanarModelTest, RecoversScaleTwoAndQuarterTurn)
{
    CScene scene;
    // (x, y) -> (-2y + 5, 2x - 7)
    for(const CFPoint& p : {CFPoint(0, 0), CFPoint(10, 3), CFPoint(-4, 8)}) {
        // A quarter turn has cosine 0 and sine 1, so scale 2 sends (10, 3) to (-6 + 5, 20 - 7) =
        // (-1, 13).
        scene.Add(p, CFPoint(-2 * p.y + 5, 2 * p.x - 7));
    }
    double parameters[4] = {};
    ASSERT_TRUE(EstimatePlanarModelRobustly(scene.First, scene.Second, 1, 15, scene.Matches, parameters));
    EXPECT_NEAR(parameters[0], 2.0, 1e-12);
    EXPECT_NEAR(parameters[1], std::numbers::pi / 2, 1e-12);
    EXPECT_NEAR(parameters[2], 5.0, 1e-12);
    EXPECT_NEAR(parameters[3], -7.0, 1e-12);
    EXPECT_EQ(scene.Matches.Size(), 3);
}

// 30 matches of a known similarity and 30 far-off ones, interleaved.
CScene contaminatedScene()
{
    const double s = 1.3;
    const double a = 0.4;
    // The fixed seed makes every call build the same scene, which the comparison between runs
    // relies on.
    Image::CXorShiftRandom random(7);
    CScene scene;
    for(int i = 0; i < 60; ++i) {
        const double x = random.NextDouble(0, 500);
        const double y = random.NextDouble(0, 400);
        CFPoint q(s * std::cos(a) * x - s * std::sin(a) * y + 40, s * std::sin(a) * x + s * std::cos(a) * y - 15);
        // Odd matches are moved by at least 30 on both axes, so they end up some 42 or more from
        // their true image, well beyond the threshold of 3 used with this scene.
        if(i % 2 == 1) {
            const double dx = random.NextDouble(30, 200);
            const double dy = random.NextDouble(-200, -30);
            q.Offset(dx, dy);
        }
        scene.Add(CFPoint(x, y), q);
    }
    return scene;
}

TEST(PlanarModelTest, DropsOutliersIdenticallyOnEveryRun)
{
    // 60 matches form 60 * 59 / 2 = 1770 pairs. A limit of 200 covers part of them and 100000 is
    // more than there are; both must give the same model.
    for(const int maxTrials : {200, 100000}) {
        CArray<CPointMatch> firstRun;
        for(int run = 0; run < 3; ++run) {
            // Built anew for each run because the search removes outliers from Matches.
            CScene scene = contaminatedScene();
            double parameters[4] = {};
            ASSERT_TRUE(
                EstimatePlanarModelRobustly(scene.First, scene.Second, 3, maxTrials, scene.Matches, parameters));
            EXPECT_NEAR(parameters[0], 1.3, 1e-6);
            EXPECT_NEAR(parameters[1], 0.4, 1e-6);
            EXPECT_NEAR(parameters[2], 40.0, 1e-6);
            EXPECT_NEAR(parameters[3], -15.0, 1e-6);
            ASSERT_EQ(scene.Matches.Size(), 30);
            for(int i = 0; i < 30; ++i) {
                // The true matches were added at even positions, so survivor i must be match 2i;
                // this also shows that the remaining matches keep their order.
                EXPECT_EQ(scene.Matches[i].First, 2 * i);
            }
            if(run == 0) {
                firstRun = scene.Matches;
            }
            for(int i = 0; i < 30; ++i) {
                EXPECT_EQ(scene.Matches[i].First, firstRun[i].First);
            }
        }
    }
}

// Two matches fix a similarity just when their points differ on both sides. The cases offer too
// few matches, pairs with zero distance on one side, or no trials at all.
TEST(PlanarModelTest, NoModelLeavesEverythingUntouched)
{
    struct CCase {
        const char* Name;
        CArray<CFPoint> First;
        CArray<CFPoint> Second;
        CArray<CPointMatch> Matches;
        int MaxTrials;
    };
    const CCase cases[] = {
        {"empty", {}, {}, {}, 10},
        {"one match", {CFPoint(0, 0)}, {CFPoint(1, 1)}, {CPointMatch{0, 0}}, 10},
        {"shared first point",
         {CFPoint(0, 0)},
         {CFPoint(1, 1), CFPoint(5, 5)},
         {CPointMatch{0, 0}, CPointMatch{0, 1}},
         10},
        {"coincident first points",
         {CFPoint(2, 2), CFPoint(2, 2)},
         {CFPoint(1, 1), CFPoint(5, 5)},
         {CPointMatch{0, 0}, CPointMatch{1, 1}},
         10},
        {"coincident second points",
         {CFPoint(0, 0), CFPoint(4, 4)},
         {CFPoint(1, 1), CFPoint(1, 1)},
         {CPointMatch{0, 0}, CPointMatch{1, 1}},
         10},
        {"no trials",
         {CFPoint(0, 0), CFPoint(4, 4)},
         {CFPoint(1, 1), CFPoint(5, 5)},
         {CPointMatch{0, 0}, CPointMatch{1, 1}},
         0},
    };
    for(const CCase& c : cases) {
        CArray<CPointMatch> matches = c.Matches;
        // The nines are markers: a search that wrote its parameters before it was sure of a model
        // would overwrite them.
        double parameters[4] = {9, 9, 9, 9};
        EXPECT_FALSE(EstimatePlanarModelRobustly(c.First, c.Second, 2, c.MaxTrials, matches, parameters)) << c.Name;
        EXPECT_EQ(matches.Size(), c.Matches.Size()) << c.Name;
        EXPECT_EQ(parameters[0], 9) << c.Name;
    }
}

// With a threshold of 0 no match counts as fitting, yet a model is still returned. A true result
// therefore does not promise that any matches are left.
TEST(PlanarModelTest, ZeroThresholdTakesFirstPairAndKeepsNoMatch)
{
    CScene scene = contaminatedScene();
    double parameters[4] = {};
    ASSERT_TRUE(EstimatePlanarModelRobustly(scene.First, scene.Second, 0, 50, scene.Matches, parameters));
    EXPECT_TRUE(scene.Matches.IsEmpty());
}

TEST(PlanarModelTest, InvalidIndexIsAnInternalError)
{
    const CArray<CFPoint> first = {CFPoint(0, 0), CFPoint(4, 4)};
    const CArray<CFPoint> second = {CFPoint(1, 1)};
    // Index 1 exists among the first points but not among the second, which hold a single point,
    // so both sides have to be checked.
    CArray<CPointMatch> matches = {CPointMatch{0, 0}, CPointMatch{1, 1}};
    double parameters[4] = {};
    EXPECT_EQ(TestSupport::InternalErrorSource(
                  [&] { EstimatePlanarModelRobustly(first, second, 2, 10, matches, parameters); }),
              "RobustTransformationEstimation.PlanarModel");
}

// More matches than n (n - 1) / 2 can count in an int: the pair count is
// formed in 64 bits and a few trials are drawn among them.
TEST(PlanarModelTest, LongMatchListDoesNotOverflowThePairCount)
{
    CScene scene;
    // 70000 matches give 2449965000 pairs, above the int limit of 2147483647. The points fill a
    // grid 700 wide and are all distinct: i = 1500 lands on (100, 2). Any pair yields the same
    // shift, so three trials are enough.
    for(int i = 0; i < 70000; ++i) {
        const CFPoint p(i % 700, i / 700);
        scene.Add(p, CFPoint(p.x + 3, p.y - 2));
    }
    double parameters[4] = {};
    ASSERT_TRUE(EstimatePlanarModelRobustly(scene.First, scene.Second, 1, 3, scene.Matches, parameters));
    EXPECT_NEAR(parameters[0], 1.0, 1e-9);
    EXPECT_NEAR(parameters[2], 3.0, 1e-6);
    EXPECT_EQ(scene.Matches.Size(), 70000);
}

} // namespace
