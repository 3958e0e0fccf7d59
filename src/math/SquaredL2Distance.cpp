#include "math/SquaredL2Distance.h"
#include "math/CpuFeatures.h"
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

float CalculateSquaredL2DistanceSse(const float* a, const float* b, int length)
{
    if(length <= 0) {
        return 0;
    }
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

__attribute__((target("sse4.1"))) float CalculateSquaredL2DistanceSse41(const float* a, const float* b, int length)
{
    if(length <= 0) {
        return 0;
    }
    const int groups = length / 4;
    double sum = 0;
    for(int g = 0; g < groups; g++) {
        const __m128 d = _mm_sub_ps(_mm_loadu_ps(a + 4 * g), _mm_loadu_ps(b + 4 * g));
        sum += static_cast<double>(_mm_cvtss_f32(_mm_dp_ps(d, d, 0xF1)));
    }
    return static_cast<float>(sum + TailSum(a, b, 4 * groups, length));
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

float CalculateSquaredL2Distance(const float* a, const float* b, int length)
{
    return HasSse41 ? CalculateSquaredL2DistanceSse41(a, b, length) : CalculateSquaredL2DistanceSse(a, b, length);
}

} // namespace Image
