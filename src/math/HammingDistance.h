// The number of differing bits of two byte strings.
#pragma once
#include "brioobj/Types.h"

namespace Image {

// Picks the POPCNT, SSSE3 or SSE2 form by the start-up flags. Every form
// counts all `length` bytes (whole 8- or 16-byte blocks, then the remaining
// bytes), so all give the same answer; a length of 0 or less gives 0.
int CalculateHammingDistance(const BObj::BYTE* a, const BObj::BYTE* b, int length);

// The single forms. The POPCNT and SSSE3 forms need the processor feature.
namespace HammingDistanceForms {
int Popcnt(const BObj::BYTE* a, const BObj::BYTE* b, int length);
int Ssse3(const BObj::BYTE* a, const BObj::BYTE* b, int length);
int Sse2(const BObj::BYTE* a, const BObj::BYTE* b, int length);
// The plain form, the reference of the others.
int Plain(const BObj::BYTE* a, const BObj::BYTE* b, int length);
} // namespace HammingDistanceForms

} // namespace Image
