// The complex transform of a size whose prime factors are all 2, 3 or 5, by
// self-sorting (Stockham) passes of radix 4, 2, 3 and 5: no chirp
// convolution of twice the size, no bit reversal.
#pragma once
#include "math/FFT.h"
#include <vector>

namespace Image {

template<class T>
class CFFTMixedRadix {
public:
    using Complex = CFFTComplex<T>;

    // Sizes above 1 made of the factors 2, 3 and 5 only.
    static bool Supports(int size);

    // A size it does not support is an internal error.
    explicit CFFTMixedRadix(int size);

    int GetSize() const { return size; }
    // The forward transform (exp(-2 pi i jk/n)) of the values read with the
    // byte step, or the inverse one (exp(+2 pi i jk/n)) scaled by 1/n. The
    // output may be the input.
    void Transform(const Complex* input, int inputStep, Complex* output, bool inverse);

private:
    struct CPass {
        int Radix = 0;
        // Values per butterfly group (the length left) and their spacing.
        int Length = 0;
        int Stride = 0;
        // exp(-2 pi i p k / Length) for p < Length / Radix, 1 <= k < Radix.
        std::vector<Complex> Twiddles;
        // The same packed for the vector form of the pass (empty: none).
        std::vector<T> Packed;
        // Packed for the wide vectors where the processor has them (empty: none).
        std::vector<T> WidePacked;
    };

    int size;
    std::vector<CPass> passes;
    std::vector<Complex> work[2];

    void runPairedPass(const CPass& pass, const Complex* x, Complex* y) const;
};

extern template class CFFTMixedRadix<float>;

} // namespace Image
