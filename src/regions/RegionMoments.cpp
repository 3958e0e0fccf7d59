/*
 * Sums the pixel positions of a region run by run and turns them into a 2 x 2 covariance matrix
 * whose eigenvalues are returned. Both public overloads wrap their storage in a line visitor and
 * share one routine. That routine calls the visitor twice, first for the means and then for the
 * squares around them, so a visitor must start from the first row on each call.
 */
#include "regions/RegionMoments.h"
#include "math/LinearAlgebra.h"
#include "math/SquareRealMatrix.h"
#include "image/RunLine.h"

namespace Image {

namespace {

// forEachLine(f) calls f(y, line) for the region's lines in row order.
template<class TForEachLine>
void momentEigenvalues(const TForEachLine& forEachLine, double area, double& smaller, double& larger)
{
    long long sumX = 0;
    long long sumY = 0;
    forEachLine([&](int y, const DWORD* line) {
        for(const DWORD* run = line; *run != RLETerminator; ++run) {
            const long long s = RunStart(*run);
            const long long e = RunEnd(*run);
            // The sum of the columns s .. e - 1. The product is even for any run, so the halving
            // is exact: s = 3, e = 6 gives 8 * 3 / 2 = 12 = 3 + 4 + 5.
            sumX += (s + e - 1) * (e - s) / 2;
            sumY += (e - s) * y;
        }
    });
    const double meanX = sumX / area;
    const double meanY = sumY / area;
    CSquareRealMatrix moments;
    moments.Reset(2);
    forEachLine([&](int y, const DWORD* line) {
        const double dy = y - meanY;
        for(const DWORD* run = line; *run != RLETerminator; ++run) {
            const double n = RunEnd(*run) - RunStart(*run);
            const double d = RunStart(*run) - meanX;
            // The sums of (x - mean)^2 and of (x - mean)(y - mean) over the run.
            moments[0] += (d * d + (2 * n - 1) * (n - 1) / 6 + (n - 1) * d) * n;
            moments[3] += dy * dy * n;
            // With n = 3 and d = -1 the offsets are -1, 0, 1: the x term above adds (1 + 10 / 6 -
            // 2) * 3 = 2 and this one adds 0.
            const double c = (n * n * 0.5 + d * n - n * 0.5) * dy;
            // Both off-diagonal entries get the same sum, which keeps the matrix symmetric for the
            // eigenvalue routine.
            moments[2] += c;
            moments[1] += c;
        }
    });
    for(int i = 0; i < 4; ++i) {
        moments[i] /= area;
    }
    BObj::CArray<double> eigenvalues;
    LinearAlgebra::SymmetricEigenvalues2x2(moments, eigenvalues);
    BObjAssert(eigenvalues.Size() == 2);
    smaller = eigenvalues[0];
    larger = eigenvalues[1];
}

} // namespace

void CalculateMomentEigenvalues(const IRegion& region, double& smaller, double& larger)
{
    BObjAssert(!region.IsEmpty());
    const BObj::CRect box = region.GetBoundingRect();
    const auto forEachLine = [&](const auto& f) {
        for(int y = box.top; y < box.bottom; ++y) {
            f(y, region.GetLine(y));
        }
    };
    momentEigenvalues(forEachLine, region.GetArea(), smaller, larger);
}

void CalculateMomentEigenvalues(
    const DWORD* lines, int firstRow, int lineCount, int area, double& smaller, double& larger)
{
    // The area is the divisor of the means and moments, so it must equal the pixel count of the
    // lines.
    BObjAssert(area > 0);
    const auto forEachLine = [&](const auto& f) {
        // Rewinds to the first line for the second pass.
        const DWORD* line = lines;
        for(int y = firstRow; y < firstRow + lineCount; ++y) {
            f(y, line);
            while(*line != RLETerminator) {
                ++line;
            }
            // Steps over the terminator; a row without runs is a lone terminator and still uses up
            // one y.
            ++line;
        }
    };
    momentEigenvalues(forEachLine, area, smaller, larger);
}

} // namespace Image
