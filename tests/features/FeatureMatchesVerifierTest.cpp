// The verifier created by its registered name, on matches with half outliers:
// it recovers the transform, and gives what one adapted RANSAC estimation
// with the same settings gives.
#include "RansacScene.h"
#include "features/FeatureMatchesVerifier.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>

namespace {

using BObj::CArray;
using RansacTests::Project;

TEST(FeatureMatchesVerifierTest, RecoversProjectiveTransformWithHalfOutliers)
{
    const auto verifier = BObj::CreateObject<Image::IFeatureMatchesVerifier>(u"Image.Analysis.FeatureMatchesVerifier");
    ASSERT_NE(verifier, nullptr);
    const RansacTests::CScene scene = RansacTests::HalfOutliers();
    const CAdaptedRansacSettings settings{2.3, 3.0, 10.0, 500};
    double model[9] = {};
    // The array starts with a match of odd index, which the parity check below would reject. This
    // shows that `Verify` replaces the contents of its output instead of appending.
    CArray<CPointMatch> inliers = {CPointMatch{39, 0}};
    verifier->Verify(scene.First, scene.Second, scene.Matches, RansacTests::ImageSize, RansacTests::ImageSize, settings,
                     model, inliers);
    // Without a minimum count, an empty result would pass the loop below unnoticed.
    ASSERT_GE(inliers.Size(), 16);
    for(const CPointMatch& m : inliers) {
        EXPECT_EQ(m.First % 2, 0) << m.First;
    }
    // A projective transform is defined only up to a scale factor, so the nine coefficients cannot
    // be compared with the known ones directly. The corners of a 600 x 500 area are projected
    // through both instead.
    for(const auto& [x, y] : {std::pair{0.0, 0.0}, {600.0, 0.0}, {600.0, 500.0}, {0.0, 500.0}}) {
        const CFeaturePointWithDescriptor expected = Project(RansacTests::KnownTransform, x, y);
        const CFeaturePointWithDescriptor found = Project(model, x, y);
        EXPECT_NEAR(found.Point.Position.x, expected.Point.Position.x, 3.0);
        EXPECT_NEAR(found.Point.Position.y, expected.Point.Position.y, 3.0);
    }

    Image::CAdaptedRansac ransac(settings);
    ransac.Estimate(scene.First, scene.Second, scene.Matches, RansacTests::ImageSize, RansacTests::ImageSize);
    double direct[9] = {};
    CArray<CPointMatch> directInliers;
    ransac.GetResult(direct, directInliers);
    // Exact equality is intended: with the same input and settings, both runs must draw the same
    // samples and do the same arithmetic.
    for(int k = 0; k < 9; ++k) {
        EXPECT_EQ(model[k], direct[k]) << k;
    }
    // Stops the test on a mismatch, since the loop indexes both arrays by the size of the first.
    ASSERT_EQ(inliers.Size(), directInliers.Size());
    for(int i = 0; i < inliers.Size(); ++i) {
        EXPECT_EQ(inliers[i].First, directInliers[i].First);
        EXPECT_EQ(inliers[i].Second, directInliers[i].Second);
    }
}

} // namespace
