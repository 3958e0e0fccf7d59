#include "math/FFTTwoDimensional.h"
#include "math/FFTBluestein.h"
#include "math/FFTCooleyTukey.h"

namespace Image {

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
    for(int y = 0; y <= height / 2; y++) {
        rowTransform->FFTStrided(complexWork.data() + y, workStep, &AtStep(destination, y, destinationStep));
    }
}

template<class T>
void CFFTTwoDimensional<T>::RealFFT(const T* source, int sourceStep, Complex* destination, int destinationStep)
{
    RealFFTHalf(source, sourceStep, destination, destinationStep);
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
    InverseRealFFTHalf(source, sourceStep, destination, destinationStep);
}

template class CFFTTwoDimensional<float>;

} // namespace Image
