#include "features/FastCorners.h"
#include <algorithm>
#include <cstdint>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Image {

namespace {

constexpr int RingLength = 16;
constexpr int ArcLength = 9;
constexpr int Border = 3;
constexpr int InitialCorners = 512;

// Ring pixels clockwise from the top, (dx, dy).
constexpr int RingPoints[RingLength][2] = {{0, -3}, {1, -3}, {2, -2}, {3, -1}, {3, 0},  {3, 1},   {2, 2},   {1, 3},
                                           {0, 3},  {-1, 3}, {-2, 2}, {-3, 1}, {-3, 0}, {-3, -1}, {-2, -2}, {-1, -3}};

// True when the 16-bit ring mask has ArcLength contiguous bits, around the end.
bool HasArc(std::uint32_t mask)
{
    std::uint32_t arc = mask | (mask << RingLength);
    for(int i = 1; i < ArcLength && arc != 0; ++i) {
        arc &= arc >> 1;
    }
    return arc != 0;
}

#if defined(__SSE2__)
// Bit i set when pixel i of the 16 from `centre` is a corner at the
// threshold: the segment test on sixteen pixels at once. A quick test first
// drops pixels that are not brighter, or darker, at one pixel of every
// opposite ring pair (j, j + 8), as every arc of 9 holds one of each pair.
int CornersOf16(const BObj::BYTE* centre, const int ring[16], int threshold)
{
    const __m128i t = _mm_set1_epi8(static_cast<char>(threshold));
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi8(-1);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre));
    const __m128i bright = _mm_adds_epu8(v, t);
    const __m128i dark = _mm_subs_epu8(v, t);
    // All ones where the ring pixel is brighter than v + t (darker than v - t).
    __m128i brighter[RingLength];
    __m128i darker[RingLength];
    const auto compare = [&](int j) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + ring[j]));
        brighter[j] = _mm_xor_si128(_mm_cmpeq_epi8(_mm_subs_epu8(x, bright), zero), ones);
        darker[j] = _mm_xor_si128(_mm_cmpeq_epi8(_mm_subs_epu8(dark, x), zero), ones);
    };
    // Every arc of 9 holds two neighbouring ones of the pixels 0, 4, 8 and 12.
    for(const int j : {0, 4, 8, 12}) {
        compare(j);
    }
    const auto neighbours = [](const __m128i* side) {
        return _mm_or_si128(_mm_or_si128(_mm_and_si128(side[0], side[4]), _mm_and_si128(side[4], side[8])),
            _mm_or_si128(_mm_and_si128(side[8], side[12]), _mm_and_si128(side[12], side[0])));
    };
    if(_mm_movemask_epi8(_mm_or_si128(neighbours(brighter), neighbours(darker))) == 0) {
        return 0;
    }
    for(int j = 0; j < RingLength; ++j) {
        if(j % 4 != 0) {
            compare(j);
        }
    }
    __m128i maybeBrighter = ones;
    __m128i maybeDarker = ones;
    for(int j = 0; j < RingLength / 2; ++j) {
        maybeBrighter = _mm_and_si128(maybeBrighter, _mm_or_si128(brighter[j], brighter[j + 8]));
        maybeDarker = _mm_and_si128(maybeDarker, _mm_or_si128(darker[j], darker[j + 8]));
    }
    if(_mm_movemask_epi8(_mm_or_si128(maybeBrighter, maybeDarker)) == 0) {
        return 0;
    }
    // The longest run of brighter (darker) ring pixels, around the end.
    __m128i runBrighter = zero;
    __m128i runDarker = zero;
    __m128i longestBrighter = zero;
    __m128i longestDarker = zero;
    for(int k = 0; k < RingLength + ArcLength - 1; ++k) {
        const __m128i b = brighter[k % RingLength];
        const __m128i d = darker[k % RingLength];
        runBrighter = _mm_and_si128(_mm_sub_epi8(runBrighter, b), b);
        runDarker = _mm_and_si128(_mm_sub_epi8(runDarker, d), d);
        longestBrighter = _mm_max_epu8(longestBrighter, runBrighter);
        longestDarker = _mm_max_epu8(longestDarker, runDarker);
    }
    const __m128i arc = _mm_set1_epi8(ArcLength - 1);
    const __m128i corner = _mm_or_si128(_mm_subs_epu8(longestBrighter, arc), _mm_subs_epu8(longestDarker, arc));
    return ~_mm_movemask_epi8(_mm_cmpeq_epi8(corner, zero)) & 0xFFFF;
}

