/*
 * Finds three typical text sizes from weighted samples. The samples are sorted and summed into a
 * histogram with one bin per size, which is lightly smoothed, and the heaviest bin is then sought
 * over the whole range, its low part and its high part.
 */
#include "assessment/TextSizeEvaluator.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <cmath>
#include <numbers>

namespace Image {

namespace {

constexpr double KernelSigma = 0.71;

// The index of the largest bin in [from, to], the first on ties.
int modeBetween(const std::vector<double>& bins, int from, int to)
{
    BObjAssert(from >= 0 && from <= to && to < static_cast<int>(bins.size()));
    const auto first = bins.begin() + from;
    return from + static_cast<int>(std::max_element(first, bins.begin() + to + 1) - first);
}

} // namespace

std::vector<double> SmoothTextSizeHistogram(const std::vector<double>& histogram)
{
    // With sigma 0.71 the centre weight is about 0.562 and each neighbour's about 0.208.
    const double norm = std::sqrt(2 * std::numbers::pi) * KernelSigma;
    const double w0 = 1 / norm;
    const double w1 = std::exp(-1 / (2 * KernelSigma * KernelSigma)) / norm;
    std::vector<double> smoothed = histogram;
    for(std::size_t i = 1; i + 1 < histogram.size(); ++i) {
        // Empty bins stay empty, so smoothing never favours a size without weight; the two end
        // bins keep their raw value.
        if(histogram[i] != 0) {
            smoothed[i] = w1 * histogram[i - 1] + w0 * histogram[i] + w1 * histogram[i + 1];
        }
    }
    return smoothed;
}

CTextSizeEvaluation EvaluateTextSizeSamples(std::vector<CTextSizeSample> samples)
{
    if(samples.empty()) {
        return CTextSizeEvaluation();
    }
    std::sort(samples.begin(), samples.end(),
              [](const CTextSizeSample& a, const CTextSizeSample& b) { return a.Size < b.Size; });
    // After sorting, the front is the least size, so this one check keeps every histogram index
    // below from being negative.
    BObjAssert(samples.front().Size >= 0);
    const int largest = samples.back().Size;
    std::vector<double> histogram(static_cast<std::size_t>(largest) + 1, 0.0);
    for(const CTextSizeSample& sample : samples) {
        histogram[static_cast<std::size_t>(sample.Size)] += sample.Weight;
    }
    const std::vector<double> smoothed = SmoothTextSizeHistogram(histogram);
    const int n = static_cast<int>(samples.size());
    // The rank counts samples, not weights; a single sample gives p = 0.
    const int p = static_cast<int>(std::lround((n - 1) * TextSizePercentile));
    CTextSizeEvaluation evaluation;
    evaluation.MainTextSize = modeBetween(smoothed, 0, largest);
    evaluation.SmallTextSize = modeBetween(smoothed, 0, samples[static_cast<std::size_t>(p)].Size);
    evaluation.LargeTextSize = modeBetween(smoothed, samples[static_cast<std::size_t>(n - 1 - p)].Size, largest);
    return evaluation;
}

} // namespace Image
