// The FAST text detector's working size: the scale table, the scaled size and
// the stride rounding, and the refused inputs that would divide by zero.
#include "support/ErrorChecks.h"
#include "textdetect/FASTWorkingSize.h"
#include <gtest/gtest.h>

using namespace Image;

namespace {

struct CScaleCase {
    int Width;
    int Height;
    int TextHeight;
    int Numerator;
    int Denominator;
};

} // namespace

TEST(FASTWorkingSizeTest, ScaleFollowsTextHeightThenSizeLimits)
{
    const CScaleCase cases[] = {
        {1000, 800, -1, 1, 1},       // 800,000 pixels: unchanged
        {300, 400, -1, 2, 1},        // 120,000 < 160,000: doubled
        {4000, 3000, -1, 18, 25},    // 2160 / 3000 < 3840 / 4000
        {2000, 1000, 22, 1, 2},      // 11 / 22, then 1000 x 500 stays
        {3840, 2160, -1, 1, 1},      // exactly the limit
        {3841, 100, -1, 3840, 3841}, // the long side alone too long
        {400, 400, -1, 1, 1},        // exactly 160,000: unchanged
        {100, 100, 11, 2, 1},        // 11 / 11, then doubled once only
        {4000, 4000, 5, 27, 50},     // 11 / 5 gives 8800 x 8800, then 2160 / 8800
    };
    for(const CScaleCase& c : cases) {
        const BObj::rational scale = CalculateFASTScale(BObj::CSize(c.Width, c.Height), c.TextHeight, 11);
        EXPECT_EQ(BObj::rational(c.Numerator, c.Denominator), scale)
            << c.Width << " x " << c.Height << ", " << c.TextHeight;
    }
}

TEST(FASTWorkingSizeTest, LimitedSizeAndItsStrideRounding)
{
    const BObj::CSize size = ScaleSize(BObj::CSize(4000, 3000), BObj::rational(18, 25));
    EXPECT_EQ(BObj::CSize(2880, 2160), size);
    EXPECT_EQ(2880, RoundToStride(size.cx, 32));
    EXPECT_EQ(2176, RoundToStride(size.cy, 32));
}

TEST(FASTWorkingSizeTest, ScaledSidesRoundHalvesUp)
{
    EXPECT_EQ(BObj::CSize(2, 1), ScaleSize(BObj::CSize(3, 1), BObj::rational(1, 2))); // 1.5 -> 2, 0.5 -> 1
    EXPECT_EQ(BObj::CSize(333, 0), ScaleSize(BObj::CSize(1000, 1), BObj::rational(1, 3)));
    EXPECT_EQ(BObj::CSize(10, 20), ScaleSize(BObj::CSize(10, 20), BObj::rational(1)));
}

TEST(FASTWorkingSizeTest, StrideRoundingGoesToNearestMultipleAndAtLeastOneStride)
{
    const int cases[][2] = {{1000, 992}, {1007, 992}, {1008, 1024}, {2160, 2176}, {10, 32},
                            {0, 32},     {-40, 32},   {47, 32},     {48, 64}};
    for(const auto& c : cases) {
        EXPECT_EQ(c[1], RoundToStride(c[0], 32)) << c[0];
    }
    EXPECT_EQ(7, RoundToStride(7, 1));
    EXPECT_EQ(1, RoundToStride(0, 1));
}

TEST(FASTWorkingSizeTest, DivisionsByZeroAreRefusedWithClearErrors)
{
    using TestSupport::CheckErrorId;
    EXPECT_EQ("ERR_FAST_TEXT_ZERO_TEXT_HEIGHT",
              CheckErrorId([] { CalculateFASTScale(BObj::CSize(1000, 800), 0, 11); }));
    EXPECT_EQ("ERR_FAST_TEXT_BAD_IMAGE_SIZE", CheckErrorId([] { CalculateFASTScale(BObj::CSize(0, 800), -1, 11); }));
    // 11 / 100 brings the short side of 1 to 0 while the long side needs limiting.
    EXPECT_EQ("ERR_FAST_TEXT_WORKING_SIDE_ZERO",
              CheckErrorId([] { CalculateFASTScale(BObj::CSize(1, 400000), 100, 11); }));
    EXPECT_EQ("ERR_FAST_TEXT_BAD_STRIDE", CheckErrorId([] { RoundToStride(100, 0); }));
    EXPECT_EQ("ERR_FAST_TEXT_BAD_STRIDE", CheckErrorId([] { RoundToStride(100, -32); }));
}
