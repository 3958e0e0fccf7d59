// The memory estimate of every feature extractor on a 24-megapixel photo:
// 16 MiB fixed and, per pixel, the peak measured on photo-like images with a
// margin of a tenth, rounded up to whole bytes (SIFT 236 -> 260, KAZE
// 531 -> 585, AKAZE 166 on the reduced copy of a match -> 183, BRISK
// 10 -> 11, ORB 6 -> 7, FAST 5 -> 6); and the largest reduction of that photo
// that fits a budget of 2 GiB.
#include "features/ExtractorMemory.h"
#include "brioobj/MemoryBudget.h"
#include "brioobj/UnicodeString.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

struct CCostCase {
    const Image::CExtractorMemory& Memory;
    const char* Name;
    double BytesPerPixel;
    // 16777216 + BytesPerPixel * 24000000.
    std::size_t Estimate;
    // sqrt((2048 - 16) MiB / (BytesPerPixel * 24e6)) times 6000 and 4000,
    // rounded down; the whole photo when it fits as it is.
    int ReducedWidth;
    int ReducedHeight;
};

const CCostCase CostCases[] = {
    {Image::SiftMemory, "SIFT", 260, 6256777216u, 3506, 2337},
    {Image::KazeMemory, "KAZE", 585, 14056777216u, 2337, 1558},
    {Image::AkazeMemory, "AKAZE", 183, 4408777216u, 4179, 2786},
    {Image::BriskMemory, "BRISK", 11, 280777216u, 6000, 4000},
    {Image::OrbMemory, "ORB", 7, 184777216u, 6000, 4000},
    {Image::FastMemory, "FAST", 6, 160777216u, 6000, 4000},
};

TEST(ExtractorMemoryCosts, EstimatesOnAPhotoOf24MegapixelsAndTheLargestReductionWithin2GiB)
{
    constexpr std::size_t Budget = std::size_t(2048) << 20;
    for(const CCostCase& c : CostCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(BObj::Utf16ToUtf8(c.Memory.Name), c.Name);
        EXPECT_EQ(c.Memory.Cost.BytesPerPixel, c.BytesPerPixel);
        EXPECT_EQ(c.Memory.Cost.FixedBytes, 16777216.0);
        EXPECT_EQ(c.Memory.Cost.Estimate(6000, 4000), c.Estimate);
        const double scale = c.Memory.Cost.LargestScaleWithin(Budget, 6000, 4000);
        EXPECT_EQ(static_cast<int>(std::floor(6000 * scale)), c.ReducedWidth);
        EXPECT_EQ(static_cast<int>(std::floor(4000 * scale)), c.ReducedHeight);
        EXPECT_LE(c.Memory.Cost.Estimate(6000 * scale, 4000 * scale), Budget);
        EXPECT_EQ(BObj::Utf16ToUtf8(Image::ExtractorJobText(c.Memory, 6000, 4000).View()),
            std::string(c.Name) + " on 6000 x 4000 pixels");
    }
}

} // namespace
