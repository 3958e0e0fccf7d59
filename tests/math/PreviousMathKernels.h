// Copies of the transforms and the squared L2 kernels as they were before
// their tables and vector passes were reworked: the randomised comparisons
// check that the current forms give the same results.
#pragma once
#include "math/FFT.h"
#include "math/FFTOneDimBase.h"
#include <vector>

// The shared base and the half-spectrum helpers are the library's own
// (unchanged); only the transforms themselves are the earlier ones.
namespace Image::Previous {

using Image::CFFTOneDimBase;
using Image::FFTDetail::MergeHalfSpectrum;
using Image::FFTDetail::SplitHalfSizeSpectrum;

} // namespace Image

namespace Image::Previous {

template<class T>
class CFFTCooleyTukey : public CFFTOneDimBase<T> {
public:
    using Complex = CFFTComplex<T>;

    // The size must be a power of two and at least 2. Without the sub-transform
    // flag the object supports the real operations and owns a half-size
    // sub-transform, so it needs a size of at least 4.
    CFFTCooleyTukey(int size, bool isSubTransform);

    int GetSize() const override { return size; }
    void FFTStrided(const Complex* input, int inputStep, Complex* output) override;
    void InverseFFTStrided(const Complex* input, int inputStep, Complex* output) override;
    void RealFFTStrided(const T* input, int inputStep, Complex* output) override;
    void InverseRealFFTStrided(const Complex* input, int inputStep, T* output) override;

    // The in-place passes, for transforms built on this one: the butterflies
    // over data already in bit-reversed order (the inverse scaled by 1/n), and
    // the bit-reversed position of an index.
    void ForwardInPlace(Complex* data) const { butterflies(data, twiddles.data(), T(-1)); }
    void InverseInPlace(Complex* data) const;
    int ReversedIndex(int index) const { return bitReversal[index]; }

private:
    int size;
    int halfSize;
    int quarterSize;
    std::vector<Complex> twiddles; // exp(-2 pi i k/n), k < n/2
    std::vector<Complex> conjugateTwiddles; // exp(+2 pi i k/n)
    std::vector<int> bitReversal;
    BObj::CPtr<CFFTCooleyTukey<T>> subTransform; // size n/2, only with real support
    T inverseSize;

    void permute(const Complex* input, int inputStep, Complex* output) const;
    // `quarterTurn` is -1 forward (multiply by -i) and +1 inverse (by +i).
    void butterflies(Complex* data, const Complex* table, T quarterTurn) const;
    void realButterflies(T* data) const;
    void scale(Complex* data) const;
    void checkRealSupport() const;
};

} // namespace Image

namespace Image::Previous {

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
    std::vector<Complex> chirpSpectrum; // forward transforms of both chirps
    std::vector<Complex> conjugateChirpSpectrum;
    std::vector<Complex> work[4];
    BObj::CPtr<CFFTCooleyTukey<T>> convolution;
    bool hasRealSupport;
    // Even sizes: the half-size transform and the twiddles exp(-2 pi i k/n), k < n/2.
    BObj::CPtr<CFFTBluestein<T>> halfTransform;
    std::vector<Complex> twiddles;
    std::vector<Complex> conjugateTwiddles;
    // Two work arrays of n/2 values (even sizes) or n values (odd sizes).
    std::vector<Complex> realWork[2];

    void transform(const Complex* input, int inputStep, Complex* output, bool inverse);
    void checkRealSupport() const;
};

} // namespace Image

namespace Image::Previous {

template<class T>
class CFFTTwoDimensional : public IFFTTwoDim<T> {
public:
    using Complex = CFFTComplex<T>;

    // Each side needs a transform with real support: at least 3, and at least
    // 4 when it is a power of two.
    CFFTTwoDimensional(int width, int height);

    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    void FFT(const Complex* source, int sourceStep, Complex* destination, int destinationStep) override;
    void InverseFFT(const Complex* source, int sourceStep, Complex* destination, int destinationStep) override;
    void RealFFTHalf(const T* source, int sourceStep, Complex* destination, int destinationStep) override;
    void RealFFT(const T* source, int sourceStep, Complex* destination, int destinationStep) override;
    void InverseRealFFTHalf(const Complex* source, int sourceStep, T* destination, int destinationStep) override;
    void InverseRealFFT(const Complex* source, int sourceStep, T* destination, int destinationStep) override;

private:
    int width;
    int height;
    BObj::CPtr<IFFTOneDim<T>> rowTransform;
    BObj::CPtr<IFFTOneDim<T>> columnTransform;
    std::vector<Complex> complexWork; // W rows of H values: column x at row x
    std::vector<T> realWork;

    void complexTransform(const Complex* source, int sourceStep, Complex* destination, int destinationStep,
        bool inverse);
};

} // namespace Image

namespace Image::Previous {

float CalculateSquaredL2DistancePlain(const float* a, const float* b, int length);
float CalculateSquaredL2DistanceSse(const float* a, const float* b, int length);
float CalculateSquaredL2DistanceSse41(const float* a, const float* b, int length);

} // namespace Image::Previous
