// The quality context collector on small pages (block size 8, one-pixel
// margins): block kinds at their exact bounds, a hand-measured text block,
// the grid and its margins, the refused settings; and a rendered text page
// against its blurred copy.
#include "support/ErrorChecks.h"
#include "TextPageRenderer.h"
#include "support/TestImages.h"
#include "pagequality/QualityAssessmentContextCollector.h"
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <functional>
#include <set>
#include <utility>

using namespace Image;

namespace {

// The tests build small gray pages, hand them to a collector and compare the block records and
// page sums it leaves behind. Pixel values are darkness: 0 is blank paper, larger values are ink.
// Pages of 10 x 10 leave room for exactly one 8 x 8 block, which lets the expected numbers be
// counted by hand. Results live in the collector, so they are read after Collect has returned and
// before another call replaces them. The last test has no counted values and compares the
// strong-edge share of two related pages instead.
constexpr int Paper = 0;
// A step between paper and ink is +200 or -200, which falls into bins 455 and 55 of the difference
// histograms, where bin 255 stands for no difference.
constexpr int Ink = 200;

// Block size 8 and edge level 50 percent are fixed here. A margin of 0 percent still leaves one
// pixel on each side, so a page 34 wide gives (34 - 2) / 8 = 4 columns.
CQualityCollectorSettings Settings(int maxInkPercent = 50, int marginPercent = 0)
{
    return {8, 50, maxInkPercent, marginPercent};
}

// A 10 x 10 page holding one block at (1, 1); the margin is paper and the
// block's pixel (x, y), both 0..7, is pixel(x, y).
BObj::CPtr<IImage> OneBlockPage(const std::function<int(int x, int y)>& pixel)
{
    // Ink that reaches the block's edge meets paper in the margin, and this matters for the
    // expected perimeters: the 31-pixel case below passes the bound of 12 because its top row and
    // its sides also count as boundary.
    return TestSupport::MakeGrayImage(
        10, 10, [&](int x, int y) { return x >= 1 && x <= 8 && y >= 1 && y <= 8 ? pixel(x - 1, y - 1) : Paper; });
}

bool Collect(CQualityAssessmentContextCollector& collector, const BObj::CPtr<IImage>& image)
{
    return collector.Collect(image.Ptr());
}

int InkWhere(bool ink)
{
    return ink ? Ink : Paper;
}

} // namespace

TEST(QualityAssessmentContextCollectorTest, UniformPagesHoldOnlyLowRangeBlocks)
{
    // The three levels show that absolute darkness does not decide the kind: a page that is 255
    // throughout has range 0 and is low range, not dark or full of ink.
    for(const int value : {Paper, 37, 255}) {
        CQualityAssessmentContextCollector collector(Settings());
        ASSERT_TRUE(Collect(collector, TestSupport::MakeGrayImage(34, 26, [&](int, int) { return value; })));
        const CQualityAssessmentPageSums& sums = collector.GetPageSums();
        EXPECT_EQ(4, sums.ColumnsCount);
        EXPECT_EQ(3, sums.RowsCount);
        // ASSERT rather than EXPECT, because block 11 is read below and has to exist.
        ASSERT_EQ(12, collector.GetBlocksCount());
        for(const CQualityAssessmentBlock& block : collector.GetBlocks()) {
            EXPECT_EQ(QBF_LowDynamicRange, block.Flags) << value;
            EXPECT_EQ(value, block.MeanLuminance);
            EXPECT_EQ(0, block.Threshold);
            EXPECT_EQ(1 + 8 * block.Column, block.PositionX);
            EXPECT_EQ(1 + 8 * block.Row, block.PositionY);
        }
        EXPECT_EQ(12, sums.LowRangeBlocksCount);
        EXPECT_EQ(12 * value, sums.LowRangeMeanSum);
        // The counts cannot cancel each other unless one is negative, so a sum of 0 checks all
        // three at once.
        EXPECT_EQ(0, sums.TextBlocksCount + sums.NoTextBlocksCount + sums.DarkBlocksCount);
        EXPECT_EQ(0.0f, sums.SigmaSumAll);
        // Blocks are stored row by row: 2 x 4 columns + 3 = 11, the last block of the 4 x 3 grid.
        EXPECT_EQ(2, collector.GetBlock(11).Row);
        EXPECT_EQ(3, collector.GetBlock(11).Column);
    }
}

