/*
 * Turns collected counts and sums into float vectors, one for a whole page and one for a single
 * text block, and computes histogram moments for both. Each calculation zeroes its vector first,
 * so a feature that it does not fill reads as 0. The direction ratios, the moments and the
 * normalized widths go through shared helpers that write runs of neighbouring slots, which makes
 * the order of TQualityFeature part of the arithmetic. The calculator refers to page sums owned
 * elsewhere and changes only the vector handed to it.
 */
#include "pagequality/QualityAssessmentFeaturesCalculator.h"
#include "brioobj/Errors.h"
#include "frame/SourceAssert.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace Image {

namespace {

// The internal errors of the quality features calculator name this source, under which their callers
// know them.
constexpr const char* FeaturesCalculatorSource = "QualityAssessment.FeaturesCalculator";

} // namespace

// Entry i names the enumerator with value i, so a feature added or moved in TQualityFeature must
// be added or moved here too. The compiler rejects a surplus name, but a shortage silently leaves
// null pointers at the end.
const char* const QualityFeatureNames[BQF_Count] = {"BQF_OrientationRatioHorizontal",
                                                    "BQF_OrientationRatioVertical",
                                                    "BQF_OrientationRatioDiagonal1",
                                                    "BQF_OrientationRatioDiagonal2",
                                                    "BQF_MeanRatio",
                                                    "BQF_LowDynamicRangeBlocksRatio",
                                                    "BQF_DarkBlocksRatio",
                                                    "BQF_TextBlocksRatio",
                                                    "BQF_Perimeter",
                                                    "BQF_DynamicRange",
                                                    "BQF_LowDRMeanLuminance",
                                                    "BQF_Impulse",
                                                    "BQF_Minimum",
                                                    "BQF_Maximum",
                                                    "BQF_HorLettersStrokesWidth",
                                                    "BQF_VertLettersStrokesWidth",
                                                    "BQF_LettersWidth",
                                                    "BQF_LettersHeight",
                                                    "BQF_WhiteStrokes",
                                                    "BQF_WhiteSpace",
                                                    "BQF_SuspiciousBlocksRatio",
                                                    "BQF_SigmaRatio",
                                                    "BQF_SigmaRatioTextToNonText",
                                                    "BQF_SigmaRatioGlobalToNonText",
                                                    "BQF_SigmaRatioGlobalToText",
                                                    "BQF_AverageSigmaLuminanceTextBlock",
                                                    "BQF_AverageSigmaLuminanceGlobal",
                                                    "BQF_AverageSigmaLuminanceNonTextBlock",
                                                    "BQF_Height",
                                                    "BQF_Width",
                                                    "BQF_HorLettersStrokesWidthNormalized",
                                                    "BQF_VertLettersStrokesWidthNormalized",
                                                    "BQF_LettersWidthNormalized",
                                                    "BQF_LettersHeightNormalized",
                                                    "BQF_WhiteStrokesNormalized",
                                                    "BQF_WhiteSpaceNormalized",
                                                    "BQF_SharpnessVariance",
                                                    "BQF_SharpnessKurnosis",
                                                    "BQF_SharpnessSkewness",
                                                    "BQF_SharpnessVarianceH",
                                                    "BQF_SharpnessKurnosisH",
                                                    "BQF_SharpnessSkewnessH",
                                                    "BQF_SharpnessVarianceV",
                                                    "BQF_SharpnessKurnosisV",
                                                    "BQF_SharpnessSkewnessV",
                                                    "BQF_SharpnessVarianceD1",
                                                    "BQF_SharpnessKurnosisD1",
                                                    "BQF_SharpnessSkewnessD1",
                                                    "BQF_SharpnessVarianceD2",
                                                    "BQF_SharpnessKurnosisD2",
                                                    "BQF_SharpnessSkewnessD2",
                                                    "BQF_HorWhiteStrokesHistVariance",
                                                    "BQF_HorWhiteStrokesHistKurnosis",
                                                    "BQF_HorWhiteStrokesHistSkewness",
                                                    "BQF_VerWhiteStrokesHistVariance",
                                                    "BQF_VerWhiteStrokesHistKurnosis",
                                                    "BQF_VerWhiteStrokesHistSkewness",
                                                    "BQF_HorBlackStrokesHistVariance",
                                                    "BQF_HorBlackStrokesHistKurnosis",
                                                    "BQF_HorBlackStrokesHistSkewness",
                                                    "BQF_VerBlackStrokesHistVariance",
                                                    "BQF_VerBlacStrokesHistKurnosis",
                                                    "BQF_VerBlacStrokesHistSkewness"};

