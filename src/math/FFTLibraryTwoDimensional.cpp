#include "math/FFTLibraryTwoDimensional.h"
#include "brioobj/Dll.h"
#include <fftw3.h>
#include <cstring>
#include <mutex>

namespace Image {

using namespace FFTDetail;

namespace {

// The entry points of FFTW that the transforms call. The library is loaded
// when the first transform is made, not with the module.
struct CFftwLibrary {
    decltype(&::fftwf_alloc_complex) AllocComplex = nullptr;
    decltype(&::fftwf_free) Free = nullptr;
    decltype(&::fftwf_plan_guru_dft) PlanGuruDft = nullptr;
    decltype(&::fftwf_plan_guru_dft_r2c) PlanGuruDftR2c = nullptr;
    decltype(&::fftwf_plan_guru_dft_c2r) PlanGuruDftC2r = nullptr;
    decltype(&::fftwf_destroy_plan) DestroyPlan = nullptr;
    decltype(&::fftwf_execute) Execute = nullptr;
    decltype(&::fftwf_cleanup) Cleanup = nullptr;
};

void resolveFftw(const BObj::CDll& library, CFftwLibrary& entries)
{
    BObj::ResolveDllFunction(library, "fftwf_alloc_complex", entries.AllocComplex);
    BObj::ResolveDllFunction(library, "fftwf_free", entries.Free);
    BObj::ResolveDllFunction(library, "fftwf_plan_guru_dft", entries.PlanGuruDft);
    BObj::ResolveDllFunction(library, "fftwf_plan_guru_dft_r2c", entries.PlanGuruDftR2c);
    BObj::ResolveDllFunction(library, "fftwf_plan_guru_dft_c2r", entries.PlanGuruDftC2r);
    BObj::ResolveDllFunction(library, "fftwf_destroy_plan", entries.DestroyPlan);
    BObj::ResolveDllFunction(library, "fftwf_execute", entries.Execute);
    BObj::ResolveDllFunction(library, "fftwf_cleanup", entries.Cleanup);
}

BObj::CLibraryOnFirstUse<CFftwLibrary>& FftwLibrary()
{
    static BObj::CLibraryOnFirstUse<CFftwLibrary> library(MATH_LIBFFTW_FILE, resolveFftw);
    return library;
}

// Raises ERR_DLL_LOAD_FAILED when the library cannot be loaded.
const CFftwLibrary& Fftw()
{
    return FftwLibrary().Get();
}

// The library's planner is not thread-safe: plans are made and destroyed
// under one process-wide lock (executing a plan needs none).
std::mutex& PlannerLock()
{
    static std::mutex lock;
    return lock;
}

// The library keeps the twiddle tables of the plans it made until it is
// told to clean up; when the module unloads (every plan destroyed by then)
// they are given back, if the library was loaded.
struct CLibraryCleanup {
    // The lock and the library are made first, so that they outlive this object.
    CLibraryCleanup()
    {
        PlannerLock();
        FftwLibrary();
    }
    ~CLibraryCleanup()
    {
        const std::lock_guard<std::mutex> guard(PlannerLock());
        if(FftwLibrary().IsReady()) {
            Fftw().Cleanup();
        }
    }
};
const CLibraryCleanup libraryCleanup;

// Complex values added to every scratch row (see scratchRowLength).
constexpr int ScratchRowPad = 8;

fftwf_complex* AsLibrary(CFFTComplex<float>* values)
{
    return reinterpret_cast<fftwf_complex*>(values);
}

// Copies `rows` rows of `rowBytes` bytes between arrays with their own steps.
void CopyRows(const void* source, int sourceStep, void* destination, int destinationStep, int rows, int rowBytes)
{
    for(int y = 0; y < rows; y++) {
        std::memcpy(static_cast<char*>(destination) + static_cast<std::ptrdiff_t>(y) * destinationStep,
            static_cast<const char*>(source) + static_cast<std::ptrdiff_t>(y) * sourceStep, rowBytes);
    }
}

void ScaleRows(float* values, int step, int rows, int rowCount, float factor)
{
    for(int y = 0; y < rows; y++) {
        float* row = &AtStep(values, y, step);
        for(int i = 0; i < rowCount; i++) {
            row[i] *= factor;
        }
    }
}

} // namespace

CFFTLibraryTwoDimensional::CFFTLibraryTwoDimensional(int w, int h) :
    width(w), height(h), scratchRowLength(w + ScratchRowPad)
{
    if(w < 1 || h < 1 || GetIppInitStatus() < 0) {
        BObj::GenerateCheck(ERR_IMAGE_MATH_IPP_NOT_INITIALIZED);
    }
    const std::size_t count = static_cast<std::size_t>(scratchRowLength) * h;
    for(Complex*& array : scratch) {
        array = reinterpret_cast<Complex*>(Fftw().AllocComplex(count));
        if(array == nullptr) {
            release();
            BObj::ThrowMemoryException();
        }
    }
    const int p = scratchRowLength;
    float* real = reinterpret_cast<float*>(scratch[0]);
    bool prepared = false;
    {
        std::lock_guard<std::mutex> guard(PlannerLock());
        // Dimensions are listed outer first: y (stride one padded row), then x.
        const fftwf_iodim complexDims[2] = {{h, p, p}, {w, 1, 1}};
        forwardPlan = Fftw().PlanGuruDft(2, complexDims, 0, nullptr, AsLibrary(scratch[0]), AsLibrary(scratch[0]),
            FFTW_FORWARD, FFTW_ESTIMATE);
        inversePlan = Fftw().PlanGuruDft(2, complexDims, 0, nullptr, AsLibrary(scratch[0]), AsLibrary(scratch[0]),
            FFTW_BACKWARD, FFTW_ESTIMATE);
        // The library halves the last dimension it is given: listing x first
        // and y last gives the half spectrum of rows 0..H/2 with W values
        // each. Real strides count floats, complex strides complex values;
        // a real row takes the bytes of a complex scratch row.
        const fftwf_iodim forwardDims[2] = {{w, 1, 1}, {h, 2 * p, p}};
        realForwardPlan = Fftw().PlanGuruDftR2c(2, forwardDims, 0, nullptr, real, AsLibrary(scratch[1]),
            FFTW_ESTIMATE);
        const fftwf_iodim inverseDims[2] = {{w, 1, 1}, {h, p, 2 * p}};
        realInversePlan = Fftw().PlanGuruDftC2r(2, inverseDims, 0, nullptr, AsLibrary(scratch[1]), real,
            FFTW_ESTIMATE);
        prepared = forwardPlan != nullptr && inversePlan != nullptr && realForwardPlan != nullptr
            && realInversePlan != nullptr;
    }
    if(!prepared) {
        release();
        BObj::GenerateCheck(ERR_IMAGE_MATH_IPP_NOT_INITIALIZED);
    }
    for(Complex* array : scratch) {
        std::memset(static_cast<void*>(array), 0, count * sizeof(Complex));
    }
}

CFFTLibraryTwoDimensional::~CFFTLibraryTwoDimensional()
{
    release();
}

void CFFTLibraryTwoDimensional::release() noexcept
{
    {
        std::lock_guard<std::mutex> guard(PlannerLock());
        for(fftwf_plan_s** plan : {&forwardPlan, &inversePlan, &realForwardPlan, &realInversePlan}) {
            if(*plan != nullptr) {
                Fftw().DestroyPlan(*plan);
                *plan = nullptr;
            }
        }
    }
    for(Complex*& array : scratch) {
        Fftw().Free(array);
        array = nullptr;
    }
}

// Every transform copies its input into the scratch rows, runs its plan there
// and copies the result out: the plans need the padded layout, and the
// complex-to-real plan overwrites its input.
void CFFTLibraryTwoDimensional::complexTransform(const Complex* source, int sourceStep, Complex* destination,
    int destinationStep, bool inverse)
{
    const int rowBytes = static_cast<int>(sizeof(Complex)) * width;
    BObjAssert(sourceStep >= rowBytes && destinationStep >= rowBytes);
    CopyRows(source, sourceStep, scratch[0], scratchStep(), height, rowBytes);
    Fftw().Execute(inverse ? inversePlan : forwardPlan);
    CopyRows(scratch[0], scratchStep(), destination, destinationStep, height, rowBytes);
    if(inverse) {
        ScaleRows(reinterpret_cast<float*>(destination), destinationStep, height, 2 * width,
            1.0f / (static_cast<float>(width) * static_cast<float>(height)));
    }
}

void CFFTLibraryTwoDimensional::FFT(const Complex* source, int sourceStep, Complex* destination, int destinationStep)
{
    complexTransform(source, sourceStep, destination, destinationStep, false);
}

void CFFTLibraryTwoDimensional::InverseFFT(const Complex* source, int sourceStep, Complex* destination,
    int destinationStep)
{
    complexTransform(source, sourceStep, destination, destinationStep, true);
}

void CFFTLibraryTwoDimensional::RealFFTHalf(const float* source, int sourceStep, Complex* destination,
    int destinationStep)
{
    const int realRowBytes = static_cast<int>(sizeof(float)) * width;
    const int complexRowBytes = static_cast<int>(sizeof(Complex)) * width;
    BObjAssert(sourceStep >= realRowBytes && destinationStep >= complexRowBytes);
    CopyRows(source, sourceStep, scratch[0], scratchStep(), height, realRowBytes);
    Fftw().Execute(realForwardPlan);
    CopyRows(scratch[1], scratchStep(), destination, destinationStep, height / 2 + 1, complexRowBytes);
}

void CFFTLibraryTwoDimensional::RealFFT(const float* source, int sourceStep, Complex* destination,
    int destinationStep)
{
    RealFFTHalf(source, sourceStep, destination, destinationStep);
    MirrorHalfSpectrum(destination, destinationStep, width, height);
}

void CFFTLibraryTwoDimensional::InverseRealFFTHalf(const Complex* source, int sourceStep, float* destination,
    int destinationStep)
{
    const int realRowBytes = static_cast<int>(sizeof(float)) * width;
    const int complexRowBytes = static_cast<int>(sizeof(Complex)) * width;
    BObjAssert(sourceStep >= complexRowBytes && destinationStep >= realRowBytes);
    CopyRows(source, sourceStep, scratch[1], scratchStep(), height / 2 + 1, complexRowBytes);
    Fftw().Execute(realInversePlan);
    CopyRows(scratch[0], scratchStep(), destination, destinationStep, height, realRowBytes);
    ScaleRows(destination, destinationStep, height, width, 1.0f / (static_cast<float>(width) * static_cast<float>(height)));
}

void CFFTLibraryTwoDimensional::InverseRealFFT(const Complex* source, int sourceStep, float* destination,
    int destinationStep)
{
    InverseRealFFTHalf(source, sourceStep, destination, destinationStep);
}

namespace {

// The width, once the sides are checked (before the base prepares any plan).
int CheckedFFTWidth(int w, int h)
{
    BObjAssert(IsPowerOfTwo(w) && IsPowerOfTwo(h));
    return w;
}

int CheckedDFTWidth(int w, int h)
{
    BObjAssert(!(IsPowerOfTwo(w) && IsPowerOfTwo(h)));
    return w;
}

} // namespace

CFFTTwoDimensionalViaIPP::CFFTTwoDimensionalViaIPP(int w, int h) : CFFTLibraryTwoDimensional(CheckedFFTWidth(w, h), h)
{
}

CDFTTwoDimensionalViaIPP::CDFTTwoDimensionalViaIPP(int w, int h) : CFFTLibraryTwoDimensional(CheckedDFTWidth(w, h), h)
{
}

} // namespace Image
