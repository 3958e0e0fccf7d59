// The memory budget: its setting, the cost of a job for an image's size, the
// largest reduction that fits and the refusal naming the need and the budget.
#include "brioobj/MemoryBudget.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace {

using BObj::CMemoryCost;
using TestSupport::CheckErrorId;
using TestSupport::InternalErrorSource;

constexpr std::size_t Mebibyte = std::size_t(1) << 20;

// Sets the budget for one test and restores the default.
class CBudget {
public:
    explicit CBudget(std::size_t bytes) { BObj::SetMemoryBudget(bytes); }
    ~CBudget() { BObj::SetMemoryBudget(BObj::DefaultMemoryBudget); }
};

TEST(MemoryBudget, DefaultsToTwoGibibytesAndRefusesZero)
{
    EXPECT_EQ(BObj::GetMemoryBudget(), std::size_t(2147483648));
    {
        const CBudget budget(512 * Mebibyte);
        EXPECT_EQ(BObj::GetMemoryBudget(), 512 * Mebibyte);
        EXPECT_NE(InternalErrorSource([] { BObj::SetMemoryBudget(0); }), "");
        EXPECT_EQ(BObj::GetMemoryBudget(), 512 * Mebibyte);
    }
    EXPECT_EQ(BObj::GetMemoryBudget(), BObj::DefaultMemoryBudget);
}

TEST(MemoryBudget, EstimateIsTheFixedPartAndThePixelsRoundedUp)
{
    // 260 bytes a pixel and 16 MiB: 6000 x 4000 pixels take
    // 16777216 + 260 * 24000000 = 6256777216 bytes.
    const CMemoryCost cost{260.0, 16.0 * Mebibyte};
    EXPECT_EQ(cost.Estimate(6000, 4000), std::size_t(6256777216));
    // 2.5 bytes a pixel on 3 x 3 pixels: 22.5, rounded up.
    EXPECT_EQ((CMemoryCost{2.5, 0}).Estimate(3, 3), 23u);
    EXPECT_EQ((CMemoryCost{2.5, 100}).Estimate(0, 0), 100u);
    // A need beyond what a size holds saturates.
    EXPECT_EQ((CMemoryCost{1e300, 0}).Estimate(1e10, 1e10), std::numeric_limits<std::size_t>::max());
}

TEST(MemoryBudget, LargestScaleKeepsTheReducedCopyWithin)
{
    const CMemoryCost cost{260.0, 16.0 * Mebibyte};
    // Room 2048 - 16 = 2032 MiB for 260 * 24e6 bytes at full size: the
    // factor is sqrt(2032 * 2^20 / (260 * 24e6)).
    const double expected = std::sqrt(2032.0 * 1048576.0 / (260.0 * 24e6));
    const double scale = cost.LargestScaleWithin(2048 * Mebibyte, 6000, 4000);
    EXPECT_NEAR(scale, expected, 1e-12);
    EXPECT_NEAR(scale, 0.5843, 1e-4);
    EXPECT_LE(cost.Estimate(6000 * scale, 4000 * scale), 2048 * Mebibyte);
    // An image that fits as it is keeps its size; no room for the fixed part
    // leaves none for any image.
    EXPECT_EQ(cost.LargestScaleWithin(2048 * Mebibyte, 1000, 1000), 1.0);
    EXPECT_EQ(cost.LargestScaleWithin(16 * Mebibyte, 1000, 1000), 0.0);
    EXPECT_EQ(cost.LargestScaleWithin(8 * Mebibyte, 1000, 1000), 0.0);
}

TEST(MemoryBudget, CheckRefusesANeedBeyondTheBudgetNamingBothInMebibytes)
{
    const CBudget budget(100 * Mebibyte);
    EXPECT_NO_THROW(BObj::CheckMemoryBudget(u"SIFT on 10 x 10 pixels", 100 * Mebibyte));
    EXPECT_EQ(CheckErrorId([] { BObj::CheckMemoryBudget(u"job", 100 * Mebibyte + 1); }), "ERR_MEMORY_BUDGET");
    try {
        // 100 MiB and one byte reads as 101 MiB, never as the budget itself.
        BObj::CheckMemoryBudget(u"SIFT on 10000 x 10000 pixels", 100 * Mebibyte + 1);
        FAIL() << "no error";
    } catch(const BObj::CCheckError& e) {
        EXPECT_EQ(e.Error(), BObj::ERR_MEMORY_BUDGET);
        EXPECT_EQ(e.Param(1), BObj::CUnicodeString(u"SIFT on 10000 x 10000 pixels"));
        EXPECT_EQ(e.Param(2), BObj::CUnicodeString(u"101"));
        EXPECT_EQ(e.Param(3), BObj::CUnicodeString(u"100"));
        EXPECT_STREQ(e.what(), "SIFT on 10000 x 10000 pixels needs about 101 MiB of memory, more than the memory "
                               "budget of 100 MiB.");
    }
}

TEST(MemoryBudget, MebibytesAreRoundedUp)
{
    EXPECT_EQ(BObj::MebibytesText(0), BObj::CUnicodeString(u"0"));
    EXPECT_EQ(BObj::MebibytesText(1), BObj::CUnicodeString(u"1"));
    EXPECT_EQ(BObj::MebibytesText(Mebibyte), BObj::CUnicodeString(u"1"));
    EXPECT_EQ(BObj::MebibytesText(Mebibyte + 1), BObj::CUnicodeString(u"2"));
    EXPECT_EQ(BObj::MebibytesText(std::size_t(2) << 30), BObj::CUnicodeString(u"2048"));
}

} // namespace
