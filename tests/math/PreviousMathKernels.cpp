/*
 * Computes one- and two-dimensional discrete Fourier transforms and squared distances between
 * float vectors. Powers of two are put in bit-reversed order and merged block by block in place;
 * other sizes become a convolution with a chirp, run through a power-of-two transform. The
 * two-dimensional class chooses one of these per side and passes data between columns and rows
 * through a work array. Forward passes are unscaled and inverse ones divide by the size. Chirp and
 * two-dimensional objects write to member arrays during a call, so one object cannot serve two
 * calls at the same time.
 */
#include "PreviousMathKernels.h"
#include <cmath>
#if defined(__x86_64__)
#include <immintrin.h>
// Set for x86-64 alone, where SSE2 belongs to the base instruction set. Elsewhere the two vector
// kernels forward to the plain loop, so their names still link.
#define IA_L2_SIMD 1
#endif

namespace Image::Previous {

using namespace FFTDetail;

namespace {

// 1/sqrt(2), the twiddle of the eighth turn in every real stage.
double InverseSqrt2()
{
    static const double value = 1.0 / std::sqrt(2.0);
    return value;
}

} // namespace

// Builds the tables for one size. The half-size child is itself made as a sub-transform, so it
// gets no child and the nesting ends after one level.
template<class T>
CFFTCooleyTukey<T>::CFFTCooleyTukey(int n, bool isSubTransform) :
    size(n), halfSize(n / 2), quarterSize(n / 4), inverseSize(0)
{
    BObjAssert(n >= 2 && IsPowerOfTwo(n));
    twiddles.resize(halfSize);
    conjugateTwiddles.resize(halfSize);
    // The angles are formed in T, so the table carries T rounding; forming them in double would
    // change the low bits of the results.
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
            // Bit b moves to position bits - 1 - b. For n = 8 there are 3 bits, and i = 3 (011)
            // becomes 6 (110).
            reversed |= ((i >> b) & 1) << (bits - 1 - b);
        }
        bitReversal[i] = reversed;
    }
    inverseSize = static_cast<T>(1) / static_cast<T>(n);
    if(!isSubTransform) {
        subTransform = new CFFTCooleyTukey<T>(halfSize, true);
    }
}

template<class T>
void CFFTCooleyTukey<T>::permute(const Complex* input, int inputStep, Complex* output) const
{
    // The step is in bytes, as in the other strided calls. Input and output must not overlap: slot
    // i is written while later turns still have to read the source at other positions.
    for(int i = 0; i < size; i++) {
        output[i] = AtStep(input, bitReversal[i], inputStep);
    }
}

