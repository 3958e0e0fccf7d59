/*
 * Closed-form 3 x 3 determinant, singularity test and inverse, and 2 x 2 eigenvalues, all without
 * iteration. The test and the inverse share one determinant and one limit, so a finite determinant
 * that passes the first is accepted by the second.
 */
#include "math/LinearAlgebra.h"
#include "math/SquareRealMatrix.h"
#include <cfloat>
#include <cmath>

namespace Image::LinearAlgebra {

namespace {

double Determinant3x3(const double* m)
{
    return m[0] * m[4] * m[8] - m[2] * m[4] * m[6] + m[3] * m[2] * m[7] - m[5] * m[0] * m[7]
        + m[1] * m[5] * m[6] - m[1] * m[3] * m[8];
}

} // namespace

bool IsSingular3x3(const double* m)
{
    BObjAssert(m != nullptr);
    return std::fabs(Determinant3x3(m)) < DBL_EPSILON;
}

std::array<double, 9> Invert3x3(const double* m)
{
    BObjAssert(m != nullptr);
    const double det = Determinant3x3(m);
    // Written so that a NaN determinant fails as well.
    BObjAssert(std::fabs(det) >= DBL_EPSILON);
    const double r = 1.0 / det;
    // The adjugate (transposed cofactors), row by row, scaled by 1 / det.
    return {
        (m[4] * m[8] - m[5] * m[7]) * r,
        (m[2] * m[7] - m[1] * m[8]) * r,
        (m[1] * m[5] - m[2] * m[4]) * r,
        (m[6] * m[5] - m[3] * m[8]) * r,
        (m[0] * m[8] - m[6] * m[2]) * r,
        (m[3] * m[2] - m[0] * m[5]) * r,
        (m[3] * m[7] - m[6] * m[4]) * r,
        (m[6] * m[1] - m[0] * m[7]) * r,
        (m[0] * m[4] - m[3] * m[1]) * r,
    };
}

void SymmetricEigenvalues2x2(const CSquareRealMatrix& matrix, BObj::CArray<double>& eigenvalues)
{
    BObjAssert(matrix.GetOrder() == 2);
    const double a = matrix[0];
    const double b = matrix[1];
    const double c = matrix[2];
    const double d = matrix[3];
    BObjAssert(std::fabs(c - b) <= DBL_EPSILON);
    const double disc = 4 * c * c + (a - d) * (a - d);
    // A sum of squares can fail this only as a NaN.
    BObjAssert(disc >= 0);
    const double r = std::sqrt(disc);
    eigenvalues.DeleteAll();
    // r is not negative, so the smaller value comes first: rows 2 1 / 1 2 give disc = 4, r = 2 and
    // the values 1 and 3.
    eigenvalues.Add((d + a - r) * 0.5);
    eigenvalues.Add((d + a + r) * 0.5);
}

} // namespace Image::LinearAlgebra
