/*
 * Builds a matrix as an array of equally long rows and keeps that width by refusing a replacement
 * row of another size.
 */
#include "math/FixedSizeMatrix.h"

namespace Image {

CFixedSizeMatrix::CFixedSizeMatrix(int width, int height)
{
    BObjAssert(width >= 1);
    BObjAssert(height >= 1);
    rows.Add(CFixedSizeVector(width), height);
}

int CFixedSizeMatrix::GetWidth() const
{
    BObjAssert(!rows.IsEmpty());
    return rows[0].Size();
}

void CFixedSizeMatrix::SetRow(int index, const CFixedSizeVector& vector)
{
    BObjAssert(!rows.IsEmpty());
    BObjAssert(vector.Size() == GetWidth());
    rows[index] = vector;
}

} // namespace Image
