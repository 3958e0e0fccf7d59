// The transform of any size that is not a power of two, by Bluestein's chirp
// method over a power-of-two convolution; sizes made of the factors 2, 3 and
// 5 take the mixed-radix passes instead.
#pragma once
#include "math/FFTCooleyTukey.h"
#include "math/FFTMixedRadix.h"
#include <memory>
#include <vector>

namespace Image {

template<class T>
class CFFTBluestein : public CFFTOneDimBase<T> {
public:
    using Complex = CFFTComplex<T>;

    // The size must be above 1 and not a power of two. Without the
    // sub-transform flag the object supports the real operations.
    CFFTBluestein(int size, bool isSubTransform);

    int GetSize() const override { return size; }
    void FFTStrided(const Complex* input, int inputStep, Complex* output) override;
    void InverseFFTStrided(const Complex* input, int inputStep, Complex* output) override;
    void RealFFTStrided(const T* input, int inputStep, Complex* output) override;
    void InverseRealFFTStrided(const Complex* input, int inputStep, T* output) override;

private:
    int size;
    T inverseSize;
    int convolutionSize; // M: the least power of two not below 2n - 1
    std::vector<Complex> chirp; // exp(+i pi k^2/n), mirrored to M - k
    std::vector<Complex> conjugateChirp;
    // Forward transforms of both chirps, in bit-reversed order and scaled by
    // 1/M, the conjugate chirp's also by the 1/n of the inverse.
    std::vector<Complex> chirpSpectrum;
    std::vector<Complex> conjugateChirpSpectrum;
    std::vector<Complex> work; // M values
    BObj::CPtr<CFFTCooleyTukey<T>> convolution;
    // Set for sizes of small factors, which then need no chirps.
    std::unique_ptr<CFFTMixedRadix<T>> mixedRadix;
    bool hasRealSupport;
    // Even sizes: the half-size transform and the twiddles exp(-2 pi i k/n), k < n/2.
    BObj::CPtr<CFFTBluestein<T>> halfTransform;
    std::vector<Complex> twiddles;
    std::vector<Complex> conjugateTwiddles;
    // Two work arrays of n/2 values (even sizes) or n values (odd sizes).
    std::vector<Complex> realWork[2];

    void initializeChirps();
    void initializeRealSupport();
    void transform(const Complex* input, int inputStep, Complex* output, bool inverse);
    void checkRealSupport() const;
};

extern template class CFFTBluestein<float>;

} // namespace Image
