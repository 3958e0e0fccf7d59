// The quality features calculator on hand-made page sums and block records,
// and the histogram moments with their 32-bit sums that wrap.
#include "support/ErrorChecks.h"
#include "pagequality/QualityAssessmentFeaturesCalculator.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

using namespace Image;

namespace {

// Page sums and block records are filled in by hand, passed to the calculator, and the resulting
// feature vector is compared entry by entry. Inputs are chosen so that each quotient comes out
// short and differs from its neighbours, which exposes a swapped field or divisor. Features that a
// test does not list must be exactly zero, so the lists describe the whole vector. The last two
// tests call the moment function directly, first on tiny histograms and then on counts large
// enough to overflow its sums.
constexpr int BlockSize = 8;

// The block kinds add up to the total: 4 text, 3 low range, 2 dark and 1 without text make 10.
// Text averages therefore divide by 4, non-text ones by 6 and global ones by 10.
CQualityAssessmentPageSums HandMadePage()
{
    CQualityAssessmentPageSums sums;
    sums.Width = 200;
    sums.Height = 300;
    sums.BlocksCount = 10;
    sums.TextBlocksCount = 4;
    sums.LowRangeBlocksCount = 3;
    sums.DarkBlocksCount = 2;
    sums.NoTextBlocksCount = 1;
    sums.SuspiciousBlocksCount = 1;
    // The perimeter feature is the quotient of two page sums, 60 / 240 = 0.25, and does not depend
    // on the number of blocks.
    sums.PerimeterSum = 60;
    sums.InkSum = 240;
    sums.RangeSum = 400;
    // Averaged over the 3 low-range blocks this is a darkness of 10, which the feature turns into
    // lightness: (255 - 10) / 255.
    sums.LowRangeMeanSum = 30;
    // With equal edge counts of 100 the four ratios are 0.1, 0.2, 0.3 and 0.4, in the order
    // horizontal, vertical and the two diagonals.
    sums.StrongCountSums = {10, 20, 30, 40};
    sums.EdgeCountSums = {100, 100, 100, 100};
    // Horizontal and vertical strokes, white strokes, white space, letter width and height.
    sums.StrokeSums = {8, 12, 4, 16, 20, 24};
    // The sigma averages become 70 / 10 = 7 for the page, 40 / 4 = 10 for text and 30 / 6 = 5 for
    // the rest; the three sigma ratios are quotients of these averages, for example 10 / 5 = 2.
    sums.SigmaSumAll = 70;
    sums.SigmaSumText = 40;
    sums.SigmaSumNonText = 30;
    // One entry each at 0 and 2: the mean is 1, both lie 1 away, so variance and kurtosis are 1
    // and the skewness is 0.
    sums.RatioHistogram[0] = 1;
    sums.RatioHistogram[2] = 1;
    // Two entries at 0 and one at 3 have mean 1. The variance is (1 + 1 + 4) / 3 = 2, the kurtosis
    // (1 + 1 + 16) / 3 / 4 = 1.5 and the skewness (-1 - 1 + 8) / 3 / 2^1.5 = 0.7071.
    sums.DirectionRatioHistograms[QD_Vertical][0] = 2;
    sums.DirectionRatioHistograms[QD_Vertical][3] = 1;
    // Three entries in one bin have no spread, so this direction adds nothing to the list of
    // expected non-zero values.
    sums.DirectionRatioHistograms[QD_Diagonal2][40] = 3;
    return sums;
}

CQualityFeatures PageFeatures(const CQualityAssessmentPageSums& sums)
{
    CQualityFeatures features;
    // Filled with -1 beforehand, so that an entry the calculator forgets to write fails the check
    // for zero instead of passing by luck.
    features.fill(-1);
    CQualityAssessmentFeaturesCalculator(sums, BlockSize).CalculatePageFeatures(features);
    return features;
}

// Takes the expected values as pairs of feature index and value. The order of the pairs does not
// matter.
void ExpectFeatures(const CQualityFeatures& features, const std::vector<std::pair<int, float>>& expected)
{
    // Remembers which features were listed; the second loop then goes through all the others.
    std::set<int> named;
    for(const auto& [index, value] : expected) {
        // The tolerance is absolute up to 1 and relative above it: 0.00001 for a ratio of 0.25,
        // but 0.003 for a height of 300.
        EXPECT_NEAR(value, features[static_cast<std::size_t>(index)], 1e-5f * std::max(1.0f, std::fabs(value)))
            << QualityFeatureNames[index];
        named.insert(index);
    }
    for(int index = 0; index < BQF_Count; index++) {
        if(named.count(index) == 0) {
            // Zero is compared exactly, so a tiny rounding residue in a feature meant to be absent
            // is a failure.
            EXPECT_EQ(0.0f, features[static_cast<std::size_t>(index)]) << QualityFeatureNames[index];
        }
    }
}

} // namespace

