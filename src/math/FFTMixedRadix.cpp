/*
 * Computes complex transforms of sizes built from the factors 2, 3 and 5 as a chain of passes,
 * each reading one buffer and writing another, so that the results end up in natural order. The
 * constructor factors the size and prepares the twiddles of each pass, with packed copies for
 * 2-wide or 4-wide vectors where the stride allows. Transform then walks the passes, sending those
 * with packed twiddles to the vector code and the rest to the scalar code. The inverse runs the
 * same forward passes on conjugated values. The two work arrays belong to the object, so it can
 * run only one Transform at a time.
 */
#include "math/FFTMixedRadix.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Image {

using namespace FFTDetail;

namespace {

// The radices in pass order: 8 and 4 first (fewest operations a value),
// then 2, 3 and 5.
std::vector<int> Radices(int n)
{
    std::vector<int> radices;
    // Zero must not get here: 0 % 8 and 0 / 8 are both 0, so the loop would not end. Supports
    // tests n > 1 before calling.
    while(n % 8 == 0) {
        radices.push_back(8);
        n /= 8;
    }
    // At most one 4 is left once the 8s are out: 32 gives 8, 4, while 16 gives 8, 2 and 360 gives
    // 8, 3, 3, 5. With the even radices in front, an even size has an even stride in every pass
    // after the first.
    while(n % 4 == 0) {
        radices.push_back(4);
        n /= 4;
    }
    for(const int radix : {2, 3, 5}) {
        while(n % radix == 0) {
            radices.push_back(radix);
            n /= radix;
        }
    }
    // Another prime factor leaves n above 1: 14 gives the radix 2 and leaves 7, so the list comes
    // back empty, which Supports takes as a refusal.
    return n == 1 ? radices : std::vector<int>{};
}

constexpr double Pi = 3.14159265358979323846;
// cos and sin of 2 pi / 3, 2 pi / 5 and 4 pi / 5.
constexpr double Sin3 = 0.86602540378443864676;
constexpr double Cos5a = 0.30901699437494742410;
constexpr double Cos5b = -0.80901699437494742410;
constexpr double Sin5a = 0.95105651629515357212;
constexpr double Sin5b = 0.58778525229247312917;
constexpr double Half = 0.70710678118654752440; // cos and sin of pi / 4

// One complex value with the operations the butterflies use.
template<class T>
struct CScalar {
    // There is no Times here: the scalar pass applies its twiddles with Mul on V.
    CFFTComplex<T> V;

    friend CScalar operator+(CScalar a, CScalar b) { return {{a.V.Re + b.V.Re, a.V.Im + b.V.Im}}; }
    friend CScalar operator-(CScalar a, CScalar b) { return {{a.V.Re - b.V.Re, a.V.Im - b.V.Im}}; }
    CScalar TimesMinusI() const { return {{V.Im, -V.Re}}; }
    CScalar Scaled(T c) const { return {{V.Re * c, V.Im * c}}; }
};

#if defined(__SSE2__)
// Two complex values (re, im, re, im).
struct CPair {
    // VectorOffsetsPass advances q by Width, so the stride must be a multiple of it. TwiddleFloats
    // is the distance between packed twiddles and must match what PackTwiddles writes.
    static constexpr int Width = 2;
    static constexpr int TwiddleFloats = 8;
    __m128 V;

    static CPair Load(const CFFTComplex<float>* values) { return {_mm_loadu_ps(&values->Re)}; }
    void Store(CFFTComplex<float>* values) const { _mm_storeu_ps(&values->Re, V); }

