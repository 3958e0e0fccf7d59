/*
 * Tests segments for intersection and computes squared distances between points and segments, once
 * for integers and once for doubles. A distance between segments is 0 if they intersect, else the
 * least of four end-to-segment distances, and each of those falls back to a point-to-point
 * distance when the nearest place is an end. Integer results are fractions built by MakeDistance,
 * with 128-bit intermediates because the squares can outgrow 64 bits.
 */
#include "geometry/Segment.h"
#include "geometry/FloatLine.h"
#include "geometry/IntegerArithmetic.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <bit>
#include <limits>
#include <utility>
#include <cmath>

namespace Zentrope::Geometry {

using namespace IntegerArithmetic;

namespace {

// The two ranges [min(a1, a2), max(a1, a2)] and [min(b1, b2), max(b1, b2)] overlap.
bool RangesOverlap(double a1, double a2, double b1, double b2) noexcept
{
    // The greater lower end must not pass the lesser upper end. Ranges that merely touch, such as
    // [0, 2] and [2, 5], count as overlapping.
    return std::max(std::min(a1, a2), std::min(b1, b2)) <= std::min(std::max(a1, a2), std::max(b1, b2));
}

// Two values of the same strict sign.
template<class T>
bool SameStrictSign(T d1, T d2) noexcept
{
    // Zero matches neither sign, so an end lying exactly on the other segment's line is not taken
    // as separated from it.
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
    // This test is what separates segments on one line: for (0,0)-(1,0) and (2,0)-(3,0) all the
    // cross products are 0, and only the x ranges show the gap.
    if(!RangesOverlap(s1.first.x, s1.second.x, s2.first.x, s2.second.x)
        || !RangesOverlap(s1.first.y, s1.second.y, s2.first.y, s2.second.y)) {
        return false;
    }
    // Both ends of s2 strictly on one side of the line through s1 rule out contact. The mirrored
    // test below is needed too, as s2 may cross that line beyond the ends of s1.
    if(SameStrictSign(Cross(s1.first, s1.second, s2.first), Cross(s1.first, s1.second, s2.second))) {
        return false;
    }
    return !SameStrictSign(Cross(s2.first, s2.second, s1.first), Cross(s2.first, s2.second, s1.second));
}

constexpr UInt128 MaxUnsigned64 = std::numeric_limits<BObj::UINT64>::max();

int BitWidth(UInt128 value) noexcept
{
    const auto high = static_cast<BObj::UINT64>(value >> 64);
    return high != 0 ? 64 + std::bit_width(high) : std::bit_width(static_cast<BObj::UINT64>(value));
}

UInt128 GreatestCommonDivisor(UInt128 a, UInt128 b) noexcept
{
    // Euclid's algorithm; when a is less than b the first round merely swaps them. The result is
    // nonzero as long as one argument is.
    while(b != 0) {
        a %= b;
        std::swap(a, b);
    }
    return a;
}

// The fraction numerator / denominator (denominator > 0) as a distance:
// exact when it fits in 64 bits, reduced if need be; otherwise the fraction
// with a power-of-two denominator nearest below it, which keeps 64
// significant bits of the value.
CDistance MakeDistance(UInt128 numerator, UInt128 denominator)
{
    // The reduction is skipped when both parts already fit, so a fraction such as 1600 / 100 is
    // kept unreduced.
    if(numerator > MaxUnsigned64 || denominator > MaxUnsigned64) {
        const UInt128 divisor = GreatestCommonDivisor(numerator, denominator);
        numerator /= divisor;
        denominator /= divisor;
    }
    if(numerator <= MaxUnsigned64 && denominator <= MaxUnsigned64) {
        return CDistance(static_cast<BObj::UINT64>(numerator), static_cast<BObj::UINT64>(denominator));
    }
    if(denominator > MaxUnsigned64) {
        // Dropping the same number of low bits from both parts nearly keeps their ratio. The
        // denominator is left with exactly 64 bits, so it cannot become zero.
        const int shift = BitWidth(denominator) - 64;
        numerator >>= shift;
        denominator >>= shift;
    }
    const UInt128 whole = numerator / denominator;
    const UInt128 rest = numerator % denominator;
    // A whole part this wide leaves no room for fraction bits; beyond 64 bits it is capped at the
    // greatest 64-bit value.
    if(BitWidth(whole) >= 64) {
        return CDistance(static_cast<BObj::UINT64>(std::min(whole, MaxUnsigned64)), 1);
    }
    // The shift fills 63 bits: a whole part of 5 takes 3 bits, so the shift is 60 and the
    // denominator 2^60. The rest is below 2^64 and the shift at most 63, so rest << shift stays
    // within 128 bits.
    const int shift = 63 - BitWidth(whole);
    const UInt128 scaled = (whole << shift) + (rest << shift) / denominator;
    return CDistance(static_cast<BObj::UINT64>(scaled), BObj::UINT64(1) << shift);
}

// The squared length |q - p|² of an integer difference formed in 64 bits.
BObj::UINT64 SquaredLength64(const BObj::CPoint& p, const BObj::CPoint& q) noexcept
{
    // A negative difference wraps when made unsigned, but its square modulo 2^64 is still right:
    // -3 gives 9.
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
    if(AreApart(s1, s2)) {
        return false;
    }
    // Ends within the tolerance count as contact here, because the cross product tests that follow
    // have no tolerance and could miss a tiny gap.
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
    const std::int64_t dx = Difference64(s.second.x, s.first.x);
    const std::int64_t dy = Difference64(s.second.y, s.first.y);
    const std::int64_t px = Difference64(p.x, s.first.x);
    const std::int64_t py = Difference64(p.y, s.first.y);
    const Int128 dot = Dot128(dx, dy, px, py);
    // The foot of the perpendicular lies at or before the first end. A segment of zero length also
    // leaves here with dot 0, so no zero denominator gets further.
    if(dot <= 0) {
        return GetDistance(p, s.first);
    }
    const UInt128 squaredLength = static_cast<UInt128>(Dot128(dx, dy, dx, dy));
    if(static_cast<double>(dot) >= static_cast<double>(squaredLength)) {
        return GetDistance(p, s.second);
    }
    // The distance from the segment's line: (a·x + b·y + c)² / (a² + b²) with
    // a·x + b·y + c = (s.second - s.first) x (p - s.first).
    const Int128 cross = Cross128(dx, dy, px, py);
    UInt128 magnitude = static_cast<UInt128>(cross < 0 ? -cross : cross);
    UInt128 denominator = squaredLength;
    // Halving the magnitude and quartering the denominator keeps the ratio, up to the bits
    // dropped. The magnitude is below 2^65, so after halving its square fits in 128 bits.
    if(magnitude > MaxUnsigned64) {
        // Both ends and p lie near the far corners of the coordinate range.
        magnitude >>= 1;
        denominator >>= 2;
    }
    // For the segment (0,0)-(10,0) and p = (3,4), dot is 30, the squared length 100 and the cross
    // product 40, giving 1600 / 100, a squared distance of 16.
    return MakeDistance(magnitude * magnitude, denominator);
}

CDistance GetDistance(const CSegment& s1, const CSegment& s2)
{
    if(HasIntersection(s1, s2)) {
        return CDistance(0, 1);
    }
    // Segments that do not meet are nearest to each other at an end of one of them, so these four
    // candidates are enough.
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
    // Here u lies strictly between 0 and the squared length, so the segment has a length and its
    // line a direction. Squaring drops the sign that tells the side.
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