// Indexed by TScanVerdict, in the same order.
const char* const ScanVerdictNames[SCV_Count] = {"SCV_Good", "SCV_GoodWithPossibleErrors", "SCV_ManyErrors",
                                                 "SCV_TotalyBad"};

// Indexed by TQualityDocumentKind; these are short lower-case names, not the enumerator spellings.
const char* const QualityDocumentKindNames[QDK_Count] = {"qmx", "a4", "id", "receipt", "all"};

namespace {

// 32-bit sums that wrap, read back as signed values.
float signedFloat(std::uint32_t value)
{
    // The signed cast must come first: 0xFFFFFFFF becomes -1, where a direct conversion to float
    // would give about 4.29e9.
    return static_cast<float>(static_cast<std::int32_t>(value));
}

// Works in two passes: the first finds the mean bin, the second sums the powers of the distance
// from it. For {0, 2, 0, 2} the count is 4 and the weighted sum 8, so the mean is 2; the second
// and fourth power sums are 4 and the third is 0, giving variance 1, skewness 0 and kurtosis 1.
template<class T>
CHistogramMoments momentsOf(const T* histogram, int binsCount)
{
    // A null pointer is refused even with no bins; a valid pointer with no bins gives zero
    // moments.
    AssertInSource(histogram != nullptr && binsCount >= 0, FeaturesCalculatorSource);
    std::uint32_t count = 0;
    std::uint32_t weighted = 0;
    for(int i = 0; i < binsCount; i++) {
        // Unsigned arithmetic wraps by definition, while overflow of a signed int would be
        // undefined behaviour. A negative int bin keeps its bit pattern and still counts as
        // negative when the sums are read back.
        const std::uint32_t bin = static_cast<std::uint32_t>(histogram[i]);
        count += bin;
        weighted += static_cast<std::uint32_t>(i) * bin;
    }
    const std::int32_t signedCount = static_cast<std::int32_t>(count);
    // A count of 0 would be a zero divisor for the mean, and a single entry has no spread.
    if(signedCount == 0 || signedCount == 1) {
        return {};
    }
    // The mean divides the held signed values, in 64 bits so that no wrapped pair traps.
    const std::int64_t mean = static_cast<std::int64_t>(static_cast<std::int32_t>(weighted)) / signedCount;
    // The integer division has cut the mean to a whole bin, and the deviations are taken from that
    // bin. For {0, 1, 1} the mean is 3 / 2 = 1, so the variance comes out as 0.5 where the exact
    // mean of 1.5 would give 0.25.
    std::uint32_t m2 = 0;
    std::uint32_t m3 = 0;
    std::uint32_t m4 = 0;
    for(int i = 0; i < binsCount; i++) {
        const std::uint32_t bin = static_cast<std::uint32_t>(histogram[i]);
        // Below the mean the difference wraps, yet its powers stay right modulo 2^32: bin 1 with
        // mean 3 gives 2^32 - 2, whose square is 4 and whose cube reads back as -8.
        const std::uint32_t d = static_cast<std::uint32_t>(i) - static_cast<std::uint32_t>(mean);
        const std::uint32_t d2 = d * d;
        m2 += d2 * bin;
        m3 += d2 * d * bin;
        m4 += d2 * d2 * bin;
    }
    // Happens when all entries lie in the mean bin. Skewness and kurtosis both divide by a power
    // of the variance, so a zero must not get through.
    if(m2 == 0) {
        return {};
    }
    const float c = signedFloat(count);
    const float variance = signedFloat(m2) / c;
    // A negative variance comes only from a wrapped sum; it has no moments.
    if(!(variance > 0)) {
        // Raising a negative variance to the power 1.5 would put a NaN into the feature vector.
        return {};
    }
    CHistogramMoments moments;
    moments.Variance = variance;
    moments.Skewness = signedFloat(m3) / std::pow(variance, 1.5f) / c;
    // This is plain kurtosis, with no 3 subtracted: a normal distribution gives about 3, not 0.
    moments.Kurtosis = signedFloat(m4) / (variance * variance) / c;
    return moments;
}

// The slot order is variance, kurtosis, skewness, so `first` must be a variance feature that is
// followed by its own two companions.
void putMoments(const CHistogramMoments& moments, int first, CQualityFeatures& features)
{
    features[static_cast<std::size_t>(first)] = moments.Variance;
    features[static_cast<std::size_t>(first) + 1] = moments.Kurtosis;
    features[static_cast<std::size_t>(first) + 2] = moments.Skewness;
}

// Both operands become float before the division, so 1 over 4 is 0.25 and not 0. Zero is not
// checked here; the callers raise the divisor to at least 1.
float divided(int a, int b)
{
    return static_cast<float>(a) / static_cast<float>(b);
}

// Features 0-4, 11-13 and 21 from the four direction ratios.
void putDirectionRatios(const std::array<int, QD_Count>& strong, const std::array<int, QD_Count>& edge,
                        CQualityFeatures& features)
{
    std::array<float, QD_Count> ratios{};
    for(int d = 0; d < QD_Count; d++) {
        // A direction without edges is divided by 1 instead of 0. With 30 strong of 120 edges the
        // ratio is 0.25.
        ratios[static_cast<std::size_t>(d)] =
            divided(strong[static_cast<std::size_t>(d)], std::max(edge[static_cast<std::size_t>(d)], 1));
        // Stored before the sort below, after which an index no longer tells the direction. The
        // QD_ directions must run in the order of the four orientation features.
        features[static_cast<std::size_t>(BQF_OrientationRatioHorizontal + d)] = ratios[static_cast<std::size_t>(d)];
    }
    features[BQF_MeanRatio] = (ratios[0] + ratios[1] + ratios[2] + ratios[3]) * 0.25f;
    // In descending order, ratios[0] is the largest and ratios[3] the smallest, which the features
    // below rely on.
    std::sort(ratios.begin(), ratios.end(), std::greater<float>());
    // The mean of the three largest ratios over the smallest: 0.5, 0.4, 0.3 and 0.2 give 0.4 / 0.2
    // = 2. The floor of 0.001 keeps a zero smallest ratio from dividing by zero.
    features[BQF_Impulse] = ((ratios[1] + ratios[0] + ratios[2]) / 3) / std::max(ratios[3], 0.001f);
    features[BQF_Minimum] = ratios[3];
    features[BQF_Maximum] = ratios[0];
    // The spread of the extremes relative to their sum: 0.5 and 0.2 give 0.3 / 0.7, about 0.43.
    // Four zero ratios give 0.
    features[BQF_SigmaRatio] = (ratios[0] - ratios[3]) / std::max(ratios[3] + ratios[0], 0.001f);
}

// Reads the stroke widths back from the vector, so they must be written before the call. The plain
// and the normalized widths must keep the same order in the enumeration. A width of 4 with blocks
// of 64 becomes 0.0625.
void putNormalizedStrokes(float blockSize, CQualityFeatures& features)
{
    for(int i = 0; i < QBS_Count; i++) {
        features[static_cast<std::size_t>(BQF_HorLettersStrokesWidthNormalized + i)] =
            features[static_cast<std::size_t>(BQF_HorLettersStrokesWidth + i)] / blockSize;
    }
}

} // namespace