    friend CPair operator+(CPair a, CPair b) { return {_mm_add_ps(a.V, b.V)}; }
    friend CPair operator-(CPair a, CPair b) { return {_mm_sub_ps(a.V, b.V)}; }
    CPair TimesMinusI() const
    {
        // The shuffle swaps re and im within each value, and the xor flips the sign bit of the
        // second of them: (re, im) becomes (im, -re).
        const __m128 swapped = _mm_shuffle_ps(V, V, _MM_SHUFFLE(2, 3, 0, 1));
        return {_mm_xor_ps(swapped, _mm_castsi128_ps(_mm_setr_epi32(0, INT32_MIN, 0, INT32_MIN)))};
    }
    CPair Scaled(float c) const { return {_mm_mul_ps(V, _mm_set1_ps(c))}; }
    // Times w = wr + i wi given as (wr, wr, wr', wr') and (-wi, wi, -wi', wi').
    CPair Times(const float* twiddle) const
    {
        // The sum is (re wr - im wi, im wr + re wi). For 1 + 2i times -i the packed twiddle is (0,
        // 0) and (1, -1), the swapped value (2, 1), and the result (2, -1).
        const __m128 swapped = _mm_shuffle_ps(V, V, _MM_SHUFFLE(2, 3, 0, 1));
        return {_mm_add_ps(_mm_mul_ps(V, _mm_loadu_ps(twiddle)), _mm_mul_ps(swapped, _mm_loadu_ps(twiddle + 4)))};
    }
};
#endif

#include "FFTMixedRadixKernels.h"

template<class T>
CFFTComplex<T> Twiddle(int p, int k, int length)
{
    // The product p k is formed in 64 bits, and the angle is computed in double even for float
    // twiddles, so each is rounded only once, at the end, and no error builds up along the table.
    const double angle = -2.0 * Pi * static_cast<double>(static_cast<long long>(p) * k % length) / length;
    return {static_cast<T>(std::cos(angle)), static_cast<T>(std::sin(angle))};
}

} // namespace

template<class T>
bool CFFTMixedRadix<T>::Supports(int n)
{
    // The test n > 1 must come first, as it keeps zero out of Radices. It also refuses 1, for
    // which the list of radices would be empty anyway.
    return n > 1 && !Radices(n).empty();
}

