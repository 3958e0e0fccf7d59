#include "geometry/Segment.h"
#include "geometry/FloatLine.h"
#include "geometry/IntegerArithmetic.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <cmath>

namespace Zentrope::Geometry {

using namespace IntegerArithmetic;

namespace {

// The two ranges [min(a1, a2), max(a1, a2)] and [min(b1, b2), max(b1, b2)] overlap.
bool RangesOverlap(double a1, double a2, double b1, double b2) noexcept
{
    return std::max(std::min(a1, a2), std::min(b1, b2)) <= std::min(std::max(a1, a2), std::max(b1, b2));
}

// Two values of the same strict sign.
template<class T>
bool SameStrictSign(T d1, T d2) noexcept
{
    return (d1 < 0 && d2 < 0) || (d1 > 0 && d2 > 0);
}

double Cross(const CFPoint& origin, const CFPoint& head, const CFPoint& p) noexcept
{
    return (head.x - origin.x) * (p.y - origin.y) - (head.y - origin.y) * (p.x - origin.x);
}

std::int64_t Cross(const BObj::CPoint& origin, const BObj::CPoint& head, const BObj::CPoint& p) noexcept
{
    return Cross64(Sub32(head.x, origin.x), Sub32(head.y, origin.y), Sub32(p.x, origin.x), Sub32(p.y, origin.y));
}

// The shared steps of both intersection tests once the ends are known to differ.
template<class TSegment>
bool HaveCrossingOrContact(const TSegment& s1, const TSegment& s2) noexcept
{
    if(!RangesOverlap(s1.first.x, s1.second.x, s2.first.x, s2.second.x)
        || !RangesOverlap(s1.first.y, s1.second.y, s2.first.y, s2.second.y)) {
        return false;
    }
    if(SameStrictSign(Cross(s1.first, s1.second, s2.first), Cross(s1.first, s1.second, s2.second))) {
        return false;
    }
    return !SameStrictSign(Cross(s2.first, s2.second, s1.first), Cross(s2.first, s2.second, s1.second));
}

// The squared length |q - p|² of an integer difference formed in 64 bits.
BObj::UINT64 SquaredLength64(const BObj::CPoint& p, const BObj::CPoint& q) noexcept
{
    const BObj::UINT64 dx = static_cast<BObj::UINT64>(static_cast<std::int64_t>(q.x) - p.x);
    const BObj::UINT64 dy = static_cast<BObj::UINT64>(static_cast<std::int64_t>(q.y) - p.y);
    return dx * dx + dy * dy;
}

} // namespace

bool CFloatSegment::IsDegenerate() const noexcept
{
    return IsSamePoint(first, second);
}

bool CFloatSegment::Intersects(const CFloatSegment& other) const noexcept
{
    return HasIntersection(*this, other);
}

bool HasIntersection(const CFloatSegment& s1, const CFloatSegment& s2) noexcept
{
    if(IsSamePoint(s1.first, s2.first) || IsSamePoint(s1.first, s2.second)
        || IsSamePoint(s1.second, s2.first) || IsSamePoint(s1.second, s2.second)) {
        return true;
    }
    return HaveCrossingOrContact(s1, s2);
}

bool HasIntersection(const CSegment& s1, const CSegment& s2) noexcept
{
    if(s1.first == s2.first || s1.first == s2.second || s1.second == s2.first || s1.second == s2.second) {
        return true;
    }
    return HaveCrossingOrContact(s1, s2);
}

CDistance GetDistance(const BObj::CPoint& a, const BObj::CPoint& b) noexcept
{
    return CDistance(SquaredLength64(a, b), 1);
}

CDistance GetDistance(const BObj::CPoint& p, const CSegment& s)
{
    const std::int64_t dot = Dot64(Sub32(s.second.x, s.first.x), Sub32(s.second.y, s.first.y),
        Sub32(p.x, s.first.x), Sub32(p.y, s.first.y));
    if(dot <= 0) {
        return GetDistance(p, s.first);
    }
    if(static_cast<double>(dot) >= static_cast<double>(SquaredLength64(s.first, s.second))) {
        return GetDistance(p, s.second);
    }
    const CLine line(s.first, s.second);
    const std::int64_t value = Add64(Add64(Mul64(line.A(), p.x), Mul64(line.B(), p.y)), line.C());
    const BObj::UINT64 magnitude = value < 0 ? BObj::UINT64(0) - static_cast<BObj::UINT64>(value)
                                             : static_cast<BObj::UINT64>(value);
    // Each square is formed in 32 bits (as unsigned: a square is never negative).
    const auto square32 = [](int v) {
        return static_cast<BObj::UINT64>(static_cast<std::uint32_t>(v) * static_cast<std::uint32_t>(v));
    };
    const BObj::UINT64 denominator = square32(line.A()) + square32(line.B());
    BObjAssert(denominator != 0);
    return CDistance(magnitude * magnitude, denominator);
}

CDistance GetDistance(const CSegment& s1, const CSegment& s2)
{
    if(HasIntersection(s1, s2)) {
        return CDistance(0, 1);
    }
    const CDistance candidates[] = {GetDistance(s1.first, s2), GetDistance(s1.second, s2),
        GetDistance(s2.first, s1), GetDistance(s2.second, s1)};
    CDistance least = candidates[0];
    for(const CDistance& d : candidates) {
        if(d < least) {
            least = d;
        }
    }
    return least;
}

CFloatDistance GetDistance(const CFPoint& a, const CFPoint& b) noexcept
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    return CFloatDistance(dx * dx + dy * dy);
}

CFloatDistance GetDistance(const CFPoint& p, const CFloatSegment& s)
{
    const CFloatVector along(s.first, s.second);
    const double u = DotProduct(along, CFloatVector(s.first, p));
    if(u <= 0) {
        return GetDistance(p, s.first);
    }
    if(u >= along.GetSquaredLength().GetSquared()) {
        return GetDistance(p, s.second);
    }
    const double d = CFloatLine(s).GetSignedDistance(p);
    return CFloatDistance(d * d);
}

CFloatDistance GetDistance(const CFloatSegment& s1, const CFloatSegment& s2)
{
    if(HasIntersection(s1, s2)) {
        return CFloatDistance(0.0);
    }
    const CFloatDistance candidates[] = {GetDistance(s1.first, s2), GetDistance(s1.second, s2),
        GetDistance(s2.first, s1), GetDistance(s2.second, s1)};
    CFloatDistance least = candidates[0];
    for(const CFloatDistance& d : candidates) {
        if(d < least) {
            least = d;
        }
    }
    return least;
}

} // namespace Zentrope::Geometry
