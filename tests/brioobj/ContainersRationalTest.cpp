#include "brioobj/Errors.h"
#include "brioobj/Rational.h"
#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <numbers>

using namespace BObj;

TEST(Rational, KeepsLowestTermsWithAPositiveDenominator)
{
    struct CCase { INT64 num; INT64 den; int expectedNum; int expectedDen; };
    const CCase cases[] = {
        {6, -4, -3, 2}, {-6, -4, 3, 2}, {0, -5, 0, 1}, {10, 5, 2, 1},
        {INT_MIN, 1, INT_MIN, 1}, {INT64(3) << 40, INT64(6) << 40, 1, 2},
    };
    for(const CCase& c : cases) {
        const rational r = rational::make(c.num, c.den);
        EXPECT_EQ(r.Numerator(), c.expectedNum) << c.num << "/" << c.den;
        EXPECT_EQ(r.Denominator(), c.expectedDen) << c.num << "/" << c.den;
    }
    EXPECT_EQ(rational(6, -4), rational(-3, 2));
    EXPECT_THROW(rational(1, 0), CInternalError);
    EXPECT_THROW(rational::make(INT64(1) << 40, 1), CInternalError);
}

TEST(Rational, ComparesExactlyWhereCrossProductsOverflow32Bits)
{
    const rational a(INT_MAX, INT_MAX - 1); // 1 + 1/(2^31 - 2)
    const rational b(INT_MAX - 1, INT_MAX - 2); // 1 + 1/(2^31 - 3), slightly larger
    EXPECT_LT(a, b);
    EXPECT_GT(b, a);
    EXPECT_FALSE(a < a);
    EXPECT_TRUE(rational(1, 2) < rational(2, 3));
    EXPECT_TRUE(rational(-1, 2) < rational(-1, 3));
    EXPECT_EQ(rational(INT_MIN, 1) <=> rational(INT_MAX, 1), std::strong_ordering::less);
}

TEST(Rational, FromADoubleWithinTheTolerance)
{
    struct CCase { double value; int num; int den; };
    const CCase cases[] = {
        {0.0, 0, 1}, {1.0, 1, 1}, {0.5, 1, 2}, {-0.75, -3, 4}, {1.0 / 3, 1, 3},
        {std::numbers::pi, 355, 113}, {32512.0, 32512, 1},
    };
    for(const CCase& c : cases) {
        const rational r(c.value, 1e-6);
        EXPECT_EQ(r, rational(c.num, c.den)) << c.value;
    }
    for(double value : {0.123456789, 2048 / std::sqrt(5000.0 * 3000.0), 0.999999, 1e-7}) {
        const rational r(value, 1e-6);
        EXPECT_LE(std::fabs(r.ToDouble() - value), 1e-6) << value;
    }
    EXPECT_THROW(rational(std::nan(""), 1e-6), CInternalError);
    EXPECT_THROW(rational(1e12, 1e-6), CInternalError);
}

TEST(Rational, ArithmeticReducesAndApproximatesBeyond32Bits)
{
    EXPECT_EQ(rational(1, 2) * rational(2, 3), rational(1, 3));
    EXPECT_EQ(rational(1, 2) + rational(1, 3), rational(5, 6));
    EXPECT_EQ(rational(1, 2) - rational(3, 4), rational(-1, 4));
    EXPECT_EQ(rational(2, 3) / rational(4, 9), rational(3, 2));
    EXPECT_EQ(-rational(1, 2), rational(-1, 2));
    EXPECT_THROW(rational(1, 2) / rational(0), CInternalError);

    // A product of quality values whose exact denominator exceeds 32 bits.
    rational quality(1);
    double expected = 1;
    for(int i = 0; i < 12; ++i) {
        const rational factor(999983, 1000003);
        quality *= factor;
        expected *= 999983.0 / 1000003.0;
    }
    EXPECT_NEAR(quality.ToDouble(), expected, 1e-15);
    EXPECT_GT(quality.Denominator(), 0);

    // The nearest fitting fraction of a reduced pair beyond 32 bits.
    const rational nearHalf = rational::make((INT64(1) << 40) + 1, INT64(1) << 41);
    EXPECT_EQ(nearHalf, rational(1, 2));
    const rational tiny = rational::make(1, INT64(1) << 40);
    EXPECT_EQ(tiny, rational(0));
    const rational negative = rational::make(-(INT64(1) << 33) - 1, INT64(3) << 33);
    EXPECT_NEAR(negative.ToDouble(), -1.0 / 3, 1e-15);
}
