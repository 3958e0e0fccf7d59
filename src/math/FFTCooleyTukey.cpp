#include "math/FFTCooleyTukey.h"
#include <cmath>
#include <cstring>
#include <type_traits>
#if defined(__x86_64__)
#include <immintrin.h>
#define IA_FFT_SIMD 1
#endif

namespace Image {

using namespace FFTDetail;

namespace {

// 1/sqrt(2), the twiddle of the eighth turn in every real stage.
double InverseSqrt2()
{
    static const double value = 1.0 / std::sqrt(2.0);
    return value;
}

#ifdef IA_FFT_SIMD

#define IA_FFT_TARGET __attribute__((target("avx2,fma")))

bool HasVectorPasses()
{
    static const bool value = __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
    return value;
}

// Four complex values per vector, real parts in the even lanes.
IA_FFT_TARGET inline __m256 Load4(const float* p)
{
    return _mm256_loadu_ps(p);
}

IA_FFT_TARGET inline void Store4(float* p, __m256 v)
{
    _mm256_storeu_ps(p, v);
}

IA_FFT_TARGET inline __m256 LoadStrided4(const char* p, std::ptrdiff_t step)
{
    if(step == 8) {
        return _mm256_loadu_ps(reinterpret_cast<const float*>(p));
    }
    double values[4];
    for(int i = 0; i < 4; i++) {
        std::memcpy(&values[i], p + i * step, sizeof(double));
    }
    return _mm256_castpd_ps(_mm256_loadu_pd(values));
}

// x times four twiddles; `w` holds their real parts, each twice, then their
// imaginary parts, each twice.
IA_FFT_TARGET inline __m256 MulTwiddles(__m256 x, const float* w)
{
    const __m256 swapped = _mm256_permute_ps(x, 0xB1);
    return _mm256_fmaddsub_ps(x, _mm256_loadu_ps(w), _mm256_mul_ps(swapped, _mm256_loadu_ps(w + 8)));
}

// x times one twiddle in every lane.
IA_FFT_TARGET inline __m256 MulBroadcast(__m256 x, __m256 wRe, __m256 wIm)
{
    return _mm256_fmaddsub_ps(x, wRe, _mm256_mul_ps(_mm256_permute_ps(x, 0xB1), wIm));
}

// b times -i (forward) or +i (inverse).
template<bool Inverse>
IA_FFT_TARGET inline __m256 QuarterTurn(__m256 b)
{
    const __m256 swapped = _mm256_permute_ps(b, 0xB1);
    const __m256 sign = Inverse ? _mm256_setr_ps(-0.0f, 0, -0.0f, 0, -0.0f, 0, -0.0f, 0)
                                : _mm256_setr_ps(0, -0.0f, 0, -0.0f, 0, -0.0f, 0, -0.0f);
    return _mm256_xor_ps(swapped, sign);
}

// The stages of length 2 and 4 over the values at bit-reversed positions
// 0, 1 (in x0, x1) and 2, 3 (in x2, x3), in every lane.
template<bool Inverse>
IA_FFT_TARGET inline void FourPoint(__m256& x0, __m256& x1, __m256& x2, __m256& x3)
{
    const __m256 s01 = _mm256_add_ps(x0, x1);
    const __m256 d01 = _mm256_sub_ps(x0, x1);
    const __m256 s23 = _mm256_add_ps(x2, x3);
    const __m256 t = QuarterTurn<Inverse>(_mm256_sub_ps(x2, x3));
    x0 = _mm256_add_ps(s01, s23);
    x2 = _mm256_sub_ps(s01, s23);
    x1 = _mm256_add_ps(d01, t);
    x3 = _mm256_sub_ps(d01, t);
}

// Rows of four complex values become columns.
IA_FFT_TARGET inline void Transpose4(__m256& r0, __m256& r1, __m256& r2, __m256& r3)
{
    const __m256d t0 = _mm256_unpacklo_pd(_mm256_castps_pd(r0), _mm256_castps_pd(r1));
    const __m256d t1 = _mm256_unpackhi_pd(_mm256_castps_pd(r0), _mm256_castps_pd(r1));
    const __m256d t2 = _mm256_unpacklo_pd(_mm256_castps_pd(r2), _mm256_castps_pd(r3));
    const __m256d t3 = _mm256_unpackhi_pd(_mm256_castps_pd(r2), _mm256_castps_pd(r3));
    r0 = _mm256_castpd_ps(_mm256_permute2f128_pd(t0, t2, 0x20));
    r1 = _mm256_castpd_ps(_mm256_permute2f128_pd(t1, t3, 0x20));
    r2 = _mm256_castpd_ps(_mm256_permute2f128_pd(t0, t2, 0x31));
    r3 = _mm256_castpd_ps(_mm256_permute2f128_pd(t1, t3, 0x31));
}

// Permutation and the stages of length 2 and 4 together: output block p
// (positions 4p..4p+3) holds inputs r, r + n/2, r + n/4, r + 3n/4 with
// r = reversed(4p) < n/4, so four consecutive r are read as vectors.
template<bool Inverse>
IA_FFT_TARGET void PermutedFirstPass(const float* input, int inputStep, float* output, const int* bitReversal, int n)
{
    const int quarter = n / 4;
    const char* base = reinterpret_cast<const char*>(input);
    const std::ptrdiff_t step = inputStep;
    for(int r = 0; r < quarter; r += 4) {
        __m256 x0 = LoadStrided4(base + r * step, step);
        __m256 x1 = LoadStrided4(base + (r + 2 * quarter) * step, step);
        __m256 x2 = LoadStrided4(base + (r + quarter) * step, step);
        __m256 x3 = LoadStrided4(base + (r + 3 * quarter) * step, step);
        FourPoint<Inverse>(x0, x1, x2, x3);
        Transpose4(x0, x1, x2, x3);
        Store4(output + 2 * bitReversal[r], x0);
        Store4(output + 2 * bitReversal[r + 1], x1);
        Store4(output + 2 * bitReversal[r + 2], x2);
        Store4(output + 2 * bitReversal[r + 3], x3);
    }
}

// The stages of length 2 and 4 over data already in bit-reversed order.
template<bool Inverse>
IA_FFT_TARGET void InPlaceFirstPass(float* data, int n)
{
    for(int i = 0; i < 2 * n; i += 32) {
        __m256 x0 = Load4(data + i);
        __m256 x1 = Load4(data + i + 8);
        __m256 x2 = Load4(data + i + 16);
        __m256 x3 = Load4(data + i + 24);
        Transpose4(x0, x1, x2, x3);
        FourPoint<Inverse>(x0, x1, x2, x3);
        Transpose4(x0, x1, x2, x3);
        Store4(data + i, x0);
        Store4(data + i + 8, x1);
        Store4(data + i + 16, x2);
        Store4(data + i + 24, x3);
    }
}

// One stage of length 2h (h >= 4); `table` holds 16 floats per four twiddles.
IA_FFT_TARGET void Radix2Pass(float* data, int n, int h, const float* table)
{
    for(int base = 0; base < n; base += 2 * h) {
        float* lo = data + 2 * base;
        float* hi = lo + 2 * h;
        for(int k = 0; k < h; k += 4) {
            const __m256 a = Load4(lo + 2 * k);
            const __m256 t = MulTwiddles(Load4(hi + 2 * k), table + 4 * k);
            Store4(lo + 2 * k, _mm256_add_ps(a, t));
            Store4(hi + 2 * k, _mm256_sub_ps(a, t));
        }
    }
}

// The stages of length 2q and 4q together (q >= 4). `table` holds, per four
// k, the twiddles W^k, W^2k and W^3k (W = exp(-+2 pi i/4q)), 16 floats each.
template<bool Inverse>
IA_FFT_TARGET void Radix4Pass(float* data, int n, int q, const float* table)
{
    for(int base = 0; base < n; base += 4 * q) {
        float* p0 = data + 2 * base;
        float* p1 = p0 + 2 * q;
        float* p2 = p1 + 2 * q;
        float* p3 = p2 + 2 * q;
        const float* w = table;
        for(int k = 0; k < 2 * q; k += 8, w += 48) {
            const __m256 x0 = Load4(p0 + k);
            const __m256 t2 = MulTwiddles(Load4(p1 + k), w + 16);
            const __m256 t1 = MulTwiddles(Load4(p2 + k), w);
            const __m256 t3 = MulTwiddles(Load4(p3 + k), w + 32);
            const __m256 a0 = _mm256_add_ps(x0, t2);
            const __m256 a1 = _mm256_sub_ps(x0, t2);
            const __m256 b0 = _mm256_add_ps(t1, t3);
            const __m256 b1 = QuarterTurn<Inverse>(_mm256_sub_ps(t1, t3));
            Store4(p0 + k, _mm256_add_ps(a0, b0));
            Store4(p2 + k, _mm256_sub_ps(a0, b0));
            Store4(p1 + k, _mm256_add_ps(a1, b1));
            Store4(p3 + k, _mm256_sub_ps(a1, b1));
        }
    }
}

inline bool HasOddStageCount(int n)
{
    return ((31 - __builtin_clz(static_cast<unsigned>(n))) & 1) != 0;
}

// Whether the first pass can also do the stages of length 8 and 16: four
// stages in all, for an even stage count and at least four blocks of 16.
inline bool FusesFourStages(int n)
{
    return !HasOddStageCount(n) && n >= 64;
}

// The permutation and the stages of length 2 to 16 together: output block p
// (positions 16p..16p+15) reads the inputs r + j n/16, j < 16, with
// r = reversed(16p) < n/16; position 4a + m holds j = 4 reversed(m) +
// reversed(a) (two-bit reversals). `table` starts with the twiddles of the
// stages of length 8 and 16, as the radix-4 pass reads them.
template<bool Inverse>
IA_FFT_TARGET void PermutedSixteenPointPass(const float* input, int inputStep, float* output, const int* bitReversal,
    int n, const float* table)
{
    const int sixteenth = n / 16;
    const char* base = reinterpret_cast<const char*>(input);
    const std::ptrdiff_t step = inputStep;
    // The twiddles of k = 1..3, the same in every lane.
    __m256 wRe[3][4];
    __m256 wIm[3][4];
    for(int j = 0; j < 3; j++) {
        for(int k = 1; k < 4; k++) {
            wRe[j][k] = _mm256_set1_ps(table[16 * j + 2 * k]);
            wIm[j][k] = _mm256_set1_ps(table[16 * j + 8 + 2 * k]);
        }
    }
    constexpr int Reversed2[4] = {0, 2, 1, 3};
    for(int r = 0; r < sixteenth; r += 4) {
        __m256 x[16];
        for(int j = 0; j < 16; j++) {
            x[j] = LoadStrided4(base + (r + j * sixteenth) * step, step);
        }
        // y[4a + m]: value m of sub-block a after the stages of length 2 and 4.
        __m256 y[16];
        for(int a = 0; a < 4; a++) {
            const int c = Reversed2[a];
            y[4 * a] = x[c];
            y[4 * a + 1] = x[c + 8];
            y[4 * a + 2] = x[c + 4];
            y[4 * a + 3] = x[c + 12];
            FourPoint<Inverse>(y[4 * a], y[4 * a + 1], y[4 * a + 2], y[4 * a + 3]);
        }
        __m256 z[16];
        for(int k = 0; k < 4; k++) {
            const __m256 x0 = y[k];
            const __m256 t2 = k == 0 ? y[4 + k] : MulBroadcast(y[4 + k], wRe[1][k], wIm[1][k]);
            const __m256 t1 = k == 0 ? y[8 + k] : MulBroadcast(y[8 + k], wRe[0][k], wIm[0][k]);
            const __m256 t3 = k == 0 ? y[12 + k] : MulBroadcast(y[12 + k], wRe[2][k], wIm[2][k]);
            const __m256 a0 = _mm256_add_ps(x0, t2);
            const __m256 a1 = _mm256_sub_ps(x0, t2);
            const __m256 b0 = _mm256_add_ps(t1, t3);
            const __m256 b1 = QuarterTurn<Inverse>(_mm256_sub_ps(t1, t3));
            z[k] = _mm256_add_ps(a0, b0);
            z[k + 8] = _mm256_sub_ps(a0, b0);
            z[k + 4] = _mm256_add_ps(a1, b1);
            z[k + 12] = _mm256_sub_ps(a1, b1);
        }
        for(int g = 0; g < 4; g++) {
            Transpose4(z[4 * g], z[4 * g + 1], z[4 * g + 2], z[4 * g + 3]);
        }
        for(int lane = 0; lane < 4; lane++) {
            float* block = output + 2 * bitReversal[r + lane];
            for(int g = 0; g < 4; g++) {
                Store4(block + 8 * g, z[4 * g + lane]);
            }
        }
    }
}

// The passes after the first, which did the stages up to `firstLength`.
template<bool Inverse>
IA_FFT_TARGET void LaterPasses(float* data, int n, const float* table, int firstLength)
{
    int length = 4;
    if(HasOddStageCount(n)) {
        Radix2Pass(data, n, length, table);
        table += 4 * length;
        length *= 2;
    }
    for(; length < firstLength; length *= 4) {
        table += 12 * length;
    }
    for(; length < n; length *= 4) {
        Radix4Pass<Inverse>(data, n, length, table);
        table += 12 * length;
    }
}

// The decimation in frequency, mirror of the passes above: natural order in,
// bit-reversed order out, the stages from the longest down.
IA_FFT_TARGET void Radix4DifPass(float* data, int n, int q, const float* table)
{
    for(int base = 0; base < n; base += 4 * q) {
        float* p0 = data + 2 * base;
        float* p1 = p0 + 2 * q;
        float* p2 = p1 + 2 * q;
        float* p3 = p2 + 2 * q;
        const float* w = table;
        for(int k = 0; k < 2 * q; k += 8, w += 48) {
            const __m256 x0 = Load4(p0 + k);
            const __m256 x1 = Load4(p1 + k);
            const __m256 x2 = Load4(p2 + k);
            const __m256 x3 = Load4(p3 + k);
            const __m256 s02 = _mm256_add_ps(x0, x2);
            const __m256 d02 = _mm256_sub_ps(x0, x2);
            const __m256 s13 = _mm256_add_ps(x1, x3);
            const __m256 d13 = QuarterTurn<false>(_mm256_sub_ps(x1, x3));
            Store4(p0 + k, _mm256_add_ps(s02, s13));
            Store4(p1 + k, MulTwiddles(_mm256_sub_ps(s02, s13), w + 16));
            Store4(p2 + k, MulTwiddles(_mm256_add_ps(d02, d13), w));
            Store4(p3 + k, MulTwiddles(_mm256_sub_ps(d02, d13), w + 32));
        }
    }
}

IA_FFT_TARGET void Radix2DifPass(float* data, int n, int h, const float* table)
{
    for(int base = 0; base < n; base += 2 * h) {
        float* lo = data + 2 * base;
        float* hi = lo + 2 * h;
        for(int k = 0; k < h; k += 4) {
            const __m256 a = Load4(lo + 2 * k);
            const __m256 b = Load4(hi + 2 * k);
            Store4(lo + 2 * k, _mm256_add_ps(a, b));
            Store4(hi + 2 * k, MulTwiddles(_mm256_sub_ps(a, b), table + 4 * k));
        }
    }
}

// The stages of length 4 and 2 on every group of four values.
IA_FFT_TARGET void LastDifPass(float* data, int n)
{
    for(int i = 0; i < 2 * n; i += 32) {
        __m256 x0 = Load4(data + i);
        __m256 x1 = Load4(data + i + 8);
        __m256 x2 = Load4(data + i + 16);
        __m256 x3 = Load4(data + i + 24);
        Transpose4(x0, x1, x2, x3);
        const __m256 s02 = _mm256_add_ps(x0, x2);
        const __m256 d02 = _mm256_sub_ps(x0, x2);
        const __m256 s13 = _mm256_add_ps(x1, x3);
        const __m256 d13 = QuarterTurn<false>(_mm256_sub_ps(x1, x3));
        x0 = _mm256_add_ps(s02, s13);
        x1 = _mm256_sub_ps(s02, s13);
        x2 = _mm256_add_ps(d02, d13);
        x3 = _mm256_sub_ps(d02, d13);
        Transpose4(x0, x1, x2, x3);
        Store4(data + i, x0);
        Store4(data + i + 8, x1);
        Store4(data + i + 16, x2);
        Store4(data + i + 24, x3);
    }
}

// `table` is the forward table of the passes above, read from its end.
IA_FFT_TARGET void DifPasses(float* data, int n, const float* table)
{
    int quarters[16];
    int offsets[16];
    int count = 0;
    int offset = 0;
    int length = 4;
    const bool odd = HasOddStageCount(n);
    if(odd) {
        offset = 4 * length;
        length *= 2;
    }
    for(; length < n; length *= 4) {
        quarters[count] = length;
        offsets[count] = offset;
        offset += 12 * length;
        count++;
    }
    for(int i = count - 1; i >= 0; i--) {
        Radix4DifPass(data, n, quarters[i], table + offsets[i]);
    }
    if(odd) {
        Radix2DifPass(data, n, 4, table);
    }
    LastDifPass(data, n);
}

IA_FFT_TARGET void MultiplyVectors(const float* a, const float* b, float* product, int count)
{
    int i = 0;
    for(; i + 4 <= count; i += 4) {
        const __m256 x = Load4(a + 2 * i);
        const __m256 y = Load4(b + 2 * i);
        const __m256 yRe = _mm256_moveldup_ps(y);
        const __m256 yIm = _mm256_movehdup_ps(y);
        Store4(product + 2 * i, _mm256_fmaddsub_ps(x, yRe, _mm256_mul_ps(_mm256_permute_ps(x, 0xB1), yIm)));
    }
    for(; i < count; i++) {
        const float xr = a[2 * i];
        const float xi = a[2 * i + 1];
        const float yr = b[2 * i];
        const float yi = b[2 * i + 1];
        product[2 * i] = xr * yr - xi * yi;
        product[2 * i + 1] = xr * yi + xi * yr;
    }
}

// block[b * length + i] = line i's element b, four lines by four elements at
// a time; `length` and `count` are multiples of 4.
IA_FFT_TARGET void GatherVectors(const char* first, std::ptrdiff_t step, int length, int count, float* block)
{
    for(int i = 0; i < length; i += 4) {
        const char* line = first + i * step;
        for(int b = 0; b < count; b += 4) {
            __m256 r0 = Load4(reinterpret_cast<const float*>(line) + 2 * b);
            __m256 r1 = Load4(reinterpret_cast<const float*>(line + step) + 2 * b);
            __m256 r2 = Load4(reinterpret_cast<const float*>(line + 2 * step) + 2 * b);
            __m256 r3 = Load4(reinterpret_cast<const float*>(line + 3 * step) + 2 * b);
            Transpose4(r0, r1, r2, r3);
            float* column = block + 2 * (static_cast<std::size_t>(b) * length + i);
            Store4(column, r0);
            Store4(column + 2 * static_cast<std::size_t>(length), r1);
            Store4(column + 4 * static_cast<std::size_t>(length), r2);
            Store4(column + 6 * static_cast<std::size_t>(length), r3);
        }
    }
}

IA_FFT_TARGET void ScaleValues(float* values, int count, float factor)
{
    const __m256 f = _mm256_set1_ps(factor);
    for(int i = 0; i < count; i += 8) {
        _mm256_storeu_ps(values + i, _mm256_mul_ps(_mm256_loadu_ps(values + i), f));
    }
}

#else

bool HasVectorPasses()
{
    return false;
}

#endif

// Appends four twiddles exp(sign 2 pi i j k/length), k = k0..k0+3, as the
// vector passes read them.
void AppendTwiddles(std::vector<float>& table, int k0, int j, int length, double sign)
{
    float parts[16];
    for(int i = 0; i < 4; i++) {
        const double angle = sign * 2.0 * M_PI * static_cast<double>(j * (k0 + i)) / length;
        parts[2 * i] = parts[2 * i + 1] = static_cast<float>(std::cos(angle));
        parts[8 + 2 * i] = parts[8 + 2 * i + 1] = static_cast<float>(std::sin(angle));
    }
    table.insert(table.end(), parts, parts + 16);
}

} // namespace

template<class T>
CFFTCooleyTukey<T>::CFFTCooleyTukey(int n, bool isSubTransform) :
    size(n), halfSize(n / 2), quarterSize(n / 4), inverseSize(0),
    vectorPasses(std::is_same_v<T, float> && n >= 16 && HasVectorPasses())
{
    BObjAssert(n >= 2 && IsPowerOfTwo(n));
    twiddles.resize(halfSize);
    conjugateTwiddles.resize(halfSize);
    const T angleStep = static_cast<T>(-2.0 * M_PI / n);
    for(int k = 0; k < halfSize; k++) {
        const T angle = static_cast<T>(k) * angleStep;
        twiddles[k] = {std::cos(angle), std::sin(angle)};
        conjugateTwiddles[k] = Conj(twiddles[k]);
    }
    int bits = 0;
    while((1 << bits) < n) {
        bits++;
    }
    bitReversal.resize(n);
    for(int i = 0; i < n; i++) {
        int reversed = 0;
        for(int b = 0; b < bits; b++) {
            reversed |= ((i >> b) & 1) << (bits - 1 - b);
        }
        bitReversal[i] = reversed;
    }
    inverseSize = static_cast<T>(1) / static_cast<T>(n);
    if(vectorPasses) {
        buildPassTwiddles();
    }
    if(!isSubTransform) {
        subTransform = new CFFTCooleyTukey<T>(halfSize, true);
        if(subTransform->vectorPasses) {
            realWork.resize(halfSize);
        }
    }
}

template<class T>
void CFFTCooleyTukey<T>::buildPassTwiddles()
{
    for(int direction = 0; direction < 2; direction++) {
        std::vector<float>& table = passTwiddles[direction];
        const double sign = direction == 0 ? -1.0 : 1.0;
        int length = 4;
        int bits = 0;
        while((1 << bits) < size) {
            bits++;
        }
        if(bits % 2 != 0) {
            for(int k = 0; k < length; k += 4) {
                AppendTwiddles(table, k, 1, 2 * length, sign);
            }
            length *= 2;
        }
        for(; length < size; length *= 4) {
            for(int k = 0; k < length; k += 4) {
                for(int j = 1; j <= 3; j++) {
                    AppendTwiddles(table, k, j, 4 * length, sign);
                }
            }
        }
    }
}

// The passes after the first, which did the stages up to `firstLength`,
// then the scaling of the inverse.
template<class T>
void CFFTCooleyTukey<T>::vectorStages(Complex* data, bool inverse, int firstLength) const
{
#ifdef IA_FFT_SIMD
    float* values = reinterpret_cast<float*>(data);
    if(inverse) {
        LaterPasses<true>(values, size, passTwiddles[1].data(), firstLength);
        ScaleValues(values, 2 * size, static_cast<float>(inverseSize));
    } else {
        LaterPasses<false>(values, size, passTwiddles[0].data(), firstLength);
    }
#else
    (void)data;
    (void)inverse;
    (void)firstLength;
#endif
}

template<class T>
void CFFTCooleyTukey<T>::ForwardInPlace(Complex* data) const
{
#ifdef IA_FFT_SIMD
    if(vectorPasses) {
        InPlaceFirstPass<false>(reinterpret_cast<float*>(data), size);
        vectorStages(data, false, 4);
        return;
    }
#endif
    butterflies(data, twiddles.data(), T(-1));
}

template<class T>
void CFFTCooleyTukey<T>::permute(const Complex* input, int inputStep, Complex* output) const
{
    for(int i = 0; i < size; i++) {
        output[i] = AtStep(input, bitReversal[i], inputStep);
    }
}

template<class T>
void CFFTCooleyTukey<T>::butterflies(Complex* d, const Complex* table, T quarterTurn) const
{
    for(int i = 0; i < size; i += 2) {
        const Complex a = d[i];
        const Complex b = d[i + 1];
        d[i] = {a.Re + b.Re, a.Im + b.Im};
        d[i + 1] = {a.Re - b.Re, a.Im - b.Im};
    }
    if(size > 2) {
        for(int i = 0; i < size; i += 4) {
            const Complex a0 = d[i];
            const Complex a1 = d[i + 1];
            const Complex b0 = d[i + 2];
            // b1 times -i (forward) or +i (inverse).
            const Complex t = {-quarterTurn * d[i + 3].Im, quarterTurn * d[i + 3].Re};
            d[i] = {a0.Re + b0.Re, a0.Im + b0.Im};
            d[i + 2] = {a0.Re - b0.Re, a0.Im - b0.Im};
            d[i + 1] = {a1.Re + t.Re, a1.Im + t.Im};
            d[i + 3] = {a1.Re - t.Re, a1.Im - t.Im};
        }
    }
    for(int length = 8; length <= size; length *= 2) {
        const int half = length / 2;
        const int stride = size / length;
        for(int base = 0; base < size; base += length) {
            Complex* lo = d + base;
            Complex* hi = lo + half;
            for(int k = 0; k < half; k++) {
                const Complex t = Mul(hi[k], table[k * stride]);
                const Complex a = lo[k];
                lo[k] = {a.Re + t.Re, a.Im + t.Im};
                hi[k] = {a.Re - t.Re, a.Im - t.Im};
            }
        }
    }
}

// In-place real-valued decimation in time over n floats in bit-reversed order.
// After the stage of length L every block of L floats holds the spectrum of its
// L samples packed as L/2 complex slots: slot 0 = (X[0], X[L/2]), slot k = X[k]
// for 0 < k < L/2. A stage merges the spectra E and O of two half blocks with
// X[k] = E[k] + w^k O[k] and X[h - k] = conj(E[k] - w^k O[k]) (h = L/2); the
// slots k and h/2 - k are done together so that every value is read before the
// slot holding it is overwritten.
template<class T>
void CFFTCooleyTukey<T>::realButterflies(T* d) const
{
    for(int i = 0; i < size; i += 2) {
        const T a = d[i];
        const T b = d[i + 1];
        d[i] = a + b;
        d[i + 1] = a - b;
    }
    if(size > 2) {
        for(int i = 0; i < size; i += 4) {
            const T e0 = d[i];
            const T e1 = d[i + 1];
            const T o0 = d[i + 2];
            const T o1 = d[i + 3];
            d[i] = e0 + o0;
            d[i + 1] = e0 - o0;
            d[i + 2] = e1;
            d[i + 3] = -o1;
        }
    }
    const T r = static_cast<T>(InverseSqrt2());
    for(int length = 8; length <= size; length *= 2) {
        const int h = length / 2; // slots of the merged block
        const int q = h / 2; // slots of each half block
        const int stride = size / length;
        for(int base = 0; base < size; base += length) {
            Complex* e = reinterpret_cast<Complex*>(d + base);
            Complex* o = e + q;
            const Complex e0 = e[0];
            const Complex o0 = o[0];
            e[0] = {e0.Re + o0.Re, e0.Re - o0.Re};
            o[0] = {e0.Im, -o0.Im}; // X[h/2]: both halves are real there
            for(int k = 1; 2 * k <= q; k++) {
                const int j = q - k;
                const Complex ek = e[k];
                const Complex ok = o[k];
                if(j == k) {
                    // w = (1 - i)/sqrt(2)
                    const Complex t = {r * (ok.Re + ok.Im), r * (ok.Im - ok.Re)};
                    e[k] = {ek.Re + t.Re, ek.Im + t.Im};
                    o[k] = {ek.Re - t.Re, t.Im - ek.Im};
                    continue;
                }
                const Complex ej = e[j];
                const Complex oj = o[j];
                const Complex tk = Mul(ok, twiddles[k * stride]);
                const Complex tj = Mul(oj, twiddles[j * stride]);
                e[k] = {ek.Re + tk.Re, ek.Im + tk.Im};
                o[j] = {ek.Re - tk.Re, tk.Im - ek.Im};
                e[j] = {ej.Re + tj.Re, ej.Im + tj.Im};
                o[k] = {ej.Re - tj.Re, tj.Im - ej.Im};
            }
        }
    }
}

template<class T>
void CFFTCooleyTukey<T>::scale(Complex* data) const
{
    T* values = reinterpret_cast<T*>(data);
    const int count = 2 * size;
    for(int i = 0; i < count; i++) {
        values[i] *= inverseSize;
    }
}

template<class T>
void CFFTCooleyTukey<T>::InverseInPlace(Complex* data) const
{
#ifdef IA_FFT_SIMD
    if(vectorPasses) {
        InPlaceFirstPass<true>(reinterpret_cast<float*>(data), size);
        vectorStages(data, true, 4);
        return;
    }
#endif
    butterflies(data, conjugateTwiddles.data(), T(1));
    scale(data);
}

template<class T>
void CFFTCooleyTukey<T>::checkRealSupport() const
{
    BObjAssert(subTransform != nullptr);
}

template<class T>
void CFFTCooleyTukey<T>::FFTStrided(const Complex* input, int inputStep, Complex* output)
{
#ifdef IA_FFT_SIMD
    if(vectorPasses) {
        if(FusesFourStages(size)) {
            PermutedSixteenPointPass<false>(&input->Re, inputStep, &output->Re, bitReversal.data(), size,
                passTwiddles[0].data());
            vectorStages(output, false, 16);
            return;
        }
        PermutedFirstPass<false>(&input->Re, inputStep, &output->Re, bitReversal.data(), size);
        vectorStages(output, false, 4);
        return;
    }
#endif
    permute(input, inputStep, output);
    ForwardInPlace(output);
}

template<class T>
void CFFTCooleyTukey<T>::InverseFFTStrided(const Complex* input, int inputStep, Complex* output)
{
#ifdef IA_FFT_SIMD
    if(vectorPasses) {
        if(FusesFourStages(size)) {
            PermutedSixteenPointPass<true>(&input->Re, inputStep, &output->Re, bitReversal.data(), size,
                passTwiddles[1].data());
            vectorStages(output, true, 16);
            return;
        }
        PermutedFirstPass<true>(&input->Re, inputStep, &output->Re, bitReversal.data(), size);
        vectorStages(output, true, 4);
        return;
    }
#endif
    permute(input, inputStep, output);
    InverseInPlace(output);
}

template<class T>
void CFFTCooleyTukey<T>::RealFFTStrided(const T* input, int inputStep, Complex* output)
{
    checkRealSupport();
    if(subTransform->vectorPasses) {
        // The samples as m = n/2 complex values z[j] = x[2j] + i x[2j+1],
        // through the vector passes of the half-size transform.
        Complex* z = realWork.data();
        if(inputStep == static_cast<int>(sizeof(T))) {
            subTransform->FFT(reinterpret_cast<const Complex*>(input), z);
        } else {
            for(int i = 0; i < halfSize; i++) {
                const int j = subTransform->ReversedIndex(i);
                z[i] = {AtStep(input, 2 * j, inputStep), AtStep(input, 2 * j + 1, inputStep)};
            }
            subTransform->ForwardInPlace(z);
        }
        SplitHalfSizeSpectrum(z, twiddles.data(), halfSize, output);
        return;
    }
    T* values = reinterpret_cast<T*>(output);
    for(int i = 0; i < size; i++) {
        values[i] = AtStep(input, bitReversal[i], inputStep);
    }
    realButterflies(values);
    output[halfSize] = {output[0].Im, 0};
    output[0].Im = 0;
}

// Packs the half spectrum into the m = n/2 complex values whose inverse is
// z[j] = x[2j] + i x[2j+1], in the sub-transform's bit-reversed order, and runs
// the sub-transform's inverse passes in place.
template<class T>
void CFFTCooleyTukey<T>::InverseRealFFTStrided(const Complex* input, int inputStep, T* output)
{
    checkRealSupport();
    const int m = halfSize;
    Complex* z = reinterpret_cast<Complex*>(output);
    MergeHalfSpectrum(input, inputStep, conjugateTwiddles.data(), m, z,
        [this](int k) { return subTransform->ReversedIndex(k); });
    subTransform->InverseInPlace(z);
}

template<class T>
void CFFTCooleyTukey<T>::ForwardToReversed(Complex* d) const
{
#ifdef IA_FFT_SIMD
    if(vectorPasses) {
        DifPasses(reinterpret_cast<float*>(d), size, passTwiddles[0].data());
        return;
    }
#endif
    for(int length = size; length >= 2; length /= 2) {
        const int half = length / 2;
        const int stride = size / length;
        for(int base = 0; base < size; base += length) {
            Complex* lo = d + base;
            Complex* hi = lo + half;
            for(int k = 0; k < half; k++) {
                const Complex a = lo[k];
                const Complex b = hi[k];
                lo[k] = {a.Re + b.Re, a.Im + b.Im};
                hi[k] = Mul(Complex{a.Re - b.Re, a.Im - b.Im}, twiddles[k * stride]);
            }
        }
    }
}

template<class T>
void CFFTCooleyTukey<T>::InverseFromReversedUnscaled(Complex* data) const
{
#ifdef IA_FFT_SIMD
    if(vectorPasses) {
        InPlaceFirstPass<true>(reinterpret_cast<float*>(data), size);
        LaterPasses<true>(reinterpret_cast<float*>(data), size, passTwiddles[1].data(), 4);
        return;
    }
#endif
    butterflies(data, conjugateTwiddles.data(), T(1));
}

namespace FFTDetail {

void MultiplyComplex(const CFFTComplex<float>* a, const CFFTComplex<float>* b, CFFTComplex<float>* product, int count)
{
#ifdef IA_FFT_SIMD
    if(HasVectorPasses()) {
        MultiplyVectors(&a->Re, &b->Re, &product->Re, count);
        return;
    }
#endif
    for(int i = 0; i < count; i++) {
        product[i] = Mul(a[i], b[i]);
    }
}

void GatherComplexBlock(const CFFTComplex<float>* first, int step, int length, int count, CFFTComplex<float>* block)
{
#ifdef IA_FFT_SIMD
    if(HasVectorPasses() && length % 4 == 0 && count % 4 == 0) {
        GatherVectors(reinterpret_cast<const char*>(first), step, length, count, &block->Re);
        return;
    }
#endif
    for(int i = 0; i < length; i++) {
        const CFFTComplex<float>* line = &AtStep(first, i, step);
        for(int b = 0; b < count; b++) {
            block[static_cast<std::size_t>(b) * length + i] = line[b];
        }
    }
}

} // namespace FFTDetail

template class CFFTCooleyTukey<float>;

} // namespace Image
