// The two-dimensional transforms backed by the system's FFT library (FFTW,
// single precision), with the layouts and scaling of IFFTTwoDim.
#pragma once
#include "math/FFT.h"

struct fftwf_plan_s;

namespace Image {

// The common body of the library-backed classes; the derived classes only
// check the sizes they accept.
class CFFTLibraryTwoDimensional : public IFFTTwoDim<float> {
public:
    ~CFFTLibraryTwoDimensional() override;
    CFFTLibraryTwoDimensional(const CFFTLibraryTwoDimensional&) = delete;
    CFFTLibraryTwoDimensional& operator=(const CFFTLibraryTwoDimensional&) = delete;

    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    void FFT(const Complex* source, int sourceStep, Complex* destination, int destinationStep) override;
    void InverseFFT(const Complex* source, int sourceStep, Complex* destination, int destinationStep) override;
    void RealFFTHalf(const float* source, int sourceStep, Complex* destination, int destinationStep) override;
    void RealFFT(const float* source, int sourceStep, Complex* destination, int destinationStep) override;
    void InverseRealFFTHalf(const Complex* source, int sourceStep, float* destination, int destinationStep) override;
    void InverseRealFFT(const Complex* source, int sourceStep, float* destination, int destinationStep) override;

protected:
    // Prepares the plans: ERR_IMAGE_MATH_IPP_NOT_INITIALIZED when the backend
    // reports itself not initialised or a plan cannot be made.
    CFFTLibraryTwoDimensional(int width, int height);

private:
    int width;
    int height;
    // Complex values between the starts of scratch rows: the width plus a
    // pad, so that columns do not fall on one cache set for power-of-two widths.
    int scratchRowLength;
    // Two scratch arrays of H padded rows, zero-filled at construction.
    Complex* scratch[2] = {nullptr, nullptr};
    fftwf_plan_s* forwardPlan = nullptr; // in place on scratch 0
    fftwf_plan_s* inversePlan = nullptr;
    fftwf_plan_s* realForwardPlan = nullptr; // real scratch 0 -> rows 0..H/2 of scratch 1
    fftwf_plan_s* realInversePlan = nullptr; // rows 0..H/2 of scratch 1 -> real scratch 0

    int scratchStep() const { return static_cast<int>(sizeof(Complex)) * scratchRowLength; }
    void release() noexcept;
    void complexTransform(const Complex* source, int sourceStep, Complex* destination, int destinationStep,
        bool inverse);
};

// Power-of-two sides (each at least 1).
class CFFTTwoDimensionalViaIPP : public CFFTLibraryTwoDimensional {
public:
    CFFTTwoDimensionalViaIPP(int width, int height);
};

// Any sides at least 1, except both powers of two.
class CDFTTwoDimensionalViaIPP : public CFFTLibraryTwoDimensional {
public:
    CDFTTwoDimensionalViaIPP(int width, int height);
};

} // namespace Image
