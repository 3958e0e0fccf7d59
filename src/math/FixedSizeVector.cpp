/*
 * Fills, zeroes, adds and divides a vector of doubles in place, without changing its element count
 * after construction.
 */
#include "math/FixedSizeVector.h"

namespace Image {

CFixedSizeVector::CFixedSizeVector(int size)
{
    BObjAssert(size >= 1);
    elements.Add(0.0, size);
}

void CFixedSizeVector::SetZero()
{
    for(double& value : elements) {
        value = 0.0;
    }
}

CFixedSizeVector& CFixedSizeVector::operator+=(const CFixedSizeVector& other)
{
    // Checked before the loop, which indexes the other vector by this one's size.
    BObjAssert(other.Size() == Size());
    for(int i = 0; i < Size(); i++) {
        elements[i] += other.elements[i];
    }
    return *this;
}

CFixedSizeVector& CFixedSizeVector::operator/=(double divisor)
{
    BObjAssert(divisor != 0.0);
    for(double& value : elements) {
        value /= divisor;
    }
    return *this;
}

} // namespace Image
