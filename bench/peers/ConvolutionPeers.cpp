// The dense convolution and fully connected layers beside the network
// module of OpenCV: a 3 x 3 convolution of 64 to 64 channels (padding 1, free
// terms) on a 256 x 256 input, and 4096 to 1000 values for one object, on
// one thread and on as many threads as there are processors. Both sides
// report GFLOPS; so does sgemm on a large square shape (the machine's peak at
// that thread count), which the layer's rate is measured against. The same
// 3 x 3 layer with other channel and filter counts and image sizes, on one
// thread, after all the others.
//
// The other matrix-product libraries our layers could run on, each on the
// same work and thread count: the layer beside oneDNN's own convolution and
// inner product, and the products the layers make with OpenBLAS beside BLIS
// on the same shapes. The kernels each library runs are printed first.
#include "vexml/ConvLayer.h"
#include "vexml/Dnn.h"
#include "vexml/FullyConnectedLayer.h"
#include "vexml/SourceLayer.h"
#include "brioobj/System.h"
#include <benchmark/benchmark.h>
#include <cblas.h>
#include <dlfcn.h>
#include <dnnl.hpp>
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern "C" char* openblas_get_corename(void);
// oneDNN runs on the OpenMP threads of the calling thread.
extern "C" void omp_set_num_threads(int count);

namespace {

constexpr int Size = 256;
constexpr int Channels = 64;
constexpr double ConvFlops = 2.0 * Size * Size * Channels * 9.0 * Channels;
constexpr int FcInputs = 4096;
constexpr int FcOutputs = 1000;
constexpr double FcFlops = 2.0 * FcInputs * FcOutputs;
// One product of the convolution's row bands: 7 padded rows of 258 pixels
// (the last without its 2 extra columns) by one window element's slice of
// the filters.
constexpr int BandPixels = 7 * (Size + 2) - 2;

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

// BLIS, loaded apart (its BLAS entry points would take the place of
// OpenBLAS's in the layers): its own product and thread setting.
class CBlis {
public:
    using TGemm = void (*)(int transA, int transB, long m, long n, long k, const float* alpha, const float* a,
        long rowStrideA, long columnStrideA, const float* b, long rowStrideB, long columnStrideB, const float* beta,
        float* c, long rowStrideC, long columnStrideC);

    static const CBlis& Get()
    {
        static const CBlis blis;
        return blis;
    }
    bool IsLoaded() const { return gemm != nullptr && setThreads != nullptr; }
    // c (m x n, row-major) = a (m x k, row-major, row stride lda) x b^T
    // (b: n x k, row-major, row stride ldb).
    void MultiplyByTransposed(int m, int n, int k, const float* a, int lda, const float* b, int ldb, float* c) const
    {
        const float one = 1.0f;
        const float zero = 0.0f;
        gemm(NoTranspose, NoTranspose, m, n, k, &one, a, lda, 1, b, 1, ldb, &zero, c, n, 1);
    }
    void SetThreads(int threads) const
    {
        if(setThreads != nullptr) {
            setThreads(threads);
        }
    }
    const char* Kernels() const { return kernels; }

private:
    static constexpr int NoTranspose = 0;
    TGemm gemm = nullptr;
    void (*setThreads)(long) = nullptr;
    const char* kernels = "not loaded";