#if defined(__x86_64__)
bool HasAvx2()
{
    static const bool value = __builtin_cpu_supports("avx2") != 0;
    return value;
}

#define IA_FAST_AVX2 __attribute__((target("avx2")))

// All ones where ring pixel j is not brighter than `bright` (not darker than `dark`).
IA_FAST_AVX2 void CompareRingPixel(const BObj::BYTE* centre, const int ring[16], int j, __m256i bright, __m256i dark,
    __m256i* notBrighter, __m256i* notDarker)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(centre + ring[j]));
    notBrighter[j] = _mm256_cmpeq_epi8(_mm256_subs_epu8(x, bright), zero);
    notDarker[j] = _mm256_cmpeq_epi8(_mm256_subs_epu8(dark, x), zero);
}

// All ones where no two neighbouring ones of the pixels 0, 4, 8 and 12 pass.
IA_FAST_AVX2 __m256i NoCompassPair(const __m256i* flags)
{
    return _mm256_and_si256(
        _mm256_and_si256(_mm256_or_si256(flags[0], flags[4]), _mm256_or_si256(flags[4], flags[8])),
        _mm256_and_si256(_mm256_or_si256(flags[8], flags[12]), _mm256_or_si256(flags[12], flags[0])));
}

// All ones where no arc of 9 passes: the unions of the flags of 2, 4, 8
// and 9 ring pixels by doubling.
IA_FAST_AVX2 __m256i NoArc(const __m256i* flags)
{
    __m256i two[RingLength];
    __m256i four[RingLength];
    for(int j = 0; j < RingLength; ++j) {
        two[j] = _mm256_or_si256(flags[j], flags[(j + 1) % RingLength]);
    }
    for(int j = 0; j < RingLength; ++j) {
        four[j] = _mm256_or_si256(two[j], two[(j + 2) % RingLength]);
    }
    __m256i none = _mm256_set1_epi8(-1);
    for(int j = 0; j < RingLength; ++j) {
        const __m256i nine =
            _mm256_or_si256(_mm256_or_si256(four[j], four[(j + 4) % RingLength]), flags[(j + 8) % RingLength]);
        none = _mm256_and_si256(none, nine);
    }
    return none;
}

// Bit i set when pixel i of the 32 from `centre` is a corner at the
// threshold. Flags are kept negated (all ones where the ring pixel is not
// brighter, not darker): an arc is a corner where the union of its flags is
// clear. The quick test first: every arc of 9 holds two neighbouring ones
// of the pixels 0, 4, 8 and 12.
IA_FAST_AVX2 std::uint32_t CornersOf32(const BObj::BYTE* centre, const int ring[16], int threshold)
{
    const __m256i t = _mm256_set1_epi8(static_cast<char>(threshold));
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(centre));
    const __m256i bright = _mm256_adds_epu8(v, t);
    const __m256i dark = _mm256_subs_epu8(v, t);
    __m256i notBrighter[RingLength];
    __m256i notDarker[RingLength];
    for(const int j : {0, 4, 8, 12}) {
        CompareRingPixel(centre, ring, j, bright, dark, notBrighter, notDarker);
    }
    if(_mm256_movemask_epi8(_mm256_and_si256(NoCompassPair(notBrighter), NoCompassPair(notDarker))) == -1) {
        return 0;
    }
    for(int j = 0; j < RingLength; ++j) {
        if(j % 4 != 0) {
            CompareRingPixel(centre, ring, j, bright, dark, notBrighter, notDarker);
        }
    }
    return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(NoArc(notBrighter), NoArc(notDarker))));
}
#endif

