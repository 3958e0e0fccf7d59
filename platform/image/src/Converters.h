// Coordinate converters made inside the module (transformers append them).
#pragma once
#include "image/CoordinatesConverter.h"

namespace Image::Detail {

// A 3 x 3 matrix, row by row, mapping source points to result points.
struct CMatrix3 {
    double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    static CMatrix3 Scale(double sx, double sy);
    static CMatrix3 Shift(double dx, double dy);
    friend CMatrix3 operator*(const CMatrix3& a, const CMatrix3& b);
    // Internal error for a singular matrix.
    CMatrix3 Inverse() const;
};

BObj::CPtr<ICoordinatesConverter> CreateMatrixConverter(const BObj::CSize& sourceSize,
    const BObj::CSize& resultSize, const CMatrix3& matrix);
BObj::CPtr<ICoordinatesConverter> CreateIdentityConverter(const BObj::CSize& size);
BObj::CPtr<ICoordinatesConverter> CreateScaleConverter(const BObj::CSize& sourceSize, const BObj::CSize& resultSize);

} // namespace Image::Detail
