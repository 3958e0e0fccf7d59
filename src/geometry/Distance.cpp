/*
 * Compares squared distances held as fractions, exactly by cross products while these fit in 64
 * bits and through square roots in doubles otherwise.
 */
#include "geometry/Distance.h"
#include "brioobj/Errors.h"
#include <cmath>
#include <limits>

namespace Zentrope::Geometry {

namespace {

constexpr BObj::UINT64 MaxUnsigned64 = std::numeric_limits<BObj::UINT64>::max();

// Both cross products n2·d1 and n1·d2 fit in 64 bits.
bool CrossProductsFit(const CDistance& d1, const CDistance& d2) noexcept
{
    // Dividing the limit tests the products without forming them, so the test itself cannot
    // overflow. Both divisors are nonzero by the class invariant.
    return d2.GetNumerator() < MaxUnsigned64 / d1.GetDenominator()
        && d1.GetNumerator() < MaxUnsigned64 / d2.GetDenominator();
}

} // namespace

CDistance::CDistance(BObj::UINT64 numeratorValue, BObj::UINT64 denominatorValue) :
    numerator(numeratorValue), denominator(denominatorValue)
{
    BObjAssert(denominator != 0);
}

bool CDistance::operator<(const CDistance& other) const noexcept
{
    if(CrossProductsFit(*this, other)) {
        return numerator * other.denominator < other.numerator * denominator;
    }
    return static_cast<double>(*this) < static_cast<double>(other);
}

bool CDistance::operator==(const CDistance& other) const noexcept
{
    if(CrossProductsFit(*this, other)) {
        // Fractions need not be reduced: 1/2 and 2/4 compare 1 · 4 with 2 · 2 and are equal.
        return numerator * other.denominator == other.numerator * denominator;
    }
    return static_cast<double>(*this) == static_cast<double>(other);
}

CDistance::operator double() const noexcept
{
    // The division is done in doubles, so the fraction is not cut to an integer.
    return std::sqrt(static_cast<double>(numerator) / static_cast<double>(denominator));
}

} // namespace Zentrope::Geometry
