// The dense convolution layer beside the network module of OpenCV: a 3 x 3
// convolution of 64 to 64 channels (padding 1, free terms) on a 256 x 256
// input, on one thread and on as many threads as there are processors. Both
// sides report GFLOPS; so does sgemm on a large square shape (the machine's
// peak at that thread count), which the layer's rate is measured against.
#include "vexml/ConvLayer.h"
#include "vexml/Dnn.h"
#include "vexml/SourceLayer.h"
#include "brioobj/System.h"
#include <benchmark/benchmark.h>
#include <cblas.h>
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <chrono>
#include <vector>

namespace {

constexpr int Size = 256;
constexpr int Channels = 64;
constexpr double ConvFlops = 2.0 * Size * Size * Channels * 9.0 * Channels;

std::vector<float> Values(std::size_t count, unsigned seed)
{
    std::vector<float> values(count);
    unsigned state = seed;
    for(float& value : values) {
        state = state * 1664525u + 1013904223u;
        value = static_cast<float>(state >> 8) / static_cast<float>(1 << 24) - 0.5f;
    }
    return values;
}

// Runs `step` for every iteration and reports GFLOPS over the wall-clock
// time (the table compares wall-clock times; the processor time of the
// calling thread leaves out the other threads).
template<class TStep>
void RunRated(benchmark::State& state, double flopsPerIteration, TStep step)
{
    const auto start = std::chrono::steady_clock::now();
    for(auto _ : state) {
        step();
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.counters["GFLOPS"] = flopsPerIteration * static_cast<double>(state.iterations()) / elapsed.count() / 1e9;
}

int ThreadsOf(bool allThreads)
{
    return allThreads ? BObj::GetLogicalProcessorsCount() : 1;
}

// Sets the thread count of the BLAS (which our layer follows) and of OpenCV
// for its lifetime.
class CThreadsSetting {
public:
    explicit CThreadsSetting(int threads) : blasThreads(openblas_get_num_threads()), cvThreads(cv::getNumThreads())
    {
        openblas_set_num_threads(threads);
        cv::setNumThreads(threads);
    }
    ~CThreadsSetting()
    {
        openblas_set_num_threads(blasThreads);
        cv::setNumThreads(cvThreads);
    }
    CThreadsSetting(const CThreadsSetting&) = delete;
    CThreadsSetting& operator=(const CThreadsSetting&) = delete;

private:
    int blasThreads;
    int cvThreads;
};

template<bool AllThreads>
void SgemmPeak(benchmark::State& state)
{
    const CThreadsSetting threads(ThreadsOf(AllThreads));
    constexpr int n = 2048;
    const std::vector<float> a = Values(static_cast<std::size_t>(n) * n, 1);
    const std::vector<float> b = Values(static_cast<std::size_t>(n) * n, 2);
    std::vector<float> c(static_cast<std::size_t>(n) * n);
    RunRated(state, 2.0 * n * n * n, [&] {
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, n, n, n, 1.0f, a.data(), n, b.data(), n, 0.0f, c.data(), n);
        benchmark::DoNotOptimize(c.data());
    });
}

template<bool AllThreads>
void ConvOurs(benchmark::State& state)
{
    const CThreadsSetting threads(ThreadsOf(AllThreads));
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
    filter->CopyFrom(Values(static_cast<std::size_t>(filter->GetDataSize()), 3).data());
    conv->SetFilterData(filter);
    const BObj::CPtr<VexML::CDnnBlob> freeTerms = VexML::CDnnBlob::CreateVector(*engine, VexML::CT_Float, Channels);
    freeTerms->CopyFrom(Values(Channels, 4).data());
    conv->SetFreeTermData(freeTerms);
    conv->Connect(*source);
    dnn.AddLayer(*source);
    dnn.AddLayer(*conv);
    const BObj::CPtr<VexML::CDnnBlob> input =
        VexML::CDnnBlob::Create2DImageBlob(*engine, VexML::CT_Float, 1, 1, Size, Size, Channels);
    input->CopyFrom(Values(static_cast<std::size_t>(input->GetDataSize()), 5).data());
    source->SetBlob(input);
    dnn.RunOnce();
    RunRated(state, ConvFlops, [&] { dnn.RunOnce(); });
}

template<bool AllThreads>
void ConvPeer(benchmark::State& state)
{
    const CThreadsSetting threads(ThreadsOf(AllThreads));
    cv::dnn::LayerParams params;
    params.name = "conv";
    params.type = "Convolution";
    params.set("num_output", Channels);
    params.set("kernel_size", 3);
    params.set("pad", 1);
    params.set("stride", 1);
    params.set("bias_term", true);
    cv::Mat weights(std::vector<int>{Channels, Channels, 3, 3}, CV_32F);
    const std::vector<float> weightValues = Values(weights.total(), 3);
    std::copy(weightValues.begin(), weightValues.end(), weights.ptr<float>());
    cv::Mat bias(1, Channels, CV_32F);
    const std::vector<float> biasValues = Values(Channels, 4);
    std::copy(biasValues.begin(), biasValues.end(), bias.ptr<float>());
    params.blobs = {weights, bias};
    cv::dnn::Net net;
    net.addLayerToPrev(params.name, params.type, params);
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    cv::Mat input(std::vector<int>{1, Channels, Size, Size}, CV_32F);
    const std::vector<float> inputValues = Values(input.total(), 5);
    std::copy(inputValues.begin(), inputValues.end(), input.ptr<float>());
    net.setInput(input);
    cv::Mat output = net.forward();
    RunRated(state, ConvFlops, [&] {
        net.setInput(input);
        output = net.forward();
        benchmark::DoNotOptimize(output.data);
    });
}

} // namespace

BENCHMARK_TEMPLATE(SgemmPeak, false)->Name("Sgemm 2048 peak one thread")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ConvOurs, false)->Name("Conv 3x3 64->64 256x256 one thread/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ConvPeer, false)->Name("Conv 3x3 64->64 256x256 one thread/peer")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(SgemmPeak, true)->Name("Sgemm 2048 peak all threads")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ConvOurs, true)->Name("Conv 3x3 64->64 256x256 all threads/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ConvPeer, true)->Name("Conv 3x3 64->64 256x256 all threads/peer")->Unit(benchmark::kMillisecond);