// Sixteen values around the ring: Low holds 0 .. 7, High 8 .. 15.
struct CRingVector {
    __m128i Low;
    __m128i High;

    // Value i of the result is value i + k (around the ring).
    template<int K>
    CRingVector Moved() const
    {
        static_assert(K > 0 && K < 8);
        return {_mm_or_si128(_mm_srli_si128(Low, 2 * K), _mm_slli_si128(High, 16 - 2 * K)),
            _mm_or_si128(_mm_srli_si128(High, 2 * K), _mm_slli_si128(Low, 16 - 2 * K))};
    }
    CRingVector Min(const CRingVector& other) const
    {
        return {_mm_min_epi16(Low, other.Low), _mm_min_epi16(High, other.High)};
    }
    CRingVector Max(const CRingVector& other) const
    {
        return {_mm_max_epi16(Low, other.Low), _mm_max_epi16(High, other.High)};
    }
};

short Difference(const BObj::BYTE* pixel, const int ring[16], int i)
{
    return static_cast<short>(pixel[ring[i]] - *pixel);
}
#endif

} // namespace

void MakeFastRing(int stride, int ring[16])
{
    for(int i = 0; i < RingLength; ++i) {
        ring[i] = RingPoints[i][0] + RingPoints[i][1] * stride;
    }
}

bool IsFastCorner(const BObj::BYTE* pixel, const int ring[16], int threshold)
{
    const int bright = *pixel + threshold;
    const int dark = *pixel - threshold;
    // Bit 0: darker, bit 1: brighter.
    const auto side = [&](int i) {
        const int v = pixel[ring[i]];
        return (v < dark ? 1 : 0) | (v > bright ? 2 : 0);
    };
    // An arc of 9 holds one pixel of each opposite pair (i, i + 8).
    int possible = side(0) | side(8);
    for(const int i : {4, 2, 6, 1, 3, 5, 7}) {
        if(possible == 0) {
            return false;
        }
        possible &= side(i) | side(i + 8);
    }
    if(possible == 0) {
        return false;
    }
    std::uint32_t darkerMask = 0;
    std::uint32_t brighterMask = 0;
    for(int i = 0; i < RingLength; ++i) {
        const int s = side(i);
        darkerMask |= static_cast<std::uint32_t>(s & 1) << i;
        brighterMask |= static_cast<std::uint32_t>(s >> 1) << i;
    }
    return ((possible & 1) != 0 && HasArc(darkerMask)) || ((possible & 2) != 0 && HasArc(brighterMask));
}

