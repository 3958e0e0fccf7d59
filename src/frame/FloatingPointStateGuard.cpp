#include "frame/FloatingPointStateGuard.h"
#include <cfenv>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace Image {

#if defined(__x86_64__) || defined(__i386__)

namespace {

// MXCSR: the six exception flags, the six exception masks, rounding control,
// and the two denormal controls (flush to zero, denormals are zero).
constexpr BObj::DWORD ExceptionFlags = 0x003F;
constexpr BObj::DWORD ExceptionMasks = 0x1F80;
constexpr BObj::DWORD RoundingControl = 0x6000;
constexpr BObj::DWORD DenormalControl = 0x8040;

} // namespace

CFloatingPointStateGuard::CFloatingPointStateGuard() noexcept : savedControlStatus(_mm_getcsr())
{
}

CFloatingPointStateGuard::~CFloatingPointStateGuard()
{
    _mm_setcsr(savedControlStatus & ~ExceptionFlags);
}

// The control of the SSE unit, which does all float and double arithmetic
// here; the x87 unit (long double) keeps its own.
void ResetFloatingPointControl() noexcept
{
    std::feclearexcept(FE_ALL_EXCEPT);
    _mm_setcsr((_mm_getcsr() | ExceptionMasks) & ~(ExceptionFlags | RoundingControl | DenormalControl));
}

#else

CFloatingPointStateGuard::CFloatingPointStateGuard() noexcept
{
    std::fegetenv(&savedEnvironment);
}

CFloatingPointStateGuard::~CFloatingPointStateGuard()
{
    std::fesetenv(&savedEnvironment);
    std::feclearexcept(FE_ALL_EXCEPT);
}

void ResetFloatingPointControl() noexcept
{
    std::feclearexcept(FE_ALL_EXCEPT);
    fedisableexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_TONEAREST);
}

#endif

} // namespace Image
