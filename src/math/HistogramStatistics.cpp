/*
 * Derives occupied range, mean, deviation and threshold positions from a histogram of fixed size,
 * each in a single scan over the bins. The pixel count comes from the caller and is not compared
 * with the bins.
 */
#include "math/HistogramStatistics.h"
#include "brioobj/Errors.h"
#include <cmath>

namespace Image {

using BObj::DWORD;
using BObj::INT64;

int GetFirstNonEmptyHistogramBin(const DWORD* histogram)
{
    BObjAssert(histogram != nullptr);
    for(int i = 0; i < HistogramBinsCount; i++) {
        if(histogram[i] != 0) {
            return i;
        }
    }
    // With all bins zero this gives 255 and the search from the top gives 0, so first > last
    // occurs only for an empty histogram.
    return HistogramBinsCount - 1;
}

int GetLastNonEmptyHistogramBin(const DWORD* histogram)
{
    BObjAssert(histogram != nullptr);
    for(int i = HistogramBinsCount - 1; i >= 0; i--) {
        if(histogram[i] != 0) {
            return i;
        }
    }
    return 0;
}

int CalculateHistogramMean(const DWORD* histogram, int pixelCount)
{
    BObjAssert(histogram != nullptr && pixelCount != 0);
    INT64 sum = 0;
    for(int i = 0; i < HistogramBinsCount; i++) {
        sum += static_cast<INT64>(i) * histogram[i];
    }
    return static_cast<int>(sum / pixelCount);
}

float CalculateHistogramStandardDeviation(const DWORD* histogram, int mean, int pixelCount)
{
    BObjAssert(histogram != nullptr);
    if(pixelCount < 2) {
        return 0;
    }
    // In 64 bits the sum is exact for every image size and a mean within the
    // bins; a mean far outside them wraps (unsigned arithmetic) instead of
    // overflowing.
    using BObj::UINT64;
    const UINT64 meanSquare = static_cast<UINT64>(static_cast<INT64>(mean) * mean);
    UINT64 variance = 0;
    for(int i = 0; i < HistogramBinsCount; i++) {
        // Sums i^2 - mean^2, which equals the squared deviations when the mean is exact: values 1
        // and 3 with mean 2 give -3 + 5 = 2. The negative terms wrap and cancel in the sum; the
        // signed cast below restores the sign.
        variance += (static_cast<UINT64>(i) * static_cast<UINT64>(i) - meanSquare) * histogram[i];
    }
    return std::sqrt(static_cast<float>(static_cast<INT64>(variance)) / static_cast<float>(pixelCount - 1));
}

int FindHistogramWeightedSumBinFromBelow(const DWORD* histogram, int from, int to, int threshold)
{
    BObjAssert(histogram != nullptr);
    if(from >= to) {
        return from;
    }
    // Checked after the early return, so an empty range may have bounds outside the bins.
    BObjAssert(from >= 0 && to <= HistogramBinsCount);
    INT64 sum = 0;
    for(int i = from; i < to; i++) {
        sum += static_cast<INT64>(i) * histogram[i];
        // With h[2] = 3, h[3] = 2 and threshold 10 the sum is 6, then 12, so bin 3 is returned. A
        // threshold of 0 or less is met at once.
        if(sum >= threshold) {
            return i;
        }
    }
    return to;
}

int FindHistogramWeightedSumBinFromAbove(const DWORD* histogram, int from, int to, int threshold)
{
    BObjAssert(histogram != nullptr);
    if(to - 1 < from) {
        return to - 1;
    }
    BObjAssert(from >= 0 && to <= HistogramBinsCount);
    INT64 sum = 0;
    for(int i = to - 1; i >= from; i--) {
        sum += static_cast<INT64>(i) * histogram[i];
        if(sum >= threshold) {
            return i;
        }
    }
    // This is -1 when from is 0, so the caller must test it before using it as an index.
    return from - 1;
}

} // namespace Image
