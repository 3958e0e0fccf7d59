#include "frame/FloatingPointStateGuard.h"
#include <gtest/gtest.h>
#include <cfenv>
#include <cmath>
#include <stdexcept>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {

#if defined(__x86_64__) || defined(__i386__)

// The SSE control: rounding bits, exception masks, denormal controls.
constexpr unsigned RoundingControl = 0x6000;
constexpr unsigned ExceptionMasks = 0x1F80;
constexpr unsigned DivideByZeroMask = 0x0200;
constexpr unsigned DenormalControl = 0x8040;

volatile double zero = 0.0;

double DivideByZero()
{
    return 1.0 / zero;
}

// Restores the caller's environment whatever a test leaves behind.
class FloatingPointStateGuardTest : public testing::Test {
protected:
    void SetUp() override { std::fegetenv(&saved); }
    void TearDown() override { std::fesetenv(&saved); }

private:
    std::fenv_t saved;
};

#endif

} // namespace

#if defined(__x86_64__) || defined(__i386__)

TEST_F(FloatingPointStateGuardTest, ClearsRaisedFlagsAndRestoresTheRoundingMode)
{
    std::fesetround(FE_UPWARD);
    const unsigned before = _mm_getcsr();
    {
        Image::CFloatingPointStateGuard guard;
        Image::ResetFloatingPointControl();
        EXPECT_EQ(_mm_getcsr() & RoundingControl, 0u); // to nearest
        EXPECT_TRUE(std::isinf(DivideByZero()));
        EXPECT_NE(std::fetestexcept(FE_DIVBYZERO), 0);
    }
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    EXPECT_EQ(_mm_getcsr(), before & ~0x3Fu); // the control as before, no flag raised
}

TEST_F(FloatingPointStateGuardTest, RestoresOnAnExceptionToo)
{
    std::fesetround(FE_TOWARDZERO);
    const unsigned before = _mm_getcsr();
    try {
        Image::CFloatingPointStateGuard guard;
        Image::ResetFloatingPointControl();
        DivideByZero();
        throw std::runtime_error("helper failed");
    } catch(const std::runtime_error&) {
    }
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
    EXPECT_EQ(_mm_getcsr(), before & ~0x3Fu); // the control as before, no flag raised
}

TEST_F(FloatingPointStateGuardTest, ResetMasksExceptionsAndKeepsDenormals)
{
    feenableexcept(FE_DIVBYZERO);
    _mm_setcsr(_mm_getcsr() | DenormalControl); // flush to zero, denormals are zero
    {
        Image::CFloatingPointStateGuard guard;
        Image::ResetFloatingPointControl();
        EXPECT_EQ(_mm_getcsr() & ExceptionMasks, ExceptionMasks);
        EXPECT_EQ(_mm_getcsr() & DenormalControl, 0u);
        // Masked: no trap, just the flag.
        EXPECT_TRUE(std::isinf(DivideByZero()));
        volatile double tiny = 1e-310;
        EXPECT_GT(tiny * 0.5, 0.0);
    }
    // The caller's control is back: the trap unmasked, denormals flushed.
    EXPECT_EQ(_mm_getcsr() & DivideByZeroMask, 0u);
    EXPECT_EQ(_mm_getcsr() & DenormalControl, DenormalControl);
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
}

#endif
