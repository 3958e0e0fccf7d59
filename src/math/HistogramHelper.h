// Weighted histograms kept in a CFixedSizeVector: bin i holds the weight of value i.
#pragma once
#include "math/FixedSizeVector.h"
#include <array>

namespace Image::HistogramHelper {

// Adds the weight to the bin; an index outside [0, size) is an internal error.
void AddToBin(CFixedSizeVector& histogram, int bin, double weight);

// The bin with the largest w1 * h[i - 1] + w2 * h[i] + w3 * h[i + 1], the first
// of equal maxima. Neighbours of the ends wrap around with the cyclic flag and
// are clamped to the ends without it. (A CFixedSizeVector is never empty, so
// the -1 of an empty histogram does not occur.)
int FindSmoothedMaximum(const CFixedSizeVector& histogram, double w1, double w2, double w3, bool cyclic);

// Six statistics of the bins 0..lastBin, in this order: total mass, mean bin,
// standard deviation, entropy, signed cube root of the third central moment,
// fourth root of the fourth central moment. Internal errors: lastBin outside
// [0, size), a negative or NaN bin.
std::array<double, 6> CalculateStatistics(const CFixedSizeVector& histogram, int lastBin);

} // namespace Image::HistogramHelper
