/*
 * Gathers CPUID feature bits from leaves 1 and 7 into the module's own bit layout, keeps the word
 * for the life of the process, and derives three byte flags from it during static initialisation.
 */
#include "math/CpuFeatures.h"
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace Image {

using BObj::DWORD;

DWORD ReadCpuFeatureFlags()
{
    DWORD flags = 0;
#if defined(__x86_64__) || defined(__i386__)
    // __get_cpuid and __get_cpuid_count check the highest supported leaf
    // first, so a missing leaf ends the query with the bits gathered so far.
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if(__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return flags;
    }
    const auto set = [&flags](bool present, DWORD bit) {
        if(present) {
            flags |= bit;
        }
    };
    set((edx >> 23) & 1, CF_MMX);
    set((edx >> 25) & 1, CF_SSE);
    set((edx >> 26) & 1, CF_SSE2);
    set((ecx >> 0) & 1, CF_SSE3);
    set((ecx >> 9) & 1, CF_SSSE3);
    set((ecx >> 23) & 1, CF_POPCNT);
    set((ecx >> 19) & 1, CF_SSE41);
    set((ecx >> 28) & 1, CF_AVX);
    // This call overwrites all four registers, so the leaf 1 bits must be collected before it.
    if(__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
        return flags;
    }
    set((ebx >> 5) & 1, CF_AVX2);
    set((ebx >> 16) & 1, CF_AVX512F);
#endif
    return flags;
}

DWORD GetCpuFeatureFlags()
{
    static const DWORD flags = ReadCpuFeatureFlags();
    return flags;
}

// These hold 0 until their initialisers run, so static initialisers in other translation units
// must call GetCpuFeatureFlags instead.
BObj::BYTE HasSse41 = (GetCpuFeatureFlags() & CF_SSE41) != 0 ? 1 : 0;
BObj::BYTE HasSsse3 = (GetCpuFeatureFlags() & CF_SSSE3) != 0 ? 1 : 0;
BObj::BYTE HasPopcnt = (GetCpuFeatureFlags() & CF_POPCNT) != 0 ? 1 : 0;

} // namespace Image
