// Integer points, sizes and rectangles of image coordinates (y grows downwards).
// A rectangle's right and bottom are exclusive: (0, 0, 3, 2) covers 3 x 2 pixels.
#pragma once
#include "brioobj/Types.h"
#include <algorithm>

namespace BObj {

struct CSize {
    int cx = 0;
    int cy = 0;

    constexpr CSize() noexcept = default;
    constexpr CSize(int width, int height) noexcept : cx(width), cy(height) {}

    friend constexpr bool operator==(const CSize&, const CSize&) noexcept = default;
};

struct CPoint {
    int x = 0;
    int y = 0;

    constexpr CPoint() noexcept = default;
    constexpr CPoint(int px, int py) noexcept : x(px), y(py) {}

    constexpr void Offset(int dx, int dy) noexcept { x += dx; y += dy; }
    constexpr void Offset(const CPoint& delta) noexcept { Offset(delta.x, delta.y); }

    constexpr CPoint& operator+=(const CPoint& d) noexcept { Offset(d.x, d.y); return *this; }
    constexpr CPoint& operator-=(const CPoint& d) noexcept { Offset(-d.x, -d.y); return *this; }
    constexpr CPoint& operator+=(const CSize& d) noexcept { Offset(d.cx, d.cy); return *this; }
    constexpr CPoint& operator-=(const CSize& d) noexcept { Offset(-d.cx, -d.cy); return *this; }
    friend constexpr CPoint operator+(CPoint a, const CPoint& b) noexcept { return a += b; }
    friend constexpr CPoint operator-(CPoint a, const CPoint& b) noexcept { return a -= b; }
    friend constexpr CPoint operator+(CPoint a, const CSize& b) noexcept { return a += b; }
    friend constexpr CPoint operator-(CPoint a, const CSize& b) noexcept { return a -= b; }
    constexpr CPoint operator-() const noexcept { return CPoint(-x, -y); }

    friend constexpr bool operator==(const CPoint&, const CPoint&) noexcept = default;
};

class CRect {
public:
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr CRect() noexcept = default;
    constexpr CRect(int l, int t, int r, int b) noexcept : left(l), top(t), right(r), bottom(b) {}
    constexpr CRect(const CPoint& topLeft, const CSize& size) noexcept :
        left(topLeft.x), top(topLeft.y), right(topLeft.x + size.cx), bottom(topLeft.y + size.cy) {}
    constexpr CRect(const CPoint& topLeft, const CPoint& bottomRight) noexcept :
        left(topLeft.x), top(topLeft.y), right(bottomRight.x), bottom(bottomRight.y) {}

    constexpr int Width() const noexcept { return right - left; }
    constexpr int Height() const noexcept { return bottom - top; }
    constexpr CSize Size() const noexcept { return CSize(Width(), Height()); }
    // Width times height in 64 bits (no overflow for any int rectangle).
    constexpr INT64 Area() const noexcept { return static_cast<INT64>(Width()) * Height(); }
    constexpr int HalfPerimeter() const noexcept { return Width() + Height(); }

    // Corners as stored: right and bottom are the exclusive bounds.
    constexpr CPoint TopLeft() const noexcept { return CPoint(left, top); }
    constexpr CPoint TopRight() const noexcept { return CPoint(right, top); }
    constexpr CPoint BottomLeft() const noexcept { return CPoint(left, bottom); }
    constexpr CPoint BottomRight() const noexcept { return CPoint(right, bottom); }
    // The integer centre: each coordinate the truncated mean of its bounds.
    constexpr CPoint CenterPoint() const noexcept
    {
        return CPoint(static_cast<int>((static_cast<INT64>(left) + right) / 2),
            static_cast<int>((static_cast<INT64>(top) + bottom) / 2));
    }

    // Empty: no pixel inside (left >= right or top >= bottom).
    constexpr bool IsRectEmpty() const noexcept { return left >= right || top >= bottom; }
    // Null: all four bounds zero.
    constexpr bool IsRectNull() const noexcept { return left == 0 && top == 0 && right == 0 && bottom == 0; }

    constexpr void SetRect(int l, int t, int r, int b) noexcept { left = l; top = t; right = r; bottom = b; }
    constexpr void SetRectEmpty() noexcept { SetRect(0, 0, 0, 0); }

    constexpr void OffsetRect(int dx, int dy) noexcept { left += dx; right += dx; top += dy; bottom += dy; }
    constexpr void OffsetRect(const CPoint& d) noexcept { OffsetRect(d.x, d.y); }

    // Grows every side outwards (negative amounts shrink).
    constexpr void InflateRect(int l, int t, int r, int b) noexcept { left -= l; top -= t; right += r; bottom += b; }
    constexpr void InflateRect(int dx, int dy) noexcept { InflateRect(dx, dy, dx, dy); }
    constexpr void InflateRect(int d) noexcept { InflateRect(d, d, d, d); }
    // Moves every side inwards (negative amounts grow).
    constexpr void DeflateRect(int l, int t, int r, int b) noexcept { InflateRect(-l, -t, -r, -b); }
    constexpr void DeflateRect(int dx, int dy) noexcept { DeflateRect(dx, dy, dx, dy); }
    constexpr void DeflateRect(int d) noexcept { DeflateRect(d, d, d, d); }

    // Swaps the bounds where left > right or top > bottom.
    constexpr void NormalizeRect() noexcept
    {
        if(left > right) std::swap(left, right);
        if(top > bottom) std::swap(top, bottom);
    }

    // The pixel lies inside: left <= x < right and top <= y < bottom.
    constexpr bool PtInRect(const CPoint& p) const noexcept
    {
        return left <= p.x && p.x < right && top <= p.y && p.y < bottom;
    }
    // The other rectangle lies entirely inside this one (shared borders count).
    constexpr bool IncludesRect(const CRect& r) const noexcept
    {
        return left <= r.left && top <= r.top && r.right <= right && r.bottom <= bottom;
    }

    // Sets this to the common part of a and b. When it is empty this becomes
    // (0, 0, 0, 0) and the answer is false.
    constexpr bool IntersectRect(const CRect& a, const CRect& b) noexcept
    {
        const CRect r(std::max(a.left, b.left), std::max(a.top, b.top),
            std::min(a.right, b.right), std::min(a.bottom, b.bottom));
        if(r.IsRectEmpty()) {
            SetRectEmpty();
            return false;
        }
        *this = r;
        return true;
    }
    // Sets this to the smallest rectangle holding a and b; an empty rectangle
    // contributes nothing. When both are empty this becomes (0, 0, 0, 0) and
    // the answer is false.
    constexpr bool UnionRect(const CRect& a, const CRect& b) noexcept
    {
        if(a.IsRectEmpty() && b.IsRectEmpty()) {
            SetRectEmpty();
            return false;
        }
        if(a.IsRectEmpty()) {
            *this = b;
        } else if(b.IsRectEmpty()) {
            *this = a;
        } else {
            *this = CRect(std::min(a.left, b.left), std::min(a.top, b.top),
                std::max(a.right, b.right), std::max(a.bottom, b.bottom));
        }
        return true;
    }

    friend constexpr bool operator==(const CRect&, const CRect&) noexcept = default;
};

} // namespace BObj
