// Quality values: exact fractions in [0, 1] (1 fully plausible, 0
// impossible) in which the letters and words machinery expresses every
// judgement. Criteria are scored in doubles with the one-sided Gaussian,
// turned into quality values and combined exactly: products for
// conjunctions, the probabilistic or for alternatives, exact comparisons
// for choices. A value outside [0, 1] is an internal error; nothing clamps.
#pragma once
#include "brioobj/Errors.h"
#include "brioobj/Rational.h"
#include "brioobj/Types.h"
#include <cmath>

namespace Image {

class CQuality {
public:
    // The unset value -1 of a variable not yet assigned; only assignment
    // makes it usable.
    constexpr CQuality() noexcept : value(-1) {}
    // The simplest fraction within 1e-6 of x.
    explicit CQuality(double x) : value(x, ApproximationTolerance) { CheckRange(); }
    explicit CQuality(const BObj::rational& r) : value(r) { CheckRange(); }

    static constexpr double ApproximationTolerance = 1e-6;

    const BObj::rational& GetValue() const noexcept { return value; }
    int Numerator() const noexcept { return value.Numerator(); }
    int Denominator() const noexcept { return value.Denominator(); }

    // Converting the unset value is an internal error.
    explicit operator double() const
    {
        BObjAssert(value.Numerator() != -value.Denominator());
        return value.ToDouble();
    }

    // Exact products reduced to 32-bit terms as the rational type reduces
    // them; an unset operand is an internal error.
    friend CQuality operator*(const CQuality& a, const CQuality& b)
    {
        a.CheckRange();
        b.CheckRange();
        return CQuality(BObj::rational::make(static_cast<BObj::INT64>(a.Numerator()) * b.Numerator(),
                                             static_cast<BObj::INT64>(a.Denominator()) * b.Denominator()));
    }
    CQuality& operator*=(const CQuality& other) { return *this = *this * other; }

    // Exact cross products, no conversion to double; equal fractions are
    // not less in either direction.
    friend bool operator<(const CQuality& a, const CQuality& b) noexcept
    {
        return static_cast<BObj::INT64>(a.Numerator()) * b.Denominator() <
               static_cast<BObj::INT64>(b.Numerator()) * a.Denominator();
    }
    friend bool operator==(const CQuality& a, const CQuality& b) noexcept { return a.value == b.value; }

    // An internal error unless 0 <= numerator <= denominator (so also for the unset value).
    void CheckRange() const { BObjAssert(value.Numerator() >= 0 && value.Numerator() <= value.Denominator()); }

private:
    BObj::rational value;
};

// a + b - a·b computed exactly, at most 1: either alternative suffices.
// An unset operand is an internal error.
inline CQuality ProbabilisticOr(const CQuality& a, const CQuality& b)
{
    using BObj::INT64;
    using BObj::rational;
    a.CheckRange();
    b.CheckRange();
    const rational p = rational::make(static_cast<INT64>(a.Numerator()) * b.Numerator(),
                                      static_cast<INT64>(a.Denominator()) * b.Denominator());
    const rational s = rational::make(static_cast<INT64>(a.Denominator()) * b.Numerator() +
                                          static_cast<INT64>(b.Denominator()) * a.Numerator(),
                                      static_cast<INT64>(a.Denominator()) * b.Denominator());
    const rational d = rational::make(static_cast<INT64>(s.Numerator()) * p.Denominator() -
                                          static_cast<INT64>(p.Numerator()) * s.Denominator(),
                                      static_cast<INT64>(s.Denominator()) * p.Denominator());
    return d > rational(1) ? CQuality(rational(1)) : CQuality(d);
}

// 1 below the centre, exp(-0.5·((x - centre) / width)²) from it on: only
// values above the centre are penalised.
inline double GaussianScore(double x, double centre, double width)
{
    if(x < centre) {
        return 1.0;
    }
    const double t = (x - centre) / width;
    return std::exp(-0.5 * t * t);
}

// Maps a score g in [0, 1] onto [floor, 1], so the criterion counts less.
inline double FloorLift(double g, double floor)
{
    return floor + (1.0 - floor) * g;
}

} // namespace Image