// Both overloads share one template, so DWORD and int bins with the same bits give the same
// moments.
CHistogramMoments CalculateHistogramMoments(const DWORD* histogram, int binsCount)
{
    return momentsOf(histogram, binsCount);
}

CHistogramMoments CalculateHistogramMoments(const int* histogram, int binsCount)
{
    return momentsOf(histogram, binsCount);
}

// The sums are held by reference, while the block size is copied.
CQualityAssessmentFeaturesCalculator::CQualityAssessmentFeaturesCalculator(
    const CQualityAssessmentContextCollector& collector)
    : sums(collector.GetPageSums()), blockSize(collector.GetSettings().BlockSize)
{
}

// The block size is not checked here. The page vector divides by it and the block vector compares
// blocks with it, so it must be positive and the one the sums were collected with.
CQualityAssessmentFeaturesCalculator::CQualityAssessmentFeaturesCalculator(const CQualityAssessmentPageSums& sums,
                                                                           int blockSize)
    : sums(sums), blockSize(blockSize)
{
}

CQualityAssessmentFeaturesCalculator::~CQualityAssessmentFeaturesCalculator() = default;

// Totals over all blocks are divided by the block count n, and totals over text blocks by the text
// count t, so that pages with different numbers of blocks can be compared.
void CQualityAssessmentFeaturesCalculator::CalculatePageFeatures(CQualityFeatures& features) const
{
    features.fill(0);
    // The block count is a divisor below. The vector has already been zeroed when the error is
    // raised.
    if(sums.BlocksCount < 1) {
        BObj::GenerateInternalError(FeaturesCalculatorSource, __LINE__);
    }
    const float n = static_cast<float>(sums.BlocksCount);
    // The floor lets a page without text blocks go through the divisions by t. It also shows in
    // the text ratio: with 200 blocks and no text, that is 0.1 / 200 = 0.0005 and not 0.
    const float t = std::max(static_cast<float>(sums.TextBlocksCount), 0.1f);
    putDirectionRatios(sums.StrongCountSums, sums.EdgeCountSums, features);
    features[BQF_LowDynamicRangeBlocksRatio] = static_cast<float>(sums.LowRangeBlocksCount) / n;
    features[BQF_DarkBlocksRatio] = static_cast<float>(sums.DarkBlocksCount) / n;
    features[BQF_TextBlocksRatio] = t / n;
    features[BQF_Perimeter] = divided(sums.PerimeterSum, std::max(sums.InkSum, 1));
    // The divisor here is the whole text block count raised to at least 1, not t with its floor of
    // 0.1. Dividing by 255 brings 8-bit levels to the range 0 to 1.
    features[BQF_DynamicRange] = divided(sums.RangeSum, std::max(sums.TextBlocksCount, 1)) / 255;
    // Inverted, so darker low-range blocks give a higher value: a mean of 55 gives 200 / 255,
    // about 0.78. A zero sum gives 1.
    features[BQF_LowDRMeanLuminance] =
        (255 - divided(sums.LowRangeMeanSum, std::max(sums.LowRangeBlocksCount, 1))) / 255;
    features[BQF_HorLettersStrokesWidth] = static_cast<float>(sums.StrokeSums[QPS_HorizontalStrokeWidth]) / t;
    features[BQF_VertLettersStrokesWidth] = static_cast<float>(sums.StrokeSums[QPS_VerticalStrokeWidth]) / t;
    features[BQF_LettersWidth] = static_cast<float>(sums.StrokeSums[QPS_LetterWidth]) / t;
    features[BQF_LettersHeight] = static_cast<float>(sums.StrokeSums[QPS_LetterHeight]) / t;
    features[BQF_WhiteStrokes] = static_cast<float>(sums.StrokeSums[QPS_WhiteStrokeWidth]) / t;
    features[BQF_WhiteSpace] = static_cast<float>(sums.StrokeSums[QPS_WhiteSpaceWidth]) / t;
    // Relative to the text blocks, unlike the dark and low-range ratios, which are relative to all
    // blocks.
    features[BQF_SuspiciousBlocksRatio] = static_cast<float>(sums.SuspiciousBlocksCount) / t;
    const float textSigma = sums.SigmaSumText / t;
    const float allSigma = sums.SigmaSumAll / n;
    // If all blocks are text, n - t is 0 and so is the non-text mean. Without text t is 0.1, so
    // ten blocks are divided by 9.9.
    const float nonTextSigma = n - t != 0 ? sums.SigmaSumNonText / std::max(n - t, 0.1f) : 0.0f;
    features[BQF_AverageSigmaLuminanceTextBlock] = textSigma;
    features[BQF_AverageSigmaLuminanceGlobal] = allSigma;
    features[BQF_AverageSigmaLuminanceNonTextBlock] = nonTextSigma;
    // The floors of 1 keep these ratios bounded when the divisor's blocks are nearly flat: a text
    // sigma of 20 against 0 gives 20.
    features[BQF_SigmaRatioTextToNonText] = textSigma / std::max(nonTextSigma, 1.0f);
    features[BQF_SigmaRatioGlobalToNonText] = allSigma / std::max(nonTextSigma, 1.0f);
    features[BQF_SigmaRatioGlobalToText] = allSigma / std::max(textSigma, 1.0f);
    features[BQF_Height] = static_cast<float>(sums.Height);
    features[BQF_Width] = static_cast<float>(sums.Width);
    // Must follow the six stroke and letter widths above, which it reads from the vector.
    putNormalizedStrokes(static_cast<float>(blockSize), features);
    putMoments(CalculateHistogramMoments(sums.RatioHistogram.data(), QualityRatioBins), BQF_SharpnessVariance,
               features);
    for(int d = 0; d < QD_Count; d++) {
        // Each direction owns three slots: d = 2 starts six after BQF_SharpnessVarianceH, at
        // BQF_SharpnessVarianceD1.
        putMoments(CalculateHistogramMoments(sums.DirectionRatioHistograms[static_cast<std::size_t>(d)].data(),
                                             QualityRatioBins),
                   BQF_SharpnessVarianceH + 3 * d, features);
    }
}