namespace {

// One pass: for each group p and offset q the values q + s (p + j m),
// j < r, give the values q + s (r p + k), k < r, each but the first times
// exp(-2 pi i p k / L).
template<int radix, class T>
void ScalarGroup(int p, int m, int stride, const CFFTComplex<T>* twiddles, const CFFTComplex<T>* x, CFFTComplex<T>* y)
{
    // The table has radix - 1 entries for each group, as output k = 0 needs no twiddle; hence w[k
    // - 1] below.
    const CFFTComplex<T>* w = twiddles + p * (radix - 1);
    for(int q = 0; q < stride; q++) {
        CScalar<T> a[radix];
        for(int j = 0; j < radix; j++) {
            a[j].V = x[q + stride * (p + j * m)];
        }
        Butterfly<radix, CScalar<T>, T>(a);
        y[q + stride * radix * p] = a[0].V;
        for(int k = 1; k < radix; k++) {
            y[q + stride * (radix * p + k)] = Mul(a[k].V, w[k - 1]);
        }
    }
}

template<int radix, class T>
void ScalarPass(int length, int stride, const CFFTComplex<T>* twiddles, const CFFTComplex<T>* x, CFFTComplex<T>* y)
{
    // Length times stride stays equal to the full size in every pass. For size 6 the first pass
    // has radix 2, length 6, stride 1 and m = 3: group 1 reads x[1] and x[4] and writes y[2] and
    // y[3]. The second has radix 3, length 3, stride 2 and m = 1: offset 0 reads x[0], x[2], x[4]
    // and writes y[0], y[2], y[4]. Reads and writes fall on different places, so x and y must not
    // overlap.
    const int m = length / radix;
    for(int p = 0; p < m; p++) {
        ScalarGroup<radix>(p, m, stride, twiddles, x, y);
    }
}

#if defined(__SSE2__)
__m128 LoadPair(const CFFTComplex<float>* values)
{
    return _mm_loadu_ps(&values->Re);
}

// Twiddle w and w' as (wr, wr, wr', wr') and (-wi, wi, -wi', wi').
void PackTwiddles(const CFFTComplex<float>& w, const CFFTComplex<float>& v, float* packed)
{
    const float values[8] = {w.Re, w.Re, v.Re, v.Re, -w.Im, w.Im, -v.Im, v.Im};
    std::copy(values, values + 8, packed);
}

// The first pass (stride 1) with the groups p and p + 1 together, the last
// of an odd count alone; the packed twiddles hold 8 floats for each (pair, k).
template<int radix>
void PairedGroupsPass(int length, const float* packed, const CFFTComplex<float>* twiddles,
    const CFFTComplex<float>* x, CFFTComplex<float>* y)
{
    const int m = length / radix;
    // The packed table has no entry for this last group, so it uses the plain twiddles. With
    // length 12 and radix 4, m is 3: groups 0 and 1 run as a pair and group 2 runs here.
    if(m % 2 != 0) {
        ScalarGroup<radix>(m - 1, m, 1, twiddles, x, y);
    }
    for(int p = 0; p + 1 < m; p += 2) {
        const float* w = packed + 8 * (p / 2) * (radix - 1);
        CPair a[radix];
        for(int j = 0; j < radix; j++) {
            // With stride 1, input j of groups p and p + 1 are neighbours in x, so one load
            // fetches both.
            a[j].V = LoadPair(x + p + j * m);
        }
        Butterfly<radix, CPair, float>(a);
        for(int k = 0; k < radix; k++) {
            const __m128 value = k == 0 ? a[0].V : a[k].Times(w + 8 * (k - 1)).V;
            // The outputs of the two groups lie radix values apart, so the low half goes to group
            // p and the high half to group p + 1.
            _mm_storel_pi(reinterpret_cast<__m64*>(&y[radix * p + k].Re), value);
            _mm_storeh_pi(reinterpret_cast<__m64*>(&y[radix * (p + 1) + k].Re), value);
        }
    }
}

// The twiddles of a pass packed for the paired passes.
std::vector<float> PackPassTwiddles(int radix, int length, int stride, const std::vector<CFFTComplex<float>>& twiddles)
{
    std::vector<float> packed;
    const int m = length / radix;
    const auto at = [&](int p, int k) { return twiddles[static_cast<size_t>(p * (radix - 1) + k - 1)]; };
    // With an even stride a vector holds two offsets q of the same group, so both halves need the
    // same twiddle and it is packed twice.
    if(stride % 2 == 0) {
        packed.resize(static_cast<size_t>(8 * m * (radix - 1)));
        for(int p = 0; p < m; p++) {
            for(int k = 1; k < radix; k++) {
                PackTwiddles(at(p, k), at(p, k), &packed[static_cast<size_t>(8 * (p * (radix - 1) + k - 1))]);
            }
        }
    } else if(stride == 1 && m > 1) {
        // With stride 1 a vector holds two neighbouring groups, so the twiddles of p and p + 1 are
        // packed together. Any other case, an odd stride above 1 or a single group, returns an
        // empty table, and Transform then takes the scalar pass. Size 15, for example, runs its
        // second pass, of stride 3, that way.
        packed.resize(static_cast<size_t>(8 * (m / 2) * (radix - 1)));
        for(int p = 0; p + 1 < m; p += 2) {
            for(int k = 1; k < radix; k++) {
                PackTwiddles(at(p, k), at(p + 1, k), &packed[static_cast<size_t>(8 * ((p / 2) * (radix - 1) + k - 1))]);
            }
        }
    }
    return packed;
}

#endif

#if defined(__x86_64__)
bool HasAvx2AndFma()
{
    // Both features are needed, since the code in Wide is compiled for both and uses a fused
    // multiply-add. The answer is kept after the first call.
    static const bool value = __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
    return value;
}

// Twiddle w as (wr x 8) and (-wi, wi) x 4.
void PackWideTwiddle(const CFFTComplex<float>& w, float* packed)
{
    for(int i = 0; i < 8; i++) {
        packed[i] = w.Re;
        packed[8 + i] = i % 2 == 0 ? -w.Im : w.Im;
    }
}

// The twiddles of a pass whose stride is a multiple of 4, packed for the wide pass.
std::vector<float> PackWidePassTwiddles(int radix, int length, const std::vector<CFFTComplex<float>>& twiddles)
{
    // A wide vector holds four offsets of one group, so each twiddle is repeated across it and
    // takes 16 floats. The order of the plain table is kept, which is the order VectorOffsetsPass
    // steps through.
    std::vector<float> packed(16 * twiddles.size());
    (void)radix;
    (void)length;
    for(size_t i = 0; i < twiddles.size(); i++) {
        PackWideTwiddle(twiddles[i], &packed[16 * i]);
    }
    return packed;
}

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif
namespace Wide {

// Four complex values (re, im) x 4.
struct CQuad {
    static constexpr int Width = 4;
    static constexpr int TwiddleFloats = 16;
    __m256 V;

