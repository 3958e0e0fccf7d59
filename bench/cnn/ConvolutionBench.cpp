// The dense convolution layer beside the machine's sgemm throughput, in one
// run: a 3 x 3 convolution of 64 to 64 channels (padding 1) on a 256 x 256
// input, and sgemm on the matrix shape that convolution multiplies
// (65536 x 576 by 576 x 64) and on a large square shape (the GEMM peak).
// Each reports GFLOPS; the layer's share of the peak is the ratio. Every
// workload runs on one thread and on as many threads as there are
// processors (the BLAS thread count, which the layer follows too).
#include "vexml/ConvLayer.h"
#include "vexml/Dnn.h"
#include "vexml/SourceLayer.h"
#include "brioobj/System.h"
#include <benchmark/benchmark.h>
#include <cblas.h>
#include <vector>

namespace {

std::vector<float> Values(std::size_t count)
{
    std::vector<float> values(count);
    unsigned state = 12345;
    for(float& value : values) {
        state = state * 1664525u + 1013904223u;
        value = static_cast<float>(state >> 8) / static_cast<float>(1 << 24) - 0.5f;
    }
    return values;
}

void SetRate(benchmark::State& state, double flopsPerIteration)
{
    state.counters["GFLOPS"] = benchmark::Counter(flopsPerIteration / 1e9, benchmark::Counter::kIsIterationInvariantRate);
}

// Sets the BLAS thread count for its lifetime: 1 for a last argument of 1,
// the processor count for 0.
class CThreadsSetting {
public:
    explicit CThreadsSetting(long long threads) : previous(openblas_get_num_threads())
    {
        openblas_set_num_threads(threads == 1 ? 1 : BObj::GetLogicalProcessorsCount());
    }
    ~CThreadsSetting() { openblas_set_num_threads(previous); }
    CThreadsSetting(const CThreadsSetting&) = delete;
    CThreadsSetting& operator=(const CThreadsSetting&) = delete;

private:
    int previous;
};

void Sgemm(benchmark::State& state)
{
    const CThreadsSetting threads(state.range(3));
    const int m = static_cast<int>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    const int k = static_cast<int>(state.range(2));
    const std::vector<float> a = Values(static_cast<std::size_t>(m) * k);
    const std::vector<float> b = Values(static_cast<std::size_t>(n) * k);
    std::vector<float> c(static_cast<std::size_t>(m) * n);
    for(auto _ : state) {
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, m, n, k, 1.0f, a.data(), k, b.data(), k, 0.0f, c.data(), n);
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
    SetRate(state, 2.0 * m * n * k);
}

void Convolution3x3(benchmark::State& state)
{
    constexpr int Size = 256;
    constexpr int Channels = 64;
    const CThreadsSetting threads(state.range(0));
    const BObj::CPtr<VexML::IMathEngine> engine = VexML::CreateCpuMathEngine();
    VexML::CDnn dnn(*engine);
    BObj::CPtr<VexML::CSourceLayer> source(new VexML::CSourceLayer(*engine));
    BObj::CPtr<VexML::CConvLayer> conv(new VexML::CConvLayer(*engine));
    conv->SetFilterCount(Channels);
    conv->SetFilterHeight(3);
    conv->SetFilterWidth(3);
    conv->SetPaddingHeight(1);
    conv->SetPaddingWidth(1);
    const BObj::CPtr<VexML::CDnnBlob> filter =
        VexML::CDnnBlob::Create2DImageBlob(*engine, VexML::CT_Float, 1, Channels, 3, 3, Channels);
    filter->CopyFrom(Values(static_cast<std::size_t>(filter->GetDataSize())).data());
    conv->SetFilterData(filter);
    const BObj::CPtr<VexML::CDnnBlob> freeTerms = VexML::CDnnBlob::CreateVector(*engine, VexML::CT_Float, Channels);
    freeTerms->CopyFrom(Values(Channels).data());
    conv->SetFreeTermData(freeTerms);
    conv->Connect(*source);
    dnn.AddLayer(*source);
    dnn.AddLayer(*conv);
    const BObj::CPtr<VexML::CDnnBlob> input =
        VexML::CDnnBlob::Create2DImageBlob(*engine, VexML::CT_Float, 1, 1, Size, Size, Channels);
    input->CopyFrom(Values(static_cast<std::size_t>(input->GetDataSize())).data());
    source->SetBlob(input);
    dnn.RunOnce();
    for(auto _ : state) {
        dnn.RunOnce();
        benchmark::ClobberMemory();
    }
    SetRate(state, 2.0 * Size * Size * Channels * 9.0 * Channels);
}

} // namespace

BENCHMARK(Sgemm)->Name("Sgemm/peak_square/one_thread")->Args({2048, 2048, 2048, 1})->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Sgemm)->Name("Sgemm/conv_shape/one_thread")->Args({256 * 256, 64, 576, 1})->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Convolution3x3)->Name("ConvLayer/3x3_64to64_256x256/one_thread")->Arg(1)->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Sgemm)->Name("Sgemm/peak_square/all_threads")->Args({2048, 2048, 2048, 0})->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Sgemm)->Name("Sgemm/conv_shape/all_threads")->Args({256 * 256, 64, 576, 0})->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Convolution3x3)->Name("ConvLayer/3x3_64to64_256x256/all_threads")->Arg(0)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
