// Quality values: exact fractions in [0, 1], their range checks, exact
// products, the probabilistic or and exact comparisons.
#include "text/Quality.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>
#include <cmath>
#include <random>

namespace {

using BObj::rational;
using Image::CQuality;
using TestSupport::InternalErrorSource;

// Numerator and denominator are compared separately, so a fraction passes only in the exact form
// given: 4/6 held unreduced would fail against 2, 3.
void ExpectFraction(const CQuality& q, int numerator, int denominator)
{
    EXPECT_EQ(q.Numerator(), numerator);
    EXPECT_EQ(q.Denominator(), denominator);
}

TEST(Quality, DoublesBecomeFractionsWithinTheTolerance)
{
    ExpectFraction(CQuality(1.0), 1, 1);
    ExpectFraction(CQuality(0.0), 0, 1);
    ExpectFraction(CQuality(0.5), 1, 2);
    // Within the tolerance of the ends they are the ends themselves.
    ExpectFraction(CQuality(1.0 + 5e-7), 1, 1);
    ExpectFraction(CQuality(-5e-7), 0, 1);
    // A fixed seed repeats the same 200 values on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for(int i = 0; i < 200; ++i) {
        const double x = unit(random);
        EXPECT_NEAR(static_cast<double>(CQuality(x)), x, 1e-6);
    }
}

TEST(Quality, ValuesOutsideTheUnitIntervalAreRejected)
{
    EXPECT_NE(InternalErrorSource([] { CQuality(1.01); }), "");
    EXPECT_NE(InternalErrorSource([] { CQuality(-0.01); }), "");
    // NaN compares false with both bounds, so a range check that only looks for values below 0 or
    // above 1 would let it in.
    EXPECT_NE(InternalErrorSource([] { CQuality(std::nan("")); }), "");
    EXPECT_NE(InternalErrorSource([] { CQuality(rational(3, 2)); }), "");
    EXPECT_NE(InternalErrorSource([] { CQuality(rational(-1, 3)); }), "");
    // A fraction inside the interval is accepted and reduced: 4/6 is held as 2/3.
    ExpectFraction(CQuality(rational(4, 6)), 2, 3);
}

TEST(Quality, TheUnsetValueCannotBeReadOrCombined)
{
    const CQuality unset;
    // Unset is held as -1/1. Its two parts can still be read, while converting it to double raises
    // the internal error.
    ExpectFraction(unset, -1, 1);
    EXPECT_NE(InternalErrorSource([&] { (void)static_cast<double>(unset); }), "");
    EXPECT_NE(InternalErrorSource([&] { (void)(unset * CQuality(0.5)); }), "");
    // A zero factor must not shortcut the product before the other operand is checked.
    EXPECT_NE(InternalErrorSource([&] { (void)(CQuality(0.0) * unset); }), "");
    // Two unset factors would give the set value 1/1 if only the result were checked.
    EXPECT_NE(InternalErrorSource([&] { (void)(unset * unset); }), "");
    EXPECT_NE(InternalErrorSource([&] { (void)Image::ProbabilisticOr(unset, unset); }), "");
    // With -1/1 for the unset operand, a + b - ab gives 1 - 1 + 1 = 1, a valid quality, so
    // checking the result alone would miss it.
    EXPECT_NE(InternalErrorSource([&] { (void)Image::ProbabilisticOr(CQuality(1.0), unset); }), "");
}

TEST(Quality, ProductsOfManyValuesReduceAsTheRationalTypeDoes)
{
    // Halves stay exact as long as the denominator fits.
    CQuality half(0.5);
    CQuality power(1.0);
    for(int k = 1; k <= 30; ++k) {
        power *= half;
    }
    // 2^30 still fits a signed 32-bit int; one more halving would need 2^31, which does not.
    ExpectFraction(power, 1, 1 << 30);

    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0.3, 1.0);
    CQuality product(1.0);
    rational expected(1);
    double approximate = 1.0;
    for(int i = 0; i < 40; ++i) {
        const double x = unit(random);
        const CQuality factor(x);
        product = product * factor;
        // The reference multiplies in 64 bits and lets rational::make bring the result back into
        // range. It restarts from its own last value on each step, so product has to agree after
        // every factor, not just at the end.
        expected = rational::make(static_cast<BObj::INT64>(expected.Numerator()) * factor.Numerator(),
                                  static_cast<BObj::INT64>(expected.Denominator()) * factor.Denominator());
        approximate *= x;
        // ASSERT stops at the first mismatch, because later steps would only carry the difference
        // on.
        ASSERT_EQ(product.GetValue(), expected) << "after " << i + 1 << " factors";
    }
    EXPECT_NEAR(static_cast<double>(product), approximate, 1e-6);
    // Any factor of 0 vetoes the product.
    ExpectFraction(product * CQuality(0.0), 0, 1);
}

