// One- and two-dimensional discrete Fourier transforms of single-precision data.
//
// Convention of every implementation: forward X[k] = sum_j x[j] exp(-2 pi i jk/n),
// unscaled; inverse x[j] = (1/n) sum_k X[k] exp(+2 pi i jk/n); in two dimensions
// the inverse is scaled by 1/(width * height).
//
// Half spectra: a real sequence of n values has the n/2 + 1 bins 0..n/2; a real
// W x H array has the H/2 + 1 rows 0..H/2 of W complex values each (the halving
// runs along the rows, not along the row length). The rest follows from
// X[H - v][W - u] = conj(X[v][u]).
//
// Steps are signed distances in bytes: between consecutive elements of a
// one-dimensional input, or between the starts of consecutive rows.
#pragma once
#include "brioobj/Errors.h"
#include "brioobj/Ptr.h"

namespace Image {

// A complex value: real part first (8 bytes for float).
template<class T>
struct CFFTComplex {
    T Re;
    T Im;
};

template<class T>
class IFFTOneDim : public virtual BObj::IObject {
public:
    using Complex = CFFTComplex<T>;

    virtual int GetSize() const = 0;
    // Forward transform of n complex values read with the byte step; n contiguous outputs.
    virtual void FFTStrided(const Complex* input, int inputStep, Complex* output) = 0;
    virtual void FFT(const Complex* input, Complex* output) = 0;
    // Inverse transform, scaled by 1/n.
    virtual void InverseFFTStrided(const Complex* input, int inputStep, Complex* output) = 0;
    virtual void InverseFFT(const Complex* input, Complex* output) = 0;
    // Forward transform of n real values into the half spectrum (n/2 + 1 values).
    virtual void RealFFTStrided(const T* input, int inputStep, Complex* output) = 0;
    virtual void RealFFT(const T* input, Complex* output) = 0;
    // From the half spectrum (n/2 + 1 values) to n real values, scaled by 1/n.
    virtual void InverseRealFFTStrided(const Complex* input, int inputStep, T* output) = 0;
    virtual void InverseRealFFT(const Complex* input, T* output) = 0;
};

// A complex row needs a step of at least 8 * W bytes, a real row 4 * W bytes;
// a smaller step is an internal error.
template<class T>
class IFFTTwoDim : public virtual BObj::IObject {
public:
    using Complex = CFFTComplex<T>;

    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual void FFT(const Complex* source, int sourceStep, Complex* destination, int destinationStep) = 0;
    // Scaled by 1/(W * H).
    virtual void InverseFFT(const Complex* source, int sourceStep, Complex* destination, int destinationStep) = 0;
    // Writes the half spectrum: rows 0..H/2.
    virtual void RealFFTHalf(const T* source, int sourceStep, Complex* destination, int destinationStep) = 0;
    // Writes the full spectrum: H rows.
    virtual void RealFFT(const T* source, int sourceStep, Complex* destination, int destinationStep) = 0;
    // From a half spectrum (rows 0..H/2) to the real array, scaled by 1/(W * H).
    virtual void InverseRealFFTHalf(const Complex* source, int sourceStep, T* destination, int destinationStep) = 0;
    // From a full conjugate-symmetric spectrum (H rows; rows above H/2 are not read).
    virtual void InverseRealFFT(const Complex* source, int sourceStep, T* destination, int destinationStep) = 0;
};

// Flags of CreateTwoDimensionalFFT.
constexpr int FFT2D_UseLibraryBackend = 1;

// Bit 0 of the flags set: the library-backed class for power-of-two sides,
// otherwise the library-backed DFT class; bit 0 clear: the own class. Other
// bits are ignored.
BObj::CPtr<IFFTTwoDim<float>> CreateTwoDimensionalFFT(int width, int height, int flags);

// The status of the image module's transform backend ("Image.IppInit");
// negative means not initialised.
int GetIppInitStatus();

extern const BObj::CError ERR_IMAGE_MATH_IPP_NOT_INITIALIZED;
extern const BObj::CError ERR_IMAGE_MATH_IPP_INTERNAL_ERROR;

namespace FFTDetail {

inline bool IsPowerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// The element at a byte offset from a base pointer.
template<class T>
inline const T& AtStep(const T* base, int index, int step)
{
    return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(base) + static_cast<std::ptrdiff_t>(index) * step);
}
template<class T>
inline T& AtStep(T* base, int index, int step)
{
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(base) + static_cast<std::ptrdiff_t>(index) * step);
}

template<class T>
inline CFFTComplex<T> Mul(const CFFTComplex<T>& a, const CFFTComplex<T>& b)
{
    return {a.Re * b.Re - a.Im * b.Im, a.Re * b.Im + a.Im * b.Re};
}

template<class T>
inline CFFTComplex<T> Conj(const CFFTComplex<T>& a)
{
    return {a.Re, -a.Im};
}

// Fills rows H/2 + 1 .. H - 1 of a full spectrum from rows 1 .. H/2 - 1 (or
// (H - 1)/2): X[y][x] = conj(X[H - y][(W - x) mod W]).
template<class T>
void MirrorHalfSpectrum(CFFTComplex<T>* spectrum, int step, int width, int height)
{
    for(int y = height / 2 + 1; y < height; y++) {
        CFFTComplex<T>* row = &AtStep(spectrum, y, step);
        const CFFTComplex<T>* mirror = &AtStep(spectrum, height - y, step);
        row[0] = Conj(mirror[0]);
        for(int x = 1; x < width; x++) {
            row[x] = Conj(mirror[width - x]);
        }
    }
}

} // namespace FFTDetail

} // namespace Image
