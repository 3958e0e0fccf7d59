// Training the multi-class trainer's booster (its parameters at construction:
// 100 trees of depth 3, subsampled rows and features) on 5,000 vectors of 100
// features in 5 classes, through the ML layer and through the boosting
// library's own interface, both from the same dense array. The ratio is the
// layer's overhead (problem building, the dense copy, taking the trees over
// into its own model). The trainer runs on every logical processor; here the
// thread count is fixed (1 and 4), as spinning threads of a booster that asks
// for every processor of a busy machine make the timings meaningless.
#include "iddocs/GboostClassifierTrainer.h"
#include <benchmark/benchmark.h>
#include <xgboost/c_api.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int Count = 5000;
constexpr int Features = 100;
constexpr int Classes = 5;

struct CData {
    std::vector<float> Values;
    std::vector<float> Labels;
};

// Features in [0, 1); the class is the band of the mean of the first ten
// features, shifted by a weaker term of the next ten, so that trees of depth
// 3 need many steps.
const CData& Data()
{
    static const CData data = [] {
        CData made;
        unsigned state = 17;
        for(int i = 0; i < Count; ++i) {
            double strong = 0;
            double weak = 0;
            for(int f = 0; f < Features; ++f) {
                state = state * 1664525u + 1013904223u;
                const float value = static_cast<float>(state >> 8) / static_cast<float>(1 << 24);
                made.Values.push_back(value);
                if(f < 10) {
                    strong += value;
                } else if(f < 20) {
                    weak += value;
                }
            }
            const double score = strong / 10 + 0.3 * (weak / 10 - 0.5);
            made.Labels.push_back(
                static_cast<float>(std::clamp(static_cast<int>((score - 0.3) / 0.1), 0, Classes - 1)));
        }
        return made;
    }();
    return data;
}

double TrainingAccuracy(const VexML::IModel& model)
{
    const CData& data = Data();
    int correct = 0;
    VexML::CClassificationResult result;
    for(int i = 0; i < Count; ++i) {
        model.Classify(VexML::CFloatVectorDesc{Features, nullptr, data.Values.data() + i * Features}, result);
        correct += result.PreferredClass == static_cast<int>(data.Labels[static_cast<std::size_t>(i)]) ? 1 : 0;
    }
    return static_cast<double>(correct) / Count;
}

VexML::CGradientBoost::CParams TrainerParams(int threadCount)
{
    VexML::CGradientBoost::CParams params = Image::IDReader::MultiClassBoostingParams();
    params.ThreadCount = threadCount;
    return params;
}

void GboostOurs(benchmark::State& state, int threadCount)
{
    const CData& data = Data();
    const VexML::CGradientBoost::CParams params = TrainerParams(threadCount);
    BObj::CPtr<VexML::IModel> model;
    for(auto _ : state) {
        BObj::CPtr<VexML::CMemoryProblem> problem(new VexML::CMemoryProblem(Features, Classes));
        for(int i = 0; i < Count; ++i) {
            problem->Add(VexML::CFloatVectorDesc{Features, nullptr, data.Values.data() + i * Features}, 1.0,
                         static_cast<int>(data.Labels[static_cast<std::size_t>(i)]));
        }
        model = VexML::CGradientBoost(params).Train(*problem);
        benchmark::DoNotOptimize(model.Ptr());
    }
    state.counters["accuracy"] = TrainingAccuracy(*model);
}

void check(int code)
{
    if(code != 0) {
        throw std::runtime_error(XGBGetLastError());
    }
}

void GboostPeer(benchmark::State& state, int threadCount)
{
    const CData& data = Data();
    const VexML::CGradientBoost::CParams params = TrainerParams(threadCount);
    check(XGBSetGlobalConfig("{\"verbosity\": 0}"));
    const std::pair<const char*, std::string> settings[] = {
        {"objective", "multi:softprob"},
        {"num_class", std::to_string(Classes)},
        {"eta", std::to_string(params.LearningRate)},
        {"subsample", std::to_string(params.Subsample)},
        {"colsample_bytree", std::to_string(params.Subfeature)},
        {"max_depth", std::to_string(params.MaxTreeDepth)},
        {"alpha", std::to_string(params.L1RegFactor)},
        {"lambda", std::to_string(params.L2RegFactor)},
        {"gamma", std::to_string(params.PruneCriterion)},
        {"nthread", std::to_string(params.ThreadCount)},
        {"tree_method", "exact"},
        {"max_bin", std::to_string(params.MaxBins)},
        {"min_child_weight", std::to_string(params.MinSubsetWeight)},
        {"seed", "0"},
    };
    double accuracy = 0;
    for(auto _ : state) {
        DMatrixHandle matrix = nullptr;
        check(XGDMatrixCreateFromMat(data.Values.data(), Count, Features, std::numeric_limits<float>::quiet_NaN(),
                                     &matrix));
        check(XGDMatrixSetFloatInfo(matrix, "label", data.Labels.data(), data.Labels.size()));
        BoosterHandle booster = nullptr;
        check(XGBoosterCreate(&matrix, 1, &booster));
        for(const auto& [name, value] : settings) {
            check(XGBoosterSetParam(booster, name, value.c_str()));
        }
        for(int i = 0; i < params.IterationsCount; ++i) {
            check(XGBoosterUpdateOneIter(booster, i, matrix));
        }
        state.PauseTiming();
        bst_ulong length = 0;
        const float* predictions = nullptr;
        check(XGBoosterPredict(booster, matrix, 0, 0, 0, &length, &predictions));
        int correct = 0;
        for(int i = 0; i < Count; ++i) {
            const float* row = predictions + static_cast<std::size_t>(i) * Classes;
            const int predicted = static_cast<int>(std::max_element(row, row + Classes) - row);
            correct += predicted == static_cast<int>(data.Labels[static_cast<std::size_t>(i)]) ? 1 : 0;
        }
        accuracy = static_cast<double>(correct) / Count;
        state.ResumeTiming();
        XGBoosterFree(booster);
        XGDMatrixFree(matrix);
    }
    state.counters["accuracy"] = accuracy;
}

} // namespace

BENCHMARK_CAPTURE(GboostOurs, one, 1)
    ->Name("Gboost multi-class training 5000x100 1 thread/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GboostPeer, one, 1)
    ->Name("Gboost multi-class training 5000x100 1 thread/peer")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GboostOurs, four, 4)
    ->Name("Gboost multi-class training 5000x100 4 threads/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GboostPeer, four, 4)
    ->Name("Gboost multi-class training 5000x100 4 threads/peer")
    ->Unit(benchmark::kMillisecond);
