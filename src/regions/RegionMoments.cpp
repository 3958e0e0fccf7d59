#include "regions/RegionMoments.h"
#include "math/LinearAlgebra.h"
#include "math/SquareRealMatrix.h"
#include "image/RunLine.h"

namespace Image {

void CalculateMomentEigenvalues(const IRegion& region, double& smaller, double& larger)
{
    BObjAssert(!region.IsEmpty());
    const BObj::CRect box = region.GetBoundingRect();
    const double area = region.GetArea();
    long long sumX = 0;
    long long sumY = 0;
    for(int y = box.top; y < box.bottom; ++y) {
        for(const DWORD* run = region.GetLine(y); *run != RLETerminator; ++run) {
            const long long s = RunStart(*run);
            const long long e = RunEnd(*run);
            sumX += (s + e - 1) * (e - s) / 2;
            sumY += (e - s) * y;
        }
    }
    const double meanX = sumX / area;
    const double meanY = sumY / area;
    CSquareRealMatrix moments;
    moments.Reset(2);
    for(int y = box.top; y < box.bottom; ++y) {
        const double dy = y - meanY;
        for(const DWORD* run = region.GetLine(y); *run != RLETerminator; ++run) {
            const double n = RunEnd(*run) - RunStart(*run);
            const double d = RunStart(*run) - meanX;
            // The sums of (x - mean)^2 and of (x - mean)(y - mean) over the run.
            moments[0] += (d * d + (2 * n - 1) * (n - 1) / 6 + (n - 1) * d) * n;
            moments[3] += dy * dy * n;
            const double c = (n * n * 0.5 + d * n - n * 0.5) * dy;
            moments[2] += c;
            moments[1] += c;
        }
    }
    for(int i = 0; i < 4; ++i) {
        moments[i] /= area;
    }
    BObj::CArray<double> eigenvalues;
    LinearAlgebra::SymmetricEigenvalues2x2(moments, eigenvalues);
    BObjAssert(eigenvalues.Size() == 2);
    smaller = eigenvalues[0];
    larger = eigenvalues[1];
}

} // namespace Image
