// A square matrix of doubles whose order is set at run time; element (i, j)
// at the flat index i * n + j.
#pragma once
#include "brioobj/FastArray.h"

namespace Image {

class CSquareRealMatrix {
public:
    CSquareRealMatrix() = default;

    // Order n (at least 1, an internal error otherwise), n * n zeros.
    void Reset(int order);
    int GetOrder() const { return order; }
    // Index errors are internal errors.
    double& operator[](int index) { return elements[index]; }
    double operator[](int index) const { return elements[index]; }

private:
    BObj::CFastArray<double, 1> elements;
    int order = 0;
};

} // namespace Image