template<class T>
void CFFTCooleyTukey<T>::butterflies(Complex* d, const Complex* table, T quarterTurn) const
{
    // Stage of length 2: the only twiddle is 1, so no multiplication is needed.
    for(int i = 0; i < size; i += 2) {
        const Complex a = d[i];
        const Complex b = d[i + 1];
        d[i] = {a.Re + b.Re, a.Im + b.Im};
        d[i + 1] = {a.Re - b.Re, a.Im - b.Im};
    }
    // The stage of length 4 needs just the factors 1 and a quarter turn, done by swapping the
    // parts: forward, b1 = 1 + 2i gives t = 2 - i. Size 2 has no such stage and d[i + 3] would lie
    // past its end.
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
        // The table is made for the full size, so shorter stages skip through it. With size 16 and
        // length 8 the stride is 2 and k = 3 reads entry 6 of 8.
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
    // Two real samples give two real bins, X[0] and X[1], which already is the packed form of a
    // block of length 2.
    for(int i = 0; i < size; i += 2) {
        const T a = d[i];
        const T b = d[i + 1];
        d[i] = a + b;
        d[i + 1] = a - b;
    }
    if(size > 2) {
        // Here w is -i and the half spectra are real, so X[1] = e1 - i o1 needs no multiplication.
        // Samples 1, 2, 3, 4 arrive as 1, 3, 2, 4, become 4, -2, 6, -2 and end as 10, -2, -2, 2:
        // X[0] = 10, X[2] = -2, X[1] = -2 + 2i.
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
            // Slot 0 holds two real bins instead of one complex value, so it is merged apart from
            // the loop; the general formula would mix the two.
            e[0] = {e0.Re + o0.Re, e0.Re - o0.Re};
            o[0] = {e0.Im, -o0.Im}; // X[h/2]: both halves are real there
            // k runs over the lower half of the slots and j over the mirrored upper half. Length 8
            // has q = 2 and only k = j = 1; length 16 has q = 4, the pair (1, 3) and then the
            // middle slot 2.
            for(int k = 1; 2 * k <= q; k++) {
                const int j = q - k;
                const Complex ek = e[k];
                const Complex ok = o[k];
                // The middle slot is its own mirror, so only two slots are written, not four. Its
                // twiddle is an eighth of a turn, which needs two multiplications by r instead of
                // a full complex product.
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
                // With o = e + q, o[j] is slot h - k of the merged block and o[k] is slot h - j.
                // The second parts are subtracted in reverse order because these slots take the
                // conjugate.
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
    // The factor is real, so the complex array is scaled as 2 * size separate numbers.
    T* values = reinterpret_cast<T*>(data);
    const int count = 2 * size;
    for(int i = 0; i < count; i++) {
        values[i] *= inverseSize;
    }
}

template<class T>
void CFFTCooleyTukey<T>::InverseInPlace(Complex* data) const
{
    // The table and the quarter turn must have the same direction: the length 4 stage takes its
    // direction from the turn and the longer stages take theirs from the table.
    butterflies(data, conjugateTwiddles.data(), T(1));
    scale(data);
}

template<class T>
void CFFTCooleyTukey<T>::checkRealSupport() const
{
    // The half-size child doubles as the flag for real support. The forward real transform does
    // not use the child, but it makes the same check.
    BObjAssert(subTransform != nullptr);
}

template<class T>
void CFFTCooleyTukey<T>::FFTStrided(const Complex* input, int inputStep, Complex* output)
{
    permute(input, inputStep, output);
    ForwardInPlace(output);
}

template<class T>
void CFFTCooleyTukey<T>::InverseFFTStrided(const Complex* input, int inputStep, Complex* output)
{
    permute(input, inputStep, output);
    InverseInPlace(output);
}

template<class T>
void CFFTCooleyTukey<T>::RealFFTStrided(const T* input, int inputStep, Complex* output)
{
    checkRealSupport();
    // The output doubles as the work buffer: the n real values fill its first n/2 complex slots.
    // The caller must still provide n/2 + 1 slots, because the last bin is written behind them.
    T* values = reinterpret_cast<T*>(output);
    for(int i = 0; i < size; i++) {
        values[i] = AtStep(input, bitReversal[i], inputStep);
    }
    realButterflies(values);
    // The bin at n/2 is packed in the imaginary part of slot 0 and must be moved out before that
    // part is cleared. The samples 1, 2, 3, 4 end as (10, 0), (-2, 2), (-2, 0).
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
    // The m complex values take exactly the space of the n real outputs, so the inverse passes
    // leave the samples interleaved in place with no copy.
    Complex* z = reinterpret_cast<Complex*>(output);
    MergeHalfSpectrum(input, inputStep, conjugateTwiddles.data(), m, z,
        [this](int k) { return subTransform->ReversedIndex(k); });
    subTransform->InverseInPlace(z);
}

// The member bodies are in this source file, so an element type other than float needs its own
// instantiation here to link.
template class CFFTCooleyTukey<float>;

} // namespace Image::Previous

namespace Image::Previous {

using namespace FFTDetail;

// Rests on 2jk = j^2 + k^2 - (k - j)^2, which turns the transform into a product with a chirp, a
// convolution with the opposite chirp and a second product. The tables and kernel spectra are made
// here once, so a call costs two transforms of the convolution size.
template<class T>
CFFTBluestein<T>::CFFTBluestein(int n, bool isSubTransform) :
    size(n), inverseSize(0), convolutionSize(1), hasRealSupport(!isSubTransform)
{
    BObjAssert(n > 1 && !IsPowerOfTwo(n));
    // The differences k - j run from -(n - 1) to n - 1, which is 2n - 1 values; a shorter circular
    // convolution would wrap some onto others. n = 5 needs 9 and gets 16.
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
        // Negative differences wrap around to the end of the array, so the chirp is mirrored
        // there. k = 0 has no mirror and would index slot m, past the end. Since m >= 2n - 1, the
        // mirrored part does not reach the first n entries.
        if(k > 0) {
            chirp[m - k] = chirp[k];
            conjugateChirp[m - k] = conjugateChirp[k];
        }
    }
    chirpSpectrum.resize(m);
    conjugateChirpSpectrum.resize(m);
    convolution->FFT(chirp.data(), chirpSpectrum.data());
    convolution->FFT(conjugateChirp.data(), conjugateChirpSpectrum.data());
    for(auto& array : work) {
        array.resize(m);
    }

    if(hasRealSupport) {
        if(n % 2 == 0) {
            const int half = n / 2;
            // Half of an even size that is not a power of two is not one either, and is at least
            // 3, so the half-size object meets its own precondition.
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
            // An odd size cannot be folded into half as many complex values, so the real
            // operations run the full-size transform and need n entries.
            realWork[0].resize(n);
            realWork[1].resize(n);
        }
    }
    inverseSize = static_cast<T>(1) / static_cast<T>(n);
}

// x[j] exp(-+i pi j^2/n), convolved with the chirp through the size-M
// transform, and multiplied by the same factor again.
template<class T>
void CFFTBluestein<T>::transform(const Complex* input, int inputStep, Complex* output, bool inverse)
{
    // Factor and kernel must be opposite chirps: forward multiplies by exp(-i pi k^2/n) and
    // convolves with exp(+i pi k^2/n), the inverse does the reverse.
    const Complex* factor = inverse ? chirp.data() : conjugateChirp.data();
    const Complex* kernel = inverse ? conjugateChirpSpectrum.data() : chirpSpectrum.data();
    Complex* a = work[0].data();
    Complex* spectrum = work[1].data();
    Complex* product = work[2].data();
    Complex* b = work[3].data();
    for(int k = 0; k < size; k++) {
        a[k] = Mul(AtStep(input, k, inputStep), factor[k]);
    }
    // The zero padding makes the circular convolution equal to the linear one for the first n
    // results.
    for(int k = size; k < convolutionSize; k++) {
        a[k] = {0, 0};
    }
    convolution->FFT(a, spectrum);
    for(int k = 0; k < convolutionSize; k++) {
        product[k] = Mul(spectrum[k], kernel[k]);
    }
    convolution->InverseFFT(product, b);
    // The input was read completely in the first loop, so here, unlike in the radix-2 reordering,
    // the output may share its memory.
    for(int k = 0; k < size; k++) {
        output[k] = Mul(b[k], factor[k]);
    }
    // The inverse convolution transform has already removed its own factor M; this 1/n belongs to
    // the transform itself and applies to the inverse direction alone.
    if(inverse) {
        for(int k = 0; k < size; k++) {
            output[k].Re *= inverseSize;
            output[k].Im *= inverseSize;
        }
    }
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
        // Odd size: the samples get zero imaginary parts and go through the full complex
        // transform. Only bins 0..n/2 are kept, as the others are their conjugates; n = 5 keeps
        // bins 0, 1 and 2.
        for(int k = 0; k < size; k++) {
            values[k] = {AtStep(input, k, inputStep), 0};
        }
        transform(values, sizeof(Complex), spectrum, false);
        for(int k = 0; k <= size / 2; k++) {
            output[k] = spectrum[k];
        }
        // The bin at 0 is a sum of real samples, so an imaginary part there is just rounding
        // noise.
        output[0].Im = 0;
        return;
    }
    // Even size: the samples as m = n/2 complex values z[j] = x[2j] + i x[2j+1].
    const int m = size / 2;
    Complex* z = realWork[0].data();
    Complex* spectrum = realWork[1].data();
    for(int j = 0; j < m; j++) {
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
        // The imaginary part of bin 0 is ignored, since a real signal has none.
        spectrum[0] = {AtStep(input, 0, inputStep).Re, 0};
        for(int k = 1; k <= size / 2; k++) {
            spectrum[k] = AtStep(input, k, inputStep);
            // The missing upper bins are the conjugates of the lower ones: for n = 5, bins 1 and 2
            // fill 4 and 3. This symmetry makes the result real up to rounding, so only the real
            // parts are copied out.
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
    // The index mapping is the identity because the half-size transform takes its input in natural
    // order, while the radix-2 class passes bit-reversed positions at this point.
    MergeHalfSpectrum(input, inputStep, conjugateTwiddles.data(), m, z, [](int k) { return k; });
    halfTransform->InverseFFT(z, reinterpret_cast<Complex*>(output));
}

template class CFFTBluestein<float>;

} // namespace Image::Previous

namespace Image::Previous {

using namespace FFTDetail;

namespace {

// Radix-2 for powers of two, Bluestein otherwise; both with real support.
template<class T>
BObj::CPtr<IFFTOneDim<T>> CreateOneDimensionalFFT(int size)
{
    if(IsPowerOfTwo(size)) {
        return BObj::CPtr<IFFTOneDim<T>>(new CFFTCooleyTukey<T>(size, false));
    }
    return BObj::CPtr<IFFTOneDim<T>>(new CFFTBluestein<T>(size, false));
}

} // namespace

template<class T>
CFFTTwoDimensional<T>::CFFTTwoDimensional(int w, int h) : width(w), height(h)
{
    rowTransform = CreateOneDimensionalFFT<T>(w);
    columnTransform = CreateOneDimensionalFFT<T>(h);
    // One factor is widened before the multiplication so that the element count is not computed in
    // int, where a large image could overflow.
    complexWork.resize(static_cast<std::size_t>(w) * h);
    realWork.resize(static_cast<std::size_t>(w) * h);
}

template<class T>
void CFFTTwoDimensional<T>::complexTransform(const Complex* source, int sourceStep, Complex* destination,
    int destinationStep, bool inverse)
{
    const int complexRow = static_cast<int>(sizeof(Complex)) * width;
    BObjAssert(sourceStep >= complexRow && destinationStep >= complexRow);
    const int workStep = static_cast<int>(sizeof(Complex)) * height;
    // Each column is gathered into a contiguous run of H values, so (x, y) sits at x * H + y: with
    // H = 5, x = 2, y = 1 it is entry 11. The row pass then starts at y and steps by one whole
    // column. The source is read completely before the destination is written.
    for(int x = 0; x < width; x++) {
        Complex* column = complexWork.data() + static_cast<std::size_t>(x) * height;
        if(inverse) {
            columnTransform->InverseFFTStrided(source + x, sourceStep, column);
        } else {
            columnTransform->FFTStrided(source + x, sourceStep, column);
        }
    }
    for(int y = 0; y < height; y++) {
        Complex* row = &AtStep(destination, y, destinationStep);
        if(inverse) {
            rowTransform->InverseFFTStrided(complexWork.data() + y, workStep, row);
        } else {
            rowTransform->FFTStrided(complexWork.data() + y, workStep, row);
        }
    }
}

template<class T>
void CFFTTwoDimensional<T>::FFT(const Complex* source, int sourceStep, Complex* destination, int destinationStep)
{
    complexTransform(source, sourceStep, destination, destinationStep, false);
}

template<class T>
void CFFTTwoDimensional<T>::InverseFFT(const Complex* source, int sourceStep, Complex* destination,
    int destinationStep)
{
    complexTransform(source, sourceStep, destination, destinationStep, true);
}

template<class T>
void CFFTTwoDimensional<T>::RealFFTHalf(const T* source, int sourceStep, Complex* destination, int destinationStep)
{
    BObjAssert(sourceStep >= static_cast<int>(sizeof(T)) * width);
    BObjAssert(destinationStep >= static_cast<int>(sizeof(Complex)) * width);
    const int workStep = static_cast<int>(sizeof(Complex)) * height;
    for(int x = 0; x < width; x++) {
        columnTransform->RealFFTStrided(source + x, sourceStep, complexWork.data() + static_cast<std::size_t>(x) * height);
    }
    // A real column yields only H/2 + 1 bins, so the work array holds valid data for just these
    // rows. Destination rows beyond H/2 are left untouched.
    for(int y = 0; y <= height / 2; y++) {
        rowTransform->FFTStrided(complexWork.data() + y, workStep, &AtStep(destination, y, destinationStep));
    }
}

template<class T>
void CFFTTwoDimensional<T>::RealFFT(const T* source, int sourceStep, Complex* destination, int destinationStep)
{
    RealFFTHalf(source, sourceStep, destination, destinationStep);
    // Fills the rows the half transform leaves out, so it has to run after it, and the destination
    // needs all H rows.
    MirrorHalfSpectrum(destination, destinationStep, width, height);
}

template<class T>
void CFFTTwoDimensional<T>::InverseRealFFTHalf(const Complex* source, int sourceStep, T* destination,
    int destinationStep)
{
    BObjAssert(sourceStep >= static_cast<int>(sizeof(Complex)) * width);
    BObjAssert(destinationStep >= static_cast<int>(sizeof(T)) * width);
    // Rows 0..H/2 of the work array, W values each.
    for(int y = 0; y <= height / 2; y++) {
        rowTransform->InverseFFT(&AtStep(source, y, sourceStep), complexWork.data() + static_cast<std::size_t>(y) * width);
    }
    const int workStep = static_cast<int>(sizeof(Complex)) * width;
    for(int x = 0; x < width; x++) {
        // The one-dimensional transforms write contiguous output only, so the columns land
        // transposed in the real work array and the last loop turns them back into rows.
        columnTransform->InverseRealFFTStrided(complexWork.data() + x, workStep,
            realWork.data() + static_cast<std::size_t>(x) * height);
    }
    for(int y = 0; y < height; y++) {
        T* row = &AtStep(destination, y, destinationStep);
        for(int x = 0; x < width; x++) {
            row[x] = realWork[static_cast<std::size_t>(x) * height + y];
        }
    }
}

template<class T>
void CFFTTwoDimensional<T>::InverseRealFFT(const Complex* source, int sourceStep, T* destination, int destinationStep)
{
    // Only rows 0..H/2 of the source are read, so a full spectrum gives the same result as its
    // half; the mirrored rows have no influence.
    InverseRealFFTHalf(source, sourceStep, destination, destinationStep);
}

template class CFFTTwoDimensional<float>;

} // namespace Image::Previous

namespace Image::Previous {

namespace {

// Sums the up to three elements left after the groups of four. Differences and squares are taken
// in float and only the sum is double, as in the group loops.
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
    // For length 10 there are 2 groups covering elements 0..7, and the tail starts at 8.
    const int groups = length / 4;
    double sum = 0;
    for(int g = 0; g < groups; g++) {
        const float* p = a + 4 * g;
        const float* q = b + 4 * g;
        const float d0 = p[0] - q[0];
        const float d1 = p[1] - q[1];
        const float d2 = p[2] - q[2];
        const float d3 = p[3] - q[3];
        // The squares are added in float as (s0 + s1) + (s2 + s3) before widening. The vector
        // versions use the same grouping; another order could round differently.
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
        // Unaligned loads, so the arrays need no 16-byte alignment.
        const __m128 d = _mm_sub_ps(_mm_loadu_ps(a + 4 * g), _mm_loadu_ps(b + 4 * g));
        const __m128 squares = _mm_mul_ps(d, d);
        // (s0 + s1, s1 + s0, s2 + s3, s3 + s2), then lane 0 + lane 2.
        const __m128 pairs = _mm_add_ps(squares, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(2, 3, 0, 1)));
        const __m128 total = _mm_add_ss(pairs, _mm_movehl_ps(pairs, pairs));
        sum += static_cast<double>(_mm_cvtss_f32(total));
    }
    return static_cast<float>(sum + TailSum(a, b, 4 * groups, length));
}

// The attribute enables SSE4.1 for this function alone, without a compiler flag for the whole
// file. There is no check of the processor here, so the caller must know that it has these
// instructions.
__attribute__((target("sse4.1"))) float CalculateSquaredL2DistanceSse41(const float* a, const float* b, int length)
{
    if(length <= 0) {
        return 0;
    }
    const int groups = length / 4;
    double sum = 0;
    for(int g = 0; g < groups; g++) {
        const __m128 d = _mm_sub_ps(_mm_loadu_ps(a + 4 * g), _mm_loadu_ps(b + 4 * g));
        // In the mask 0xF1 the high four bits take all four products into the sum and the low bits
        // put the sum in lane 0, the one that is read out.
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

} // namespace Image::Previous

