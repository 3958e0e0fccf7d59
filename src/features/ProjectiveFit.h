// The projective transform that fits many matched points best: the
// least-squares solution of their projective equations, and its refinement
// to the smallest transfer distances.
#pragma once
#include "image/Features.h"
#include "brioobj/Array.h"

namespace Image {

// The row-major matrix (last entry 1) carrying `first` onto `second` that
// minimises the sum of squares of the projective equations of the pairs
// (BuildProjectiveTransformEquations), solved on coordinates moved to their
// centroid and scaled to a mean distance of sqrt(2) (the equations of pixel
// coordinates mix entries of 1 and of 1e5 and lose their precision).
// Arrays of unequal length are an internal error; false (matrix untouched)
// with fewer than 4 pairs or pairs that fix no transform (collinear points).
bool FitProjectiveMatrix(const BObj::CArray<CFeaturePoint>& first, const BObj::CArray<CFeaturePoint>& second,
                         double* matrix);

// From the given matrix, minimises the sum over the pairs of rho(|second -
// matrix(first)|) by Levenberg-Marquardt steps over the eight free entries
// (the last stays 1), at most `iterations` of them; rho is the square up to
// `robustScale` pixels and grows linearly beyond it, so that a few wrong
// pairs pull less. The matrix only changes by steps that lower the sum.
void RefineProjectiveMatrix(const BObj::CArray<CFeaturePoint>& first, const BObj::CArray<CFeaturePoint>& second,
                            int iterations, double robustScale, double* matrix);

} // namespace Image
