// Small dense linear algebra: 3 x 3 matrices (nine doubles in row-major
// order m0 m1 m2 / m3 m4 m5 / m6 m7 m8) and symmetric 2 x 2 eigenvalues.
#pragma once
#include "brioobj/Array.h"
#include "geometry/IntegerArithmetic.h"
#include "brioobj/Rect.h"
#include <array>

namespace Image {

class CSquareRealMatrix;

namespace LinearAlgebra {

// |det| < DBL_EPSILON.
bool IsSingular3x3(const double* m);
// The inverse; a singular matrix (|det| < DBL_EPSILON) is an internal error.
std::array<double, 9> Invert3x3(const double* m);
// The two eigenvalues of a symmetric matrix of order 2, the smaller first,
// replacing the array's content. Internal errors: another order, a matrix not
// symmetric within DBL_EPSILON, a negative or NaN discriminant.
void SymmetricEigenvalues2x2(const CSquareRealMatrix& matrix, BObj::CArray<double>& eigenvalues);

} // namespace LinearAlgebra

} // namespace Image

namespace Zentrope::Geometry {

// a.x * b.y - a.y * b.x with every product in 64 bits: no overflow for any
// 32-bit coordinates.
inline BObj::INT64 CrossProduct(const BObj::CPoint& a, const BObj::CPoint& b)
{
    return Zentrope::IntegerArithmetic::Cross64(a.x, a.y, b.x, b.y);
}

} // namespace Zentrope::Geometry