    static CQuad Load(const CFFTComplex<float>* values) { return {_mm256_loadu_ps(&values->Re)}; }
    void Store(CFFTComplex<float>* values) const { _mm256_storeu_ps(&values->Re, V); }
    // Members: friends defined here would miss the instruction set.
    CQuad operator+(CQuad b) const { return {_mm256_add_ps(V, b.V)}; }
    CQuad operator-(CQuad b) const { return {_mm256_sub_ps(V, b.V)}; }
    CQuad TimesMinusI() const
    {
        // The permutation works within each 128-bit half, which is enough because no complex value
        // crosses the middle.
        const __m256 swapped = _mm256_permute_ps(V, _MM_SHUFFLE(2, 3, 0, 1));
        return {_mm256_xor_ps(swapped, _mm256_castsi256_ps(_mm256_setr_epi32(0, INT32_MIN, 0, INT32_MIN, 0,
            INT32_MIN, 0, INT32_MIN)))};
    }
    CQuad Scaled(float c) const { return {_mm256_mul_ps(V, _mm256_set1_ps(c))}; }
    CQuad Times(const float* twiddle) const
    {
        const __m256 swapped = _mm256_permute_ps(V, _MM_SHUFFLE(2, 3, 0, 1));
        return {_mm256_fmadd_ps(V, _mm256_loadu_ps(twiddle), _mm256_mul_ps(swapped, _mm256_loadu_ps(twiddle + 8)))};
    }
};

#include "FFTMixedRadixKernels.h"

void Pass(int radix, int length, int stride, const float* packed, const CFFTComplex<float>* x, CFFTComplex<float>* y)
{
    // The kernels are included again inside Wide so that these instantiations are compiled for the
    // wider instruction set. Call this only for a pass with WidePacked filled, which implies that
    // the processor was checked and the stride is a multiple of 4.
    switch(radix) {
    case 2:
        VectorOffsetsPass<2, CQuad>(length, stride, packed, x, y);
        break;
    case 3:
        VectorOffsetsPass<3, CQuad>(length, stride, packed, x, y);
        break;
    case 4:
        VectorOffsetsPass<4, CQuad>(length, stride, packed, x, y);
        break;
    case 8:
        VectorOffsetsPass<8, CQuad>(length, stride, packed, x, y);
        break;
    default:
        VectorOffsetsPass<5, CQuad>(length, stride, packed, x, y);
        break;
    }
}

} // namespace Wide
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

#if defined(__SSE2__)
template<int radix>
void PairedPass(int length, int stride, const float* packed, const CFFTComplex<float>* twiddles,
    const CFFTComplex<float>* x, CFFTComplex<float>* y)
{
    // An odd stride can only be 1 here, because PackPassTwiddles leaves the table empty for other
    // odd strides. PairedGroupsPass relies on this and takes no stride.
    if(stride % 2 == 0) {
        VectorOffsetsPass<radix, CPair>(length, stride, packed, x, y);
    } else {
        PairedGroupsPass<radix>(length, packed, twiddles, x, y);
    }
}
#endif

} // namespace

template<class T>
CFFTMixedRadix<T>::CFFTMixedRadix(int n) : size(n)
{
    // An unsupported size would leave the list of passes empty, and the loop in Transform would
    // then never write the output.
    BObjAssert(Supports(n));
    int length = n;
    int stride = 1;
    for(const int radix : Radices(n)) {
        CPass pass;
        pass.Radix = radix;
        pass.Length = length;
        pass.Stride = stride;
        // Entries are pushed group by group with k running fastest, the layout that ScalarGroup
        // and the packing functions index. The last pass has a single group, p = 0, so its
        // twiddles are all 1.
        const int groups = length / radix;
        for(int p = 0; p < groups; p++) {
            for(int k = 1; k < radix; k++) {
                pass.Twiddles.push_back(Twiddle<T>(p, k, length));
            }
        }
#if defined(__SSE2__)
        if constexpr(std::is_same_v<T, float>) {
            pass.Packed = PackPassTwiddles(radix, length, stride, pass.Twiddles);
#if defined(__x86_64__)
            // A stride divisible by 4 is also even, so Packed is filled whenever WidePacked is.
            // Transform depends on that, as it looks only at Packed to choose the vector path.
            if(stride % 4 == 0 && HasAvx2AndFma()) {
                pass.WidePacked = PackWidePassTwiddles(radix, length, pass.Twiddles);
            }
#endif
        }
#endif
        passes.push_back(std::move(pass));
        // Each pass leaves groups shorter by the radix and spaced wider by it. Size 360 goes
        // through lengths 360, 45, 15, 5 with strides 1, 8, 24, 72.
        length /= radix;
        stride *= radix;
    }
    work[0].resize(n);
    work[1].resize(n);
}

