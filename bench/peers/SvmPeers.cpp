// The SVM learner beside libsvm called directly: an RBF SVM trained on 10000
// vectors of 16 features and then classifying each of them, both starting
// from the same dense array. The ratio is the wrapper's overhead (problem
// building, conversions, the model's own form).
#include "vexml/Svm.h"
#include <benchmark/benchmark.h>
#include <libsvm/svm.h>
#include <vector>

namespace {

// One labelled data set is generated on first use and shared by both sides. Each timed pass
// converts it to the side's own problem form, trains a model and classifies the same vectors
// again. The accuracy reported is therefore that on the training data, and shows whether the two
// models are comparable.
constexpr int Count = 10000;
constexpr int Features = 16;
// The floating-point numerator matters: 1.0 / 16 is 0.0625, while an integer division would give
// 0.
constexpr double Gamma = 1.0 / Features;

// Values holds the vectors end to end: vector i starts at i * 16, and its class is Classes[i].
struct CData {
    std::vector<float> Values;
    std::vector<int> Classes;
};

// Points of [-1, 1)^16; class 0 inside the ball of the mean squared norm.
const CData& Data()
{
    static const CData data = [] {
        CData made;
        unsigned state = 7;
        for(int i = 0; i < Count; ++i) {
            double norm = 0;
            for(int f = 0; f < Features; ++f) {
                state = state * 1664525u + 1013904223u;
                const float value = static_cast<float>(state >> 8) / static_cast<float>(1 << 24) * 2.f - 1.f;
                made.Values.push_back(value);
                norm += value * value;
            }
            // The square of a uniform value in [-1, 1) averages 1/3, so 16 features have a mean
            // squared norm of 16 / 3, about 5.33. A vector below that gets class 0.
            made.Classes.push_back(norm < Features / 3.0 ? 0 : 1);
        }
        return made;
    }();
    return data;
}

void SvmOurs(benchmark::State& state)
{
    const CData& data = Data();
    VexML::CSvm::CParams params;
    params.KernelType = VexML::CSvm::KT_RBF;
    params.Gamma = Gamma;
    params.Tolerance = 0.001;
    int correct = 0;
    for(auto _ : state) {
        BObj::CPtr<VexML::CMemoryProblem> problem(new VexML::CMemoryProblem(Features, 2));
        for(int i = 0; i < Count; ++i) {
            problem->Add(VexML::CFloatVectorDesc{Features, nullptr, data.Values.data() + i * Features}, 1.0,
                data.Classes[static_cast<std::size_t>(i)]);
        }
        const BObj::CPtr<VexML::IModel> model = VexML::CSvm(params).Train(*problem);
        // Reset in each pass, so the accuracy after the loop belongs to the last model and not to
        // a sum over passes.
        correct = 0;
        VexML::CClassificationResult result;
        for(int i = 0; i < Count; ++i) {
            model->Classify(VexML::CFloatVectorDesc{Features, nullptr, data.Values.data() + i * Features}, result);
            correct += result.PreferredClass == data.Classes[static_cast<std::size_t>(i)] ? 1 : 0;
        }
        benchmark::DoNotOptimize(correct);
    }
    state.counters["accuracy"] = static_cast<double>(correct) / Count;
}

// libsvm reports training progress through this callback. An empty function is needed for silence,
// since a null pointer selects its default printing.
void ignoreOutput(const char*) {}

void SvmPeer(benchmark::State& state)
{
    const CData& data = Data();
    svm_set_print_string_function(&ignoreOutput);
    int correct = 0;
    for(auto _ : state) {
        std::vector<svm_node> nodes;
        nodes.reserve(static_cast<std::size_t>(Count) * (Features + 1));
        std::vector<double> labels;
        for(int i = 0; i < Count; ++i) {
            for(int f = 0; f < Features; ++f) {
                const float value = data.Values[static_cast<std::size_t>(i * Features + f)];
                // libsvm takes sparse rows with indices from 1, each closed by index -1. A row
                // starting 0.5, 0, -0.25 becomes (1, 0.5), (3, -0.25) and so on. A row of zeros
                // would still have its closing node, so it would keep its place.
                if(value != 0.f) {
                    nodes.push_back({f + 1, value});
                }
            }
            nodes.push_back({-1, 0.0});
            labels.push_back(data.Classes[static_cast<std::size_t>(i)]);
        }
        // Row pointers are taken only once all nodes are in place, as growth of the vector could
        // move them. A row starts at the first node and after each closing one.
        std::vector<svm_node*> rows;
        for(std::size_t k = 0; k < nodes.size(); ++k) {
            if(k == 0 || nodes[k - 1].index == -1) {
                rows.push_back(&nodes[k]);
            }
        }
        svm_problem problem{Count, labels.data(), rows.data()};
        // The braces zero the fields not set below, among them the class weight count and the
        // probability switch.
        svm_parameter params{};
        params.svm_type = C_SVC;
        params.kernel_type = RBF;
        params.gamma = Gamma;
        params.cache_size = 100;
        params.eps = 0.001;
        params.C = 1.0;
        params.shrinking = 1;
        svm_model* model = svm_train(&problem, &params);
        correct = 0;
        for(int i = 0; i < Count; ++i) {
            correct += static_cast<int>(svm_predict(model, rows[static_cast<std::size_t>(i)])) ==
                    data.Classes[static_cast<std::size_t>(i)] ? 1 : 0;
        }
        // The trained model's support vectors point into `nodes`, so the model has to be freed
        // while that vector is alive.
        svm_free_and_destroy_model(&model);
        benchmark::DoNotOptimize(correct);
    }
    state.counters["accuracy"] = static_cast<double>(correct) / Count;
}

} // namespace

BENCHMARK(SvmOurs)->Name("RBF SVM train+classify 10000x16/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(SvmPeer)->Name("RBF SVM train+classify 10000x16/peer")->Unit(benchmark::kMillisecond);
