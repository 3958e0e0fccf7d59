/*
 * Keeps a descriptor's pixels in one byte array, sized once at construction after the shape is
 * checked; reads and writes take thumbnail coordinates and share one index function, which rejects
 * pixels outside the rectangle.
 */
#include "retrieval/LowResImageDescriptor.h"
#include "brioobj/Errors.h"

namespace Image {

CLowResImageDescriptor::CLowResImageDescriptor(const BObj::CSize& size, const BObj::CRect& rect, int levels,
                                               bool centred) :
    size(size), rect(rect), levels(levels), centred(centred ? 1 : 0)
{
    BObjAssert(size.cx >= 1 && size.cy >= 1);
    BObjAssert(rect.Width() > 0 && rect.Height() > 0);
    BObjAssert(rect.left >= 0 && rect.top >= 0 && rect.right <= size.cx && rect.bottom <= size.cy);
    BObjAssert(levels >= 2 && levels <= 256);
    values.SetSize(rect.Width() * rect.Height());
}

int CLowResImageDescriptor::indexOf(int x, int y) const
{
    BObjAssert(x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom);
    // With left 2, top 1 and width 4, pixel (3, 2) has index 4 * 1 + 1 = 5.
    return rect.Width() * (y - rect.top) + (x - rect.left);
}

void CLowResImageDescriptor::SetValue(int x, int y, int value)
{
    const int index = indexOf(x, y);
    BObjAssert(value >= 0 && value < levels);
    // The level count is at most 256, so the value is at most 255 and fits the byte.
    values[index] = static_cast<BObj::BYTE>(value);
}

} // namespace Image
