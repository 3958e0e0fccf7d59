// The xorshift generator and the 256-bin histogram statistics.
#include "math/HistogramStatistics.h"
#include "math/XorShiftRandom.h"
#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <vector>

using namespace Image;
using BObj::DWORD;
using BObj::UINT64;

namespace {

// Mirrors one generator step so that states can be predicted. The updates feed each other, so
// their order matters. Step(1) goes from 1 to 8193 (shift by 13), to 8257 (by 7), to 1082269761
// (by 17).
UINT64 Step(UINT64 x)
{
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
}

// Inverts y = x ^ (x << k) or y = x ^ (x >> k).
UINT64 UndoLeft(UINT64 y, int k)
{
    UINT64 x = y;
    // y already has the low k bits of x, and each pass settles k more. For k = 17 the 64 / 17 + 1
    // = 4 passes settle 5 * 17 = 85 bits, more than the 64 needed. k must not be 0.
    for(int i = 0; i < 64 / k + 1; i++) {
        x = y ^ (x << k);
    }
    return x;
}

UINT64 UndoRight(UINT64 y, int k)
{
    UINT64 x = y;
    for(int i = 0; i < 64 / k + 1; i++) {
        x = y ^ (x >> k);
    }
    return x;
}

UINT64 StepBack(UINT64 x)
{
    // The shifts are undone in the reverse of the order in which Step applies them.
    return UndoLeft(UndoRight(UndoLeft(x, 17), 7), 13);
}

} // namespace

TEST(XorShiftRandomTest, SingleValueRangeTakesOneStep)
{
    CXorShiftRandom random(1);
    EXPECT_EQ(random.NextInt(5, 5), 5);
    EXPECT_EQ(random.GetState(), 1082269761u);
    EXPECT_EQ(random.GetState(), Step(1));
}

TEST(XorShiftRandomTest, ZeroSeedIsRejectedInsteadOfHanging)
{
    // Zero maps to itself under Step. By the bucket rule checked below, state - 1 would then be
    // 2^64 - 1, whose bucket lies past the range, and the draw would repeat forever.
    EXPECT_THROW(CXorShiftRandom(0), BObj::CInternalError);
}

TEST(XorShiftRandomTest, IntegersStayInRangeAndCoverIt)
{
    struct CRange {
        int min;
        int max;
    };
    // The two wide ranges hold 2^31 - 1 values each, the largest count that fits an int.
    for(const CRange range : {CRange{0, 9}, CRange{-3, 3}, CRange{INT_MIN, -2}, CRange{1, INT_MAX}}) {
        CXorShiftRandom random(0x9E3779B97F4A7C15ull);
        std::vector<int> seen(10, 0);
        for(int i = 0; i < 2000; i++) {
            const int v = random.NextInt(range.min, range.max);
            ASSERT_GE(v, range.min);
            ASSERT_LE(v, range.max);
            if(range.max - range.min < 10) {
                seen[v - range.min]++;
            }
        }
        if(range.max - range.min < 10) {
            for(int v = 0; v <= range.max - range.min; v++) {
                EXPECT_GT(seen[v], 100) << "value " << range.min + v;
            }
        }
    }
}

TEST(XorShiftRandomTest, DrawsFollowTheStepAndTheBucketRule)
{
    CXorShiftRandom random(12345);
    UINT64 state = 12345;
    const UINT64 bucket = ~UINT64(0) / 7;
    for(int i = 0; i < 100; i++) {
        const int v = random.NextInt(10, 16);
        UINT64 r = 0;
        do {
            // The state is never 0, so state - 1 lies in 0..2^64 - 2. Here 7 * bucket is exactly
            // 2^64 - 2, so the one state that is drawn again is 2^64 - 1, which gives r = 7.
            state = Step(state);
            r = (state - 1) / bucket;
        } while(r >= 7);
        ASSERT_EQ(v, static_cast<int>(r) + 10);
        ASSERT_EQ(random.GetState(), state);
    }
    const double d = random.NextDouble(-2, 6);
    state = Step(state);
    // 8.0 is the width 6 - (-2) and the long constant is 2^-64. Both are powers of two, so the
    // products are exact and the results can be compared for equality.
    EXPECT_EQ(d, static_cast<double>(state - 1) * 8.0 * 5.421010862427522e-20 - 2);
}

TEST(XorShiftRandomTest, DoubleCanReachTheUpperBound)
{
    // The state before the largest one: state - 1 = 2^64 - 2 rounds to 2^64.
    CXorShiftRandom random(StepBack(~UINT64(0)));
    EXPECT_EQ(random.NextDouble(0, 1), 1.0);
}

TEST(XorShiftRandomTest, InvalidRangesAreInternalErrors)
{
    CXorShiftRandom random(3);
    EXPECT_THROW(random.NextInt(2, 1), BObj::CInternalError);
    // INT_MIN..INT_MAX holds 2^32 values and -1..INT_MAX holds 2^31 + 1; neither count fits an
    // int.
    EXPECT_THROW(random.NextInt(INT_MIN, INT_MAX), BObj::CInternalError);
    EXPECT_THROW(random.NextInt(-1, INT_MAX), BObj::CInternalError);
}

TEST(HistogramStatisticsTest, EmptyHistogram)
{
    const std::vector<DWORD> h(256, 0);
    // With no filled bin the first index comes out above the last, 255 against 0, which tells an
    // empty histogram apart.
    EXPECT_EQ(GetFirstNonEmptyHistogramBin(h.data()), 255);
    EXPECT_EQ(GetLastNonEmptyHistogramBin(h.data()), 0);
    EXPECT_EQ(CalculateHistogramMean(h.data(), 10), 0);
    EXPECT_EQ(CalculateHistogramStandardDeviation(h.data(), 0, 1), 0.0f);
    EXPECT_THROW(CalculateHistogramMean(h.data(), 0), BObj::CInternalError);
}

