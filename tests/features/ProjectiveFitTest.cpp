// The least-squares projective fit and its refinement on points carried by a
// known transform: exact pairs give the transform, noisy pairs with a few
// wrong ones give it within a fraction of a pixel, degenerate pairs give
// nothing.
#include "features/ProjectiveFit.h"
#include "brioobj/Errors.h"
#include <gtest/gtest.h>
#include <cmath>
#include <random>

namespace {

using BObj::CArray;

// From the first image to the second: a turn of the plane, a zoom and a shift.
constexpr double Known[9] = {0.82, 0.13, 41, -0.09, 0.95, 17, 0.00042, -0.00017, 1};

CFeaturePoint pointAt(double x, double y)
{
    CFeaturePoint p;
    p.Position = {x, y};
    return p;
}

CFeaturePoint through(const double* h, const CFeaturePoint& p)
{
    const double x = p.Position.x;
    const double y = p.Position.y;
    const double w = h[6] * x + h[7] * y + h[8];
    return pointAt((h[0] * x + h[1] * y + h[2]) / w, (h[3] * x + h[4] * y + h[5]) / w);
}

// The largest distance between the two transforms' images of the corners of
// a 640 x 480 image.
double cornerDistance(const double* a, const double* b)
{
    double worst = 0;
    for(const auto& [x, y] : {std::pair{0.0, 0.0}, {640.0, 0.0}, {640.0, 480.0}, {0.0, 480.0}}) {
        const CFeaturePoint p = through(a, pointAt(x, y));
        const CFeaturePoint q = through(b, pointAt(x, y));
        worst = std::max(worst, std::hypot(p.Position.x - q.Position.x, p.Position.y - q.Position.y));
    }
    return worst;
}

struct CPairs {
    CArray<CFeaturePoint> First;
    CArray<CFeaturePoint> Second;
};

// Points spread over the image carried by the known transform, the second
// image's positions moved by Gaussian noise; every `wrongEvery`-th pair (0:
// none) sent somewhere else entirely.
CPairs makePairs(int count, double noise, int wrongEvery)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<double> x(10, 630);
    std::uniform_real_distribution<double> y(10, 470);
    std::normal_distribution<double> jitter(0, noise > 0 ? noise : 1);
    CPairs pairs;
    for(int i = 0; i < count; ++i) {
        const CFeaturePoint p = pointAt(x(random), y(random));
        CFeaturePoint q = through(Known, p);
        if(noise > 0) {
            q.Position.x += jitter(random);
            q.Position.y += jitter(random);
        }
        if(wrongEvery > 0 && i % wrongEvery == wrongEvery - 1) {
            q = pointAt(x(random), y(random));
        }
        pairs.First.Add(p);
        pairs.Second.Add(q);
    }
    return pairs;
}

TEST(ProjectiveFitTest, ExactPairsGiveTheTransform)
{
    // Four pairs fix the transform; more must give the same.
    for(const int count : {4, 5, 60}) {
        SCOPED_TRACE(count);
        const CPairs pairs = makePairs(count, 0, 0);
        double matrix[9] = {};
        ASSERT_TRUE(Image::FitProjectiveMatrix(pairs.First, pairs.Second, matrix));
        for(int k = 0; k < 9; ++k) {
            EXPECT_NEAR(matrix[k], Known[k], 1e-7 * std::max(1.0, std::fabs(Known[k]))) << k;
        }
        EXPECT_EQ(matrix[8], 1.0);
    }
}

TEST(ProjectiveFitTest, TooFewOrCollinearPairsFixNoTransformAndUnequalArraysAreAnError)
{
    double matrix[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const CPairs three = makePairs(3, 0, 0);
    EXPECT_FALSE(Image::FitProjectiveMatrix(three.First, three.Second, matrix));
    CPairs line;
    for(int i = 0; i < 10; ++i) {
        line.First.Add(pointAt(20 + 30 * i, 40 + 12 * i));
        line.Second.Add(through(Known, line.First.Last()));
    }
    EXPECT_FALSE(Image::FitProjectiveMatrix(line.First, line.Second, matrix));
    for(int k = 0; k < 9; ++k) {
        EXPECT_EQ(matrix[k], k + 1.0) << k;
    }
    CPairs unequal = makePairs(8, 0, 0);
    unequal.Second.DeleteLast();
    EXPECT_THROW(Image::FitProjectiveMatrix(unequal.First, unequal.Second, matrix), BObj::CInternalError);
}

// Noise of 0.5 pixel on 200 pairs: the least-squares fit is already close;
// a tenth of the pairs wrong pulls it far off, and the refinement, which
// weighs distances beyond 2 pixels less, brings it back.
TEST(ProjectiveFitTest, RefinementOfAFitWithWrongPairsComesBackToTheTransform)
{
    const CPairs clean = makePairs(200, 0.5, 0);
    double matrix[9] = {};
    ASSERT_TRUE(Image::FitProjectiveMatrix(clean.First, clean.Second, matrix));
    EXPECT_LT(cornerDistance(matrix, Known), 0.5);

    const CPairs spoilt = makePairs(200, 0.5, 10);
    ASSERT_TRUE(Image::FitProjectiveMatrix(spoilt.First, spoilt.Second, matrix));
    const double fitted = cornerDistance(matrix, Known);
    EXPECT_GT(fitted, 5.0);
    Image::RefineProjectiveMatrix(spoilt.First, spoilt.Second, 50, 2.0, matrix);
    EXPECT_LT(cornerDistance(matrix, Known), 1.0) << "fitted " << fitted;
    EXPECT_EQ(matrix[8], 1.0);
}

// From a start several pixels off, exact pairs bring the refinement onto the
// transform; a start already exact stays as it is.
TEST(ProjectiveFitTest, RefinementReachesTheTransformOfExactPairs)
{
    const CPairs pairs = makePairs(30, 0, 0);
    double matrix[9] = {0.8, 0.12, 45, -0.1, 0.97, 14, 0.0004, -0.0002, 1};
    ASSERT_GT(cornerDistance(matrix, Known), 5.0);
    Image::RefineProjectiveMatrix(pairs.First, pairs.Second, 50, 2.0, matrix);
    EXPECT_LT(cornerDistance(matrix, Known), 1e-4);

    // On exact pairs each step is a Gauss-Newton step, whose error squares
    // from one step to the next: five are enough.
    double fast[9] = {0.8, 0.12, 45, -0.1, 0.97, 14, 0.0004, -0.0002, 1};
    Image::RefineProjectiveMatrix(pairs.First, pairs.Second, 5, 2.0, fast);
    EXPECT_LT(cornerDistance(fast, Known), 1e-3);

    double exact[9];
    std::copy(Known, Known + 9, exact);
    Image::RefineProjectiveMatrix(pairs.First, pairs.Second, 50, 2.0, exact);
    EXPECT_LT(cornerDistance(exact, Known), 1e-9);

    // No iterations or too few pairs: the matrix is left as it was.
    double start[9] = {0.8, 0.12, 45, -0.1, 0.97, 14, 0.0004, -0.0002, 1};
    const double copy[9] = {0.8, 0.12, 45, -0.1, 0.97, 14, 0.0004, -0.0002, 1};
    Image::RefineProjectiveMatrix(pairs.First, pairs.Second, 0, 2.0, start);
    const CPairs three = makePairs(3, 0, 0);
    Image::RefineProjectiveMatrix(three.First, three.Second, 50, 2.0, start);
    for(int k = 0; k < 9; ++k) {
        EXPECT_EQ(start[k], copy[k]) << k;
    }
}

} // namespace