int FastCornerScore(const BObj::BYTE* pixel, const int ring[16], int threshold)
{
#if defined(__SSE2__)
    // The least (largest) difference of each arc of 9 by doubling windows
    // around the ring: of 2, 4, 8, then 8 and the ninth. The 16 differences
    // lie in two vectors of 8; a window start moved by k reads across both.
    CRingVector d{_mm_setr_epi16(Difference(pixel, ring, 0), Difference(pixel, ring, 1), Difference(pixel, ring, 2),
                      Difference(pixel, ring, 3), Difference(pixel, ring, 4), Difference(pixel, ring, 5),
                      Difference(pixel, ring, 6), Difference(pixel, ring, 7)),
        _mm_setr_epi16(Difference(pixel, ring, 8), Difference(pixel, ring, 9), Difference(pixel, ring, 10),
            Difference(pixel, ring, 11), Difference(pixel, ring, 12), Difference(pixel, ring, 13),
            Difference(pixel, ring, 14), Difference(pixel, ring, 15))};
    CRingVector least = d.Min(d.Moved<1>());
    CRingVector most = d.Max(d.Moved<1>());
    least = least.Min(least.Moved<2>());
    most = most.Max(most.Moved<2>());
    least = least.Min(least.Moved<4>());
    most = most.Max(most.Moved<4>());
    const CRingVector opposite{d.High, d.Low};
    least = least.Min(opposite);
    most = most.Max(opposite);
    const __m128i zero = _mm_setzero_si128();
    __m128i best = _mm_max_epi16(_mm_max_epi16(least.Low, least.High),
        _mm_max_epi16(_mm_sub_epi16(zero, most.Low), _mm_sub_epi16(zero, most.High)));
    best = _mm_max_epi16(best, _mm_set1_epi16(static_cast<short>(threshold + 1)));
    best = _mm_max_epi16(best, _mm_shuffle_epi32(best, _MM_SHUFFLE(1, 0, 3, 2)));
    best = _mm_max_epi16(best, _mm_shuffle_epi32(best, _MM_SHUFFLE(2, 3, 0, 1)));
    best = _mm_max_epi16(best, _mm_shufflelo_epi16(best, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<std::int16_t>(_mm_cvtsi128_si32(best)) - 1;
#else
    return FastCornerScoreScalar(pixel, ring, threshold);
#endif
}

int FastCornerScoreScalar(const BObj::BYTE* pixel, const int ring[16], int threshold)
{
    // The largest t at which an arc of 9 is all brighter than the pixel + t
    // (or all darker than the pixel - t) is the arc's least difference less 1;
    // the same value the binary search from the threshold up to 255 finds.
    int differences[RingLength + ArcLength - 1];
    for(int i = 0; i < RingLength + ArcLength - 1; ++i) {
        differences[i] = pixel[ring[i % RingLength]] - *pixel;
    }
    int score = threshold;
    for(int start = 0; start < RingLength; ++start) {
        int least = differences[start];
        int most = differences[start];
        for(int i = start + 1; i < start + ArcLength; ++i) {
            least = std::min(least, differences[i]);
            most = std::max(most, differences[i]);
        }
        score = std::max({score, least - 1, -most - 1});
    }
    return score;
}

std::vector<CFastCorner> DetectFastCorners(const BObj::BYTE* pixels, int width, int height, int threshold)
{
    std::vector<CFastCorner> corners;
    if(width < 2 * Border + 1 || height < 2 * Border + 1) {
        return corners;
    }
    int ring[RingLength];
    MakeFastRing(width, ring);
    // The score of every corner, -1 elsewhere; the border stays -1.
    std::vector<short> scores(static_cast<std::size_t>(width) * height, -1);
    std::vector<CFastCorner> found;
    found.reserve(InitialCorners);
    for(int y = Border; y < height - Border; ++y) {
        const BObj::BYTE* row = pixels + static_cast<std::size_t>(y) * width;
        short* scoreRow = scores.data() + static_cast<std::size_t>(y) * width;
        const auto add = [&](int x) {
            found.push_back({x, y});
            scoreRow[x] = static_cast<short>(FastCornerScore(row + x, ring, threshold));
        };
        int x = Border;
#if defined(__x86_64__)
        if(HasAvx2()) {
            for(; x + 32 <= width - Border; x += 32) {
                for(std::uint32_t corners = CornersOf32(row + x, ring, threshold); corners != 0; corners &= corners - 1) {
                    add(x + __builtin_ctz(corners));
                }
            }
        }
#endif
#if defined(__SSE2__)
        // Sixteen candidates at a time, while their ring stays inside the row's border.
        for(; x + 16 <= width - Border; x += 16) {
            for(int corners = CornersOf16(row + x, ring, threshold); corners != 0; corners &= corners - 1) {
                add(x + __builtin_ctz(static_cast<unsigned>(corners)));
            }
        }
#endif
        for(; x < width - Border; ++x) {
            if(IsFastCorner(row + x, ring, threshold)) {
                add(x);
            }
        }
    }
    corners.reserve(found.size());
    for(const CFastCorner& c : found) {
        const short* centre = scores.data() + static_cast<std::size_t>(c.Y) * width + c.X;
        const short score = *centre;
        bool isMaximum = true;
        for(int dy = -1; dy <= 1 && isMaximum; ++dy) {
            for(int dx = -1; dx <= 1; ++dx) {
                if((dx != 0 || dy != 0) && centre[dy * width + dx] >= score) {
                    isMaximum = false;
                    break;
                }
            }
        }
        if(isMaximum) {
            corners.push_back(c);
        }
    }
    return corners;
}

} // namespace Image