TEST(QualityAssessmentFeaturesCalculatorTest, PageVectorFromHandMadeSums)
{
    // The spread in BQF_SigmaRatio is the range of the four ratios over the sum of their ends:
    // (0.4 - 0.1) / (0.4 + 0.1) = 0.6. The normalized widths and heights are the plain ones
    // divided by the block size, such as 2 / 8 = 0.25.
    ExpectFeatures(PageFeatures(HandMadePage()), {{BQF_OrientationRatioHorizontal, 0.1f},
                                                  {BQF_OrientationRatioVertical, 0.2f},
                                                  {BQF_OrientationRatioDiagonal1, 0.3f},
                                                  {BQF_OrientationRatioDiagonal2, 0.4f},
                                                  {BQF_MeanRatio, 0.25f},
                                                  {BQF_Impulse, 3.0f},
                                                  {BQF_Minimum, 0.1f},
                                                  {BQF_Maximum, 0.4f},
                                                  {BQF_SigmaRatio, 0.6f},
                                                  {BQF_LowDynamicRangeBlocksRatio, 0.3f},
                                                  {BQF_DarkBlocksRatio, 0.2f},
                                                  {BQF_TextBlocksRatio, 0.4f},
                                                  {BQF_Perimeter, 0.25f},
                                                  {BQF_DynamicRange, 100.0f / 255},
                                                  {BQF_LowDRMeanLuminance, 245.0f / 255},
                                                  {BQF_HorLettersStrokesWidth, 2},
                                                  {BQF_VertLettersStrokesWidth, 3},
                                                  {BQF_LettersWidth, 5},
                                                  {BQF_LettersHeight, 6},
                                                  {BQF_WhiteStrokes, 1},
                                                  {BQF_WhiteSpace, 4},
                                                  {BQF_SuspiciousBlocksRatio, 0.25f},
                                                  {BQF_AverageSigmaLuminanceTextBlock, 10},
                                                  {BQF_AverageSigmaLuminanceGlobal, 7},
                                                  {BQF_AverageSigmaLuminanceNonTextBlock, 5},
                                                  {BQF_SigmaRatioTextToNonText, 2},
                                                  {BQF_SigmaRatioGlobalToNonText, 1.4f},
                                                  {BQF_SigmaRatioGlobalToText, 0.7f},
                                                  {BQF_Height, 300},
                                                  {BQF_Width, 200},
                                                  {BQF_HorLettersStrokesWidthNormalized, 0.25f},
                                                  {BQF_VertLettersStrokesWidthNormalized, 0.375f},
                                                  {BQF_LettersWidthNormalized, 0.625f},
                                                  {BQF_LettersHeightNormalized, 0.75f},
                                                  {BQF_WhiteStrokesNormalized, 0.125f},
                                                  {BQF_WhiteSpaceNormalized, 0.5f},
                                                  {BQF_SharpnessVariance, 1},
                                                  {BQF_SharpnessKurnosis, 1},
                                                  {BQF_SharpnessVarianceV, 2},
                                                  {BQF_SharpnessKurnosisV, 1.5f},
                                                  {BQF_SharpnessSkewnessV, 0.70710678f}});
}

