// Integer and double segments, the segment intersection tests and the
// distances between points and segments.
#pragma once
#include "geometry/Distance.h"
#include "geometry/FPoint.h"
#include "geometry/Tolerance.h"
#include "brioobj/Rect.h"
#include <algorithm>

namespace Zentrope::Geometry {

class CSegment {
public:
    BObj::CPoint first;
    BObj::CPoint second;

    constexpr CSegment() noexcept = default;
    constexpr CSegment(const BObj::CPoint& p1, const BObj::CPoint& p2) noexcept : first(p1), second(p2) {}

    friend constexpr bool operator==(const CSegment&, const CSegment&) noexcept = default;
};

class CFloatSegment {
public:
    CFPoint first;
    CFPoint second;

    constexpr CFloatSegment() noexcept = default;
    constexpr CFloatSegment(const CFPoint& p1, const CFPoint& p2) noexcept : first(p1), second(p2) {}

    // The ends coincide within the tolerance.
    bool IsDegenerate() const noexcept;
    // The same as HasIntersection(*this, other).
    bool Intersects(const CFloatSegment& other) const noexcept;

    friend constexpr bool operator==(const CFloatSegment&, const CFloatSegment&) noexcept = default;
};

// The x or the y projections of the segments lie more than the tolerance
// apart: they do not intersect, and no ends coincide.
inline bool AreApart(const CFloatSegment& s1, const CFloatSegment& s2) noexcept
{
    const auto apart = [](double a1, double a2, double b1, double b2) {
        return std::max(std::min(a1, a2), std::min(b1, b2)) > std::min(std::max(a1, a2), std::max(b1, b2)) + Tolerance;
    };
    return apart(s1.first.x, s1.second.x, s2.first.x, s2.second.x)
        || apart(s1.first.y, s1.second.y, s2.first.y, s2.second.y);
}

// The segments touch or overlap (a shared end, a crossing, a common part).
bool HasIntersection(const CFloatSegment& s1, const CFloatSegment& s2) noexcept;
// The same test in exact integer arithmetic.
bool HasIntersection(const CSegment& s1, const CSegment& s2) noexcept;

// Squared distances of integer objects as exact fractions.
CDistance GetDistance(const BObj::CPoint& a, const BObj::CPoint& b) noexcept;
CDistance GetDistance(const BObj::CPoint& p, const CSegment& s);
// 0 / 1 when the segments intersect, else the least distance from an end of
// one to the other.
CDistance GetDistance(const CSegment& s1, const CSegment& s2);

// Squared distances of double objects.
CFloatDistance GetDistance(const CFPoint& a, const CFPoint& b) noexcept;
CFloatDistance GetDistance(const CFPoint& p, const CFloatSegment& s);
CFloatDistance GetDistance(const CFloatSegment& s1, const CFloatSegment& s2);

} // namespace Zentrope::Geometry
