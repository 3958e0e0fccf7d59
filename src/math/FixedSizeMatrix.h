// A matrix of doubles stored as rows of CFixedSizeVector, all of one width.
#pragma once
#include "math/FixedSizeVector.h"

namespace Image {

class CFixedSizeMatrix {
public:
    // `height` rows of `width` zeros; each side must be at least 1.
    CFixedSizeMatrix(int width, int height);
    CFixedSizeMatrix(CFixedSizeMatrix&& other) noexcept = default;
    // Takes over the rows of the source, which is left with none.
    CFixedSizeMatrix& operator=(CFixedSizeMatrix&& other) noexcept = default;
    CFixedSizeMatrix(const CFixedSizeMatrix&) = delete;
    CFixedSizeMatrix& operator=(const CFixedSizeMatrix&) = delete;

    double& operator()(int row, int column) { return rows[row][column]; }
    double operator()(int row, int column) const { return rows[row][column]; }
    // The size of row 0; a matrix without rows (moved from) is an internal error.
    int GetWidth() const;
    CFixedSizeVector& GetRow(int index) { return rows[index]; }
    const CFixedSizeVector& GetRow(int index) const { return rows[index]; }
    // Copies the vector into the row; its size must be the width.
    void SetRow(int index, const CFixedSizeVector& vector);

private:
    BObj::CArray<CFixedSizeVector> rows;
};

} // namespace Image