TEST(QualityAssessmentContextCollectorTest, BlockKindsChangeAtTheirExactBounds)
{
    // The inner lambda holds count by value, since it is used after the call that made it has
    // returned.
    const auto rows = [](int count) { return [count](int, int y) { return InkWhere(y < count); }; };
    // The cases come in neighbouring pairs, one on each side of a bound, so moving a bound by one
    // or swapping a strict comparison for an inclusive one breaks a row. In the case of range 31
    // the faint pixels count as ink although 31 is far from black: half of the block lies above
    // its own threshold, and 32 of 64 reaches the 50 percent limit.
    const struct {
        const char* Name;
        std::function<int(int, int)> Pixel;
        int Flags;
    } cases[] = {
        // Dynamic range 30 is low, 31 is not (half the block at 0, half above).
        {"range 30", [](int, int y) { return y < 4 ? 30 : 0; }, QBF_LowDynamicRange},
        {"range 31", [](int, int y) { return y < 4 ? 31 : 0; }, QBF_TooMuchInk},
        // Range 49 with a standard deviation of exactly 7: still low.
        {"sigma 7", [](int x, int y) { return x == 0 && y == 0 ? 56 : 7; }, QBF_LowDynamicRange},
        // Ink boundary pixels: 12 (= 8 x 150 / 100) is no text, 13 is text.
        {"perimeter 12", [](int x, int y) { return InkWhere((y == 1 || y == 5) && x < 6); }, QBF_NoText},
        {"perimeter 13", [](int x, int y) { return InkWhere(((y == 1 || y == 5) && x < 6) || (x == 3 && y == 3)); },
         QBF_Measured | QBF_Text},
        // Ink pixels: 32 (= 50 % of 64) is too much ink, 31 is text.
        {"ink 32", rows(4), QBF_TooMuchInk},
        {"ink 31", [](int x, int y) { return InkWhere(y < 4 && !(x == 7 && y == 3)); }, QBF_Measured | QBF_Text},
    };
    for(const auto& test : cases) {
        CQualityAssessmentContextCollector collector(Settings());
        ASSERT_TRUE(Collect(collector, OneBlockPage(test.Pixel))) << test.Name;
        ASSERT_EQ(1, collector.GetBlocksCount()) << test.Name;
        const CQualityAssessmentBlock& block = collector.GetBlock(0);
        // The whole flag word is compared, so a text block must carry the measured flag too, and
        // the other kinds must not.
        EXPECT_EQ(test.Flags, block.Flags) << test.Name;
        const CQualityAssessmentPageSums& sums = collector.GetPageSums();
        EXPECT_EQ(block.IsText() ? 1 : 0, sums.TextBlocksCount) << test.Name;
        // Without a low-range block the count is raised to 1 and no mean is summed.
        EXPECT_EQ(1, sums.LowRangeBlocksCount) << test.Name;
        if(block.Flags != QBF_LowDynamicRange) {
            EXPECT_EQ(0, sums.LowRangeMeanSum) << test.Name;
        }
    }
}

