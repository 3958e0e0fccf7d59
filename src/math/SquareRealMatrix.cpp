#include "math/SquareRealMatrix.h"

namespace Image {

void CSquareRealMatrix::Reset(int n)
{
    BObjAssert(n >= 1 && n <= 46340); // n * n stays a valid element count
    order = n;
    elements.DeleteAll();
    elements.Add(0.0, n * n);
}

} // namespace Image
