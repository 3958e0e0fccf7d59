// Fourier transforms and the squared L2 distance beside the libraries a user
// would pick instead: FFTW (single precision, measured plans) and OpenCV's
// dispatched vector kernel.
#include "math/FFTBluestein.h"
#include "math/FFTCooleyTukey.h"
#include "math/FFTTwoDimensional.h"
#include "math/SquaredL2Distance.h"
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <opencv2/core/hal/hal.hpp>
#include <algorithm>
#include <random>
#include <vector>

using namespace Image;
using Complex = CFFTComplex<float>;

namespace {

// Input and output buffers from the library's allocator, so both sides see the
// alignment its plans expect.
class CComplexBuffers {
public:
    // n counts complex values, not bytes. The casts rely on Complex being laid out like
    // fftwf_complex, as two consecutive floats. Fill reads count, so it can run only after the
    // initialisers.
    explicit CComplexBuffers(std::size_t n) :
        source(reinterpret_cast<Complex*>(fftwf_alloc_complex(n))),
        destination(reinterpret_cast<Complex*>(fftwf_alloc_complex(n))), count(n)
    {
        Fill();
    }
    ~CComplexBuffers()
    {
        // Memory from fftwf_alloc_complex has to go back through fftwf_free. Copying is deleted
        // because two owners would free it twice.
        fftwf_free(source);
        fftwf_free(destination);
    }
    CComplexBuffers(const CComplexBuffers&) = delete;
    CComplexBuffers& operator=(const CComplexBuffers&) = delete;

    // The same random input every time: a measured plan overwrites its arrays
    // while planning, so the peer fills them again afterwards.
    void Fill()
    {
        // Seeding anew on each call is what makes a refill reproduce the same values. Braces
        // evaluate left to right, so the real part is always drawn before the imaginary one.
        std::mt19937 random(1);
        std::uniform_real_distribution<float> value(-1, 1);
        for(std::size_t i = 0; i < count; i++) {
            source[i] = {value(random), value(random)};
        }
    }

