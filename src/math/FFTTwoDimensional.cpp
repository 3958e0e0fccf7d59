/*
 * Computes two-dimensional transforms as two passes of one-dimensional ones, with the intermediate
 * result held in a work buffer. The forward and the complex inverse paths transform columns first
 * and rows second; the real inverse runs the rows first, so that the columns come last and yield
 * real values. Strided lines are gathered sixteen at a time into a contiguous block before they
 * are transformed. The transforms share the object's work buffers, so one object can run only one
 * at a time. The source is read completely before the destination is written, so the two may
 * overlap.
 */
#include "math/FFTTwoDimensional.h"
#include "math/FFTBluestein.h"
#include "math/FFTCooleyTukey.h"
#include <algorithm>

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

// Values gathered per block: sixteen complex values fill two cache lines.
constexpr int BlockSize = 16;

// block[b * length + i] = element b of line i, for b < count; line i starts
// at `first` plus i steps (in bytes).
inline void GatherBlock(const CFFTComplex<float>* first, int step, int length, int count, CFFTComplex<float>* block)
{
    GatherComplexBlock(first, step, length, count, block);
}

template<class Value>
void GatherBlock(const Value* first, int step, int length, int count, Value* block)
{
    for(int i = 0; i < length; i++) {
        const Value* line = &AtStep(first, i, step);
        for(int b = 0; b < count; b++) {
            block[static_cast<std::size_t>(b) * length + i] = line[b];
        }
    }
}

// Calls transform(values, j) for the `length` values j, j + step, ... of
// every j < count, gathered contiguously a block at a time.
template<class Value, class Transform>
void ForEachGathered(const Value* first, int step, int count, int length, Value* block, Transform transform)
{
    for(int j0 = 0; j0 < count; j0 += BlockSize) {
        // The last block may be short: 40 columns go as 16, 16 and 8.
        const int blockCount = std::min(BlockSize, count - j0);
        GatherBlock(first + j0, step, length, blockCount, block);
        for(int b = 0; b < blockCount; b++) {
            transform(block + static_cast<std::size_t>(b) * length, j0 + b);
        }
    }
}

} // namespace

template<class T>
CFFTTwoDimensional<T>::CFFTTwoDimensional(int w, int h) : width(w), height(h)
{
    rowTransform = CreateOneDimensionalFFT<T>(w);
    columnTransform = CreateOneDimensionalFFT<T>(h);
    complexWork.resize(static_cast<std::size_t>(w) * h);
    realWork.resize(static_cast<std::size_t>(w) * h);
    // A block holds columns of h values in one pass and rows of w values in the other, hence the
    // larger side.
    blockWork.resize(static_cast<std::size_t>(BlockSize) * std::max(w, h));
}

template<class T>
void CFFTTwoDimensional<T>::complexTransform(const Complex* source, int sourceStep, Complex* destination,
    int destinationStep, bool inverse)
{
    const int complexRow = static_cast<int>(sizeof(Complex)) * width;
    // Steps are byte distances between rows; padding is allowed, a negative step is not.
    BObjAssert(sourceStep >= complexRow && destinationStep >= complexRow);
    const int workStep = static_cast<int>(sizeof(Complex)) * height;
    IFFTOneDim<T>& columns = *columnTransform;
    IFFTOneDim<T>& rows = *rowTransform;
    Complex* work = complexWork.data();
    // Column x lands as row x of the work array, so the second pass finds the values of row y at x
    // * height + y.
    ForEachGathered(source, sourceStep, width, height, blockWork.data(), [&](const Complex* column, int x) {
        Complex* transformed = work + static_cast<std::size_t>(x) * height;
        if(inverse) {
            columns.InverseFFT(column, transformed);
        } else {
            columns.FFT(column, transformed);
        }
    });
    ForEachGathered(work, workStep, height, width, blockWork.data(), [&](const Complex* row, int y) {
        Complex* transformed = &AtStep(destination, y, destinationStep);
        if(inverse) {
            rows.InverseFFT(row, transformed);
        } else {
            rows.FFT(row, transformed);
        }
    });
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
    Complex* work = complexWork.data();
    // The real columns borrow the complex block, which has more room than they need; they are
    // finished before the row pass reuses it.
    T* realBlock = reinterpret_cast<T*>(blockWork.data());
    ForEachGathered(source, sourceStep, width, height, realBlock, [&](const T* column, int x) {
        columnTransform->RealFFT(column, work + static_cast<std::size_t>(x) * height);
    });
    // Real columns have conjugate-symmetric spectra, so rows 0..H/2 determine the rest: 5 rows for
    // height 8, 3 for height 5. This pass leaves the remaining destination rows untouched.
    ForEachGathered(work, workStep, height / 2 + 1, width, blockWork.data(), [&](const Complex* row, int y) {
        rowTransform->FFT(row, &AtStep(destination, y, destinationStep));
    });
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
    // Unlike the forward pass, this one keeps rows as rows in the work array, so the step is W
    // values, not H.
    const int workStep = static_cast<int>(sizeof(Complex)) * width;
    ForEachGathered(complexWork.data(), workStep, width, height / 2 + 1, blockWork.data(),
        [&](const Complex* column, int x) {
            // Each real column is written contiguously, since the destination's columns are
            // strided; the loop below transposes them back.
            columnTransform->InverseRealFFT(column, realWork.data() + static_cast<std::size_t>(x) * height);
        });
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
    // Only rows 0..H/2 of a full spectrum are read; the others have no influence.
    InverseRealFFTHalf(source, sourceStep, destination, destinationStep);
}

// The member definitions are visible only here, so a further value type needs its own
// instantiation.
template class CFFTTwoDimensional<float>;

} // namespace Image
