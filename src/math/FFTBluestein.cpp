/*
 * Computes transforms of sizes that are not powers of two, either by mixed-radix passes or as a
 * circular convolution with a chirp. The constructor chooses the path and prepares its tables.
 * Complex calls go straight to the common transform; real calls of odd size wrap it with complex
 * copies, and those of even size use a nested object of half the size. Intermediate values live in
 * member arrays, so calls on one object must not overlap.
 */
#include "math/FFTBluestein.h"
#include <cmath>

namespace Image {

using namespace FFTDetail;

template<class T>
CFFTBluestein<T>::CFFTBluestein(int n, bool isSubTransform) :
    size(n), inverseSize(0), convolutionSize(1), hasRealSupport(!isSubTransform)
{
    BObjAssert(n > 1 && !IsPowerOfTwo(n));
    if(CFFTMixedRadix<T>::Supports(n)) {
        mixedRadix = std::make_unique<CFFTMixedRadix<T>>(n);
    } else {
        initializeChirps();
    }
    initializeRealSupport();
    inverseSize = static_cast<T>(1) / static_cast<T>(n);
}

template<class T>
void CFFTBluestein<T>::initializeChirps()
{
    const int n = size;
    // The convolution needs offsets from -(n - 1) to n - 1, and a shorter period would wrap some
    // onto others. For n = 7 at least 13 places are needed, so M becomes 16.
    while(convolutionSize < 2 * n - 1) {
        convolutionSize *= 2;
    }
    const int m = convolutionSize;
    convolution = new CFFTCooleyTukey<T>(m, true);

    chirp.assign(m, Complex{0, 0});
    conjugateChirp.assign(m, Complex{0, 0});
    const T pi = static_cast<T>(M_PI);
    for(int k = 0; k < n; k++) {
        // exp(i pi k^2/n) repeats when k^2 grows by 2n: reducing k^2 first
        // keeps the single-precision angle below 2 pi, so its rounding does
        // not grow with the size.
        const long long square = static_cast<long long>(k) * k % (2LL * n);
        const T angle = static_cast<T>(square) * pi / static_cast<T>(n);
        chirp[k] = {std::cos(angle), std::sin(angle)};
        conjugateChirp[k] = Conj(chirp[k]);
        if(k > 0) {
            // Offset -k sits at M - k in the circular convolution, and the chirp is even in k. For
            // n = 7 and M = 16 the places 0..6 and 10..15 are filled, and 7..9 stay zero.
            chirp[m - k] = chirp[k];
            conjugateChirp[m - k] = conjugateChirp[k];
        }
    }
    // The forward pass works in place, so it gets copies: the plain chirps are still needed as
    // factors in every transform.
    chirpSpectrum = chirp;
    conjugateChirpSpectrum = conjugateChirp;
    convolution->ForwardToReversed(chirpSpectrum.data());
    convolution->ForwardToReversed(conjugateChirpSpectrum.data());
    // The convolution's inverse is unscaled, so its 1/M is applied here once, along with the 1/n
    // of the inverse transform. For n = 7 and M = 16 the factors are 1/16 and 1/112.
    const T forwardScale = static_cast<T>(1.0 / m);
    const T inverseScale = static_cast<T>(1.0 / (static_cast<double>(m) * n));
    for(int k = 0; k < m; k++) {
        chirpSpectrum[k] = {chirpSpectrum[k].Re * forwardScale, chirpSpectrum[k].Im * forwardScale};
        conjugateChirpSpectrum[k] = {conjugateChirpSpectrum[k].Re * inverseScale, conjugateChirpSpectrum[k].Im * inverseScale};
    }
    work.resize(m);
}

template<class T>
void CFFTBluestein<T>::initializeRealSupport()
{
    const int n = size;
    if(hasRealSupport) {
        if(n % 2 == 0) {
            const int half = n / 2;
            // Half of an even size that is no power of two is again above 1 and no power of two (6
            // gives 3), so the constructor's assertion holds. The flag stops the nesting after one
            // level.
            halfTransform = new CFFTBluestein<T>(half, true);
            twiddles.resize(half);
            conjugateTwiddles.resize(half);
            for(int k = 0; k < half; k++) {
                const double angle = -2.0 * M_PI * k / n;
                twiddles[k] = {static_cast<T>(std::cos(angle)), static_cast<T>(std::sin(angle))};
                conjugateTwiddles[k] = Conj(twiddles[k]);
            }
            realWork[0].resize(half);
            realWork[1].resize(half);
        } else {
            realWork[0].resize(n);
            realWork[1].resize(n);
        }
    }
}

// x[j] exp(-+i pi j^2/n), convolved with the chirp through the size-M
// transform, and multiplied by the same factor again. The convolution runs
// its forward transform into bit-reversed order and its inverse back from
// it, with the scalings folded into the kept spectra.
template<class T>
void CFFTBluestein<T>::transform(const Complex* input, int inputStep, Complex* output, bool inverse)
{
    if(mixedRadix != nullptr) {
        mixedRadix->Transform(input, inputStep, output, inverse);
        return;
    }
    // From jk = (j^2 + k^2 - (k - j)^2)/2, the forward exponential splits into two conjugate chirp
    // factors and a plain chirp of k - j. The factor and the kernel therefore have opposite signs,
    // and the inverse swaps them.
    const Complex* factor = inverse ? chirp.data() : conjugateChirp.data();
    const Complex* kernel = inverse ? conjugateChirpSpectrum.data() : chirpSpectrum.data();
    Complex* a = work.data();
    if(inputStep == static_cast<int>(sizeof(Complex))) {
        MultiplyComplex(input, factor, a, size);
    } else {
        for(int k = 0; k < size; k++) {
            a[k] = Mul(AtStep(input, k, inputStep), factor[k]);
        }
    }
    // The array still holds the previous call's result, and the padding must be zero for the
    // convolution not to mix in stale values.
    for(int k = size; k < convolutionSize; k++) {
        a[k] = {0, 0};
    }
    convolution->ForwardToReversed(a);
    // Both spectra are in the same bit-reversed order, so they multiply place by place without a
    // permutation.
    MultiplyComplex(a, kernel, a, convolutionSize);
    convolution->InverseFromReversedUnscaled(a);
    MultiplyComplex(a, factor, output, size);
}

template<class T>
void CFFTBluestein<T>::checkRealSupport() const
{
    BObjAssert(hasRealSupport);
}

template<class T>
void CFFTBluestein<T>::FFTStrided(const Complex* input, int inputStep, Complex* output)
{
    transform(input, inputStep, output, false);
}

template<class T>
void CFFTBluestein<T>::InverseFFTStrided(const Complex* input, int inputStep, Complex* output)
{
    transform(input, inputStep, output, true);
}

template<class T>
void CFFTBluestein<T>::RealFFTStrided(const T* input, int inputStep, Complex* output)
{
    checkRealSupport();
    if(size % 2 != 0) {
        Complex* values = realWork[0].data();
        Complex* spectrum = realWork[1].data();
        for(int k = 0; k < size; k++) {
            values[k] = {AtStep(input, k, inputStep), 0};
        }
        transform(values, sizeof(Complex), spectrum, false);
        for(int k = 0; k <= size / 2; k++) {
            output[k] = spectrum[k];
        }
        // Bin 0 is a sum of real samples; this clears any rounding residue.
        output[0].Im = 0;
        return;
    }
    // Even size: the samples as m = n/2 complex values z[j] = x[2j] + i x[2j+1].
    const int m = size / 2;
    Complex* z = realWork[0].data();
    Complex* spectrum = realWork[1].data();
    for(int j = 0; j < m; j++) {
        // For n = 6 the pairs are (x0, x1), (x2, x3) and (x4, x5); the split below turns their 3
        // bins into the 4 bins 0..3.
        z[j] = {AtStep(input, 2 * j, inputStep), AtStep(input, 2 * j + 1, inputStep)};
    }
    halfTransform->FFT(z, spectrum);
    SplitHalfSizeSpectrum(spectrum, twiddles.data(), m, output);
}

template<class T>
void CFFTBluestein<T>::InverseRealFFTStrided(const Complex* input, int inputStep, T* output)
{
    checkRealSupport();
    if(size % 2 != 0) {
        Complex* spectrum = realWork[0].data();
        Complex* values = realWork[1].data();
        spectrum[0] = {AtStep(input, 0, inputStep).Re, 0};
        for(int k = 1; k <= size / 2; k++) {
            spectrum[k] = AtStep(input, k, inputStep);
            // Restores the upper bins from conjugate symmetry: for n = 7, bins 1, 2, 3 fill 6, 5,
            // 4. The inverse is then real up to rounding, and the loop below keeps only the real
            // parts.
            spectrum[size - k] = Conj(spectrum[k]);
        }
        transform(spectrum, sizeof(Complex), values, true);
        for(int k = 0; k < size; k++) {
            output[k] = values[k].Re;
        }
        return;
    }
    // Even size: rebuild Z with z[j] = x[2j] + i x[2j+1]; the half-size inverse
    // writes the samples interleaved.
    const int m = size / 2;
    Complex* z = realWork[0].data();
    // The identity index leaves the bins in natural order, which the half-size object's InverseFFT
    // expects.
    MergeHalfSpectrum(input, inputStep, conjugateTwiddles.data(), m, z, [](int k) { return k; });
    halfTransform->InverseFFT(z, reinterpret_cast<Complex*>(output));
}

template class CFFTBluestein<float>;

} // namespace Image