// Fills the same layout from one block's own counts. Features that only make sense over many
// blocks, such as the dark and text ratios, stay 0, and so do the sharpness moments.
void CQualityAssessmentFeaturesCalculator::CalculateBlockFeatures(const CQualityAssessmentBlock& block,
                                                                  CQualityFeatures& features) const
{
    features.fill(0);
    // The size is a divisor for the normalized widths, hence the refusal of anything below 1 even
    // when it equals the calculator's own size.
    if(block.Size != blockSize || !block.IsText() || block.Size < 1) {
        BObj::GenerateInternalError(FeaturesCalculatorSource, __LINE__);
    }
    putDirectionRatios(block.StrongCounts, block.EdgeCounts, features);
    features[BQF_Perimeter] = divided(block.InkPerimeter, std::max(block.InkCount, 1));
    // In a block vector this slot carries the mean luminance, not divided by 255, while the page
    // vector keeps the scaled range here. The two kinds of vector are therefore not
    // interchangeable as model input.
    features[BQF_DynamicRange] = static_cast<float>(block.MeanLuminance);
    const std::array<int, QBS_Count>& stats = block.StrokeStats;
    features[BQF_HorLettersStrokesWidth] = static_cast<float>(stats[QBS_HorizontalStrokeWidth]);
    features[BQF_VertLettersStrokesWidth] = static_cast<float>(stats[QBS_VerticalStrokeWidth]);
    features[BQF_LettersWidth] = static_cast<float>(stats[QBS_LetterWidth]);
    features[BQF_LettersHeight] = static_cast<float>(stats[QBS_LetterHeight]);
    features[BQF_WhiteStrokes] = static_cast<float>(stats[QBS_WhiteStrokeWidth]);
    features[BQF_WhiteSpace] = static_cast<float>(stats[QBS_WhiteSpaceWidth]);
    features[BQF_AverageSigmaLuminanceTextBlock] = block.SigmaLuminance;
    // The size comes from the page sums, so all blocks of a page share these two values.
    features[BQF_Height] = static_cast<float>(sums.Height);
    features[BQF_Width] = static_cast<float>(sums.Width);
    putNormalizedStrokes(static_cast<float>(block.Size), features);
    // The order must match the feature slots: paper runs fill the white stroke features and ink
    // runs the black ones. For k = 2, horizontal ink, the slots start at
    // BQF_HorBlackStrokesHistVariance.
    const int runKinds[QRK_Count] = {QRK_HorizontalPaper, QRK_VerticalPaper, QRK_HorizontalInk, QRK_VerticalInk};
    for(int k = 0; k < QRK_Count; k++) {
        const std::vector<DWORD>& runs = block.RunHistograms[static_cast<std::size_t>(runKinds[k])];
        putMoments(CalculateHistogramMoments(runs.data(), static_cast<int>(runs.size())),
                   BQF_HorWhiteStrokesHistVariance + 3 * k, features);
    }
}

} // namespace Image