TEST(QualityAssessmentContextCollectorTest, TextBlockOfTwoBarsIsMeasuredByHand)
{
    // Two upright bars two pixels wide at block columns 1-2 and 5-6.
    CQualityAssessmentContextCollector collector(Settings(100));
    ASSERT_TRUE(
        Collect(collector, OneBlockPage([](int x, int) { return InkWhere(x == 1 || x == 2 || x == 5 || x == 6); })));
    const CQualityAssessmentBlock& block = collector.GetBlock(0);
    ASSERT_EQ(QBF_Measured | QBF_Text, block.Flags);
    EXPECT_EQ(32, block.InkCount);
    // Each bar is two pixels wide, so every ink pixel touches paper on its left or right and the
    // perimeter equals the ink count.
    EXPECT_EQ(32, block.InkPerimeter);
    EXPECT_EQ(0, block.MinLuminance);
    EXPECT_EQ(Ink, block.MaxLuminance);
    // 32 pixels of 200 over 64 pixels give 100.
    EXPECT_EQ(100, block.MeanLuminance);
    EXPECT_EQ(Ink, block.DynamicRange);

    // Runs per row: paper 1, ink 2, paper 2, ink 2, paper 1; per column a
    // paper column is one run of 8, an ink column an empty paper run and 8 ink.
    const auto runs = [&](int kind, int length) {
        return block.RunHistograms[static_cast<std::size_t>(kind)][static_cast<std::size_t>(length)];
    };
    // Two outer runs in each of 8 rows make 16; the single gap between the bars makes the 8 runs
    // of length 2 below.
    EXPECT_EQ(16u, runs(QRK_HorizontalPaper, 1));
    EXPECT_EQ(8u, runs(QRK_HorizontalPaper, 2));
    EXPECT_EQ(16u, runs(QRK_HorizontalInk, 2));
    EXPECT_EQ(4u, runs(QRK_VerticalPaper, 8));
    // Ink columns start with ink at once, and this is recorded as a paper run of length 0 rather
    // than left out.
    EXPECT_EQ(4u, runs(QRK_VerticalPaper, 0));
    EXPECT_EQ(4u, runs(QRK_VerticalInk, 8));

    // The differences of magnitude 200 are too few for four per boundary
    // pixel, so both levels fall to 0: every non-zero difference is strong.
    EXPECT_EQ((std::array<int, 4>{32, 4, 32, 32}), block.StrongCounts);
    // Horizontally each row has 4 changes, 8 x 4 = 32. Vertically the 4 ink columns differ from
    // the margin on one side of the block only, which gives 4 and not 8. All four directions hold
    // 100 differences together, fewer than the 4 x 32 = 128 wanted for 32 boundary pixels.
    EXPECT_EQ((std::array<int, 4>{32, 4, 32, 32}), block.EdgeCounts);
    // Ratios are percentages of strong to edge counts, so 4 of 4 weighs as much as 32 of 32.
    EXPECT_EQ((std::array<int, 4>{100, 100, 100, 100}), block.DirectionRatios);
    // Seven rows give two rising steps each, and in the row next to the margin all four ink pixels
    // differ from paper: 7 x 2 + 4 = 18. Falling steps come from the seven rows alone, 7 x 2 = 14.
    EXPECT_EQ(18u, block.DifferenceHistograms[QD_Diagonal1][255 + Ink]);
    EXPECT_EQ(14u, block.DifferenceHistograms[QD_Diagonal1][255 - Ink]);
    // The histogram at QD_Count, one past the four directions, gathers them all: 32 + 4 + 32 + 32
    // = 100.
    EXPECT_EQ(100u, block.DifferenceHistograms[QD_Count][255 + Ink] + block.DifferenceHistograms[QD_Count][255 - Ink]);

    // Vertical strokes 2 wide, horizontal 8 (the bars' height), letters 2 x 8,
    // white strokes 1, white space 2.
    EXPECT_EQ((std::array<int, 6>{2, 8, 2, 8, 1, 2}), block.StrokeStats);
    const CQualityAssessmentPageSums& sums = collector.GetPageSums();
    // The page sums use another order than the block's StrokeStats: horizontal strokes first, then
    // vertical, white strokes, white space, letter width and height. Copying index by index would
    // mix them up.
    EXPECT_EQ((std::array<int, 6>{8, 2, 1, 2, 2, 8}), sums.StrokeSums);
    EXPECT_EQ(32, sums.PerimeterSum);
    EXPECT_EQ(32, sums.InkSum);
    EXPECT_EQ(Ink, sums.RangeSum);
    EXPECT_EQ(0, sums.SuspiciousBlocksCount);
    // The block adds one entry per direction here, and one entry to the histogram of each single
    // direction.
    EXPECT_EQ(4, sums.RatioHistogram[100]);
    EXPECT_EQ(1, sums.DirectionRatioHistograms[QD_Vertical][100]);
    // With a single text block the sum is that block's own value, so exact float equality holds.
    EXPECT_EQ(block.SigmaLuminance, sums.SigmaSumText);
    EXPECT_EQ(sums.SigmaSumAll, sums.SigmaSumText + sums.SigmaSumNonText);
}

