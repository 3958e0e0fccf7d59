/*
 * Sets up and solves the linear equations for the eight free elements of a 3 x 3 projective matrix
 * whose ninth is fixed at 1. Four point pairs yield the eight rows the solver demands; its
 * solution can then be laid out as a matrix and tested for singularity.
 */
#include "math/ProjectiveEquations.h"
#include "math/LinearAlgebra.h"
#include "brioobj/Errors.h"
#include <cmath>

namespace Image {

namespace {

// Also the index of the right-hand side within a row.
constexpr int UnknownsCount = 8;
constexpr double NegligibleValue = 1e-6;

// The position of the first row not yet a pivot whose entry in the column is
// non-zero; -1 when there is none.
int findPivot(const BObj::CArray<CProjectiveEquation>& rows, const bool* isPivot, int column)
{
    for(int r = 0; r < rows.Size(); ++r) {
        if(!isPivot[r] && rows[r][column] != 0.0) {
            return r;
        }
    }
    return -1;
}

// Rows above the pivot are left alone: those not yet pivots already hold zero in this column,
// because the pivot is the first that does not.
void reduceRowsAfter(BObj::CArray<CProjectiveEquation>& rows, int pivotRow, int column)
{
    const CProjectiveEquation& pivot = rows[pivotRow];
    for(int r = pivotRow + 1; r < rows.Size(); ++r) {
        CProjectiveEquation& row = rows[r];
        if(row[column] == 0.0) {
            continue;
        }
        const double f = row[column] / pivot[column];
        // Columns to the left need no work, since the pivot row is already zero there. The cutoff
        // clears rounding residue, which the exact zero test in findPivot would otherwise take for
        // a pivot.
        for(int k = column; k <= UnknownsCount; ++k) {
            row[k] -= f * pivot[k];
            if(std::fabs(row[k]) < NegligibleValue) {
                row[k] = 0.0;
            }
        }
    }
}

} // namespace

void BuildProjectiveTransformEquations(const BObj::CArray<CFeaturePoint>& first,
                                       const BObj::CArray<CFeaturePoint>& second,
                                       BObj::CArray<CProjectiveEquation>& rows)
{
    BObjAssert(first.Size() == second.Size());
    rows.DeleteAll();
    for(int k = 0; k < first.Size(); ++k) {
        const double x = first[k].Position.x;
        const double y = first[k].Position.y;
        const double u = second[k].Position.x;
        const double v = second[k].Position.y;
        // From u = (m0*x + m1*y + m2) / (m6*x + m7*y + 1), multiplied out. The pair (2,3) to (4,5)
        // gives 2, 3, 1, 0, 0, 0, -8, -12 | 4.
        rows.Add(CProjectiveEquation{x, y, 1.0, 0.0, 0.0, 0.0, -u * x, -u * y, u});
        rows.Add(CProjectiveEquation{0.0, 0.0, 0.0, x, y, 1.0, -v * x, -v * y, v});
    }
}

bool SolveProjectiveEquations(const BObj::CArray<CProjectiveEquation>& rows, BObj::CArray<double>& solution)
{
    BObjAssert(rows.Size() == UnknownsCount);
    BObj::CArray<CProjectiveEquation> work = rows;
    bool isPivot[UnknownsCount] = {};
    int pivotOf[UnknownsCount] = {};
    for(int c = 0; c < UnknownsCount; ++c) {
        const int pivot = findPivot(work, isPivot, c);
        // Happens, for example, when two of the four pairs are identical: their rows cancel to
        // zero.
        if(pivot < 0) {
            return false;
        }
        isPivot[pivot] = true;
        pivotOf[c] = pivot;
        reduceRowsAfter(work, pivot, c);
    }
    double values[UnknownsCount] = {};
    // Back substitution: the pivot row of column c has zeros before c, so it involves just
    // values[c] and the values already found.
    for(int c = UnknownsCount - 1; c >= 0; --c) {
        const CProjectiveEquation& row = work[pivotOf[c]];
        double rightSide = row[UnknownsCount];
        for(int k = c + 1; k < UnknownsCount; ++k) {
            rightSide -= row[k] * values[k];
        }
        values[c] = rightSide / row[c];
    }
    solution.DeleteAll();
    solution.Add(values, UnknownsCount);
    return true;
}

bool IsProjectiveMatrixNonSingular(const double* matrix)
{
    return !LinearAlgebra::IsSingular3x3(matrix);
}

void ProjectiveMatrixFromParameters(const BObj::CArray<double>& parameters, double* matrix)
{
    BObjAssert(parameters.Size() <= UnknownsCount);
    for(int k = 0; k < UnknownsCount; ++k) {
        // Six parameters thus give an affine matrix with the last row 0 0 1.
        matrix[k] = k < parameters.Size() ? parameters[k] : 0.0;
    }
    matrix[UnknownsCount] = 1.0;
}

} // namespace Image