template<class T>
void CFFTMixedRadix<T>::runPairedPass(const CPass& pass, const Complex* x, Complex* y) const
{
#if defined(__SSE2__)
    if constexpr(std::is_same_v<T, float>) {
#if defined(__x86_64__)
        // The wide form takes precedence when it was prepared; otherwise the pass falls back to
        // pairs.
        if(!pass.WidePacked.empty()) {
            Wide::Pass(pass.Radix, pass.Length, pass.Stride, pass.WidePacked.data(), x, y);
            return;
        }
#endif
        switch(pass.Radix) {
        case 2:
            PairedPass<2>(pass.Length, pass.Stride, pass.Packed.data(), pass.Twiddles.data(), x, y);
            break;
        case 3:
            PairedPass<3>(pass.Length, pass.Stride, pass.Packed.data(), pass.Twiddles.data(), x, y);
            break;
        case 4:
            PairedPass<4>(pass.Length, pass.Stride, pass.Packed.data(), pass.Twiddles.data(), x, y);
            break;
        case 8:
            PairedPass<8>(pass.Length, pass.Stride, pass.Packed.data(), pass.Twiddles.data(), x, y);
            break;
        default:
            PairedPass<5>(pass.Length, pass.Stride, pass.Packed.data(), pass.Twiddles.data(), x, y);
            break;
        }
        return;
    }
#endif
    (void)pass;
    (void)x;
    (void)y;
    // Reached only for a type other than float or a build without SSE2. Packed stays empty in
    // both, so Transform does not come here.
    BObj::GenerateInternalError(__FILE__, __LINE__);
}

template<class T>
void CFFTMixedRadix<T>::Transform(const Complex* input, int inputStep, Complex* output, bool inverse)
{
    // The inverse transform is the conjugate of the forward one of the
    // conjugates. A forward transform reads contiguous values in place,
    // unless its only pass would write over them.
    const Complex* x = input;
    // With two or more passes the input may also be the output without a copy: only the first pass
    // reads it, and only the last one writes the output.
    if(inverse || inputStep != static_cast<int>(sizeof(Complex)) || (passes.size() == 1 && output == input)) {
        Complex* copy = work[0].data();
        for(int k = 0; k < size; k++) {
            const Complex& value = AtStep(input, k, inputStep);
            copy[k] = inverse ? Conj(value) : value;
        }
        x = copy;
    }
    // Source and target must differ in every pass. For three passes a contiguous forward transform
    // goes input, work[0], work[1], output; a copied input goes work[0], work[1], work[0], output.
    Complex* y = x == work[0].data() ? work[1].data() : work[0].data();
    for(size_t i = 0; i < passes.size(); i++) {
        const CPass& pass = passes[i];
        Complex* target = i + 1 == passes.size() ? output : y;
        bool done = false;
#if defined(__SSE2__)
        if constexpr(std::is_same_v<T, float>) {
            // An empty table means that the pass has no vector form, so the scalar switch below
            // handles it.
            if(!pass.Packed.empty()) {
                runPairedPass(pass, x, target);
                done = true;
            }
        }
#endif
        if(!done) {
            switch(pass.Radix) {
            case 2:
                ScalarPass<2>(pass.Length, pass.Stride, pass.Twiddles.data(), x, target);
                break;
            case 3:
                ScalarPass<3>(pass.Length, pass.Stride, pass.Twiddles.data(), x, target);
                break;
            case 4:
                ScalarPass<4>(pass.Length, pass.Stride, pass.Twiddles.data(), x, target);
                break;
            case 8:
                ScalarPass<8>(pass.Length, pass.Stride, pass.Twiddles.data(), x, target);
                break;
            default:
                ScalarPass<5>(pass.Length, pass.Stride, pass.Twiddles.data(), x, target);
                break;
            }
        }
        x = target;
        // The array just written becomes the next source, so the other one becomes the next
        // target.
        y = target == work[0].data() ? work[1].data() : work[0].data();
    }
    // The second conjugation and the scaling are done in one step. For size 2 the spectrum (3, -1)
    // passes through the forward transform as (2, 4), and the factor 1/2 gives back (1, 2).
    if(inverse) {
        const T scale = static_cast<T>(1) / static_cast<T>(size);
        for(int k = 0; k < size; k++) {
            output[k] = {output[k].Re * scale, -output[k].Im * scale};
        }
    }
}

// The member definitions live in this source file, so another element type would need its own
// instantiation here.
template class CFFTMixedRadix<float>;

} // namespace Image