TEST(QualityAssessmentFeaturesCalculatorTest, PageWithoutTextBlocksCountsOneTenthOfABlock)
{
    // Edge counts, ink and range sums keep their defaults here, and the features made from them
    // must still come out as zero, not as a division by zero.
    CQualityAssessmentPageSums sums;
    sums.Width = 20;
    sums.Height = 10;
    sums.BlocksCount = 5;
    sums.LowRangeBlocksCount = 5;
    sums.LowRangeMeanSum = 50;
    // 9.8 is chosen for the divisor 5 - 0.1 = 4.9 non-text blocks, which gives exactly 2. The
    // global average divides by all 5 blocks and is 1.96.
    sums.SigmaSumAll = 9.8f;
    sums.SigmaSumNonText = 9.8f;
    // The text ratio is 0.1 / 5 = 0.02. The average text sigma is 0, and the ratio of global to
    // text sigma then equals the global average, 1.96, as if divided by 1.
    ExpectFeatures(PageFeatures(sums), {{BQF_LowDynamicRangeBlocksRatio, 1},
                                        {BQF_TextBlocksRatio, 0.02f},
                                        {BQF_LowDRMeanLuminance, 245.0f / 255},
                                        {BQF_AverageSigmaLuminanceGlobal, 1.96f},
                                        {BQF_AverageSigmaLuminanceNonTextBlock, 2},
                                        {BQF_SigmaRatioGlobalToNonText, 0.98f},
                                        {BQF_SigmaRatioGlobalToText, 1.96f},
                                        {BQF_Height, 10},
                                        {BQF_Width, 20}});

    // Only text blocks: no non-text sigma at all.
    sums.TextBlocksCount = 5;
    // All 5 blocks are text now, so the non-text count is 0 while its sigma sum is still 9.8; the
    // feature has to be 0 and not infinite.
    EXPECT_EQ(0.0f, PageFeatures(sums)[BQF_AverageSigmaLuminanceNonTextBlock]);
}

TEST(QualityAssessmentFeaturesCalculatorTest, DirectionRatioSummaries)
{
    // Spread is the expected BQF_SigmaRatio. Equal ratios give impulse 1 and spread 0, but four
    // zero ratios give 0 for both. In the last row the ratios are 3 / 1 = 3 and three zeros: the
    // spread is (3 - 0) / (3 + 0) = 1 and the impulse takes the finite value 1000.
    const struct {
        std::array<int, 4> Strong;
        std::array<int, 4> Edge;
        float Impulse;
        float Spread;
    } cases[] = {
        {{5, 5, 5, 5}, {10, 10, 10, 10}, 1, 0},
        {{0, 0, 0, 0}, {1, 1, 1, 1}, 0, 0},
        // An empty edge count divides by 1.
        {{3, 0, 0, 0}, {0, 1, 1, 1}, 1000, 1},
    };
    for(const auto& test : cases) {
        CQualityAssessmentPageSums sums;
        // A page without blocks is refused, so at least one is needed to reach the direction
        // ratios.
        sums.BlocksCount = 1;
        sums.StrongCountSums = test.Strong;
        sums.EdgeCountSums = test.Edge;
        const CQualityFeatures features = PageFeatures(sums);
        EXPECT_FLOAT_EQ(test.Impulse, features[BQF_Impulse]) << test.Strong[0];
        EXPECT_FLOAT_EQ(test.Spread, features[BQF_SigmaRatio]) << test.Strong[0];
    }
}

