// The radix-2 decimation-in-time transform for power-of-two sizes.
#pragma once
#include "math/FFTOneDimBase.h"
#include <vector>

namespace Image {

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
    void ForwardInPlace(Complex* data) const;
    void InverseInPlace(Complex* data) const;
    int ReversedIndex(int index) const { return bitReversal[index]; }
    // For convolutions, which need neither permutation: the forward transform
    // in place from natural to bit-reversed order, and the inverse from
    // bit-reversed to natural order without its 1/n scaling.
    void ForwardToReversed(Complex* data) const;
    void InverseFromReversedUnscaled(Complex* data) const;

private:
    int size;
    int halfSize;
    int quarterSize;
    std::vector<Complex> twiddles; // exp(-2 pi i k/n), k < n/2
    std::vector<Complex> conjugateTwiddles; // exp(+2 pi i k/n)
    std::vector<int> bitReversal;
    BObj::CPtr<CFFTCooleyTukey<T>> subTransform; // size n/2, only with real support
    T inverseSize;
    // The vector passes, from size 16 on processors with AVX2 and FMA: the
    // first pass does the stages of length 2 and 4 together (up to 16 from a
    // permuted input when the stage count is even), then one stage of length
    // 8 when the remaining count is odd, then two stages per pass.
    // Their twiddles, forward and inverse, are laid out in pass order.
    bool vectorPasses;
    std::vector<float> passTwiddles[2];
    // With real support and vector passes in the half-size transform, the real
    // forward transform runs through it: its n/2 values.
    std::vector<Complex> realWork;

    void buildPassTwiddles();
    void vectorStages(Complex* data, bool inverse, int firstLength) const;
    void permute(const Complex* input, int inputStep, Complex* output) const;
    // `quarterTurn` is -1 forward (multiply by -i) and +1 inverse (by +i).
    void butterflies(Complex* data, const Complex* table, T quarterTurn) const;
    void realButterflies(T* data) const;
    void scale(Complex* data) const;
    void checkRealSupport() const;
};

extern template class CFFTCooleyTukey<float>;

namespace FFTDetail {

// product[i] = a[i] b[i]; any of the arrays may be the same.
void MultiplyComplex(const CFFTComplex<float>* a, const CFFTComplex<float>* b, CFFTComplex<float>* product, int count);

// block[b * length + i] = element b of line i, for b < count; line i starts
// at `first` plus i steps (in bytes).
void GatherComplexBlock(const CFFTComplex<float>* first, int step, int length, int count, CFFTComplex<float>* block);

} // namespace FFTDetail

} // namespace Image
