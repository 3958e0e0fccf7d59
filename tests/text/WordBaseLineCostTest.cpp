// The side cost and the angle-pair cost of the word base-line finder, on
// two letter records with linear edge profiles, against sums worked by hand.
#include "text/CostFunctionForWordBaseLineFinder.h"
#include <gtest/gtest.h>
#include <cfloat>
#include <iterator>
#include <numbers>

namespace {

using Image::CCostFunctionForWordBaseLineFinder;
using Image::CSimpleFunctionInterpolation;

constexpr double Degree = std::numbers::pi / 180.0;

// Samples from -10 in steps of 1: the lower profile is x + 10, the upper
// one 20 - x, so the two sides read different strengths.
BObj::CPtr<Image::CLetterProfileAtGivenDirection> LinearProfile(double boundaryPixels)
{
    BObj::CArray<double> rising;
    BObj::CArray<double> falling;
    for(int k = 0; k <= 20; ++k) {
        rising.Add(k);
        falling.Add(30 - k);
    }
    BObj::CPtr<Image::CLetterProfileAtGivenDirection> profile(new Image::CLetterProfileAtGivenDirection);
    profile->LowerProfile = CSimpleFunctionInterpolation(-10.0, 1.0, rising);
    profile->UpperProfile = CSimpleFunctionInterpolation(-10.0, 1.0, falling);
    profile->BoundaryPixelCount = boundaryPixels;
    return profile;
}

// Letter 1: centre on the line, from -5 to 4, 30 boundary pixels; letter 2:
// centre 1 below, from -4 to 6, 25 boundary pixels. So max hi 6, min lo -5,
// highest bottom 4, lowest top -4.
BObj::CArray<Image::CLetterProfileEntry> TwoLetters()
{
    BObj::CArray<Image::CLetterProfileEntry> records;
    records.Add(Image::CLetterProfileEntry{LinearProfile(30.0), 0.0, -5.0, 4.0});
    records.Add(Image::CLetterProfileEntry{LinearProfile(25.0), 1.0, -4.0, 6.0});
    return records;
}

struct SideCase {
    const char* name;
    int side;
    double p1;
    double p2;
    bool final;
    double expected;
};

// Each sum lists its ten terms in order (pull, order, sign, inner near edge,
// outer crossed, inner crossed, edges near, edge strength, inner inside,
// touching); the weight of the weaker line is 1 - r(|p1 - p2| / 6).
const SideCase SideCases[] = {
    // Lower, lines 2 apart (weight 1/30), whole-pixel offsets:
    // 2 + 0 + 0 + 2 + 5 + 4 + 6 + (60 - 13.25 + 50 - 12 - 7/30) + 0
    //   + 2 (1 - 0.31667 / 30) + 2 (1 - 0.5 / 30).
    {"LowerBetweenTheEdges", CCostFunctionForWordBaseLineFinder::LowerSide, 3.0, 5.0, false,
     2.0 + 2.0 + 5.0 + 4.0 + 6.0 + (46.75 + 38.0 - 7.0 / 30.0) + 2.0 * (1.0 - (1.3 - 2.0 / 3.0) / 60.0) +
         2.0 * (1.0 - 0.5 / 30.0)},
    // Lower, inner line above the axis and outer nearer it: the order and
    // sign terms; edge profiles read at the nearest sample (-1.5 rounds up
    // to -1): 6.5 + 10 + 22.5 + 11 + 45 + 13 + 27
    //   + (60 - 9 - 5.5 / 30) + (50 - 8 - 5 / 30) + 0.5 + 2 (2 - (0.5 / 30 + 1)).
    {"LowerNearestSamples", CCostFunctionForWordBaseLineFinder::LowerSide, -1.5, 0.5, false,
     6.5 + 10.0 + 22.5 + 11.0 + 45.0 + 13.0 + 27.0 + (51.0 - 5.5 / 30.0) + (42.0 - 5.0 / 30.0) + 0.5 +
         2.0 * 2.0 * (1.0 - 0.5 / 30.0)},
    // The same in the final mode: the profiles are interpolated.
    {"LowerInterpolated", CCostFunctionForWordBaseLineFinder::LowerSide, -1.5, 0.5, true,
     6.5 + 10.0 + 22.5 + 11.0 + 45.0 + 13.0 + 27.0 + (51.5 - 5.25 / 30.0) + (42.5 - 4.75 / 30.0) + 0.5 +
         2.0 * 2.0 * (1.0 - 0.5 / 30.0)},
    // Lower, inner line above letter 2's top (e = -0.5) and 6.5 from the
    // outer line (weight 1 - (1.3 - 6.5 / 6)): 7.25 + 62.5 + 202.5 + 17 + 30
    //   + 19 + 18 + (60 - 6 w - 6) + (50 - 5 w - 5.5) + (2.2 + 3.5 + 2.5)
    //   + 2 · 2 (2 - (0.5 w + 1)).
    {"LowerInnerAboveALetter", CCostFunctionForWordBaseLineFinder::LowerSide, -4.5, 2.0, false,
     7.25 + 62.5 + 202.5 + 17.0 + 30.0 + 19.0 + 18.0 + (54.0 - 6.0 * (6.5 / 6.0 - 0.3)) +
         (44.5 - 5.0 * (6.5 / 6.0 - 0.3)) + 8.2 + 4.0 * (1.0 - 0.5 * (6.5 / 6.0 - 0.3))},
    // Upper, interpolated upper profile (20 - x): 1.5 + 0 + 0 + 3 + 2.5 + 4
    //   + 3 + (60 - 12.25 / 30 - 22.5) + (50 - 12.75 / 30 - 23.5) + 0
    //   + 2 (2 - (0.5 / 30 + 1)) + 2 (2 - (0.5 (1.3 - 1 / 3) / 30 + 1)).
    {"UpperInterpolated", CCostFunctionForWordBaseLineFinder::UpperSide, -2.5, -4.5, true,
     1.5 + 3.0 + 2.5 + 4.0 + 3.0 + (37.5 - 12.25 / 30.0) + (26.5 - 12.75 / 30.0) + 2.0 * (1.0 - 0.5 / 30.0) +
         2.0 * (1.0 - 0.5 * (1.3 - 1.0 / 3.0) / 30.0)},
    // Lower, inner line below the highest bottom (w = 1) and 9 from the
    // outer line (full weight); the outer line reads past the profile's end
    // (its last sample, 20): 4.5 + 0 + 0 + 1 + 0 + 1 + 6 + (60 - 25) + (50 - 24)
    //   + 0 + 2 (2 - (1.3 - 2 / 3)) + 2 (2 - 1).
    {"LowerFarApart", CCostFunctionForWordBaseLineFinder::LowerSide, 5.0, 14.0, false,
     4.5 + 1.0 + 1.0 + 6.0 + 35.0 + 26.0 + 2.0 * (2.0 - (1.3 - 2.0 / 3.0)) + 2.0},
    // Upper, both lines below the axis: the sign term 10 (2² + 3²); nearest
    // samples of 20 - x: 7.5 + 0 + 130 + 12 + 75 + 13 + 39 + (60 - 18) + (50 - 19)
    //   + 0.7 + 2 + 2.
    {"UpperWrongSide", CCostFunctionForWordBaseLineFinder::UpperSide, 2.0, 3.0, false,
     7.5 + 130.0 + 12.0 + 75.0 + 13.0 + 39.0 + 42.0 + 31.0 + 0.7 + 4.0},
};

TEST(WordBaseLineSideCost, TermsWorkedByHand)
{
    const BObj::CArray<Image::CLetterProfileEntry> records = TwoLetters();
    for(const SideCase& c : SideCases) {
        const CCostFunctionForWordBaseLineFinder cost(records, c.side);
        EXPECT_NEAR(cost.Evaluate(c.p1, c.p2, DBL_MAX, c.final), c.expected, 1e-9) << c.name;
    }
}

TEST(WordBaseLineSideCost, PointValueFollowsTheFinalMode)
{
    const BObj::CArray<Image::CLetterProfileEntry> records = TwoLetters();
    CCostFunctionForWordBaseLineFinder cost(records, CCostFunctionForWordBaseLineFinder::LowerSide);
    EXPECT_EQ(cost.GetDimension(), 2);
    BObj::CArray<double> point;
    point.Add(-1.5);
    point.Add(0.5);
    EXPECT_DOUBLE_EQ(cost.GetValue(point), cost.Evaluate(-1.5, 0.5, DBL_MAX, false));
    cost.SetFinalMode(true);
    EXPECT_DOUBLE_EQ(cost.GetValue(point), cost.Evaluate(-1.5, 0.5, DBL_MAX, true));
    EXPECT_NE(cost.Evaluate(-1.5, 0.5, DBL_MAX, true), cost.Evaluate(-1.5, 0.5, DBL_MAX, false));
    point.Add(0.0);
    EXPECT_THROW(cost.GetValue(point), BObj::CInternalError);
}

TEST(WordBaseLineSideCost, StopsAtTheFirstPartialSumAboveTheBound)
{
    const BObj::CArray<Image::CLetterProfileEntry> records = TwoLetters();
    const CCostFunctionForWordBaseLineFinder cost(records, CCostFunctionForWordBaseLineFinder::LowerSide);
    // Pull 7.25, then the order term 62.5 makes 69.75 > 50.
    EXPECT_DOUBLE_EQ(cost.Evaluate(-4.5, 2.0, 50.0, false), 69.75);
    // Below the bound after the pull alone: 7.25 > 7 stops at once.
    EXPECT_DOUBLE_EQ(cost.Evaluate(-4.5, 2.0, 7.0, false), 7.25);
    // Then + sign 202.5 = 272.25 > 100.
    EXPECT_DOUBLE_EQ(cost.Evaluate(-4.5, 2.0, 100.0, false), 272.25);
    // A partial sum equal to the bound does not exceed it: the next term is
    // added. The partial sums are 7.25, 69.75, 272.25, 289.25, 319.25,
    // 338.25 and 356.25, then the edge strength brings more than 80.
    const double partialSums[] = {7.25, 69.75, 272.25, 289.25, 319.25, 338.25, 356.25};
    for(std::size_t i = 0; i + 1 < std::size(partialSums); ++i) {
        EXPECT_DOUBLE_EQ(cost.Evaluate(-4.5, 2.0, partialSums[i], false), partialSums[i + 1]) << i;
    }
    EXPECT_GT(cost.Evaluate(-4.5, 2.0, 356.25, false), 356.25 + 80.0);
}

TEST(WordBaseLineSideCost, NeedsTwoRecords)
{
    BObj::CArray<Image::CLetterProfileEntry> one;
    one.Add(Image::CLetterProfileEntry{LinearProfile(1.0), 0.0, -1.0, 1.0});
    EXPECT_THROW(CCostFunctionForWordBaseLineFinder(one, CCostFunctionForWordBaseLineFinder::LowerSide),
                 BObj::CInternalError);
}

TEST(WordBaseLineAnglePairCost, SteepPenaltyOnDifferentSideAngles)
{
    // Lower side cost 3 + x / 1°, upper side 2 everywhere, from -3° to 3°.
    BObj::CArray<double> rising;
    BObj::CArray<double> flat;
    for(int k = 0; k <= 6; ++k) {
        rising.Add(k);
        flat.Add(2.0);
    }
    const CSimpleFunctionInterpolation lower(-3.0 * Degree, Degree, rising);
    const CSimpleFunctionInterpolation upper(-3.0 * Degree, Degree, flat);
    const Image::CAnglesPairCostFunction cost(lower, upper);
    EXPECT_EQ(cost.GetDimension(), 2);
    // Equal angles: no penalty.
    EXPECT_NEAR(cost.Evaluate(1.0 * Degree, 1.0 * Degree), 4.0 + 2.0, 1e-9);
    // 2° apart: (5 · 2 / 10)⁴ = 1 and 2 / 0.2 = 10.
    EXPECT_NEAR(cost.Evaluate(0.0, 2.0 * Degree), 3.0 + 2.0 + 1.0 + 10.0, 1e-9);
    // 4° apart either way round: 2⁴ = 16 and 20.
    EXPECT_NEAR(cost.Evaluate(1.0 * Degree, -3.0 * Degree), 4.0 + 2.0 + 16.0 + 20.0, 1e-9);
    // 1° apart: 0.5⁴ = 0.0625 and 5.
    BObj::CArray<double> point;
    point.Add(-1.0 * Degree);
    point.Add(-2.0 * Degree);
    EXPECT_NEAR(cost.GetValue(point), 2.0 + 2.0 + 0.0625 + 5.0, 1e-9);
}

} // namespace
