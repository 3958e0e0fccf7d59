#include "brioobj/Rational.h"
#include "brioobj/Errors.h"
#include <climits>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace BObj {

namespace {

using UINT128 = unsigned __int128;
constexpr UINT64 DenominatorLimit = INT_MAX;

// |p/q - h/k| * k * q, exact.
UINT128 scaledDistance(UINT64 p, UINT64 q, UINT64 h, UINT64 k)
{
    const UINT128 a = static_cast<UINT128>(h) * q;
    const UINT128 b = static_cast<UINT128>(p) * k;
    return a > b ? a - b : b - a;
}

// The fraction h/k with h <= limit and k <= DenominatorLimit nearest to p/q
// (p/q reduced and beyond a limit; its integer part within the limit):
// the last convergent of the continued fraction that fits, or the largest
// semiconvergent after it when that is nearer.
void approximate(UINT64 p, UINT64 q, UINT64 limit, UINT64& h, UINT64& k)
{
    const UINT64 p0 = p;
    const UINT64 q0 = q;
    UINT64 h1 = 1, h2 = 0, k1 = 0, k2 = 1;
    while(q != 0) {
        const UINT64 a = p / q;
        const UINT128 hn = static_cast<UINT128>(a) * h1 + h2;
        const UINT128 kn = static_cast<UINT128>(a) * k1 + k2;
        if(hn > limit || kn > DenominatorLimit) {
            UINT64 t = h1 == 0 ? a : (limit - h2) / h1;
            if(k1 != 0) {
                t = std::min(t, (DenominatorLimit - k2) / k1);
            }
            h = h1;
            k = k1;
            if(t >= 1 && k1 != 0) {
                const UINT64 hs = t * h1 + h2;
                const UINT64 ks = t * k1 + k2;
                if(scaledDistance(p0, q0, hs, ks) * k1 < scaledDistance(p0, q0, h1, k1) * ks) {
                    h = hs;
                    k = ks;
                }
            }
            return;
        }
        h2 = h1;
        h1 = static_cast<UINT64>(hn);
        k2 = k1;
        k1 = static_cast<UINT64>(kn);
        const UINT64 rest = p % q;
        p = q;
        q = rest;
    }
    h = h1;
    k = k1;
}

} // namespace

rational rational::make(INT64 numerator, INT64 denominator)
{
    if(denominator == 0) {
        GenerateInternalError(__FILE__, __LINE__);
    }
    const bool negative = (numerator < 0) != (denominator < 0);
    UINT64 p = numerator < 0 ? UINT64(0) - static_cast<UINT64>(numerator) : static_cast<UINT64>(numerator);
    UINT64 q = denominator < 0 ? UINT64(0) - static_cast<UINT64>(denominator) : static_cast<UINT64>(denominator);
    const UINT64 divisor = std::gcd(p, q);
    p /= divisor;
    q /= divisor;
    // A negative numerator may reach -2^31.
    const UINT64 numeratorLimit = negative ? UINT64(1) << 31 : UINT64(INT_MAX);
    if(p / q > numeratorLimit) {
        GenerateInternalError(__FILE__, __LINE__);
    }
    if(p > numeratorLimit || q > DenominatorLimit) {
        approximate(p, q, numeratorLimit, p, q);
    }
    const INT64 signedNumerator = negative ? -static_cast<INT64>(p) : static_cast<INT64>(p);
    return rational(static_cast<int>(signedNumerator), p == 0 ? 1 : static_cast<int>(q), CReduced());
}

rational::rational(double value, double tolerance)
{
    if(!std::isfinite(value) || !(std::fabs(value) <= static_cast<double>(INT_MAX)) || !(tolerance >= 0)) {
        GenerateInternalError(__FILE__, __LINE__);
    }
    const double x = std::fabs(value);
    // Convergents h/k of the continued fraction of x, up to the first within
    // the tolerance (or the last that fits in 32 bits).
    INT64 h1 = 1, h2 = 0, k1 = 0, k2 = 1;
    double rest = x;
    for(int step = 0; step < 64; ++step) {
        const double a = std::floor(rest);
        if(a > static_cast<double>(INT_MAX)) {
            break;
        }
        const INT64 h = static_cast<INT64>(a) * h1 + h2;
        const INT64 k = static_cast<INT64>(a) * k1 + k2;
        if(h > INT_MAX || k > INT_MAX) {
            break;
        }
        h2 = h1;
        h1 = h;
        k2 = k1;
        k1 = k;
        const double fraction = rest - a;
        if(std::fabs(static_cast<double>(h) / static_cast<double>(k) - x) <= tolerance || fraction <= 0) {
            break;
        }
        rest = 1 / fraction;
    }
    *this = make(value < 0 ? -h1 : h1, k1);
}

} // namespace BObj