TEST(QualityAssessmentContextCollectorTest, ContrastBelowNinetyMakesATextBlockSuspicious)
{
    // Two single-pixel columns give 16 boundary pixels, more than 12, so the block is text. Its
    // step of 90 makes it suspicious, while the step of 200 in the two-bar test does not.
    CQualityAssessmentContextCollector collector(Settings(100));
    ASSERT_TRUE(Collect(collector, OneBlockPage([](int x, int) { return x == 2 || x == 5 ? 90 : 0; })));
    ASSERT_TRUE(collector.GetBlock(0).IsText());
    EXPECT_EQ(1, collector.GetPageSums().SuspiciousBlocksCount);
}

TEST(QualityAssessmentContextCollectorTest, GridStartsAfterTheMargins)
{
    CQualityAssessmentContextCollector collector(Settings(50, 10));
    ASSERT_TRUE(Collect(collector, TestSupport::MakeGrayImage(100, 50, [](int, int) { return 0; })));
    const CQualityAssessmentPageSums& sums = collector.GetPageSums();
    EXPECT_EQ(100, sums.Width);
    EXPECT_EQ(50, sums.Height);
    EXPECT_EQ(10, sums.ColumnsCount); // (90 - 10) / 8
    EXPECT_EQ(5, sums.RowsCount);     // (45 - 5) / 8
    EXPECT_EQ(50, sums.BlocksCount);
    EXPECT_EQ(10, collector.GetBlock(0).PositionX);
    EXPECT_EQ(5, collector.GetBlock(0).PositionY);
    // The last block of the first row starts at 82 and ends just before the right margin at 90.
    EXPECT_EQ(10 + 8 * 9, collector.GetBlock(9).PositionX);
}

TEST(QualityAssessmentContextCollectorTest, PagesTooSmallForOneBlockGiveFalseAndNothing)
{
    const struct {
        int Width;
        int Height;
        int BlockSize;
        bool Collected;
    } cases[] = {
        {10, 10, 8, true},
        {9, 10, 8, false},
        {10, 9, 8, false},
        {3, 3, 1, true},
        // Both sides narrower than their margins: no block (not a count of
        // -1 x -1).
        {1, 1, 1, false},
    };
    // Widths and heights of 9 fail because 9 - 2 = 7 is less than a block, while 3 - 2 = 1 is
    // enough for a block of one pixel.
    for(const auto& test : cases) {
        CQualityAssessmentContextCollector collector({test.BlockSize, 50, 50, 0});
        // A first collection that finds blocks, so that the second must reset.
        ASSERT_TRUE(Collect(collector, TestSupport::MakeGrayImage(20, 20, [](int, int) { return 0; })));
        const bool collected =
            Collect(collector, TestSupport::MakeGrayImage(test.Width, test.Height, [](int, int) { return 0; }));
        EXPECT_EQ(test.Collected, collected) << test.Width << "x" << test.Height;
        EXPECT_EQ(test.Collected, collector.GetBlocksCount() > 0) << test.Width << "x" << test.Height;
        if(!test.Collected) {
            EXPECT_EQ(0, collector.GetPageSums().BlocksCount);
            // The raising of this count to 1 does not apply to a page without blocks; it must read
            // 0 here, also after the earlier collection.
            EXPECT_EQ(0, collector.GetPageSums().LowRangeBlocksCount);
        }
    }
}