    CBlis()
    {
        void* library = ::dlopen("libblis.so.4", RTLD_NOW | RTLD_LOCAL);
        if(library == nullptr) {
            return;
        }
        gemm = reinterpret_cast<TGemm>(::dlsym(library, "bli_sgemm"));
        setThreads = reinterpret_cast<void (*)(long)>(::dlsym(library, "bli_thread_set_num_threads"));
        auto query = reinterpret_cast<int (*)()>(::dlsym(library, "bli_arch_query_id"));
        auto name = reinterpret_cast<const char* (*)(int)>(::dlsym(library, "bli_arch_string"));
        if(query != nullptr && name != nullptr) {
            kernels = name(query());
        }
    }
};

// Sets the thread count of the BLAS (which our layers follow), of OpenCV,
// of BLIS and of oneDNN for its lifetime.
class CThreadsSetting {
public:
    explicit CThreadsSetting(int threads) : blasThreads(openblas_get_num_threads()), cvThreads(cv::getNumThreads())
    {
        openblas_set_num_threads(threads);
        cv::setNumThreads(threads);
        CBlis::Get().SetThreads(threads);
        omp_set_num_threads(threads);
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

// The kernels our layer runs for the main convolution here on this
// processor: minimal filtering with its own product kernel where AVX2 and
// FMA are there, else OpenBLAS's products of shifted rows (as for the
// smaller images of many channels below, in any case).
const char* OurConvKernels()
{
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? "F(2x2,3x3) AVX2/FMA"
                                                                           : "shifted rows, OpenBLAS";
}

// A 3 x 3 convolution layer, padding 1, free terms: `size` x `size` x
// `channels` to `filters` channels.
struct CConvShape {
    int Size, Channels, Filters;
    double Flops() const { return 2.0 * Size * Size * Filters * 9.0 * Channels; }
};

constexpr CConvShape MainShape{Size, Channels, Channels};

void RunOurConv(benchmark::State& state, const CConvShape& shape, bool allThreads)
{
    const CThreadsSetting threads(ThreadsOf(allThreads));
    const BObj::CPtr<VexML::IMathEngine> engine = VexML::CreateCpuMathEngine();
    VexML::CDnn dnn(*engine);
    BObj::CPtr<VexML::CSourceLayer> source(new VexML::CSourceLayer(*engine));
    BObj::CPtr<VexML::CConvLayer> conv(new VexML::CConvLayer(*engine));
    conv->SetFilterCount(shape.Filters);
    conv->SetFilterHeight(3);
    conv->SetFilterWidth(3);
    conv->SetPaddingHeight(1);
    conv->SetPaddingWidth(1);
    const BObj::CPtr<VexML::CDnnBlob> filter =
        VexML::CDnnBlob::Create2DImageBlob(*engine, VexML::CT_Float, 1, shape.Filters, 3, 3, shape.Channels);
    filter->CopyFrom(Values(static_cast<std::size_t>(filter->GetDataSize()), 3).data());
    conv->SetFilterData(filter);
    const BObj::CPtr<VexML::CDnnBlob> freeTerms =
        VexML::CDnnBlob::CreateVector(*engine, VexML::CT_Float, shape.Filters);
    freeTerms->CopyFrom(Values(static_cast<std::size_t>(shape.Filters), 4).data());
    conv->SetFreeTermData(freeTerms);
    conv->Connect(*source);
    dnn.AddLayer(*source);
    dnn.AddLayer(*conv);
    const BObj::CPtr<VexML::CDnnBlob> input =
        VexML::CDnnBlob::Create2DImageBlob(*engine, VexML::CT_Float, 1, 1, shape.Size, shape.Size, shape.Channels);
    input->CopyFrom(Values(static_cast<std::size_t>(input->GetDataSize()), 5).data());
    source->SetBlob(input);
    dnn.RunOnce();
    RunRated(state, shape.Flops(), [&] { dnn.RunOnce(); });
}

template<bool AllThreads>
void ConvOurs(benchmark::State& state)
{
    state.SetLabel(OurConvKernels());
    RunOurConv(state, MainShape, AllThreads);
}

// The layer alone in an OpenCV network: its weights and `outputs` free
// terms filled, its input of the shape, then forward runs rated by `flops`.
void RunOpenCvLayer(benchmark::State& state, double flops, cv::dnn::LayerParams& params, cv::Mat weights,
                    int outputs, cv::Mat input, unsigned seed)
{
    const std::vector<float> weightValues = Values(weights.total(), seed);
    std::copy(weightValues.begin(), weightValues.end(), weights.ptr<float>());
    cv::Mat bias(1, outputs, CV_32F);
    const std::vector<float> biasValues = Values(outputs, seed + 1);
    std::copy(biasValues.begin(), biasValues.end(), bias.ptr<float>());
    params.blobs = {weights, bias};
    cv::dnn::Net net;
    net.addLayerToPrev(params.name, params.type, params);
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    const std::vector<float> inputValues = Values(input.total(), seed + 2);
    std::copy(inputValues.begin(), inputValues.end(), input.ptr<float>());
    net.setInput(input);
    cv::Mat output = net.forward();
    RunRated(state, flops, [&] {
        net.setInput(input);
        output = net.forward();
        benchmark::DoNotOptimize(output.data);
    });
}

void RunPeerConv(benchmark::State& state, const CConvShape& shape, bool allThreads)
{
    const CThreadsSetting threads(ThreadsOf(allThreads));
    cv::dnn::LayerParams params;
    params.name = "conv";
    params.type = "Convolution";
    params.set("num_output", shape.Filters);
    params.set("kernel_size", 3);
    params.set("pad", 1);
    params.set("stride", 1);
    params.set("bias_term", true);
    RunOpenCvLayer(state, shape.Flops(), params,
                   cv::Mat(std::vector<int>{shape.Filters, shape.Channels, 3, 3}, CV_32F), shape.Filters,
                   cv::Mat(std::vector<int>{1, shape.Channels, shape.Size, shape.Size}, CV_32F), 3);
}

template<bool AllThreads>
void ConvPeer(benchmark::State& state)
{
    RunPeerConv(state, MainShape, AllThreads);
}

// Other shapes of the layers our 3 x 3 convolutions take: few and many
// channels and filters, small and large images, one thread.
void RegisterShapes()
{
    const CConvShape shapes[] = {{128, 32, 16}, {128, 32, 32}, {64, 128, 128}, {32, 256, 256}, {24, 256, 256},
        {16, 512, 512}, {8, 512, 64}};
    for(const CConvShape& shape : shapes) {
        const std::string name = "Conv 3x3 " + std::to_string(shape.Channels) + "->" + std::to_string(shape.Filters)
            + " " + std::to_string(shape.Size) + "x" + std::to_string(shape.Size) + " one thread";
        benchmark::RegisterBenchmark((name + "/ours").c_str(), RunOurConv, shape, false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/peer").c_str(), RunPeerConv, shape, false)
            ->Unit(benchmark::kMillisecond);
    }
}

// oneDNN's direct convolution of the same layer, its filter reordered once
// into the form its kernels want.
template<bool AllThreads>
void ConvOneDnn(benchmark::State& state)
{
    const CThreadsSetting threads(ThreadsOf(AllThreads));
    using dnnl::memory;
    const dnnl::engine engine(dnnl::engine::kind::cpu, 0);
    dnnl::stream stream(engine);
    const memory::dims image{1, Channels, Size, Size};
    const memory::dims weights{Channels, Channels, 3, 3};
    const memory::desc imageDesc(image, memory::data_type::f32, memory::format_tag::nhwc);
    const memory::desc biasDesc({Channels}, memory::data_type::f32, memory::format_tag::x);
    const dnnl::convolution_forward::desc desc(dnnl::prop_kind::forward_inference, dnnl::algorithm::convolution_direct,
        imageDesc, memory::desc(weights, memory::data_type::f32, memory::format_tag::any), biasDesc, imageDesc,
        {1, 1}, {1, 1}, {1, 1});
    const dnnl::convolution_forward::primitive_desc primitive(desc, engine);
    std::vector<float> input = Values(static_cast<std::size_t>(Size) * Size * Channels, 5);
    std::vector<float> filter = Values(static_cast<std::size_t>(Channels) * 9 * Channels, 3);
    std::vector<float> bias = Values(Channels, 4);
    std::vector<float> output(input.size());
    memory inputMemory(imageDesc, engine, input.data());
    memory filterMemory({weights, memory::data_type::f32, memory::format_tag::ohwi}, engine, filter.data());
    memory biasMemory(biasDesc, engine, bias.data());
    memory outputMemory(imageDesc, engine, output.data());
    memory reordered(primitive.weights_desc(), engine);
    dnnl::reorder(filterMemory, reordered).execute(stream, filterMemory, reordered);
    stream.wait();
    const dnnl::convolution_forward convolution(primitive);
    state.SetLabel(primitive.impl_info_str());
    RunRated(state, ConvFlops, [&] {
        convolution.execute(stream, {{DNNL_ARG_SRC, inputMemory}, {DNNL_ARG_WEIGHTS, reordered},
            {DNNL_ARG_BIAS, biasMemory}, {DNNL_ARG_DST, outputMemory}});
        stream.wait();
        benchmark::DoNotOptimize(output.data());
    });
}

template<bool AllThreads>
void FcOurs(benchmark::State& state)
{
    const CThreadsSetting threads(ThreadsOf(AllThreads));
    const BObj::CPtr<VexML::IMathEngine> engine = VexML::CreateCpuMathEngine();
    VexML::CDnn dnn(*engine);
    BObj::CPtr<VexML::CSourceLayer> source(new VexML::CSourceLayer(*engine));
    BObj::CPtr<VexML::CFullyConnectedLayer> fc(new VexML::CFullyConnectedLayer(*engine));
    fc->SetNumberOfElements(FcOutputs);
    const BObj::CPtr<VexML::CDnnBlob> weights =
        VexML::CDnnBlob::CreateDataBlob(*engine, VexML::CT_Float, 1, FcOutputs, FcInputs);
    weights->CopyFrom(Values(static_cast<std::size_t>(FcOutputs) * FcInputs, 6).data());
    fc->SetWeightsData(weights);
    const BObj::CPtr<VexML::CDnnBlob> freeTerms = VexML::CDnnBlob::CreateVector(*engine, VexML::CT_Float, FcOutputs);
    freeTerms->CopyFrom(Values(FcOutputs, 7).data());
    fc->SetFreeTermData(freeTerms);
    fc->Connect(*source);
    dnn.AddLayer(*source);
    dnn.AddLayer(*fc);
    const BObj::CPtr<VexML::CDnnBlob> input = VexML::CDnnBlob::CreateDataBlob(*engine, VexML::CT_Float, 1, 1, FcInputs);
    input->CopyFrom(Values(FcInputs, 8).data());
    source->SetBlob(input);
    dnn.RunOnce();
    RunRated(state, FcFlops, [&] { dnn.RunOnce(); });
}

template<bool AllThreads>
void FcPeer(benchmark::State& state)
{
    const CThreadsSetting threads(ThreadsOf(AllThreads));
    cv::dnn::LayerParams params;
    params.name = "fc";
    params.type = "InnerProduct";
    params.set("num_output", FcOutputs);
    params.set("bias_term", true);
    RunOpenCvLayer(state, FcFlops, params, cv::Mat(FcOutputs, FcInputs, CV_32F), FcOutputs,
                   cv::Mat(1, FcInputs, CV_32F), 6);
}

template<bool AllThreads>
void FcOneDnn(benchmark::State& state)
{
    const CThreadsSetting threads(ThreadsOf(AllThreads));
    using dnnl::memory;
    const dnnl::engine engine(dnnl::engine::kind::cpu, 0);
    dnnl::stream stream(engine);
    const memory::desc inputDesc({1, FcInputs}, memory::data_type::f32, memory::format_tag::nc);
    const memory::desc outputDesc({1, FcOutputs}, memory::data_type::f32, memory::format_tag::nc);
    const memory::desc biasDesc({FcOutputs}, memory::data_type::f32, memory::format_tag::x);
    const dnnl::inner_product_forward::desc desc(dnnl::prop_kind::forward_inference, inputDesc,
        memory::desc({FcOutputs, FcInputs}, memory::data_type::f32, memory::format_tag::any), biasDesc, outputDesc);
    const dnnl::inner_product_forward::primitive_desc primitive(desc, engine);
    std::vector<float> input = Values(FcInputs, 8);
    std::vector<float> weights = Values(static_cast<std::size_t>(FcOutputs) * FcInputs, 6);
    std::vector<float> bias = Values(FcOutputs, 7);
    std::vector<float> output(FcOutputs);
    memory inputMemory(inputDesc, engine, input.data());
    memory weightsMemory({{FcOutputs, FcInputs}, memory::data_type::f32, memory::format_tag::oi}, engine,
        weights.data());
    memory biasMemory(biasDesc, engine, bias.data());
    memory outputMemory(outputDesc, engine, output.data());
    memory reordered(primitive.weights_desc(), engine);
    dnnl::reorder(weightsMemory, reordered).execute(stream, weightsMemory, reordered);
    stream.wait();
    const dnnl::inner_product_forward product(primitive);
    state.SetLabel(primitive.impl_info_str());
    RunRated(state, FcFlops, [&] {
        product.execute(stream, {{DNNL_ARG_SRC, inputMemory}, {DNNL_ARG_WEIGHTS, reordered},
            {DNNL_ARG_BIAS, biasMemory}, {DNNL_ARG_DST, outputMemory}});
        stream.wait();
        benchmark::DoNotOptimize(output.data());
    });
}

// The products our layers make, on OpenBLAS and on BLIS: a row band of the
// convolution (pixels x channels by the transposed slice of the filters, the
// slice a row of the 576-wide filter matrix) and the fully connected layer
// (one object by the transposed weights).
struct CProductShape {
    int M, N, K, Lda, Ldb;
    double Flops() const { return 2.0 * M * N * K; }
};

constexpr CProductShape BandShape{BandPixels, Channels, Channels, Channels, 9 * Channels};
constexpr CProductShape FcShape{1, FcOutputs, FcInputs, FcInputs, FcInputs};

template<bool AllThreads, bool Blis>
void Product(benchmark::State& state, const CProductShape& shape)
{
    const CThreadsSetting threads(ThreadsOf(AllThreads));
    const CBlis& blis = CBlis::Get();
    if(Blis && !blis.IsLoaded()) {
        state.SkipWithError("BLIS is not installed");
        return;
    }
    const std::vector<float> a = Values(static_cast<std::size_t>(shape.M) * shape.Lda + shape.K, 1);
    const std::vector<float> b = Values(static_cast<std::size_t>(shape.N) * shape.Ldb, 2);
    std::vector<float> c(static_cast<std::size_t>(shape.M) * shape.N);
    state.SetLabel(Blis ? blis.Kernels() : openblas_get_corename());
    RunRated(state, shape.Flops(), [&] {
        if(Blis) {
            blis.MultiplyByTransposed(shape.M, shape.N, shape.K, a.data(), shape.Lda, b.data(), shape.Ldb, c.data());
        } else {
            cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, shape.M, shape.N, shape.K, 1.0f, a.data(), shape.Lda,
                b.data(), shape.Ldb, 0.0f, c.data(), shape.N);
        }
        benchmark::DoNotOptimize(c.data());
    });
}

template<bool AllThreads, bool Blis>
void BandProduct(benchmark::State& state)
{
    Product<AllThreads, Blis>(state, BandShape);
}

template<bool AllThreads, bool Blis>
void FcProduct(benchmark::State& state)
{
    Product<AllThreads, Blis>(state, FcShape);
}

// Which kernels each library runs on this processor.
const int KernelsPrinted = [] {
    std::printf("Matrix-product kernels: OpenBLAS %s, BLIS %s, oneDNN (per workload, in its label); our 3x3 "
        "convolution: %s\n", openblas_get_corename(), CBlis::Get().Kernels(), OurConvKernels());
    return 0;
}();

} // namespace

BENCHMARK_TEMPLATE(SgemmPeak, false)->Name("Sgemm 2048 peak one thread")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ConvOurs, false)->Name("Conv 3x3 64->64 256x256 one thread/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ConvPeer, false)->Name("Conv 3x3 64->64 256x256 one thread/peer")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(SgemmPeak, true)->Name("Sgemm 2048 peak all threads")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ConvOurs, true)->Name("Conv 3x3 64->64 256x256 all threads/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ConvPeer, true)->Name("Conv 3x3 64->64 256x256 all threads/peer")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ConvOurs, false)->Name("Conv 3x3 64->64 256x256 one thread, oneDNN/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ConvOneDnn, false)->Name("Conv 3x3 64->64 256x256 one thread, oneDNN/peer")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ConvOurs, true)->Name("Conv 3x3 64->64 256x256 all threads, oneDNN/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(ConvOneDnn, true)->Name("Conv 3x3 64->64 256x256 all threads, oneDNN/peer")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BandProduct, false, false)->Name("Conv band product 1804x64x64 one thread, BLIS/ours");
BENCHMARK_TEMPLATE(BandProduct, false, true)->Name("Conv band product 1804x64x64 one thread, BLIS/peer");
BENCHMARK_TEMPLATE(BandProduct, true, false)->Name("Conv band product 1804x64x64 all threads, BLIS/ours");
BENCHMARK_TEMPLATE(BandProduct, true, true)->Name("Conv band product 1804x64x64 all threads, BLIS/peer");
BENCHMARK_TEMPLATE(FcOurs, false)->Name("FC 4096->1000 one thread/ours");
BENCHMARK_TEMPLATE(FcPeer, false)->Name("FC 4096->1000 one thread/peer");
BENCHMARK_TEMPLATE(FcOurs, true)->Name("FC 4096->1000 all threads/ours");
BENCHMARK_TEMPLATE(FcPeer, true)->Name("FC 4096->1000 all threads/peer");
BENCHMARK_TEMPLATE(FcOurs, false)->Name("FC 4096->1000 one thread, oneDNN/ours");
BENCHMARK_TEMPLATE(FcOneDnn, false)->Name("FC 4096->1000 one thread, oneDNN/peer");
BENCHMARK_TEMPLATE(FcOurs, true)->Name("FC 4096->1000 all threads, oneDNN/ours");
BENCHMARK_TEMPLATE(FcOneDnn, true)->Name("FC 4096->1000 all threads, oneDNN/peer");
BENCHMARK_TEMPLATE(FcProduct, false, false)->Name("FC product 1x1000x4096 one thread, BLIS/ours");
BENCHMARK_TEMPLATE(FcProduct, false, true)->Name("FC product 1x1000x4096 one thread, BLIS/peer");
BENCHMARK_TEMPLATE(FcProduct, true, false)->Name("FC product 1x1000x4096 all threads, BLIS/ours");
BENCHMARK_TEMPLATE(FcProduct, true, true)->Name("FC product 1x1000x4096 all threads, BLIS/peer");

namespace {

// After the workloads above, so that their rows come first.
const int ShapesRegistered = (RegisterShapes(), 0);

} // namespace
