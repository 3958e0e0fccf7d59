#include "features/FastCorners.h"
#include <algorithm>
#include <cstdint>
#if defined(__SSE2__)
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
    for(int j = 0; j < RingLength; ++j) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + ring[j]));
        brighter[j] = _mm_xor_si128(_mm_cmpeq_epi8(_mm_subs_epu8(x, bright), zero), ones);
        darker[j] = _mm_xor_si128(_mm_cmpeq_epi8(_mm_subs_epu8(dark, x), zero), ones);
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
