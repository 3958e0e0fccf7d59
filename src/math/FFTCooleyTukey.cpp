#include "math/FFTCooleyTukey.h"
#include <cmath>

namespace Image {

using namespace FFTDetail;

namespace {

// 1/sqrt(2), the twiddle of the eighth turn in every real stage.
double InverseSqrt2()
{
    static const double value = 1.0 / std::sqrt(2.0);
    return value;
}

} // namespace

template<class T>
CFFTCooleyTukey<T>::CFFTCooleyTukey(int n, bool isSubTransform) :
    size(n), halfSize(n / 2), quarterSize(n / 4), inverseSize(0)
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
    if(!isSubTransform) {
        subTransform = new CFFTCooleyTukey<T>(halfSize, true);
    }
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

template class CFFTCooleyTukey<float>;

} // namespace Image
