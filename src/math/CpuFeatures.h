// The processor feature word and the start-up flags taken from it.
#pragma once
#include "brioobj/Types.h"

namespace Image {

// Bits of the processor feature word.
enum TCpuFeature : BObj::DWORD {
    CF_MMX = 1u << 0, // leaf 1, EDX bit 23
    CF_SSE = 1u << 1, // leaf 1, EDX bit 25
    CF_SSE2 = 1u << 2, // leaf 1, EDX bit 26
    CF_SSE3 = 1u << 3, // leaf 1, ECX bit 0
    CF_SSSE3 = 1u << 4, // leaf 1, ECX bit 9
    CF_POPCNT = 1u << 5, // leaf 1, ECX bit 23
    CF_SSE41 = 1u << 6, // leaf 1, ECX bit 19
    CF_AVX = 1u << 7, // leaf 1, ECX bit 28
    CF_AVX2 = 1u << 8, // leaf 7 sub-leaf 0, EBX bit 5
    CF_AVX512F = 1u << 9, // leaf 7 sub-leaf 0, EBX bit 16
};

// Queries the processor; a leaf the processor does not offer adds no bits.
BObj::DWORD ReadCpuFeatureFlags();
// The feature word, read once per process.
BObj::DWORD GetCpuFeatureFlags();

// 0 or 1, set once while the module loads and read-only afterwards.
extern BObj::BYTE HasSse41;
extern BObj::BYTE HasSsse3;
extern BObj::BYTE HasPopcnt;

} // namespace Image
