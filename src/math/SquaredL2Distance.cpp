#include "math/SquaredL2Distance.h"
#include "math/CpuFeatures.h"
#include "brioobj/Types.h"
#if defined(__x86_64__)
#include <immintrin.h>
#define IA_L2_SIMD 1
#endif

namespace Image {

namespace {

double TailSum(const float* a, const float* b, int from, int length)
{
    double sum = 0;
    for(int i = from; i < length; i++) {
        const float d = a[i] - b[i];
        sum += static_cast<double>(d * d);
    }
    return sum;
}

} // namespace

float CalculateSquaredL2DistancePlain(const float* a, const float* b, int length)
{
    if(length <= 0) {
        return 0;
    }
    const int groups = length / 4;
    double sum = 0;
    for(int g = 0; g < groups; g++) {
        const float* p = a + 4 * g;
        const float* q = b + 4 * g;
        const float d0 = p[0] - q[0];
        const float d1 = p[1] - q[1];
        const float d2 = p[2] - q[2];
        const float d3 = p[3] - q[3];
        const float s01 = d0 * d0 + d1 * d1;
        const float s23 = d2 * d2 + d3 * d3;
        sum += static_cast<double>(s01 + s23);
    }
    return static_cast<float>(sum + TailSum(a, b, 4 * groups, length));
}

#ifdef IA_L2_SIMD

namespace {

// The group sums and the remaining squares are non-negative floats. When the
// total stays below 2^29 times the smallest non-zero one, every value is a
// multiple of that value's ulp and every partial sum fits the 53 bits of a
// double: each addition is exact, so any order gives the same bits as the
// one-by-one accumulation. Wider ranges, infinities and NaN fall back to it.
constexpr double ExactRange = 268435456.0; // 2^28, one bit of margin for the rounded check

bool HasAvx2()
{
    static const bool value = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return value;
}

// (s0 + s1) + (s2 + s3) of the four squared differences, as the ordered forms compute it.
float GroupSum(const float* a, const float* b)
{
    const float d0 = a[0] - b[0];
    const float d1 = a[1] - b[1];
    const float d2 = a[2] - b[2];
    const float d3 = a[3] - b[3];
    return (d0 * d0 + d1 * d1) + (d2 * d2 + d3 * d3);
}

// Eight group sums per step in any order. Returns NotExact when the sum
// might not be exact.
constexpr float NotExact = -1.0f;

__attribute__((target("avx2"))) inline float ExactSquaredL2Distance(const float* a, const float* b, int length)
{
    const int groups = length / 4;
    const int wideEnd = groups / 8 * 32;
    __m256d sum0 = _mm256_setzero_pd();
    __m256d sum1 = _mm256_setzero_pd();
    // Bits of the smallest non-zero value minus 1: zero wraps to the largest.
    __m256i smallest = _mm256_set1_epi32(-1);
    const __m256i one = _mm256_set1_epi32(1);
    for(int i = 0; i < wideEnd; i += 32) {
        const __m256 d0 = _mm256_sub_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i));
        const __m256 d1 = _mm256_sub_ps(_mm256_loadu_ps(a + i + 8), _mm256_loadu_ps(b + i + 8));
        const __m256 d2 = _mm256_sub_ps(_mm256_loadu_ps(a + i + 16), _mm256_loadu_ps(b + i + 16));
        const __m256 d3 = _mm256_sub_ps(_mm256_loadu_ps(a + i + 24), _mm256_loadu_ps(b + i + 24));
        // Pairs (s0 + s1, s2 + s3) of each group, then their sum.
        const __m256 pairs01 = _mm256_hadd_ps(_mm256_mul_ps(d0, d0), _mm256_mul_ps(d1, d1));
        const __m256 pairs23 = _mm256_hadd_ps(_mm256_mul_ps(d2, d2), _mm256_mul_ps(d3, d3));
        const __m256 sums = _mm256_hadd_ps(pairs01, pairs23);
        sum0 = _mm256_add_pd(sum0, _mm256_cvtps_pd(_mm256_castps256_ps128(sums)));
        sum1 = _mm256_add_pd(sum1, _mm256_cvtps_pd(_mm256_extractf128_ps(sums, 1)));
        smallest = _mm256_min_epu32(smallest, _mm256_sub_epi32(_mm256_castps_si256(sums), one));
    }
    const __m256d sum = _mm256_add_pd(sum0, sum1);
    const __m128d sum2 = _mm_add_pd(_mm256_castpd256_pd128(sum), _mm256_extractf128_pd(sum, 1));
    double total = _mm_cvtsd_f64(_mm_add_sd(sum2, _mm_unpackhi_pd(sum2, sum2)));
    __m128i smallest4 = _mm_min_epu32(_mm256_castsi256_si128(smallest), _mm256_extracti128_si256(smallest, 1));
    smallest4 = _mm_min_epu32(smallest4, _mm_shuffle_epi32(smallest4, _MM_SHUFFLE(1, 0, 3, 2)));
    smallest4 = _mm_min_epu32(smallest4, _mm_shuffle_epi32(smallest4, _MM_SHUFFLE(2, 3, 0, 1)));
    BObj::DWORD smallestBits = static_cast<BObj::DWORD>(_mm_cvtsi128_si32(smallest4));
    const auto add = [&](float value) {
        BObj::DWORD bits;
        __builtin_memcpy(&bits, &value, sizeof(bits));
        bits -= 1;
        smallestBits = bits < smallestBits ? bits : smallestBits;
        total += static_cast<double>(value);
    };
    for(int i = wideEnd; i < 4 * groups; i += 4) {
        add(GroupSum(a + i, b + i));
    }
    for(int i = 4 * groups; i < length; i++) {
        const float d = a[i] - b[i];
        add(d * d);
    }
    if(smallestBits != 0xFFFFFFFFu) {
        float smallestValue;
        const BObj::DWORD valueBits = smallestBits + 1;
        __builtin_memcpy(&smallestValue, &valueBits, sizeof(smallestValue));
        if(!(total < static_cast<double>(smallestValue) * ExactRange)) {
            return NotExact;
        }
    }
    return static_cast<float>(total);
}