    Complex* Source() const { return source; }
    Complex* Destination() const { return destination; }
    fftwf_complex* PeerSource() const { return reinterpret_cast<fftwf_complex*>(source); }
    fftwf_complex* PeerDestination() const { return reinterpret_cast<fftwf_complex*>(destination); }

private:
    Complex* source;
    Complex* destination;
    std::size_t count;
};

// Takes over the plan and destroys it after the loop. fftwf_execute works on the arrays the plan
// was made with, so buffers must be those same arrays and outlive the call. These out-of-place
// complex transforms leave their input intact, so each iteration transforms the same data.
void RunPeerPlan(benchmark::State& state, CComplexBuffers& buffers, fftwf_plan plan)
{
    for(auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(buffers.Destination());
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
}

template<class Transform>
void OursOneDim(benchmark::State& state, int n)
{
    CComplexBuffers buffers(n);
    // The transform is constructed before the loop, just as the peer's plan is, so setup is not
    // measured on either side.
    const BObj::CPtr<Transform> fft(new Transform(n, false));
    for(auto _ : state) {
        fft->FFT(buffers.Source(), buffers.Destination());
        benchmark::DoNotOptimize(buffers.Destination());
        benchmark::ClobberMemory();
    }
}

void OursRadix2(benchmark::State& state, int n)
{
    // Radix 2 needs a power of two, which 1024 and 4096 are; other lengths go through
    // OursBluestein.
    OursOneDim<CFFTCooleyTukey<float>>(state, n);
}

void OursBluestein(benchmark::State& state, int n)
{
    OursOneDim<CFFTBluestein<float>>(state, n);
}

void PeerOneDim(benchmark::State& state, int n)
{
    CComplexBuffers buffers(n);
    // FFTW_MEASURE times several algorithms on these very arrays, so planning must come before
    // both the refill and the loop.
    const fftwf_plan plan =
        fftwf_plan_dft_1d(n, buffers.PeerSource(), buffers.PeerDestination(), FFTW_FORWARD, FFTW_MEASURE);
    buffers.Fill();
    RunPeerPlan(state, buffers, plan);
}

void OursTwoDim(benchmark::State& state, int n)
{
    // Widened before multiplying, so that a large n can't overflow int: 65536 squared would.
    const std::size_t count = static_cast<std::size_t>(n) * n;
    CComplexBuffers buffers(count);
    const auto fft = CreateTwoDimensionalFFT(n, n, 0);
    for(auto _ : state) {
        // 8 * n is the length of a row in bytes, one complex value being two 4-byte floats: 2048
        // for n = 256. The rows follow each other without gaps.
        fft->FFT(buffers.Source(), 8 * n, buffers.Destination(), 8 * n);
        benchmark::DoNotOptimize(buffers.Destination());
        benchmark::ClobberMemory();
    }
}

void PeerTwoDim(benchmark::State& state, int n)
{
    const std::size_t count = static_cast<std::size_t>(n) * n;
    CComplexBuffers buffers(count);
    const fftwf_plan plan =
        fftwf_plan_dft_2d(n, n, buffers.PeerSource(), buffers.PeerDestination(), FFTW_FORWARD, FFTW_MEASURE);
    buffers.Fill();
    RunPeerPlan(state, buffers, plan);
}

// Descriptor-sized vectors, read from inside a larger array like the callers do.
struct CL2Input {
    std::vector<float> A;
    std::vector<float> B;
    CL2Input() : A(4096), B(4096)
    {
        // One generator fills A and then B, so the two arrays differ, yet the fixed seed repeats
        // them in every run.
        std::mt19937 random(3);
        std::uniform_real_distribution<float> value(0, 1);
        std::generate(A.begin(), A.end(), [&] { return value(random); });
        std::generate(B.begin(), B.end(), [&] { return value(random); });
    }
};

constexpr int L2Length = 128;

// Taking the callable's own type lets the compiler inline the call, which would matter at this
// length if it went through a pointer.
template<class Distance>
void RunL2(benchmark::State& state, Distance distance)
{
    const CL2Input input;
    int offset = 0;
    for(auto _ : state) {
        benchmark::DoNotOptimize(distance(input.A.data() + offset, input.B.data() + offset, L2Length));
        // The window moves through 0, 128, ... 3968 and then wraps to 0, as 4096 & 4095 is 0. This
        // stays in bounds because 4096 is a power of two and a multiple of the length; with a
        // length of 100 the window at 4000 would run past the end.
        offset = (offset + L2Length) & 4095;
    }
}

void OursL2(benchmark::State& state)
{
    RunL2(state, [](const float* a, const float* b, int n) { return CalculateSquaredL2Distance(a, b, n); });
}

void PeerL2(benchmark::State& state)
{
    // Returns the sum of squared differences without a square root, the same quantity as ours.
    RunL2(state, [](const float* a, const float* b, int n) { return cv::hal::normL2Sqr_(a, b, n); });
}

} // namespace

// The first 1024 is only a label for the captured case, which Name replaces; the second is passed
// as n.
BENCHMARK_CAPTURE(OursRadix2, 1024, 1024)->Name("FFT 1-D complex 1024/ours");
BENCHMARK_CAPTURE(PeerOneDim, 1024, 1024)->Name("FFT 1-D complex 1024/peer");
BENCHMARK_CAPTURE(OursRadix2, 4096, 4096)->Name("FFT 1-D complex 4096/ours");
BENCHMARK_CAPTURE(PeerOneDim, 4096, 4096)->Name("FFT 1-D complex 4096/peer");
BENCHMARK_CAPTURE(OursTwoDim, 256, 256)->Name("FFT 2-D complex 256x256/ours");
BENCHMARK_CAPTURE(PeerTwoDim, 256, 256)->Name("FFT 2-D complex 256x256/peer");
BENCHMARK_CAPTURE(OursTwoDim, 1024, 1024)->Name("FFT 2-D complex 1024x1024/ours");
BENCHMARK_CAPTURE(PeerTwoDim, 1024, 1024)->Name("FFT 2-D complex 1024x1024/peer");
// 1000 is not a power of two, so our side uses Bluestein's method here, while the peer runs its
// ordinary one-dimensional plan.
BENCHMARK_CAPTURE(OursBluestein, 1000, 1000)->Name("FFT 1-D Bluestein 1000/ours");
BENCHMARK_CAPTURE(PeerOneDim, 1000, 1000)->Name("FFT 1-D Bluestein 1000/peer");
BENCHMARK(OursL2)->Name("Squared L2 128 floats/ours");
BENCHMARK(PeerL2)->Name("Squared L2 128 floats/peer");
