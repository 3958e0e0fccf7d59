// The sparse convolution layer (70, 80 and 90% of its weights zero) beside
// the dense convolution layer a user would keep instead, on the same input
// and the same thread count (one, and as many as there are processors): a
// 3 x 3 convolution of 64 to 64 channels, padding 1, on a 256 x 256 input.
#include "cnn/SparseConvLayers.h"
#include "vexml/ConvLayer.h"
#include "vexml/Dnn.h"
#include "vexml/SourceLayer.h"
#include "brioobj/System.h"
#include <benchmark/benchmark.h>
#include <cblas.h>
#include <string>
#include <vector>

namespace {

// Each side sets the BLAS thread count, builds its layer from the same generated weights and free
// terms, and hands it to a shared routine that puts it behind a source layer and times repeated
// passes of the network. The generators start from fixed seeds, so both sides get equal numbers.
// One filter spans 3 * 3 * 64 = 576 weights, which is also the row length of the sparse matrix.
constexpr int Size = 256;
constexpr int Channels = 64;
constexpr int Window = 3 * 3 * Channels;

// Weights of which `kept` out of ten are kept.
std::vector<float> SparseWeights(int kept)
{
    std::vector<float> weights(static_cast<std::size_t>(Channels) * Window);
    unsigned state = 17;
    for(float& value : weights) {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits of the state decide both whether a weight is kept and its value: with
        // `kept` = 3 the remainders 0, 1 and 2 survive, about 30%. The state advances for dropped
        // weights too, so those kept at 90% zeros reappear with the same values at 80 and 70%.
        value = static_cast<int>((state >> 8) % 10) < kept
            ? static_cast<float>(state >> 8) / static_cast<float>(1 << 24) - 0.5f : 0.0f;
    }
    return weights;
}

// The BLAS thread count, which both layers follow, for the lifetime.
class CBlasThreads {
public:
    // The old count is read in the initializer list, before the body changes it. The setting is
    // process-wide, so without the restore later workloads would inherit it.
    explicit CBlasThreads(bool all) : previous(openblas_get_num_threads())
    {
        openblas_set_num_threads(all ? BObj::GetLogicalProcessorsCount() : 1);
    }
    ~CBlasThreads() { openblas_set_num_threads(previous); }
    CBlasThreads(const CBlasThreads&) = delete;
    CBlasThreads& operator=(const CBlasThreads&) = delete;

private:
    int previous;
};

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

// With padding 1 the 3 x 3 window keeps the image size at stride 1: 256 + 2 - 3 + 1 = 256.
template<class TLayer>
void Configure(TLayer& layer, VexML::IMathEngine& engine)
{
    layer.SetFilterCount(Channels);
    layer.SetFilterHeight(3);
    layer.SetFilterWidth(3);
    layer.SetPaddingHeight(1);
    layer.SetPaddingWidth(1);
    const BObj::CPtr<VexML::CDnnBlob> freeTerms = VexML::CDnnBlob::CreateVector(engine, VexML::CT_Float, Channels);
    freeTerms->CopyFrom(Values(Channels, 4).data());
    layer.SetFreeTermData(freeTerms);
}

void Run(benchmark::State& state, VexML::IMathEngine& engine, VexML::CBaseLayer& layer)
{
    VexML::CDnn dnn(engine);
    BObj::CPtr<VexML::CSourceLayer> source(new VexML::CSourceLayer(engine));
    source->SetName("in");
    layer.Connect(*source);
    dnn.AddLayer(*source);
    dnn.AddLayer(layer);
    const BObj::CPtr<VexML::CDnnBlob> input =
        VexML::CDnnBlob::Create2DImageBlob(engine, VexML::CT_Float, 1, 1, Size, Size, Channels);
    input->CopyFrom(Values(static_cast<std::size_t>(input->GetDataSize()), 5).data());
    source->SetBlob(input);
    // An untimed first pass keeps one-time work out of the measured ones.
    dnn.RunOnce();
    for(auto _ : state) {
        dnn.RunOnce();
        benchmark::ClobberMemory();
    }
}

void SparseOurs(benchmark::State& state, int kept, bool all)
{
    // Declared first, so the count is set before the engine exists and restored only after layer
    // and engine are released.
    const CBlasThreads threads(all);
    const BObj::CPtr<VexML::IMathEngine> engine = VexML::CreateCpuMathEngine();
    BObj::CPtr<Image::CCnnSparseConvLayer> layer(new Image::CCnnSparseConvLayer(*engine));
    Configure(*layer, *engine);
    const std::vector<float> weights = SparseWeights(kept);
    // Row n is filter n and starts at weight n * 576, the same flat order that the dense side
    // copies into its filter blob.
    const Image::CSparseFloatMatrix matrix(weights.data(), Channels, Window);
    layer->SetMatrix(&matrix);
    Run(state, *engine, *layer);
}

void DensePeer(benchmark::State& state, int kept, bool all)
{
    const CBlasThreads threads(all);
    const BObj::CPtr<VexML::IMathEngine> engine = VexML::CreateCpuMathEngine();
    BObj::CPtr<VexML::CConvLayer> layer(new VexML::CConvLayer(*engine));
    Configure(*layer, *engine);
    const BObj::CPtr<VexML::CDnnBlob> filter =
        VexML::CDnnBlob::Create2DImageBlob(*engine, VexML::CT_Float, 1, Channels, 3, 3, Channels);
    filter->CopyFrom(SparseWeights(kept).data());
    layer->SetFilterData(filter);
    Run(state, *engine, *layer);
}

void Register()
{
    for(const bool all : {false, true}) {
        for(const int zeros : {70, 80, 90}) {
            const std::string name = "Sparse conv 3x3 64->64 256x256 " + std::to_string(zeros) + "% "
                + (all ? "all threads" : "one thread");
            // 70% zeros give 3 kept out of ten, 90% give 1.
            const int kept = (100 - zeros) / 10;
            benchmark::RegisterBenchmark((name + "/ours").c_str(), SparseOurs, kept, all)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((name + "/peer").c_str(), DensePeer, kept, all)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

// The comma expression runs the registration during static initialization, so the workloads are
// known before main starts the benchmarks.
const int Registered = (Register(), 0);

} // namespace
