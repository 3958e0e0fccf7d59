/*
 * Accumulates weights into bins and evaluates the finished histogram, either for its smoothed peak
 * or for its moments and entropy. The statistics take two passes, because the central moments need
 * the mean from the first.
 */
#include "math/HistogramHelper.h"
#include <cfloat>
#include <cmath>

namespace Image::HistogramHelper {

void AddToBin(CFixedSizeVector& histogram, int bin, double weight)
{
    BObjAssert(bin >= 0 && bin < histogram.Size());
    histogram[bin] += weight;
}

int FindSmoothedMaximum(const CFixedSizeVector& histogram, double w1, double w2, double w3, bool cyclic)
{
    const int n = histogram.Size();
    if(n < 1) {
        return -1;
    }
    const int last = n - 1;
    int best = -1;
    double bestValue = -DBL_MAX;
    for(int i = 0; i < n; i++) {
        // Adding n before the modulo keeps the index non-negative: for n = 8 and i = 0 the cyclic
        // neighbour is 7, the clamped one 0.
        const int p = cyclic ? (i - 1 + n) % n : (i > 0 ? i - 1 : 0);
        const int q = cyclic ? (i + 1) % n : (i < last ? i + 1 : last);
        const double s = w1 * histogram[p] + w2 * histogram[i] + w3 * histogram[q];
        // A NaN sum never compares greater, so if all sums are NaN the result stays -1.
        if(s > bestValue) {
            bestValue = s;
            best = i;
        }
    }
    return best;
}

std::array<double, 6> CalculateStatistics(const CFixedSizeVector& histogram, int lastBin)
{
    const int size = histogram.Size();
    BObjAssert(size > 0);
    BObjAssert(lastBin >= 0 && lastBin < size);
    const double epsilon = 1e-10 / size;
    double mass = 0;
    double weightedSum = 0;
    for(int i = 0; i <= lastBin; i++) {
        BObjAssert(histogram[i] >= 0); // also fails for NaN
        mass += histogram[i];
        weightedSum += i * histogram[i];
    }
    std::array<double, 6> result = {mass, 0, 0, 0, 0, 0};
    // Avoids dividing by a vanishing mass; the mass itself is still returned, the other five
    // values are 0.
    if(mass < epsilon) {
        return result;
    }
    const double mean = weightedSum / mass;
    double entropy = 0;
    double variance = 0;
    double third = 0;
    double fourth = 0;
    for(int i = 0; i <= lastBin; i++) {
        // Skipping near-empty bins keeps log(0) out of the entropy.
        if(histogram[i] > epsilon) {
            const double p = histogram[i] / mass;
            const double d = i - mean;
            const double d2p = d * d * p;
            entropy -= p * std::log(p);
            variance += d2p;
            third += d2p * d;
            fourth += d * d * d * d * p;
        }
    }
    result[1] = mean;
    result[2] = std::sqrt(variance);
    result[3] = entropy;
    result[4] = std::pow(std::fabs(third), 1.0 / 3.0) * (third > 0 ? 1 : -1);
    // pow gives NaN for a negative base with a fractional exponent, so the sign is put back
    // afterwards: -8 gives -2.
    result[5] = std::pow(fourth, 0.25);
    return result;
}

} // namespace Image::HistogramHelper
