// Small numeric helpers of the geometry core.
#pragma once
#include "brioobj/Errors.h"
#include <climits>
#include <cmath>

namespace Zentrope {

inline double Max(double a, double b) noexcept { return a > b ? a : b; }
inline double Min(double a, double b) noexcept { return a < b ? a : b; }
inline double Square(double x) noexcept { return x * x; }
inline double Sqrt(int value) noexcept { return std::sqrt(static_cast<double>(value)); }
inline double Abs(double x) noexcept { return std::fabs(x); }

// The truncation of x as a signed 32-bit integer. Values beyond the range
// saturate and NaN gives 0, so that no conversion is undefined.
inline int TruncateToInt(double x) noexcept
{
    if(std::isnan(x)) {
        return 0;
    }
    if(x >= 2147483648.0) {
        return INT_MAX;
    }
    if(x <= -2147483649.0) {
        return INT_MIN;
    }
    return static_cast<int>(x);
}

// The truncation, minus 1 when it is greater than x.
inline int FloorToInt(double x) noexcept
{
    const int t = TruncateToInt(x);
    return t > x && t != INT_MIN ? t - 1 : t;
}

// The truncation, plus 1 when x is greater than it.
inline int CeilToInt(double x) noexcept
{
    const int t = TruncateToInt(x);
    return x > t && t != INT_MAX ? t + 1 : t;
}

// Rounds halves away from zero.
inline int Round(double x) noexcept
{
    return x > 0 ? TruncateToInt(x + 0.5) : TruncateToInt(x - 0.5);
}

// Scales the coefficients of the line a·x + b·y + c = 0 so that a² + b² = 1;
// an internal error when a and b are both 0.
inline void NormalizeLineCoefficients(double& a, double& b, double& c)
{
    const double length = std::sqrt(a * a + b * b);
    BObjAssert(length > 0);
    const double scale = 1.0 / length;
    a *= scale;
    b *= scale;
    c *= scale;
}

} // namespace Zentrope
