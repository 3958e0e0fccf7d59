// The own two-dimensional transform: one-dimensional transforms of the columns,
// then of the rows.
#pragma once
#include "math/FFT.h"
#include <vector>

namespace Image {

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
    // Columns or rows gathered contiguously, a block at a time, so that both
    // passes read whole cache lines.
    std::vector<Complex> blockWork;

    void complexTransform(const Complex* source, int sourceStep, Complex* destination, int destinationStep,
        bool inverse);
};

extern template class CFFTTwoDimensional<float>;

} // namespace Image