float OrderedSse(const float* a, const float* b, int length)
{
    const int groups = length / 4;
    double sum = 0;
    for(int g = 0; g < groups; g++) {
        const __m128 d = _mm_sub_ps(_mm_loadu_ps(a + 4 * g), _mm_loadu_ps(b + 4 * g));
        const __m128 squares = _mm_mul_ps(d, d);
        // (s0 + s1, s1 + s0, s2 + s3, s3 + s2), then lane 0 + lane 2.
        const __m128 pairs = _mm_add_ps(squares, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(2, 3, 0, 1)));
        const __m128 total = _mm_add_ss(pairs, _mm_movehl_ps(pairs, pairs));
        sum += static_cast<double>(_mm_cvtss_f32(total));
    }
    return static_cast<float>(sum + TailSum(a, b, 4 * groups, length));
}

// The dot product sums the four products as (p0 + p1) + (p2 + p3), the order
// of the other forms.
__attribute__((target("sse4.1"))) float OrderedSse41(const float* a, const float* b, int length)
{
    const int groups = length / 4;
    double sum = 0;
    for(int g = 0; g < groups; g++) {
        const __m128 d = _mm_sub_ps(_mm_loadu_ps(a + 4 * g), _mm_loadu_ps(b + 4 * g));
        sum += static_cast<double>(_mm_cvtss_f32(_mm_dp_ps(d, d, 0xF1)));
    }
    return static_cast<float>(sum + TailSum(a, b, 4 * groups, length));
}

// The exact form, the ordered one where it might not be exact.
__attribute__((target("avx2"))) float SquaredL2DistanceAvx2(const float* a, const float* b, int length)
{
    if(length <= 0) {
        return 0;
    }
    const float result = ExactSquaredL2Distance(a, b, length);
    return result != NotExact ? result : OrderedSse41(a, b, length);
}

} // namespace

float CalculateSquaredL2DistanceSse(const float* a, const float* b, int length)
{
    if(length <= 0) {
        return 0;
    }
    if(HasAvx2()) {
        const float result = ExactSquaredL2Distance(a, b, length);
        if(result != NotExact) {
            return result;
        }
    }
    return OrderedSse(a, b, length);
}

float CalculateSquaredL2DistanceSse41(const float* a, const float* b, int length)
{
    if(length <= 0) {
        return 0;
    }
    if(HasAvx2()) {
        const float result = ExactSquaredL2Distance(a, b, length);
        if(result != NotExact) {
            return result;
        }
    }
    return OrderedSse41(a, b, length);
}

#else

float CalculateSquaredL2DistanceSse(const float* a, const float* b, int length)
{
    return CalculateSquaredL2DistancePlain(a, b, length);
}

float CalculateSquaredL2DistanceSse41(const float* a, const float* b, int length)
{
    return CalculateSquaredL2DistancePlain(a, b, length);
}

#endif

namespace {

using TSquaredL2Distance = float (*)(const float*, const float*, int);

TSquaredL2Distance chooseSquaredL2Distance()
{
#ifdef IA_L2_SIMD
    if(HasAvx2()) {
        return SquaredL2DistanceAvx2;
    }
#endif
    return (GetCpuFeatureFlags() & CF_SSE41) != 0 ? CalculateSquaredL2DistanceSse41 : CalculateSquaredL2DistanceSse;
}

// Chosen once while the module loads: the distance is called millions of
// times a matching, on vectors of a few dozen values.
const TSquaredL2Distance selectedSquaredL2Distance = chooseSquaredL2Distance();

} // namespace

float CalculateSquaredL2Distance(const float* a, const float* b, int length)
{
    return selectedSquaredL2Distance(a, b, length);
}

} // namespace Image
