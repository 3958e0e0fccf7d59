// The central second moments of a region's pixels, summed run by run in
// closed form, and the eigenvalues of their 2 x 2 matrix.
#pragma once
#include "image/Region.h"

namespace Image {

// The two eigenvalues of the pixels' covariance matrix, the smaller first
// (the variances along the principal axes). The region must not be empty.
// Pixels on one slanted line can round the smaller a hair below zero.
void CalculateMomentEigenvalues(const IRegion& region, double& smaller, double& larger);
// The same for a region of `area` pixels (at least one) given as its run
// lines, each closed by the terminator, the first of them row firstRow.
void CalculateMomentEigenvalues(
    const DWORD* lines, int firstRow, int lineCount, int area, double& smaller, double& larger);
// minor / major of the principal axes' deviations; 1 for a region without
// extent (major not above 1e-15).
inline double CalculateAxisRatio(double minor, double major)
{
    return major > 1e-15 ? minor / major : 1.0;
}

} // namespace Image