TEST(QualityAssessmentContextCollectorTest, BrokenSettingsAndImagesAreInternalErrors)
{
    // Each row breaks one value and keeps the others valid. Together with the accepted rows below
    // they fix the ranges: edge level 2 to 100, ink limit 0 to 100, block size from 1.
    const CQualityCollectorSettings broken[] = {
        {0, 50, 50, 0}, {8, 1, 50, 0}, {8, 101, 50, 0}, {8, 50, 101, 0}, {8, 50, -1, 0}};
    for(const CQualityCollectorSettings& settings : broken) {
        EXPECT_EQ("QualityAssessment.ContextCollector",
                  TestSupport::InternalErrorSource([&] { CQualityAssessmentContextCollector{settings}; }))
            << settings.BlockSize << " " << settings.EdgeLevelPercent << " " << settings.MaxInkPercent;
    }
    const CQualityCollectorSettings bounds[] = {{1, 2, 0, 0}, {8, 100, 100, 0}};
    for(const CQualityCollectorSettings& settings : bounds) {
        EXPECT_EQ("", TestSupport::InternalErrorSource([&] { CQualityAssessmentContextCollector{settings}; }));
    }
    CQualityAssessmentContextCollector collector(Settings());
    EXPECT_EQ("QualityAssessment.ContextCollector",
              TestSupport::InternalErrorSource([&] { Collect(collector, nullptr); }));
    // The image is 10 x 10, large enough for one block, so the refusal comes from its pixel format
    // and not from its size.
    const BObj::CPtr<IImage> blackWhite =
        TestSupport::MakeBlackWhiteImage({"..........", "..........", "..........", "..........", "..........",
                                          "..........", "..........", "..........", "..........", ".........."});
    EXPECT_EQ("QualityAssessment.ContextCollector",
              TestSupport::InternalErrorSource([&] { Collect(collector, blackWhite); }));
}

TEST(QualityAssessmentContextCollectorTest, BlurredTextLosesItsStrongEdges)
{
    const std::string font = RegionTests::FindPageFont();
    if(font.empty()) {
        GTEST_SKIP() << "no DejaVu font";
    }
    const RegionTests::CTextPage page = RegionTests::RenderTextPage(400, 300, 18, font);
    cv::Mat darkness(page.Height, page.Width, CV_8UC1);
    for(int i = 0; i < page.Width * page.Height; i++) {
        // The rendered page is light where the paper is, while the collector expects darkness, so
        // each value is inverted. One flat index works because a newly allocated matrix has no
        // gaps between rows.
        darkness.data[i] = static_cast<BObj::BYTE>(255 - page.Pixels[static_cast<std::size_t>(i)]);
    }
    cv::Mat blurred;
    // With a size of (0, 0) OpenCV derives the kernel from the sigma of 2.
    cv::GaussianBlur(darkness, blurred, cv::Size(0, 0), 2.0);
    const auto collected = [](const cv::Mat& pixels) {
        CQualityAssessmentContextCollector collector({32, 50, 50, 0});
        const std::vector<BObj::BYTE> bytes(pixels.data, pixels.data + pixels.total());
        // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile
        // in a lambda that returns a double.
        EXPECT_TRUE(Collect(collector, TestSupport::MakeGrayImage(pixels.cols, pixels.rows, bytes)));
        const CQualityAssessmentPageSums& sums = collector.GetPageSums();
        // Guards the comparison: if few blocks were taken as text, the ratio would say little
        // about letters.
        EXPECT_GT(sums.TextBlocksCount, sums.BlocksCount / 2);
        int strong = 0;
        int edge = 0;
        for(int d = 0; d < QD_Count; d++) {
            strong += sums.StrongCountSums[static_cast<std::size_t>(d)];
            edge += sums.EdgeCountSums[static_cast<std::size_t>(d)];
        }
        // Strong and edge counts are added over the four directions before dividing, so directions
        // with more edges weigh more.
        return static_cast<double>(strong) / edge;
    };
    const double sharp = collected(darkness);
    const double soft = collected(blurred);
    // The margin of 0.1 demands a clear drop, not one that rounding could produce.
    EXPECT_GT(sharp, soft + 0.1) << sharp << " " << soft;
}