TEST(QualityAssessmentFeaturesCalculatorTest, BlockVectorFromAHandMadeTextBlock)
{
    // A block vector takes the page's width and height from the sums; the block counts stay at
    // their defaults and are not needed, unlike for the page vector.
    CQualityAssessmentPageSums sums;
    sums.Width = 64;
    sums.Height = 48;
    CQualityAssessmentBlock block;
    block.Size = BlockSize;
    block.Flags = QBF_Measured | QBF_Text;
    // Over edge counts of 8 these give 0.25, 0.5, 0.75 and 1, with a mean of 0.625 and a spread of
    // 0.75 / 1.25 = 0.6.
    block.StrongCounts = {2, 4, 6, 8};
    block.EdgeCounts = {8, 8, 8, 8};
    block.InkPerimeter = 20;
    block.InkCount = 40;
    // The two luminance values differ on purpose for the check: the expected BQF_DynamicRange of a
    // block vector is 77, this mean, taken as it is and without division by 255.
    block.MeanLuminance = 77;
    block.DynamicRange = 150;
    block.SigmaLuminance = 12.5f;
    // Vertical and horizontal strokes, letter width and height, white strokes, white space.
    block.StrokeStats = {2, 3, 4, 5, 6, 7};
    for(std::vector<DWORD>& runs : block.RunHistograms) {
        // Run lengths go from 0 to the block size inclusive, hence one bin more than the block has
        // pixels on a side.
        runs.assign(BlockSize + 1, 0);
    }
    // One paper run of 1 and one of 3 have mean 2 and lie 1 away from it, so variance and kurtosis
    // are 1 and the skewness stays 0.
    block.RunHistograms[QRK_HorizontalPaper][1] = 1;
    block.RunHistograms[QRK_HorizontalPaper][3] = 1;
    // Five runs of equal length have no spread, so no feature of the vertical ink runs appears in
    // the expected list.
    block.RunHistograms[QRK_VerticalInk][8] = 5;
    CQualityFeatures features;
    CQualityAssessmentFeaturesCalculator(sums, BlockSize).CalculateBlockFeatures(block, features);
    ExpectFeatures(features, {{BQF_OrientationRatioHorizontal, 0.25f},
                              {BQF_OrientationRatioVertical, 0.5f},
                              {BQF_OrientationRatioDiagonal1, 0.75f},
                              {BQF_OrientationRatioDiagonal2, 1},
                              {BQF_MeanRatio, 0.625f},
                              {BQF_Impulse, 0.75f / 0.25f},
                              {BQF_Minimum, 0.25f},
                              {BQF_Maximum, 1},
                              {BQF_SigmaRatio, 0.6f},
                              {BQF_Perimeter, 0.5f},
                              {BQF_DynamicRange, 77},
                              {BQF_HorLettersStrokesWidth, 3},
                              {BQF_VertLettersStrokesWidth, 2},
                              {BQF_LettersWidth, 4},
                              {BQF_LettersHeight, 5},
                              {BQF_WhiteStrokes, 6},
                              {BQF_WhiteSpace, 7},
                              {BQF_AverageSigmaLuminanceTextBlock, 12.5f},
                              {BQF_Height, 48},
                              {BQF_Width, 64},
                              {BQF_HorLettersStrokesWidthNormalized, 0.375f},
                              {BQF_VertLettersStrokesWidthNormalized, 0.25f},
                              {BQF_LettersWidthNormalized, 0.5f},
                              {BQF_LettersHeightNormalized, 0.625f},
                              {BQF_WhiteStrokesNormalized, 0.75f},
                              {BQF_WhiteSpaceNormalized, 0.875f},
                              {BQF_HorWhiteStrokesHistVariance, 1},
                              {BQF_HorWhiteStrokesHistKurnosis, 1}});

    // Works on a copy, so each refusal changes just the size or the flags of a block that was
    // accepted above.
    const auto refused = [&](int size, int flags) {
        CQualityAssessmentBlock other = block;
        other.Size = size;
        other.Flags = flags;
        return TestSupport::InternalErrorSource(
            [&] { CQualityAssessmentFeaturesCalculator(sums, BlockSize).CalculateBlockFeatures(other, features); });
    };
    EXPECT_EQ("QualityAssessment.FeaturesCalculator", refused(16, block.Flags));
    EXPECT_EQ("QualityAssessment.FeaturesCalculator", refused(BlockSize, QBF_NoText));
    // The measured flag alone is not enough; the block must be marked as text as well.
    EXPECT_EQ("QualityAssessment.FeaturesCalculator", refused(BlockSize, QBF_Measured));
    // Default page sums hold no block, and the page vector refuses them because its averages would
    // have nothing to divide by.
    EXPECT_EQ("QualityAssessment.FeaturesCalculator", TestSupport::InternalErrorSource([&] {
                  CQualityAssessmentFeaturesCalculator(CQualityAssessmentPageSums(), BlockSize)
                      .CalculatePageFeatures(features);
              }));
}

