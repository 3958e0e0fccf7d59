// The planar model (a similarity of the plane: one scale, one rotation, one
// shift) and its robust estimation from point matches.
#pragma once
#include "geometry/FPoint.h"
#include "brioobj/Array.h"
#include <array>

// One match between two point arrays: an index into the first and one into
// the second.
struct CPointMatch {
    int First = 0;
    int Second = 0;
};

namespace Image {

// The matrix [[s cos a, -s sin a, tx], [s sin a, s cos a, ty], [0, 0, 1]] and
// its inverse, kept consistent. Parameters are (scale, angle in radians,
// shift x, shift y); a scale whose square is below the double epsilon makes
// the matrix singular, an internal error.
class CPlanarModel {
public:
    CPlanarModel();
    explicit CPlanarModel(const double* parameters);

    void SetParameters(const double* parameters);
    CFPoint Project(const CFPoint& point) const;
    CFPoint ProjectBack(const CFPoint& point) const;

private:
    std::array<double, 9> matrix{};
    std::array<double, 9> inverse{};
};

// Fits a planar model to the matches by trying pairs of them (at most
// maxTrials pairs, chosen by a generator seeded with 42, so equal inputs give
// equal results) and keeping the candidate of least truncated symmetric
// transfer error. On success writes (scale, angle, shift x, shift y) to
// parameters, replaces the matches by those within the threshold (in their
// order) and returns true; without any candidate returns false and changes
// nothing. Every index of the matches must be valid (internal error).
bool EstimatePlanarModelRobustly(const BObj::CArray<CFPoint>& firstPoints, const BObj::CArray<CFPoint>& secondPoints,
                                 int threshold, int maxTrials, BObj::CArray<CPointMatch>& matches, double* parameters);

// The sum over the matches of the symmetric transfer error under the matrix,
// each term capped at the threshold. The matrix must be non-singular.
double EvaluatePlanarModelCost(const BObj::CArray<CFPoint>& firstPoints, const BObj::CArray<CFPoint>& secondPoints,
                               const BObj::CArray<CPointMatch>& matches, int threshold, const double* matrix);

} // namespace Image
