// Grid interpolation, orthogonal regression and the weighted histogram helper.
#include "math/HistogramHelper.h"
#include "math/OrthogonalRegression.h"
#include "math/SimpleFunctionInterpolation.h"
#include <gtest/gtest.h>
#include <cmath>

using namespace Image;

TEST(SimpleFunctionInterpolationTest, ValuesAcrossTheGrid)
{
    const CSimpleFunctionInterpolation f(0, 1, BObj::CArray<double>{0, 10});
    EXPECT_EQ(f.GetValue(-1), 0);
    EXPECT_EQ(f.GetValue(0.25), 2.5);
    EXPECT_EQ(f.GetValue(1), 10); // beyond the last interval: the last value
    EXPECT_EQ(f.GetValue(7), 10);
    EXPECT_EQ(f.GetMaxArgument(), 1);

    const CSimpleFunctionInterpolation g(-2, 0.5, BObj::CArray<double>{4, 0, 2, 8});
    EXPECT_EQ(g.GetMinArgument(), -2);
    EXPECT_EQ(g.GetMaxArgument(), -0.5);
    EXPECT_DOUBLE_EQ(g.GetValue(-1.75), 2);
    EXPECT_DOUBLE_EQ(g.GetValue(-0.75), 5);
    EXPECT_EQ(g.GetValue(1e300), 8);
}

TEST(SimpleFunctionInterpolationTest, BadGridsAreInternalErrors)
{
    EXPECT_THROW(CSimpleFunctionInterpolation(0, 0, BObj::CArray<double>{1, 2}), BObj::CInternalError);
    EXPECT_THROW(CSimpleFunctionInterpolation(0, -1, BObj::CArray<double>{1, 2}), BObj::CInternalError);
    EXPECT_THROW(CSimpleFunctionInterpolation(0, 1, BObj::CArray<double>{1}), BObj::CInternalError);
    // The end does not pass the start when the step vanishes beside it.
    EXPECT_THROW(CSimpleFunctionInterpolation(1e20, 1e-10, BObj::CArray<double>{1, 2}), BObj::CInternalError);
}

