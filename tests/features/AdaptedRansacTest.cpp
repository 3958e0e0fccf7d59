#include "RansacScene.h"
#include "features/AdaptedRansac.h"
#include "brioobj/Errors.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

using BObj::CArray;
using Image::CAdaptedRansac;
using RansacTests::CScene;
using RansacTests::ImageSize;
using RansacTests::KnownTransform;
using RansacTests::PointAt;
using RansacTests::Project;

const CAdaptedRansacSettings Settings{2.3, 3.0, 3.0, 500};

TEST(AdaptedRansacTest, RecoversProjectiveTransformWithHalfOutliers)
{
    const CScene scene = RansacTests::HalfOutliers();
    double firstModel[9] = {};
    CArray<CPointMatch> firstInliers;
    for(int run = 0; run < 2; ++run) {
        CAdaptedRansac ransac(Settings);
        ransac.Estimate(scene.First, scene.Second, scene.Matches, ImageSize, ImageSize);
        double model[9] = {};
        CArray<CPointMatch> inliers;
        ransac.GetResult(model, inliers);
        // The four sample matches are not counted: 16 of the 20 true ones at least.
        EXPECT_GE(inliers.Size(), 16);
        EXPECT_LE(inliers.Size(), 16 + 2);
        for(const CPointMatch& m : inliers) {
            EXPECT_EQ(m.First % 2, 0) << m.First;
        }
        for(const auto& [x, y] : {std::pair{0.0, 0.0}, {600.0, 0.0}, {600.0, 500.0}, {0.0, 500.0}}) {
            const CFeaturePointWithDescriptor expected = Project(KnownTransform, x, y);
            const CFeaturePointWithDescriptor found = Project(model, x, y);
            EXPECT_NEAR(found.Point.Position.x, expected.Point.Position.x, 3.0);
            EXPECT_NEAR(found.Point.Position.y, expected.Point.Position.y, 3.0);
        }
        if(run == 0) {
            std::copy(model, model + 9, firstModel);
            firstInliers = inliers;
        } else {
            for(int k = 0; k < 9; ++k) {
                EXPECT_EQ(model[k], firstModel[k]);
            }
            ASSERT_EQ(inliers.Size(), firstInliers.Size());
        }
    }
}

TEST(AdaptedRansacTest, FourMatchesAndBadSettingsAreInternalErrors)
{
    CScene scene = RansacTests::HalfOutliers();
    scene.Matches.SetSize(4);
    CAdaptedRansac ransac(Settings);
    EXPECT_THROW(ransac.Estimate(scene.First, scene.Second, scene.Matches, ImageSize, ImageSize), BObj::CInternalError);
    scene.Matches.SetSize(5);
    scene.Matches[4].Second = 1000;
    EXPECT_THROW(ransac.Estimate(scene.First, scene.Second, scene.Matches, ImageSize, ImageSize), BObj::CInternalError);
    EXPECT_THROW(CAdaptedRansac(CAdaptedRansacSettings{0.0, 3.0, 3.0, 10}), BObj::CInternalError);
}

// Five exact matches: every sample of four leaves one inlier, the fifth.
TEST(AdaptedRansacTest, FiveMatchesAndSampleNeverCountsItself)
{
    CScene scene;
    for(const auto& [x, y] : {std::pair{30.0, 40.0}, {500.0, 60.0}, {520.0, 420.0}, {50.0, 450.0}, {260.0, 230.0}}) {
        scene.Add(PointAt(x, y), Project(KnownTransform, x, y));
    }
    CAdaptedRansac ransac(Settings);
    ransac.Estimate(scene.First, scene.Second, scene.Matches, ImageSize, ImageSize);
    double model[9] = {};
    CArray<CPointMatch> inliers;
    ransac.GetResult(model, inliers);
    EXPECT_EQ(inliers.Size(), 1);
}

// Samples with points 2 pixels apart are degenerate at 2.3: with every
// point crowded near another, no model is ever made.
TEST(AdaptedRansacTest, CrowdedPointsGiveNoModelAndCrowdedInliersCountOnce)
{
    CScene crowded;
    for(int i = 0; i < 6; ++i) {
        const double x = 100 + 2.0 * i;
        crowded.Add(PointAt(x, 100), Project(KnownTransform, x, 100));
    }
    CAdaptedRansac noModel(Settings);
    noModel.Estimate(crowded.First, crowded.Second, crowded.Matches, ImageSize, ImageSize);
    double model[9] = {};
    CArray<CPointMatch> inliers = {CPointMatch{7, 7}};
    noModel.GetResult(model, inliers);
    EXPECT_TRUE(inliers.IsEmpty());

    // Spread matches plus a twin of each, 2 pixels from it: the earlier of each twin pair wins.
    CScene twins;
    for(const auto& [x, y] : {std::pair{30.0, 40.0},
                              {500.0, 60.0},
                              {520.0, 420.0},
                              {50.0, 450.0},
                              {260.0, 230.0},
                              {150.0, 330.0},
                              {400.0, 250.0}}) {
        twins.Add(PointAt(x, y), Project(KnownTransform, x, y));
        twins.Add(PointAt(x + 2, y), Project(KnownTransform, x + 2, y));
    }
    CAdaptedRansac spaced(Settings);
    spaced.Estimate(twins.First, twins.Second, twins.Matches, ImageSize, ImageSize);
    spaced.GetResult(model, inliers);
    ASSERT_FALSE(inliers.IsEmpty());
    for(int i = 1; i < inliers.Size(); ++i) {
        EXPECT_NE(inliers[i].First / 2, inliers[i - 1].First / 2);
    }
}

} // namespace
