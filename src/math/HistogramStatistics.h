// Statistics of 256-bin pixel histograms: bin i counts the pixels of value i.
// Sums are formed in 64 bits, so no image size makes them wrap.
#pragma once
#include "brioobj/Types.h"

namespace Image {

constexpr int HistogramBinsCount = 256;

// The first bin with a non-zero count; 255 when every bin is zero.
int GetFirstNonEmptyHistogramBin(const BObj::DWORD* histogram);
// The last bin with a non-zero count; 0 when every bin is zero.
int GetLastNonEmptyHistogramBin(const BObj::DWORD* histogram);
// The sum of i * h[i] divided by the pixel count (truncated); the count must not be 0.
int CalculateHistogramMean(const BObj::DWORD* histogram, int pixelCount);
// The sample standard deviation around the given integer mean; 0 below 2 pixels.
float CalculateHistogramStandardDeviation(const BObj::DWORD* histogram, int mean, int pixelCount);
// Going up from `from` while below `to`: the first bin at which the running
// sum of i * h[i] reaches the threshold; `to` when none does, `from` when from >= to.
int FindHistogramWeightedSumBinFromBelow(const BObj::DWORD* histogram, int from, int to, int threshold);
// Going down from to - 1 while at least `from`: the first bin at which the
// running sum reaches the threshold; from - 1 when none does, to - 1 when the range is empty.
int FindHistogramWeightedSumBinFromAbove(const BObj::DWORD* histogram, int from, int to, int threshold);

} // namespace Image
