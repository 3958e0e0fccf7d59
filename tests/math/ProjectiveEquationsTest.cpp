/*
 * Checks how matched point pairs become linear equations for a projective transform, how these are
 * solved and how the solution becomes a 3x3 matrix. One test maps points through a known matrix
 * and expects to get that matrix back; the others compare exact rows and cover singular, empty,
 * short and oversized input.
 */
#include "math/ProjectiveEquations.h"
#include "brioobj/Errors.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

namespace {

using BObj::CArray;
using Image::CProjectiveEquation;

CFeaturePoint pointAt(double x, double y)
{
    CFeaturePoint point;
    point.Position = {x, y};
    return point;
}

// (x, y) through the row-major matrix, with homogeneous division.
CFeaturePoint project(const double* h, const CFeaturePoint& p)
{
    const double x = p.Position.x;
    const double y = p.Position.y;
    // The division needs w away from zero. In the test of the known transform, (25, 310) gives 1 +
    // 0.01 - 0.093 = 0.917.
    const double w = h[6] * x + h[7] * y + h[8];
    return pointAt((h[0] * x + h[1] * y + h[2]) / w, (h[3] * x + h[4] * y + h[5]) / w);
}

TEST(ProjectiveEquationsTest, RowsFollowTheMatchedPoints)
{
    const CArray<CFeaturePoint> first = {pointAt(2, 3)};
    const CArray<CFeaturePoint> second = {pointAt(5, 7)};
    // Starts with one stale row: a size of 2 afterwards shows that the builder replaces the old
    // contents.
    CArray<CProjectiveEquation> rows = {CProjectiveEquation{}};
    Image::BuildProjectiveTransformEquations(first, second, rows);
    ASSERT_EQ(rows.Size(), 2);
    // For (2, 3) -> (5, 7) the row holds x, y, 1, three zeros, then -2 * 5, -3 * 5 and the right
    // side 5. The second row does the same with 7.
    EXPECT_EQ(rows[0], (CProjectiveEquation{2, 3, 1, 0, 0, 0, -10, -15, 5}));
    EXPECT_EQ(rows[1], (CProjectiveEquation{0, 0, 0, 2, 3, 1, -14, -21, 7}));
    const CArray<CFeaturePoint> unequal = {pointAt(0, 0), pointAt(1, 1)};
    EXPECT_THROW(Image::BuildProjectiveTransformEquations(first, unequal, rows), BObj::CInternalError);
}

TEST(ProjectiveEquationsTest, SolvesFourMatchesOfAKnownTransform)
{
    const double h[9] = {1.1, 0.2, 30, -0.15, 0.9, 12, 0.0004, -0.0003, 1};
    CArray<CFeaturePoint> first = {pointAt(10, 20), pointAt(400, 35), pointAt(380, 290), pointAt(25, 310)};
    CArray<CFeaturePoint> second;
    for(const CFeaturePoint& p : first) {
        second.Add(project(h, p));
    }
    CArray<CProjectiveEquation> rows;
    Image::BuildProjectiveTransformEquations(first, second, rows);
    CArray<double> solution;
    // Four matches give eight rows, just enough for the eight unknowns.
    ASSERT_TRUE(Image::SolveProjectiveEquations(rows, solution));
    double matrix[9] = {};
    Image::ProjectiveMatrixFromParameters(solution, matrix);
    for(int k = 0; k < 9; ++k) {
        // The tolerance is relative for entries above 1 and absolute below: 3e-5 for 30, but 1e-6
        // for 0.0004.
        EXPECT_NEAR(matrix[k], h[k], 1e-6 * std::max(1.0, std::fabs(h[k]))) << k;
    }
    EXPECT_TRUE(Image::IsProjectiveMatrixNonSingular(matrix));
}

TEST(ProjectiveEquationsTest, ColumnWithoutPivotHasNoSolution)
{
    // All first points at the origin: the x and y columns are zero.
    const CArray<CFeaturePoint> first = {pointAt(0, 0), pointAt(0, 0), pointAt(0, 0), pointAt(0, 0)};
    const CArray<CFeaturePoint> second = {pointAt(1, 2), pointAt(3, 4), pointAt(5, 6), pointAt(7, 9)};
    CArray<CProjectiveEquation> rows;
    Image::BuildProjectiveTransformEquations(first, second, rows);
    CArray<double> solution = {42.0};
    EXPECT_FALSE(Image::SolveProjectiveEquations(rows, solution));
    // The single old element shows that a failed solve does not resize the output.
    EXPECT_EQ(solution.Size(), 1);
    rows.DeleteAll();
    // An empty system counts as a misuse and throws, while an unsolvable one returns false.
    EXPECT_THROW(Image::SolveProjectiveEquations(rows, solution), BObj::CInternalError);
}

TEST(ProjectiveEquationsTest, MatrixFromParametersAndSingularity)
{
    double matrix[9] = {};
    Image::ProjectiveMatrixFromParameters(CArray<double>{1, 2, 3, 4, 5, 6, 7, 8}, matrix);
    EXPECT_EQ(matrix[7], 8.0);
    EXPECT_EQ(matrix[8], 1.0);
    // Rows (1, 2, 3), (4, 5, 6), (7, 8, 1): det = 24.
    EXPECT_TRUE(Image::IsProjectiveMatrixNonSingular(matrix));
    Image::ProjectiveMatrixFromParameters(CArray<double>{2, 0}, matrix);
    EXPECT_EQ(matrix[0], 2.0);
    // This entry was 5 after the first call, so the zero shows that parameters not given are
    // cleared.
    EXPECT_EQ(matrix[4], 0.0);
    EXPECT_FALSE(Image::IsProjectiveMatrixNonSingular(matrix));
    EXPECT_THROW(Image::ProjectiveMatrixFromParameters(CArray<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}, matrix),
                 BObj::CInternalError);
}

} // namespace
