// Two-dimensional FFTs (own transform, library-backed class, the library
// called directly) and the Hamming distance forms over many descriptors.
#include "math/FFT.h"
#include "math/FFTLibraryTwoDimensional.h"
#include "math/FFTTwoDimensional.h"
#include "math/HammingDistance.h"
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <random>
#include <vector>

using namespace Image;
using Complex = CFFTComplex<float>;

namespace {

// The generator starts from the same seed on every call, so for a given n each complex benchmark
// transforms identical input and their times can be compared.
std::vector<Complex> RandomComplex(std::size_t n)
{
    std::mt19937 random(1);
    std::uniform_real_distribution<float> value(-1, 1);
    std::vector<Complex> x(n);
    for(Complex& c : x) {
        // Braced initialisers are evaluated left to right, so the first draw goes to the first
        // component and the sequence is reproducible.
        c = {value(random), value(random)};
    }
    return x;
}

// Seeded apart from RandomComplex, but again fixed, so the real-input benchmarks of one size share
// their data.
std::vector<float> RandomReal(std::size_t n)
{
    std::mt19937 random(2);
    std::uniform_real_distribution<float> value(-1, 1);
    std::vector<float> x(n);
    for(float& v : x) {
        v = value(random);
    }
    return x;
}

// Shared body of the own and library-class runs: flags goes unchanged to CreateTwoDimensionalFFT,
// and the callers pass 0 or 1 to choose between them.
void ComplexFFT(benchmark::State& state, int flags)
{
    const int n = static_cast<int>(state.range(0));
    // Creating the transform, allocating and filling all happen before the loop, so only the FFT
    // calls are timed.
    const auto fft = CreateTwoDimensionalFFT(n, n, flags);
    // The library's own allocator gives the alignment its plans expect.
    Complex* source = reinterpret_cast<Complex*>(fftwf_alloc_complex(static_cast<std::size_t>(n) * n));
    // The cast relies on Complex having the layout of fftwf_complex, two adjacent floats.
    Complex* destination = reinterpret_cast<Complex*>(fftwf_alloc_complex(static_cast<std::size_t>(n) * n));
    const auto x = RandomComplex(static_cast<std::size_t>(n) * n);
    std::copy(x.begin(), x.end(), source);
    for(auto _ : state) {
        // Strides are in bytes: a value takes 8, so for n = 1024 a row is 8192 bytes with no
        // padding.
        fft->FFT(source, 8 * n, destination, 8 * n);
        benchmark::DoNotOptimize(destination);
    }
    // Memory from the fftwf_alloc functions has to go back through fftwf_free, not free or delete.
    fftwf_free(source);
    fftwf_free(destination);
}

// Real-input counterpart of ComplexFFT, with the same choice by flags and the same untimed setup.
void RealFFTHalf(benchmark::State& state, int flags)
{
    const int n = static_cast<int>(state.range(0));
    const auto fft = CreateTwoDimensionalFFT(n, n, flags);
    float* source = fftwf_alloc_real(static_cast<std::size_t>(n) * n);
    Complex* destination = reinterpret_cast<Complex*>(fftwf_alloc_complex(static_cast<std::size_t>(n) * (n / 2 + 1)));
    const auto x = RandomReal(static_cast<std::size_t>(n) * n);
    std::copy(x.begin(), x.end(), source);
    for(auto _ : state) {
        fft->RealFFTHalf(source, 4 * n, destination, 8 * n);
        benchmark::DoNotOptimize(destination);
    }
    fftwf_free(source);
    fftwf_free(destination);
}

void BM_FFT2D_Complex_Own(benchmark::State& state)
{
    ComplexFFT(state, 0);
}

void BM_FFT2D_Complex_LibraryClass(benchmark::State& state)
{
    ComplexFFT(state, 1);
}

void DirectComplexFFT(benchmark::State& state, unsigned planFlags)
{
    const int n = static_cast<int>(state.range(0));
    fftwf_complex* source = fftwf_alloc_complex(static_cast<std::size_t>(n) * n);
    fftwf_complex* destination = fftwf_alloc_complex(static_cast<std::size_t>(n) * n);
    // Measuring overwrites the arrays: plan first, fill afterwards.
    const fftwf_plan plan = fftwf_plan_dft_2d(n, n, source, destination, FFTW_FORWARD, planFlags);
    const auto x = RandomComplex(static_cast<std::size_t>(n) * n);
    std::copy(x.begin(), x.end(), reinterpret_cast<Complex*>(source));
    for(auto _ : state) {
        // The plan is bound to the two arrays given when it was made, so execute takes no
        // arguments and the input must be copied into that very source array.
        fftwf_execute(plan);
        benchmark::DoNotOptimize(destination);
    }
    // The plan is a resource separate from the arrays and needs its own release.
    fftwf_destroy_plan(plan);
    fftwf_free(source);
    fftwf_free(destination);
}

// The library's default 2-D plan on unpadded power-of-two rows.
void BM_FFT2D_Complex_FftwDirect(benchmark::State& state)
{
    // Estimating picks a plan by heuristics, without timing any transforms.
    DirectComplexFFT(state, FFTW_ESTIMATE);
}

// The same with a measured plan (planning time not counted).
void BM_FFT2D_Complex_FftwDirectMeasured(benchmark::State& state)
{
    DirectComplexFFT(state, FFTW_MEASURE);
}

void BM_FFT2D_RealHalf_Own(benchmark::State& state)
{
    RealFFTHalf(state, 0);
}

void BM_FFT2D_RealHalf_LibraryClass(benchmark::State& state)
{
    RealFFTHalf(state, 1);
}

// The library's own real layout (W/2 + 1 values in each of H rows).
void BM_FFT2D_RealHalf_FftwDirect(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    float* source = fftwf_alloc_real(static_cast<std::size_t>(n) * n);
    // The spectrum of real input is conjugate-symmetric, so n / 2 + 1 columns hold all of it: 513
    // for n = 1024.
    fftwf_complex* destination = fftwf_alloc_complex(static_cast<std::size_t>(n) * (n / 2 + 1));
    const fftwf_plan plan = fftwf_plan_dft_r2c_2d(n, n, source, destination, FFTW_ESTIMATE);
    const auto x = RandomReal(static_cast<std::size_t>(n) * n);
    std::copy(x.begin(), x.end(), source);
    for(auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(destination);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(source);
    fftwf_free(destination);
}

// 1M descriptors of 64 bytes against one query.
void Hamming(benchmark::State& state, int (*distance)(const BObj::BYTE*, const BObj::BYTE*, int))
{
    // 1,048,576 descriptors of 64 bytes make 64 MiB.
    constexpr int Count = 1 << 20;
    constexpr int Length = 64;
    // Built on the first call only and then shared by all the Hamming benchmarks, so each form
    // reads the same bytes and generation is never timed.
    static const std::vector<BObj::BYTE> descriptors = [] {
        std::mt19937 random(3);
        std::vector<BObj::BYTE> bytes(static_cast<std::size_t>(Count) * Length);
        for(auto& b : bytes) {
            // The cast keeps the low 8 bits of each draw.
            b = static_cast<BObj::BYTE>(random());
        }
        return bytes;
    }();
    // The query is itself one of the descriptors, at byte offset 790,080, so the pass includes one
    // comparison of a descriptor with itself.
    const BObj::BYTE* query = descriptors.data() + 12345 * Length;
    for(auto _ : state) {
        long long sum = 0;
        for(int i = 0; i < Count; i++) {
            sum += distance(query, descriptors.data() + static_cast<std::size_t>(i) * Length, Length);
        }
        // Using the sum keeps the compiler from dropping the distance calls as dead code.
        benchmark::DoNotOptimize(sum);
    }
    // An item is one descriptor comparison, so the reported rate is comparisons per second.
    state.SetItemsProcessed(state.iterations() * Count);
}

void BM_Hamming_1M_Dispatch(benchmark::State& state)
{
    Hamming(state, &CalculateHammingDistance);
}

void BM_Hamming_1M_Popcnt(benchmark::State& state)
{
    Hamming(state, &HammingDistanceForms::Popcnt);
}

void BM_Hamming_1M_Ssse3(benchmark::State& state)
{
    Hamming(state, &HammingDistanceForms::Ssse3);
}

void BM_Hamming_1M_Sse2(benchmark::State& state)
{
    Hamming(state, &HammingDistanceForms::Sse2);
}

void BM_Hamming_1M_Plain(benchmark::State& state)
{
    Hamming(state, &HammingDistanceForms::Plain);
}

} // namespace

// Each Arg is a separate run whose value arrives as state.range(0), the side n of the square
// transform.
BENCHMARK(BM_FFT2D_Complex_Own)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFT2D_Complex_LibraryClass)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFT2D_Complex_FftwDirect)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFT2D_Complex_FftwDirectMeasured)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFT2D_RealHalf_Own)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFT2D_RealHalf_LibraryClass)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFT2D_RealHalf_FftwDirect)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
// No Arg here: Hamming has fixed sizes and does not read state.range.
BENCHMARK(BM_Hamming_1M_Dispatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hamming_1M_Popcnt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hamming_1M_Ssse3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hamming_1M_Sse2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hamming_1M_Plain)->Unit(benchmark::kMillisecond);

// Expands to main, so it has to stay outside the unnamed namespace.
BENCHMARK_MAIN();
