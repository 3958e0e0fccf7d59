// The downhill simplex minimiser: convergence, the first steps it takes and
// its precondition checks.
#include "math/DownhillSimplexMinimumFinder.h"
#include <gtest/gtest.h>
#include <functional>
#include <vector>

namespace {

using BObj::CArray;

// A cost function of a given dimension that records every point it is asked about.
class CRecordingFunction {
public:
    CRecordingFunction(int dimension, std::function<double(const CArray<double>&)> value)
        : dimension(dimension), value(std::move(value))
    {
    }
    int GetDimension() const { return dimension; }
    double GetValue(const CArray<double>& point) const
    {
        // Recorded before the value is computed, so the order of the list is the order of the
        // calls; the tests below index into it.
        asked.push_back(point);
        return value(point);
    }
    // Mutable because GetValue is const, while the tests need to see the calls made through it.
    mutable std::vector<CArray<double>> asked;

private:
    int dimension;
    std::function<double(const CArray<double>&)> value;
};

// Turns nested braces into a simplex, one row for each vertex. Row lengths are not compared, which
// lets the precondition test pass a vertex with too many coordinates.
CArray<CArray<double>> Points(std::initializer_list<std::initializer_list<double>> points)
{
    CArray<CArray<double>> result;
    for(const auto& p : points) {
        result.Add(CArray<double>(p));
    }
    return result;
}

// The value is the squared distance to (1, -2), so the minimum there is 0.
double Paraboloid(const CArray<double>& p)
{
    return (p[0] - 1) * (p[0] - 1) + (p[1] + 2) * (p[1] + 2);
}

TEST(DownhillSimplex, FindsTheMinimumOfAParaboloid)
{
    const CRecordingFunction function(2, Paraboloid);
    Image::CDownhillSimplexMinimumFinder<CRecordingFunction> finder(function);
    CArray<double> best;
    // A simplex in two dimensions has three vertices; none of these is at the minimum, and (0, 1)
    // is the farthest from it.
    ASSERT_TRUE(finder.FindMinimum(Points({{0, 0}, {1, 0}, {0, 1}}), 1000, 1e-6, best));
    ASSERT_EQ(best.Size(), 2);
    EXPECT_NEAR(best[0], 1.0, 1e-5);
    EXPECT_NEAR(best[1], -2.0, 1e-5);
    // A squared distance below 1e-10 means that the point is within 1e-5 of the minimum.
    EXPECT_LT(finder.GetBestValue(), 1e-10);
    EXPECT_GT(finder.GetIterationsCount(), 1);
    EXPECT_LT(finder.GetIterationsCount(), 1000);
}

TEST(DownhillSimplex, ThreeDimensions)
{
    const CRecordingFunction function(3, [](const CArray<double>& p) {
        // The product term couples the first two variables and moves the minimum away from (3, -1,
        // 0.5), to about (3.054, -1.076, 0.5). The test therefore checks the partial derivatives
        // instead of fixed coordinates.
        return (p[0] - 3) * (p[0] - 3) + 2 * (p[1] + 1) * (p[1] + 1) + (p[2] - 0.5) * (p[2] - 0.5) + p[0] * p[1] * 0.1;
    });
    Image::CDownhillSimplexMinimumFinder<CRecordingFunction> finder(function);
    CArray<double> best;
    ASSERT_TRUE(finder.FindMinimum(Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 2000, 1e-7, best));
    // The gradient vanishes at the minimum.
    EXPECT_NEAR(2 * (best[0] - 3) + 0.1 * best[1], 0.0, 1e-4);
    // Derivative by the second variable: 4 * (p1 + 1) from the weighted square and 0.1 * p0 from
    // the product.
    EXPECT_NEAR(4 * (best[1] + 1) + 0.1 * best[0], 0.0, 1e-4);
    EXPECT_NEAR(best[2], 0.5, 1e-4);
}

TEST(DownhillSimplex, OutOfIterationsGivesTheBestVertexSoFar)
{
    const CRecordingFunction function(2, Paraboloid);
    Image::CDownhillSimplexMinimumFinder<CRecordingFunction> finder(function);
    CArray<double> best;
    EXPECT_FALSE(finder.FindMinimum(Points({{0, 0}, {1, 0}, {0, 1}}), 3, 1e-9, best));
    EXPECT_EQ(finder.GetIterationsCount(), 3);
    // Exact equality holds only if the reported value was computed at the very point returned.
    EXPECT_EQ(finder.GetBestValue(), Paraboloid(best));
    // The start vertices have the values 5, 4 and 10, so (1, 0) is the best of them and three
    // steps must already improve on its 4.
    EXPECT_LT(finder.GetBestValue(), Paraboloid(Points({{1, 0}})[0]));
}

// A start already smaller than the tolerance still makes one step.
TEST(DownhillSimplex, MakesOneStepBeforeTestingTheSize)
{
    const CRecordingFunction function(2, Paraboloid);
    Image::CDownhillSimplexMinimumFinder<CRecordingFunction> finder(function);
    CArray<double> best;
    EXPECT_TRUE(finder.FindMinimum(Points({{0, 0}, {1e-4, 0}, {0, 1e-4}}), 1000, 1.0, best));
    EXPECT_EQ(finder.GetIterationsCount(), 1);
    // Three calls go to the start vertices; a fourth shows that a step was really tried.
    EXPECT_GT(function.asked.size(), 3u);
}

// With equal values the last vertex is the worst and is reflected through
// the mean of the others first.
TEST(DownhillSimplex, EqualValuesReflectTheLastVertex)
{
    const CRecordingFunction function(2, [](const CArray<double>&) { return 4.0; });
    Image::CDownhillSimplexMinimumFinder<CRecordingFunction> finder(function);
    CArray<double> best;
    finder.FindMinimum(Points({{0, 0}, {1, 0}, {0, 1}}), 1, 1e-9, best);
    ASSERT_GE(function.asked.size(), 4u);
    // Calls 0 to 2 are the start vertices. The mean of (0, 0) and (1, 0) is (0.5, 0), and
    // reflecting (0, 1) through it gives 2 * (0.5, 0) - (0, 1) = (1, -1).
    EXPECT_EQ(function.asked[3][0], 1.0);
    EXPECT_EQ(function.asked[3][1], -1.0);
    // The first of equal vertices is the best.
    EXPECT_EQ(best[0], 0.0);
    EXPECT_EQ(best[1], 0.0);
}

TEST(DownhillSimplex, BrokenPreconditionsFail)
{
    const CRecordingFunction line(1, [](const CArray<double>& p) { return p[0]; });
    // One variable is too few, and the constructor already refuses it.
    EXPECT_THROW(Image::CDownhillSimplexMinimumFinder<CRecordingFunction>{line}, BObj::CInternalError);

    const CRecordingFunction function(2, Paraboloid);
    Image::CDownhillSimplexMinimumFinder<CRecordingFunction> finder(function);
    CArray<double> best;
    // Two vertices are one short for two dimensions; the next call has three, but the last has an
    // extra coordinate.
    EXPECT_THROW(finder.FindMinimum(Points({{0, 0}, {1, 0}}), 10, 1e-6, best), BObj::CInternalError);
    EXPECT_THROW(finder.FindMinimum(Points({{0, 0}, {1, 0}, {0, 1, 2}}), 10, 1e-6, best), BObj::CInternalError);
}

} // namespace