TEST(QualityAssessmentFeaturesCalculatorTest, MomentsOfSmallHistograms)
{
    // Kurtosis and skewness are divided by powers of the variance, so histograms without spread,
    // empty or with a single filled bin, must give zeros rather than 0 / 0. For {1, 1} the true
    // mean 0.5 becomes 0: the variance is 1 / 2, the kurtosis 0.5 / 0.25 = 2 and the skewness 0.5
    // / 0.5^1.5 = 1.4142.
    const struct {
        std::vector<int> Histogram;
        float Variance;
        float Kurtosis;
        float Skewness;
    } cases[] = {
        {{0, 0, 0}, 0, 0, 0},
        {{0, 1, 0}, 0, 0, 0}, // one entry
        {{0, 5, 0}, 0, 0, 0}, // one bin
        {{1, 0, 1}, 1, 1, 0},
        {{2, 0, 0, 1}, 2, 1.5f, 0.70710678f},
        // The mean is truncated to 0: the moments are taken around it.
        {{1, 1}, 0.5f, 2, 1.41421356f},
    };
    for(const auto& test : cases) {
        const CHistogramMoments moments =
            CalculateHistogramMoments(test.Histogram.data(), static_cast<int>(test.Histogram.size()));
        EXPECT_FLOAT_EQ(test.Variance, moments.Variance) << test.Histogram.size();
        EXPECT_FLOAT_EQ(test.Kurtosis, moments.Kurtosis) << test.Histogram.size();
        EXPECT_FLOAT_EQ(test.Skewness, moments.Skewness) << test.Histogram.size();
    }
}

TEST(QualityAssessmentFeaturesCalculatorTest, FourthMomentWrapsInThirtyTwoBits)
{
    // 800 entries 50 away from the mean: the fourth-power sum 5e9 is held
    // as 5e9 - 2^32; the kurtosis the models saw is 0.141..., not 1.
    std::vector<DWORD> histogram(QualityRatioBins, 0);
    // The two bins are symmetric about the mean 50, so the third-power sum cancels to 0. The
    // second-power sum 800 x 2500 = 2000000 still fits, and the variance is the true one.
    histogram[0] = 400;
    histogram[100] = 400;
    const CHistogramMoments moments = CalculateHistogramMoments(histogram.data(), QualityRatioBins);
    EXPECT_FLOAT_EQ(2500, moments.Variance);
    EXPECT_FLOAT_EQ(0, moments.Skewness);
    // 50^4 = 6250000 times 800 entries is 5000000000; less 4294967296 this leaves 705032704.
    // Dividing by the squared variance and the count gives 0.141. Wider sums would change this
    // value and with it the input of the models.
    EXPECT_FLOAT_EQ(705032704.0f / 6250000.0f / 800.0f, moments.Kurtosis);

    // A second-power sum past 2^31 reads back negative: no moments (rather
    // than the not-a-number of a negative variance's power).
    histogram[0] = 500000;
    histogram[100] = 500000;
    // One million entries 50 away from the mean sum to 2500000000, above 2147483648, which reads
    // back as -1794967296.
    const CHistogramMoments negative = CalculateHistogramMoments(histogram.data(), QualityRatioBins);
    // A variance that is not positive sets all three moments to zero together, not just the one
    // that overflowed.
    EXPECT_EQ(0.0f, negative.Variance);
    EXPECT_EQ(0.0f, negative.Kurtosis);
    EXPECT_EQ(0.0f, negative.Skewness);
}
