// The low-resolution descriptor of an image or of a rectangle of it: a tiny
// gray thumbnail whose brightness is quantised to a few levels.
#pragma once
#include "brioobj/Array.h"
#include "brioobj/Rect.h"
#include "brioobj/Types.h"
#include <cstdint>

namespace Image {

class CLowResImageDescriptor {
public:
    // The thumbnail's size (both at least 1), the rectangle described (a
    // positive area inside the thumbnail), the level count (2 to 256) and
    // whether brightness was centred on the mean; values start at 0.
    // Anything else is an internal error.
    CLowResImageDescriptor(const BObj::CSize& size, const BObj::CRect& rect, int levels, bool centred);

    const BObj::CSize& GetSize() const { return size; }
    const BObj::CRect& GetRect() const { return rect; }
    int GetLevels() const { return levels; }
    bool IsCentred() const { return centred != 0; }
    // One byte per pixel of the rectangle, row by row.
    const BObj::CArray<BObj::BYTE>& GetValues() const { return values; }

    // The value of thumbnail pixel (x, y), inside the rectangle.
    BObj::BYTE GetValue(int x, int y) const { return values[indexOf(x, y)]; }
    // A pixel outside the rectangle or a value not below the level count is
    // an internal error.
    void SetValue(int x, int y, int value);

private:
    BObj::CSize size;
    BObj::CRect rect;
    int levels = 0;
    std::int32_t centred = 0;
    BObj::CArray<BObj::BYTE> values;

    int indexOf(int x, int y) const;
};

} // namespace Image