struct COrCase {
    rational A;
    rational B;
    rational Expected;
};

// The expected values follow a + b - ab. For 1/10 and 1/5 that is 5/50 + 10/50 - 1/50 = 14/50 =
// 7/25. A 1 on either side gives 1, and a 0 leaves the other value unchanged.
TEST(Quality, ProbabilisticOrIsExact)
{
    const COrCase cases[] = {
        {rational(1, 2), rational(1, 2), rational(3, 4)},   {rational(1, 3), rational(1, 3), rational(5, 9)},
        {rational(2, 7), rational(1), rational(1)},         {rational(1), rational(1), rational(1)},
        {rational(2, 7), rational(0), rational(2, 7)},      {rational(0), rational(0), rational(0)},
        {rational(1, 10), rational(1, 5), rational(7, 25)},
    };
    for(const COrCase& c : cases) {
        EXPECT_EQ(Image::ProbabilisticOr(CQuality(c.A), CQuality(c.B)).GetValue(), c.Expected);
        // The swapped call checks that the operand order does not matter.
        EXPECT_EQ(Image::ProbabilisticOr(CQuality(c.B), CQuality(c.A)).GetValue(), c.Expected);
    }
    ExpectFraction(Image::ProbabilisticOr(CQuality(0.5), CQuality(0.5)), 3, 4);
}

TEST(Quality, ComparisonIsExact)
{
    const CQuality q(0.37);
    EXPECT_FALSE(q < q);
    EXPECT_TRUE(CQuality(rational(1, 2)) < CQuality(rational(2, 3)));
    EXPECT_FALSE(CQuality(rational(2, 3)) < CQuality(rational(1, 2)));
    // Two fractions that one double cannot tell apart.
    const CQuality a(rational(2147483645, 2147483646));
    const CQuality b(rational(2147483646, 2147483647));
    // The two values differ by about 2e-19, far less than the spacing of doubles just below 1.
    // With N = 2147483646 the cross products are N² - 1 and N², so an exact comparison has to
    // multiply in 64 bits.
    ASSERT_EQ(static_cast<double>(a), static_cast<double>(b));
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_FALSE(a == b);
}

// The score is 1 up to the second argument and then falls as exp(-d²/2), with d the excess in
// units of the third: 1.3 is one unit above 1.0, 1.6 is two.
TEST(Quality, GaussianScoreIsOneSided)
{
    EXPECT_EQ(Image::GaussianScore(1.0, 1.0, 0.3), 1.0);
    EXPECT_EQ(Image::GaussianScore(-5.0, 1.0, 0.3), 1.0);
    EXPECT_NEAR(Image::GaussianScore(1.3, 1.0, 0.3), std::exp(-0.5), 1e-12);
    EXPECT_NEAR(Image::GaussianScore(1.6, 1.0, 0.3), std::exp(-2.0), 1e-12);
    // A lower bound by swapped roles: values below 2 are penalised.
    EXPECT_NEAR(Image::GaussianScore(-1.5, -2.0, 0.5), std::exp(-0.5), 1e-12);
    EXPECT_EQ(Image::FloorLift(0.0, 0.7), 0.7);
    EXPECT_EQ(Image::FloorLift(1.0, 0.7), 1.0);
    // The lift maps [0, 1] linearly onto [floor, 1]: 0.7 + 0.3 * 0.5 = 0.85.
    EXPECT_NEAR(Image::FloorLift(0.5, 0.7), 0.85, 1e-12);
}

} // namespace