TEST(HistogramStatisticsTest, MeanAndDeviationOfASmallImage)
{
    std::vector<DWORD> h(256, 0);
    h[10] = 2;
    h[20] = 1;
    h[200] = 1;
    EXPECT_EQ(GetFirstNonEmptyHistogramBin(h.data()), 10);
    EXPECT_EQ(GetLastNonEmptyHistogramBin(h.data()), 200);
    const int mean = CalculateHistogramMean(h.data(), 4);
    EXPECT_EQ(mean, 60); // 240 / 4
    // Sum of (i^2 - 3600) h[i] = 200 + 400 + 40000 - 14400 = 26200, / 3.
    EXPECT_FLOAT_EQ(CalculateHistogramStandardDeviation(h.data(), mean, 4), std::sqrt(26200.0f / 3));
    // A count of 1 would make the divisor n - 1 zero, so the result is 0 although the bins are
    // spread.
    EXPECT_EQ(CalculateHistogramStandardDeviation(h.data(), mean, 1), 0.0f);
}

TEST(HistogramStatisticsTest, LargeImagesDoNotWrap)
{
    // 100 million pixels, half at 0 and half at 255: sum of i * h[i] is 1.3e10.
    std::vector<DWORD> h(256, 0);
    h[0] = 50000000;
    h[255] = 50000000;
    const int n = 100000000;
    const int mean = CalculateHistogramMean(h.data(), n);
    EXPECT_EQ(mean, 127);
    // This is the sum before division: bin 255 adds (255^2 - 127^2) * 5e7 and bin 0 adds -127^2 *
    // 5e7. The next line divides by n - 1.
    const double variance = (65025.0 - 16129.0) * 5e7 - 16129.0 * 5e7;
    EXPECT_NEAR(CalculateHistogramStandardDeviation(h.data(), mean, n), std::sqrt(variance / (n - 1)), 1e-2);
    EXPECT_EQ(FindHistogramWeightedSumBinFromBelow(h.data(), 0, 256, INT_MAX), 255);
    EXPECT_EQ(FindHistogramWeightedSumBinFromAbove(h.data(), 0, 256, INT_MAX), 255);

    // A mean the caller made up far outside the bins, on full bins: the
    // deviation sum is not defined by the data, but it is no overflow.
    const std::vector<DWORD> full(256, 0xFFFFFFFFu);
    // Even 3000000 squares to 9e12, and times a full bin that is about 3.9e22, past 64 bits. The
    // returned value is not checked.
    for(const int farMean : {INT_MAX, INT_MIN, 3000000}) {
        EXPECT_NO_THROW(CalculateHistogramStandardDeviation(full.data(), farMean, INT_MAX)) << farMean;
    }
}

TEST(HistogramStatisticsTest, WeightedSumSearches)
{
    std::vector<DWORD> h(256, 0);
    h[0] = 1000;
    h[2] = 3; // weight 6
    h[5] = 2; // weight 10
    h[9] = 1; // weight 9
    struct CCase {
        bool fromBelow;
        int from;
        int to;
        int threshold;
        int expected;
    };
    // Index times count is summed until the threshold is reached. From below, 7 needs bins 2 and 5
    // (6 + 10 = 16); from above, 10 needs bins 9 and 5 (9 + 10 = 19). All bins together weigh 25.
    const CCase cases[] = {
        {true, 0, 256, 6, 2},
        {true, 0, 256, 7, 5},
        {true, 0, 256, 25, 9},
        {true, 0, 256, 26, 256}, // never reached: `to`
        {true, 0, 5, 16, 5}, // bin 5 is outside [0, 5)
        {true, 7, 7, 1, 7}, // empty range: `from`
        {true, 0, 1, 1, 1}, // only bin 0, which weighs nothing
        {false, 0, 256, 9, 9},
        {false, 0, 256, 10, 5},
        {false, 0, 256, 25, 2},
        {false, 3, 256, 25, 2}, // never reached: from - 1
        {false, 4, 4, 1, 3}, // empty range: to - 1
    };
    for(const CCase& c : cases) {
        const int bin = c.fromBelow ? FindHistogramWeightedSumBinFromBelow(h.data(), c.from, c.to, c.threshold)
                                    : FindHistogramWeightedSumBinFromAbove(h.data(), c.from, c.to, c.threshold);
        EXPECT_EQ(bin, c.expected) << (c.fromBelow ? "below " : "above ") << c.from << ".." << c.to << " >= "
                                   << c.threshold;
    }
    // Only bin 0, which weighs nothing: a positive threshold is never reached.
    std::vector<DWORD> onlyZero(256, 0);
    onlyZero[0] = 5000;
    EXPECT_EQ(FindHistogramWeightedSumBinFromBelow(onlyZero.data(), 0, 256, 1), 256);
    EXPECT_EQ(FindHistogramWeightedSumBinFromAbove(onlyZero.data(), 0, 256, 1), -1);

    // The weights total 25, so a threshold of 1000 cannot end the search before the bad bound
    // matters.
    EXPECT_THROW(FindHistogramWeightedSumBinFromBelow(h.data(), 0, 257, 1000), BObj::CInternalError);
    EXPECT_THROW(FindHistogramWeightedSumBinFromAbove(h.data(), -1, 10, 1000), BObj::CInternalError);
}
