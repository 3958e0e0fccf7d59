// What the own one-dimensional transforms share: the contiguous operations
// as the strided ones with the natural step, and the two halves of the
// even-size real transforms, which run a complex transform of size m = n/2
// over z[j] = x[2j] + i x[2j+1].
#pragma once
#include "math/FFT.h"

namespace Image {

template<class T>
class CFFTOneDimBase : public IFFTOneDim<T> {
public:
    using Complex = CFFTComplex<T>;

    void FFT(const Complex* input, Complex* output) final
    {
        this->FFTStrided(input, sizeof(Complex), output);
    }
    void InverseFFT(const Complex* input, Complex* output) final
    {
        this->InverseFFTStrided(input, sizeof(Complex), output);
    }
    void RealFFT(const T* input, Complex* output) final
    {
        this->RealFFTStrided(input, sizeof(T), output);
    }
    void InverseRealFFT(const Complex* input, T* output) final
    {
        this->InverseRealFFTStrided(input, sizeof(Complex), output);
    }
};

namespace FFTDetail {

// From the m values of Z to the half spectrum X[0..m]; `twiddles` holds
// exp(-2 pi i k/n) for k < m.
template<class T>
void SplitHalfSizeSpectrum(const CFFTComplex<T>* z, const CFFTComplex<T>* twiddles, int m, CFFTComplex<T>* output)
{
    output[0] = {z[0].Re + z[0].Im, 0};
    output[m] = {z[0].Re - z[0].Im, 0};
    for(int k = 1; k < m; k++) {
        const CFFTComplex<T> a = z[k];
        const CFFTComplex<T> b = z[m - k];
        const T c = twiddles[k].Re;
        const T s = twiddles[k].Im;
        const T sumRe = a.Re + b.Re;
        const T diffRe = a.Re - b.Re;
        const T sumIm = a.Im + b.Im;
        const T diffIm = a.Im - b.Im;
        output[k] = {(sumRe + sumIm * c + diffRe * s) / 2, (diffIm - diffRe * c + sumIm * s) / 2};
    }
}

// From the half spectrum X[0..m], read with the byte step, to the m values of
// Z, value k written at z[position(k)]; `conjugateTwiddles` holds
// exp(+2 pi i k/n) for k < m.
template<class T, class Position>
void MergeHalfSpectrum(const CFFTComplex<T>* input, int inputStep, const CFFTComplex<T>* conjugateTwiddles, int m,
    CFFTComplex<T>* z, Position position)
{
    const CFFTComplex<T> x0 = AtStep(input, 0, inputStep);
    const CFFTComplex<T> xm = AtStep(input, m, inputStep);
    z[position(0)] = {(x0.Re + xm.Re) / 2, (x0.Re - xm.Re) / 2};
    for(int k = 1; k < m; k++) {
        const CFFTComplex<T> a = AtStep(input, k, inputStep);
        const CFFTComplex<T> b = AtStep(input, m - k, inputStep);
        const T c = conjugateTwiddles[k].Re;
        const T s = conjugateTwiddles[k].Im;
        const T sumRe = a.Re + b.Re;
        const T diffRe = a.Re - b.Re;
        const T sumIm = a.Im + b.Im;
        const T diffIm = a.Im - b.Im;
        z[position(k)] = {(sumRe - sumIm * c - diffRe * s) / 2, (diffRe * c + diffIm - sumIm * s) / 2};
    }
}

} // namespace FFTDetail

} // namespace Image
