// rational: an exact fraction of two 32-bit ints, always in lowest terms with
// a positive denominator (the sign in the numerator). Comparison is exact by
// 64-bit cross products; arithmetic forms 64-bit products and reduces them
// with make.
#pragma once
#include "brioobj/Types.h"
#include <compare>

namespace BObj {

class BOBJ_EXPORT rational {
public:
    constexpr rational() noexcept : num(0), den(1) {}
    constexpr rational(int value) noexcept : num(value), den(1) {}
    // A zero denominator is an internal error.
    rational(int numerator, int denominator) { *this = make(numerator, denominator); }
    // The simplest fraction within `tolerance` of the value (continued
    // fractions): 0 and 1 give 0/1 and 1/1 exactly. A value that is not
    // finite or beyond the int range is an internal error.
    rational(double value, double tolerance);

    // Reduces a 64-bit pair to lowest terms with a positive denominator. A
    // reduced fraction beyond 32 bits becomes the nearest fraction that fits
    // (a value beyond the int range is an internal error); a zero denominator
    // is an internal error.
    static rational make(INT64 numerator, INT64 denominator);

    constexpr int Numerator() const noexcept { return num; }
    constexpr int Denominator() const noexcept { return den; }
    constexpr double ToDouble() const noexcept { return static_cast<double>(num) / den; }
    constexpr explicit operator double() const noexcept { return ToDouble(); }

    friend constexpr bool operator==(const rational& a, const rational& b) noexcept
    {
        return a.num == b.num && a.den == b.den;
    }
    friend constexpr std::strong_ordering operator<=>(const rational& a, const rational& b) noexcept
    {
        return static_cast<INT64>(a.num) * b.den <=> static_cast<INT64>(b.num) * a.den;
    }

    rational operator-() const { return make(-static_cast<INT64>(num), den); }
    friend rational operator*(const rational& a, const rational& b)
    {
        return make(static_cast<INT64>(a.num) * b.num, static_cast<INT64>(a.den) * b.den);
    }
    // Division by zero is an internal error.
    friend rational operator/(const rational& a, const rational& b)
    {
        return make(static_cast<INT64>(a.num) * b.den, static_cast<INT64>(a.den) * b.num);
    }
    friend rational operator+(const rational& a, const rational& b)
    {
        return make(static_cast<INT64>(a.num) * b.den + static_cast<INT64>(b.num) * a.den, static_cast<INT64>(a.den) * b.den);
    }
    friend rational operator-(const rational& a, const rational& b)
    {
        return make(static_cast<INT64>(a.num) * b.den - static_cast<INT64>(b.num) * a.den, static_cast<INT64>(a.den) * b.den);
    }
    rational& operator*=(const rational& other) { return *this = *this * other; }
    rational& operator/=(const rational& other) { return *this = *this / other; }
    rational& operator+=(const rational& other) { return *this = *this + other; }
    rational& operator-=(const rational& other) { return *this = *this - other; }

private:
    int num;
    int den;

    struct CReduced {};
    constexpr rational(int numerator, int denominator, CReduced) noexcept : num(numerator), den(denominator) {}
};

} // namespace BObj
