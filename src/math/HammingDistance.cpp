/*
 * Counts differing bits by XORing the two inputs and summing the set bits of the result. Each form
 * handles whole words or 16-byte blocks in its main loop and passes the remaining bytes to one
 * shared tail routine. The dispatcher at the end picks a form by processor flags. On targets other
 * than x86-64 the named forms still exist but forward to the plain one.
 */
#include "math/HammingDistance.h"
#include "math/CpuFeatures.h"
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#define IA_HAMMING_SIMD 1
#endif

namespace Image {

using BObj::BYTE;
using BObj::UINT64;

namespace {

// The copy permits any alignment of p. Byte order does not matter, since only set bits are
// counted.
UINT64 LoadWord(const BYTE* p)
{
    UINT64 word;
    std::memcpy(&word, p, sizeof(word));
    return word;
}

// Bit count of a 64-bit word by nibble sums.
int CountWordBits(UINT64 x)
{
    // Each bit pair becomes its own count: 11 gives 3 - 1 = 2.
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    // Two nibble counts add up to at most 8, which fits a nibble, so one mask after the addition
    // is enough.
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    // The product collects the sum of all eight bytes in the top byte; the maximum of 64 fits
    // there.
    return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}

// The bytes [from, length) that no whole block covers.
int CountTailBits(const BYTE* a, const BYTE* b, int from, int length)
{
    UINT64 tail = 0;
    int count = 0;
    for(int i = from; i < length; i++) {
        tail = (tail << 8) | static_cast<BYTE>(a[i] ^ b[i]);
        // A full word is counted before its bytes would be shifted out. The 16-byte forms can
        // leave up to 15 bytes: with 13, eight are counted here and five after the loop.
        if(((i - from) & 7) == 7) {
            count += CountWordBits(tail);
            tail = 0;
        }
    }
    return count + CountWordBits(tail);
}

#ifdef IA_HAMMING_SIMD
alignas(16) const BYTE Mask77[16] = {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77,
    0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77};
alignas(16) const BYTE Mask33[16] = {0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33,
    0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33};
alignas(16) const BYTE Mask11[16] = {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
    0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11};
alignas(16) const BYTE Mask0F[16] = {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F,
    0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F};
alignas(16) const BYTE Zero16[16] = {};
// Entry n is the number of set bits of n, for example 3 for 11 (binary 1011).
alignas(16) const BYTE NibbleBitCounts[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

__m128i LoadConstant(const BYTE* p)
{
    // This aligned load requires a 16-byte boundary, hence the alignas on the constants.
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}

__m128i LoadXor(const BYTE* a, const BYTE* b, int offset)
{
    // The inputs may start at any address, so the loads are unaligned.
    return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + offset)),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + offset)));
}

// The two 64-bit lanes of a sum of absolute differences.
int SumLanes(__m128i sums)
{
    return static_cast<int>(_mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}
#endif

} // namespace

namespace HammingDistanceForms {

int Plain(const BYTE* a, const BYTE* b, int length)
{
    if(length <= 0) {
        return 0;
    }
    const int words = length / 8;
    int count = 0;
    for(int i = 0; i < words; i++) {
        count += CountWordBits(LoadWord(a + 8 * i) ^ LoadWord(b + 8 * i));
    }
    // For length 21 the loop covers two words and the tail the bytes 16..20.
    return count + CountTailBits(a, b, 8 * words, length);
}

#ifdef IA_HAMMING_SIMD

// The attribute enables the instruction for this function alone, so the caller must check the
// processor first.
__attribute__((target("popcnt"))) int Popcnt(const BYTE* a, const BYTE* b, int length)
{
    if(length <= 0) {
        return 0;
    }
    const int words = length / 8;
    UINT64 count = 0;
    for(int i = 0; i < words; i++) {
        count += static_cast<UINT64>(_mm_popcnt_u64(LoadWord(a + 8 * i) ^ LoadWord(b + 8 * i)));
    }
    return static_cast<int>(count) + CountTailBits(a, b, 8 * words, length);
}

__attribute__((target("ssse3"))) int Ssse3(const BYTE* a, const BYTE* b, int length)
{
    if(length <= 0) {
        return 0;
    }
    const int blocks = length / 16;
    const __m128i table = LoadConstant(NibbleBitCounts);
    const __m128i low = LoadConstant(Mask0F);
    const __m128i zero = LoadConstant(Zero16);
    __m128i sums = zero;
    for(int i = 0; i < blocks; i++) {
        const __m128i x = LoadXor(a, b, 16 * i);
        const __m128i lowCounts = _mm_shuffle_epi8(table, _mm_and_si128(x, low));
        // There is no per-byte shift; the mask removes the bits that the 16-bit shift brings in
        // from the neighbouring byte.
        const __m128i highCounts = _mm_shuffle_epi8(table, _mm_and_si128(_mm_srli_epi16(x, 4), low));
        // Byte counts are at most 8 and are widened to 64-bit lanes in every round, so they cannot
        // overflow however long the input is.
        sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_add_epi8(lowCounts, highCounts), zero));
    }
    return SumLanes(sums) + CountTailBits(a, b, 16 * blocks, length);
}

int Sse2(const BYTE* a, const BYTE* b, int length)
{
    if(length <= 0) {
        return 0;
    }
    const int blocks = length / 16;
    const __m128i m77 = LoadConstant(Mask77);
    const __m128i m33 = LoadConstant(Mask33);
    const __m128i m11 = LoadConstant(Mask11);
    const __m128i m0F = LoadConstant(Mask0F);
    const __m128i zero = LoadConstant(Zero16);
    __m128i sums = zero;
    for(int i = 0; i < blocks; i++) {
        const __m128i x = LoadXor(a, b, 16 * i);
        // Per byte: x - (x>>1 & 0x77) - (x>>2 & 0x33) - (x>>3 & 0x11) is the
        // bit count of each nibble; the masks drop the bits shifted in from
        // the neighbouring byte.
        __m128i c = _mm_sub_epi8(x, _mm_and_si128(_mm_srli_epi64(x, 1), m77));
        c = _mm_sub_epi8(c, _mm_and_si128(_mm_srli_epi64(x, 2), m33));
        c = _mm_sub_epi8(c, _mm_and_si128(_mm_srli_epi64(x, 3), m11));
        // Each nibble of c is now at most 4 (0xF gives 15 - 7 - 3 - 1), so the two halves add
        // without a carry.
        const __m128i bytes = _mm_add_epi8(_mm_and_si128(_mm_srli_epi64(c, 4), m0F), _mm_and_si128(c, m0F));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(bytes, zero));
    }
    return SumLanes(sums) + CountTailBits(a, b, 16 * blocks, length);
}

#else

int Popcnt(const BYTE* a, const BYTE* b, int length)
{
    return Plain(a, b, length);
}

int Ssse3(const BYTE* a, const BYTE* b, int length)
{
    return Plain(a, b, length);
}

int Sse2(const BYTE* a, const BYTE* b, int length)
{
    return Plain(a, b, length);
}

#endif

} // namespace HammingDistanceForms

int CalculateHammingDistance(const BYTE* a, const BYTE* b, int length)
{
    if(HasPopcnt) {
        return HammingDistanceForms::Popcnt(a, b, length);
    }
    if(HasSsse3) {
        return HammingDistanceForms::Ssse3(a, b, length);
    }
    // Needs no flag: SSE2 belongs to the x86-64 baseline.
    return HammingDistanceForms::Sse2(a, b, length);
}

} // namespace Image
