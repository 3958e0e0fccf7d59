// The text size evaluator: the smoothed, weighted histogram of text heights
// and its three modes.
#include "assessment/TextSizeEvaluator.h"
#include <gtest/gtest.h>

namespace {

using Image::CTextSizeEvaluation;
using Image::CTextSizeSample;

std::vector<CTextSizeSample> repeated(int count, int size, double weight)
{
    return std::vector<CTextSizeSample>(static_cast<std::size_t>(count), CTextSizeSample{size, weight});
}

std::vector<CTextSizeSample> joined(std::initializer_list<std::vector<CTextSizeSample>> parts)
{
    std::vector<CTextSizeSample> all;
    for(const std::vector<CTextSizeSample>& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST(TextSizeEvaluator, Smoothing)
{
    const double w0 = 0.5618905;
    const double w1 = 0.2083961;
    const std::vector<double> smoothed = Image::SmoothTextSizeHistogram({1, 4, 0, 4, 2});
    ASSERT_EQ(smoothed.size(), 5u);
    // The end bins keep their values; an empty bin stays empty between heavy neighbours.
    EXPECT_EQ(smoothed[0], 1);
    EXPECT_EQ(smoothed[2], 0);
    EXPECT_EQ(smoothed[4], 2);
    EXPECT_NEAR(smoothed[1], w1 * 1 + w0 * 4, 1e-6);
    EXPECT_NEAR(smoothed[3], w0 * 4 + w1 * 2, 1e-6);
    EXPECT_EQ(Image::SmoothTextSizeHistogram({3}), std::vector<double>{3});
    EXPECT_EQ(Image::SmoothTextSizeHistogram({3, 1}), (std::vector<double>{3, 1}));
}

TEST(TextSizeEvaluator, Modes)
{
    struct CCase {
        const char* Name;
        std::vector<CTextSizeSample> Samples;
        CTextSizeEvaluation Expected;
    };
    const CCase cases[] = {
        {"nothing to measure", {}, {-1, -1, -1}},
        {"one object", {{12, 3.5}}, {12, 12, 12}},
        // The last bin is not smoothed: a light one keeps the two peaks inner.
        {"equal peaks give the lower height", {{14, 2}, {10, 2}, {16, 0.01}}, {10, 10, 16}},
        // Raw bins 10: 3, 11: 2.5, 12: 2.5 (the last, unsmoothed); smoothed 10: 2.20, 11: 2.55.
        {"the mode is taken after smoothing", {{10, 3}, {11, 2.5}, {12, 2.5}}, {11, 10, 12}},
        // 101 samples, p = 7: the small mode looks up to the 8th smallest
        // height (9), the large one from the 8th largest (30).
        {"the lowest and highest 7 %",
         joined({repeated(7, 3, 0.1), repeated(1, 9, 5), repeated(85, 20, 1), repeated(1, 30, 5),
                 repeated(7, 40, 0.1)}),
         {20, 9, 30}},
    };
    for(const CCase& c : cases) {
        const CTextSizeEvaluation evaluation = Image::EvaluateTextSizeSamples(c.Samples);
        EXPECT_EQ(evaluation.MainTextSize, c.Expected.MainTextSize) << c.Name;
        EXPECT_EQ(evaluation.SmallTextSize, c.Expected.SmallTextSize) << c.Name;
        EXPECT_EQ(evaluation.LargeTextSize, c.Expected.LargeTextSize) << c.Name;
    }
}

} // namespace
