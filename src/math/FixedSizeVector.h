// A vector of doubles whose size is fixed at construction.
#pragma once
#include "brioobj/Array.h"

namespace Image {

class CFixedSizeVector {
public:
    // `size` elements, all 0.0; a size below 1 is an internal error.
    explicit CFixedSizeVector(int size);

    int Size() const { return elements.Size(); }
    // Index errors are internal errors.
    double& operator[](int index) { return elements[index]; }
    double operator[](int index) const { return elements[index]; }
    const BObj::CArray<double>& GetArray() const { return elements; }

    void SetZero();
    // Element-wise addition; the sizes must be equal.
    CFixedSizeVector& operator+=(const CFixedSizeVector& other);
    // The divisor must not be 0.0 (nor -0.0).
    CFixedSizeVector& operator/=(double divisor);

private:
    BObj::CArray<double> elements;
};

} // namespace Image
