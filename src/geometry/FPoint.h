// The double point and the double rectangle shared by both geometry families.
#pragma once
#include "brioobj/Rect.h"

// A point of two doubles.
class CFPoint {
public:
    double x = 0.0;
    double y = 0.0;

    constexpr CFPoint() noexcept = default;
    constexpr CFPoint(double px, double py) noexcept : x(px), y(py) {}
    constexpr CFPoint(const BObj::CPoint& p) noexcept : x(p.x), y(p.y) {}

    constexpr void Offset(double dx, double dy) noexcept { x += dx; y += dy; }

    friend constexpr bool operator==(const CFPoint&, const CFPoint&) noexcept = default;
};

// A rectangle of four doubles; right and bottom are the largest coordinates
// it covers, not one past them.
class CFloatRect {
public:
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    constexpr CFloatRect() noexcept = default;
    constexpr CFloatRect(double l, double t, double r, double b) noexcept : left(l), top(t), right(r), bottom(b) {}

    constexpr double Width() const noexcept { return right - left; }
    constexpr double Height() const noexcept { return bottom - top; }

    friend constexpr bool operator==(const CFloatRect&, const CFloatRect&) noexcept = default;
};
