/*
 * Runs the conjugate gradient minimiser on two functions with known minima and checks where it
 * ends, how many iterations it reports and what it refuses. The minimiser takes any class with
 * GetDimension and GetValue, so the small structs here stand as its cost functions. FindMinimum
 * does the work and returns whether it converged; GetPoint and GetIterationsCount are read after
 * it and describe that run.
 */
#include "math/ConjugateGradientMinimumFinder.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

using TestSupport::InternalErrorSource;

// A stretched bowl sum of w_i (p_i - c_i)^2 of three variables.
struct CBowl {
    double Centre[3] = {1.5, -2.0, 0.25};
    // Weights a hundredfold apart make the bowl narrow along one axis and wide along another, so
    // the steepest descent from a general point does not lead straight to the centre.
    double Weight[3] = {1.0, 10.0, 100.0};
    int GetDimension() const { return 3; }
    double GetValue(const BObj::CArray<double>& p) const
    {
        double value = 0;
        for(int i = 0; i < 3; ++i) {
            value += Weight[i] * (p[i] - Centre[i]) * (p[i] - Centre[i]);
        }
        return value;
    }
};

// Rosenbrock's valley, minimum 0 at (1, 1).
struct CValley {
    int GetDimension() const { return 2; }
    double GetValue(const BObj::CArray<double>& p) const
    {
        return 100 * std::pow(p[1] - p[0] * p[0], 2) + std::pow(1 - p[0], 2);
    }
};

TEST(ConjugateGradientMinimumFinder, FindsTheMinimumOfABowl)
{
    const CBowl bowl;
    Image::CConjugateGradientMinimumFinder<CBowl> finder(bowl, 3, 80, 1e-8, 1000);
    EXPECT_TRUE(finder.FindMinimum({10, 10, 10}, 1e-10));
    for(int i = 0; i < 3; ++i) {
        EXPECT_NEAR(finder.GetPoint()[i], bowl.Centre[i], 1e-5);
    }
    EXPECT_GT(finder.GetIterationsCount(), 1);
}

TEST(ConjugateGradientMinimumFinder, StopsAtOnceAtTheMinimum)
{
    const CBowl bowl;
    Image::CConjugateGradientMinimumFinder<CBowl> finder(bowl, 3, 80, 1e-8, 1000);
    // The start is the centre itself, where the value is 0. Even so one iteration is counted, and
    // the exact comparison below requires the coordinate to come back unchanged.
    EXPECT_TRUE(finder.FindMinimum({1.5, -2.0, 0.25}, 10.0));
    EXPECT_EQ(finder.GetIterationsCount(), 1);
    EXPECT_EQ(finder.GetPoint()[1], -2.0);
}

TEST(ConjugateGradientMinimumFinder, DescendsTheValley)
{
    const CValley valley;
    Image::CConjugateGradientMinimumFinder<CValley> finder(valley, 2, 2000, 1e-10, 1000);
    const BObj::CArray<double> start{-1.2, 1.0};
    const double before = valley.GetValue(start);
    // The result is not checked, only the point. The start has the value 100 * 0.44^2 + 2.2^2 =
    // 24.2, so the bound below is about 2.4e-5.
    finder.FindMinimum(start, 1e-12);
    EXPECT_LT(valley.GetValue(finder.GetPoint()), 1e-6 * before);
    EXPECT_NEAR(finder.GetPoint()[0], 1.0, 1e-3);
}

TEST(ConjugateGradientMinimumFinder, OutOfIterationsGivesFalseAndTheBestPointSoFar)
{
    const CValley valley;
    // A limit of three iterations is too small for the valley, which makes FindMinimum give up
    // with the count at the limit.
    Image::CConjugateGradientMinimumFinder<CValley> finder(valley, 2, 3, 1e-8, 1000);
    const BObj::CArray<double> start{-1.2, 1.0};
    EXPECT_FALSE(finder.FindMinimum(start, 1e-12));
    EXPECT_EQ(finder.GetIterationsCount(), 3);
    EXPECT_LT(valley.GetValue(finder.GetPoint()), valley.GetValue(start));
}

TEST(ConjugateGradientMinimumFinder, RefusesBrokenSettings)
{
    const CBowl bowl;
    using TFinder = Image::CConjugateGradientMinimumFinder<CBowl>;
    // Each construction breaks one argument and keeps the others valid; here the dimension 2
    // disagrees with the 3 of the bowl.
    EXPECT_NE(InternalErrorSource([&] { TFinder(bowl, 2, 80, 1e-8, 1000); }), "");
    EXPECT_NE(InternalErrorSource([&] { TFinder(bowl, 3, 0, 1e-8, 1000); }), "");
    EXPECT_NE(InternalErrorSource([&] { TFinder(bowl, 3, 80, 0.0, 1000); }), "");
    EXPECT_NE(InternalErrorSource([&] { TFinder(bowl, 3, 80, 1e-8, 0); }), "");
    TFinder finder(bowl, 3, 80, 1e-8, 1000);
    // The start must have as many coordinates as the function has variables.
    EXPECT_NE(InternalErrorSource([&] { finder.FindMinimum({1, 2}, 10.0); }), "");
    EXPECT_NE(InternalErrorSource([&] { finder.FindMinimum({1, 2, 3}, 0.0); }), "");
}

} // namespace
