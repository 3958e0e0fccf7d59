/*
 * Pins down the numeric rules for merging several sightings of one logo point: trimmed gray means,
 * the representative of a cluster, the limits of compatibility and the grouping into cliques.
 * Small builders make points and clusters of one observation, which the tests pass to the
 * functions under test. Expected values are worked out by hand and often sit right at a limit, so
 * changing a threshold or a rounding rule should fail here first.
 */
#include "logos/LogoPatternBuilder.h"
#include "logos/LogoPointCluster.h"
#include "features/PointDescriptor.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>
#include <vector>

using namespace Image;

namespace {

BObj::CPtr<IPointDescriptor> floatDescriptor(std::vector<float> values)
{
    const BObj::CPtr<CPointDescriptor> d(new CPointDescriptor);
    d->SetFloat(values.data(), static_cast<int>(values.size()));
    return d;
}

BObj::CPtr<IPointDescriptor> binaryDescriptor(std::vector<BYTE> bytes)
{
    const BObj::CPtr<CPointDescriptor> d(new CPointDescriptor);
    // The bit count follows from the bytes, so two bytes give a descriptor of 16 bits.
    d->SetBinary(bytes.data(), static_cast<int>(bytes.size()), static_cast<int>(bytes.size()) * 8);
    return d;
}

// Angles are in radians. Tests that leave out the descriptor get equal ones, so descriptor
// distance cannot influence their result.
CFeaturePointWithDescriptor point(double x, double y, double size, double angle,
                                  BObj::CPtr<IPointDescriptor> descriptor = floatDescriptor({1, 0, 0, 0}))
{
    CFeaturePointWithDescriptor p;
    p.Point.Position.x = x;
    p.Point.Position.y = y;
    p.Point.Size = size;
    p.Point.Angle = angle;
    p.Descriptor = descriptor;
    return p;
}

// Sets the representative directly, which matches what finalizing a cluster of one observation
// gives.
CLogoPointCluster single(const CFeaturePointWithDescriptor& p)
{
    CLogoPointCluster cluster;
    cluster.Observations.Add(p);
    cluster.Representative = p;
    return cluster;
}

TEST(LogoGrayValues, TrimmedRoundedMeans)
{
    struct CCase {
        std::vector<int> Values;
        int Expected;
    };
    // A quarter of the count is dropped at each end after ordering, rounded down: three values
    // lose none, so 7 / 3 gives 2; four lose one each, so 100 and 200 give 150; eight lose two
    // each.
    const std::vector<CCase> cases = {
        {{}, 0},                                 // no sample covers the pixel
        {{7}, 7},
        {{10, 20}, 15},
        {{10, 11}, 11},                          // a half rounds up
        {{1, 2, 4}, 2},
        {{250, 0, 200, 100}, 150},               // the lowest and highest quarter left out
        {{5, 255, 5, 5, 255, 5, 5, 255}, 68},    // (5 + 5 + 5 + 255) / 4 = 67.5
        {{255, 255, 255, 255, 255}, 255},
    };
    for(const CCase& c : cases) {
        BObj::CArray<int> values;
        for(const int v : c.Values) {
            values.Add(v);
        }
        EXPECT_EQ(CombineLogoGrayValues(values), c.Expected) << "values " << c.Values.size();
    }
}

TEST(LogoPointClusters, RepresentativeAveragesPositionsAnglesAndDescriptors)
{
    CLogoPointCluster cluster;
    cluster.Observations.Add(point(10, 20, 4, 0.1, floatDescriptor({1, 0, 0, 0})));
    // The angles lie 0.1 to either side of zero. Their arithmetic mean would be pi, the opposite
    // direction, so the mean has to be taken on the circle.
    cluster.Observations.Add(point(12, 24, 6, 2 * std::numbers::pi - 0.1, floatDescriptor({0, 1, 0, 0})));
    FinalizeLogoPointCluster(cluster);
    const CFeaturePoint& r = cluster.Representative.Point;
    EXPECT_DOUBLE_EQ(r.Position.x, 11);
    EXPECT_DOUBLE_EQ(r.Position.y, 22);
    EXPECT_DOUBLE_EQ(r.Size, 5);
    // The circular mean of angles on both sides of 0 stays near 0, not pi.
    EXPECT_LT(std::min(r.Angle, 2 * std::numbers::pi - r.Angle), 1e-9);
    const BObj::CArray<float>& mean = cluster.Representative.Descriptor->GetFloatData();
    ASSERT_EQ(mean.Size(), 4);
    // The mean is taken per component and not scaled back to unit length: (1 + 0) / 2 = 0.5.
    EXPECT_FLOAT_EQ(mean[0], 0.5f);
    EXPECT_FLOAT_EQ(mean[1], 0.5f);
    // The observations' own descriptors are left alone.
    EXPECT_FLOAT_EQ(cluster.Observations[0].Descriptor->GetFloatData()[0], 1.0f);

    // Binary descriptors: a strict majority of 4 needs 3. Byte 0 has its top
    // bit in 3 observations and the next bit in 2; byte 1's lowest bit in 4.
    CLogoPointCluster binary;
    // The second highest bit is set in two of four, and such a tie clears it, so the first byte
    // becomes 0x80 and not 0xC0.
    const std::vector<std::vector<BYTE>> bytes = {{0xC0, 0x01}, {0xC0, 0x01}, {0x80, 0x01}, {0x00, 0x01}};
    for(const std::vector<BYTE>& b : bytes) {
        binary.Observations.Add(point(0, 0, 4, 0, binaryDescriptor(b)));
    }
    FinalizeLogoPointCluster(binary);
    const BObj::CArray<BYTE>& majority = binary.Representative.Descriptor->GetBinaryData();
    EXPECT_EQ(binary.Representative.Descriptor->GetBitsCount(), 16);
    EXPECT_EQ(majority[0], 0x80);
    EXPECT_EQ(majority[1], 0x01);

    // One observation is copied as it is; none is an internal error.
    CLogoPointCluster one = single(point(3, 4, 2, 1));
    // Spoils the representative beforehand, so the checks below pass only if finalizing really
    // writes it.
    one.Representative = point(0, 0, -1, -1);
    FinalizeLogoPointCluster(one);
    EXPECT_DOUBLE_EQ(one.Representative.Point.Position.x, 3);
    EXPECT_EQ(one.Representative.Descriptor, one.Observations[0].Descriptor);
    CLogoPointCluster none;
    EXPECT_NE(TestSupport::InternalErrorSource([&] { FinalizeLogoPointCluster(none); }), "");
}

TEST(LogoPointClusters, CompatibilityTestsDistanceSizeAngleAndDescriptor)
{
    const CFeaturePointWithDescriptor a = point(100, 100, 10, 0.02);
    struct CCase {
        const char* What;
        CFeaturePointWithDescriptor Other;
        bool Expected;
    };
    // The diagonal case moves 2.2 px on each axis, but 2.2 * sqrt(2) = 3.11, so the distance is
    // Euclidean. Size 6.25 against 10 is also a ratio of 1.6, so a smaller partner is judged like
    // a larger one. The angle 2 pi - 0.31 differs by 0.33 rad, about 19 degrees, once wrapped. The
    // near descriptor is about 0.32 away, the far one 1.41.
    const std::vector<CCase> cases = {
        {"same", point(100, 100, 10, 0.02), true},
        {"3 px apart", point(103, 100, 10, 0.02), true},
        {"beyond 3 px", point(102.2, 102.2, 10, 0.02), false},
        {"size ratio 1.5", point(100, 100, 15, 0.02), true},
        {"size ratio 1.6", point(100, 100, 6.25, 0.02), false},
        {"19 degrees across 0", point(100, 100, 10, 2 * std::numbers::pi - 0.31), true},
        {"21 degrees", point(100, 100, 10, 0.02 + 0.3665), false},
        {"far descriptor", point(100, 100, 10, 0.02, floatDescriptor({0, 1, 0, 0})), false},
        {"near descriptor", point(100, 100, 10, 0.02, floatDescriptor({0.9f, 0.3f, 0, 0})), true},
    };
    for(const CCase& c : cases) {
        EXPECT_EQ(AreLogoPointsCompatible(a, c.Other), c.Expected) << c.What;
    }
    // Comparing a float with a binary descriptor is a caller's mistake and raises an error instead
    // of returning false.
    const CFeaturePointWithDescriptor binary = point(100, 100, 10, 0.02, binaryDescriptor({0, 0, 0, 0}));
    EXPECT_NE(TestSupport::InternalErrorSource([&] { AreLogoPointsCompatible(a, binary); }), "");
}

TEST(LogoPointClusters, CliquesMergeNeighboursInTheirHalfOpenWindow)
{
    struct CCase {
        const char* What;
        std::vector<CFeaturePointWithDescriptor> Points;
        int MinObservations;
        int ExpectedClusters;
    };
    // Points exactly 3 px apart are compatible by the previous test, so the two 3 px cases differ
    // only through the window and the input order. The minimum counts the observations in a merged
    // group: three singles reach 3, while two fall short and leave no cluster at all.
    const std::vector<CCase> cases = {
        {"2 px apart merge", {point(10, 10, 4, 1), point(12, 10, 4, 1)}, 1, 1},
        // At 3 px along an axis only the later point lies in the earlier
        // one's window when it is the one further left.
        {"3 px, right one first", {point(13, 10, 4, 1), point(10, 10, 4, 1)}, 1, 1},
        {"3 px, left one first", {point(10, 10, 4, 1), point(13, 10, 4, 1)}, 1, 2},
        {"incompatible sizes stay apart", {point(10, 10, 4, 1), point(11, 10, 8, 1)}, 1, 2},
        {"three agreeing singles", {point(10, 10, 4, 1), point(11, 10, 4, 1), point(10, 11, 4, 1)}, 3, 1},
        {"two agreeing singles are too few", {point(10, 10, 4, 1), point(11, 10, 4, 1)}, 3, 0},
    };
    for(const CCase& c : cases) {
        BObj::CArray<CLogoPointCluster> input;
        for(const CFeaturePointWithDescriptor& p : c.Points) {
            input.Add(single(p));
        }
        BObj::CArray<CLogoPointCluster> output;
        GroupLogoPointClustersByCliques(input, c.MinObservations, output);
        EXPECT_EQ(output.Size(), c.ExpectedClusters) << c.What;
    }

    // A merged point's position is the mean of all observations of its clusters.
    BObj::CArray<CLogoPointCluster> input;
    CLogoPointCluster first = single(point(10, 10, 4, 1));
    first.Observations.Add(point(10, 12, 4, 1));
    // Moves the representative to (10, 11), the mean of both observations; until then it is still
    // the first point.
    FinalizeLogoPointCluster(first);
    input.Add(first);
    input.Add(single(point(12, 11, 4, 1)));
    BObj::CArray<CLogoPointCluster> output;
    GroupLogoPointClustersByCliques(input, 1, output);
    ASSERT_EQ(output.Size(), 1);
    EXPECT_EQ(output[0].Observations.Size(), 3);
    // All three observations weigh the same: (10 + 10 + 12) / 3 = 32 / 3. Averaging the two
    // representatives instead would give 11.
    EXPECT_NEAR(output[0].Representative.Point.Position.x, 32.0 / 3, 1e-9);
    EXPECT_NEAR(output[0].Representative.Point.Position.y, 11, 1e-9);
}

} // namespace
