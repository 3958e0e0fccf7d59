// The linear system of a projective transform between matched points, its
// solution, and the 3x3 matrix made from its eight parameters.
#pragma once
#include "image/Features.h"
#include "brioobj/Array.h"
#include <array>

namespace Image {

// One equation: eight coefficients and the right-hand side.
using CProjectiveEquation = std::array<double, 9>;

// Replaces the rows by the 2n equations of the points (x, y) of `first`
// carried to the points (u, v) of `second`: (x, y, 1, 0, 0, 0, -ux, -uy, u)
// and (0, 0, 0, x, y, 1, -vx, -vy, v). Arrays of unequal length are an
// internal error.
void BuildProjectiveTransformEquations(const BObj::CArray<CFeaturePoint>& first,
                                       const BObj::CArray<CFeaturePoint>& second,
                                       BObj::CArray<CProjectiveEquation>& rows);

// Solves eight equations (any other count is an internal error) by
// elimination without pivot search, on a copy: each column's pivot is the
// first row not yet a pivot with a non-zero entry there; every later row is
// reduced by it and values below 1e-6 in magnitude become 0. Replaces the
// solution by the eight values and returns true; false (solution untouched)
// when some column has no pivot.
bool SolveProjectiveEquations(const BObj::CArray<CProjectiveEquation>& rows, BObj::CArray<double>& solution);

// True when |det| of the row-major 3x3 matrix is at least the double epsilon.
bool IsProjectiveMatrixNonSingular(const double* matrix);

// Writes up to eight parameters row by row (more is an internal error),
// zeros after them, and 1 as the last element.
void ProjectiveMatrixFromParameters(const BObj::CArray<double>& parameters, double* matrix);

} // namespace Image