// Points about the origin with p = Σ(dx² - dy²) = 8 and q = Σ 2·dx·dy = 8
// (p and q alike): the line runs at atan2(8, 8) / 2 = 22.5 degrees.
TEST(OrthogonalRegressionTest, SpreadAtTwentyTwoAndAHalfDegrees)
{
    const BObj::CArray<CFPoint> points = {{1, 0},  {-1, 0},  {1, 1},  {1, 1},  {1, 1},   {1, 1},
                                          {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {2, -1}, {-2, 1}};
    const Zentrope::CLine2D line = FindOrthogonalRegressionLine(points);
    const double angle = std::acos(-1.0) / 8;
    EXPECT_NEAR(line.a, -std::sin(angle), 1e-12);
    EXPECT_NEAR(line.b, std::cos(angle), 1e-12);
    EXPECT_NEAR(line.c, 0, 1e-12);
}

TEST(OrthogonalRegressionTest, OneTwoAndManyPoints)
{
    CFPoint center;
    Zentrope::CLine2D line = FindOrthogonalRegressionLineAndCenter(BObj::CArray<CFPoint>{{3, 4}}, center);
    EXPECT_EQ(line.a, 1);
    EXPECT_EQ(line.b, 0);
    EXPECT_EQ(line.c, -3);
    EXPECT_EQ(center, CFPoint(3, 4));

    line = FindOrthogonalRegressionLineAndCenter(BObj::CArray<CFPoint>{{0, 0}, {2, 2}}, center);
    EXPECT_EQ(center, CFPoint(1, 1));
    EXPECT_NEAR(line.a * 2 + line.b * 2 + line.c, 0, 1e-12);

    line = FindOrthogonalRegressionLine(BObj::CArray<CFPoint>{{0, 0}, {1, 1}, {2, 2}});
    EXPECT_NEAR(std::fabs(line.a), std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(std::fabs(line.b), std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(line.c, 0, 1e-12);

    // Spread equally in every direction: the vertical line through the mean.
    line = FindOrthogonalRegressionLineAndCenter(BObj::CArray<CFPoint>{{1, 5}, {-1, 5}, {0, 6}, {0, 4}}, center);
    EXPECT_EQ(line.a, 1);
    EXPECT_EQ(line.b, 0);
    EXPECT_EQ(line.c, 0);
    EXPECT_EQ(center, CFPoint(0, 5));

    // Noisy points along y = 0.5 x + 1: the fitted direction and the mean.
    BObj::CArray<CFPoint> points;
    for(int i = 0; i < 20; i++) {
        points.Add(CFPoint(i, 0.5 * i + 1 + ((i % 2) != 0 ? 0.01 : -0.01)));
    }
    line = FindOrthogonalRegressionLineAndCenter(points, center);
    EXPECT_NEAR(-line.a / line.b, 0.5, 1e-3);
    EXPECT_NEAR(line.a * center.x + line.b * center.y + line.c, 0, 1e-12);
    EXPECT_NEAR(line.a * line.a + line.b * line.b, 1, 1e-12);
}

TEST(OrthogonalRegressionTest, DegenerateInputsAreInternalErrors)
{
    EXPECT_THROW(FindOrthogonalRegressionLine(BObj::CArray<CFPoint>()), BObj::CInternalError);
    EXPECT_THROW(FindOrthogonalRegressionLine(BObj::CArray<CFPoint>{{1, 1}, {1, 1}}), BObj::CInternalError);
}

TEST(HistogramHelperTest, AddToBinAndSmoothedMaximum)
{
    CFixedSizeVector h(4);
    HistogramHelper::AddToBin(h, 1, 5);
    HistogramHelper::AddToBin(h, 2, 5);
    EXPECT_THROW(HistogramHelper::AddToBin(h, 4, 1), BObj::CInternalError);
    EXPECT_THROW(HistogramHelper::AddToBin(h, -1, 1), BObj::CInternalError);
    // s = [5, 10, 10, 5]: the first of equal maxima.
    EXPECT_EQ(HistogramHelper::FindSmoothedMaximum(h, 1, 1, 1, false), 1);

    CFixedSizeVector cyclic(4);
    cyclic[0] = 4;
    cyclic[3] = 3;
    // s = [7, 4, 3, 7] with wrapping neighbours.
    EXPECT_EQ(HistogramHelper::FindSmoothedMaximum(cyclic, 1, 1, 1, true), 0);
    // Clamped: s = [8, 4, 3, 6].
    EXPECT_EQ(HistogramHelper::FindSmoothedMaximum(cyclic, 1, 1, 1, false), 0);
    // Only the right neighbour counts: s = [0, 0, 3, 4].
    EXPECT_EQ(HistogramHelper::FindSmoothedMaximum(cyclic, 0, 0, 1, true), 3);
}

TEST(HistogramHelperTest, Statistics)
{
    CFixedSizeVector zeros(5);
    const auto empty = HistogramHelper::CalculateStatistics(zeros, 4);
    for(double value : empty) {
        EXPECT_EQ(value, 0);
    }

    CFixedSizeVector single(6);
    single[3] = 2.5;
    const auto one = HistogramHelper::CalculateStatistics(single, 5);
    EXPECT_EQ(one[0], 2.5);
    EXPECT_EQ(one[1], 3);
    EXPECT_EQ(one[2], 0);
    EXPECT_EQ(one[3], 0);

    // Two bins of equal weight at 0 and 2: mean 1, deviation 1, entropy ln 2,
    // third moment 0 (negative sign), fourth root of 1.
    CFixedSizeVector two(4);
    two[0] = 1;
    two[2] = 1;
    two[3] = 100; // beyond the last bin
    const auto s = HistogramHelper::CalculateStatistics(two, 2);
    EXPECT_EQ(s[0], 2);
    EXPECT_EQ(s[1], 1);
    EXPECT_DOUBLE_EQ(s[2], 1);
    EXPECT_DOUBLE_EQ(s[3], std::log(2.0));
    EXPECT_EQ(s[4], -0.0);
    EXPECT_DOUBLE_EQ(s[5], 1);

    // Skewed: weights 3 at 0 and 1 at 4: mean 1, T = (3 * -1 + 27) / 4 = 6.
    CFixedSizeVector skewed(5);
    skewed[0] = 3;
    skewed[4] = 1;
    EXPECT_DOUBLE_EQ(HistogramHelper::CalculateStatistics(skewed, 4)[4], std::cbrt(6.0));

    EXPECT_THROW(HistogramHelper::CalculateStatistics(two, 4), BObj::CInternalError);
    EXPECT_THROW(HistogramHelper::CalculateStatistics(two, -1), BObj::CInternalError);
    two[1] = -1;
    EXPECT_THROW(HistogramHelper::CalculateStatistics(two, 2), BObj::CInternalError);
    two[1] = NAN;
    EXPECT_THROW(HistogramHelper::CalculateStatistics(two, 2), BObj::CInternalError);
}
