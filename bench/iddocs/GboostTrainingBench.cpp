// Training the multi-class trainer's booster (its parameters at construction:
// 100 trees of depth 3, subsampled rows and features) on 5,000 vectors of 100
// features in 5 classes, through the ML layer and through the boosting
// library's own interface, both from the same dense array. The ratio is the
// layer's overhead (problem building, the dense copy, taking the trees over
// into its own model). The second workload is the whole multi-class
// training: the tree count chosen by a 5-part cross-validation (each part
// classified after every tree), then the final model; the peer slices the
// library's matrices, predicts with every tree count and scores them itself.
// The trainer runs on every logical processor; here the
// thread count is fixed (1 and 4), as spinning threads of a booster that asks
// for every processor of a busy machine make the timings meaningless.
#include "iddocs/GboostClassifierTrainer.h"
#include "cnn/ScoreMetrics.h"
#include <benchmark/benchmark.h>
#include <xgboost/c_api.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// These constants size both the data and the library calls: the flat value array holds Count *
// Features = 500,000 floats, and Classes is also the stride of the predicted probabilities, so
// both sides of each pair follow a change made here.
constexpr int Count = 5000;
constexpr int Features = 100;
constexpr int Classes = 5;
constexpr int Parts = 5;

// Values is row-major, so vector v starts at index v * Features. Labels holds one class per vector
// in the same order; the classes are whole numbers kept as floats because the library takes labels
// as a float array, and the code casts them back to int wherever it compares or indexes.
struct CData {
    std::vector<float> Values;
    std::vector<float> Labels;
};

// Features in [0, 1); the class is the band of the mean of the first ten
// features, shifted by a weaker term of the next ten, so that trees of depth
// 3 need many steps.
const CData& Data()
{
    // Built on the first call and shared by every benchmark of the process, so both sides train on
    // identical numbers. The benchmarks call Data() before their timed loops, which keeps the
    // generation out of the timings.
    static const CData data = [] {
        CData made;
        // A fixed start value makes the sequence, and with it the trees and the accuracy,
        // repeatable from run to run. The arithmetic is unsigned, so its overflow wraps instead of
        // being undefined.
        unsigned state = 17;
        for(int i = 0; i < Count; ++i) {
            double strong = 0;
            double weak = 0;
            for(int f = 0; f < Features; ++f) {
                state = state * 1664525u + 1013904223u;
                // Dropping the low 8 of 32 bits leaves 24, which a float holds exactly. The
                // largest value is therefore (2^24 - 1) / 2^24 and rounding can't push it up to 1.
                const float value = static_cast<float>(state >> 8) / static_cast<float>(1 << 24);
                made.Values.push_back(value);
                if(f < 10) {
                    strong += value;
                } else if(f < 20) {
                    weak += value;
                }
            }
            // With strong = 5.5 and weak = 5 the score is 0.55 + 0 and the class is 2, from (0.55
            // - 0.3) / 0.1 = 2.5 cut to an int. Raising weak to 7 adds 0.3 * 0.2 = 0.06, giving
            // 3.1 and class 3.
            const double score = strong / 10 + 0.3 * (weak / 10 - 0.5);
            // The outer bands are open-ended: a score of 0.15 gives -1.5, cut to -1 and clamped to
            // 0, and 0.85 gives 5.5, cut to 5 and clamped to 4. Without the clamp a label could
            // fall outside 0..Classes - 1, the range the multi-class objective accepts.
            made.Labels.push_back(
                static_cast<float>(std::clamp(static_cast<int>((score - 0.3) / 0.1), 0, Classes - 1)));
        }
        return made;
    }();
    return data;
}

// The share of the training vectors that the model puts in their own class. It measures the fit,
// not generalisation, and serves to show that the two sides trained comparable models.
double TrainingAccuracy(const VexML::IModel& model)
{
    const CData& data = Data();
    int correct = 0;
    VexML::CClassificationResult result;
    for(int i = 0; i < Count; ++i) {
        // The descriptor points at the row inside the shared array, so no vector is copied to
        // build it. The int offset i * Features stays below 500,000.
        model.Classify(VexML::CFloatVectorDesc{Features, nullptr, data.Values.data() + i * Features}, result);
        correct += result.PreferredClass == static_cast<int>(data.Labels[static_cast<std::size_t>(i)]) ? 1 : 0;
    }
    return static_cast<double>(correct) / Count;
}

VexML::CGradientBoost::CParams TrainerParams(int threadCount)
{
    // Starting from the trainer's own parameters makes the benchmark follow any change made there;
    // the thread count is the one value replaced.
    VexML::CGradientBoost::CParams params = Image::IDReader::MultiClassBoostingParams();
    params.ThreadCount = threadCount;
    return params;
}

void GboostOurs(benchmark::State& state, int threadCount)
{
    const CData& data = Data();
    const VexML::CGradientBoost::CParams params = TrainerParams(threadCount);
    // Declared outside the loop so that the model of the last iteration is still there for the
    // accuracy after the timing.
    BObj::CPtr<VexML::IModel> model;
    for(auto _ : state) {
        // The problem is rebuilt in every iteration and inside the timing, because the peer also
        // creates its matrix from the raw array inside the timing.
        BObj::CPtr<VexML::CMemoryProblem> problem(new VexML::CMemoryProblem(Features, Classes));
        for(int i = 0; i < Count; ++i) {
            problem->Add(VexML::CFloatVectorDesc{Features, nullptr, data.Values.data() + i * Features}, 1.0,
                         static_cast<int>(data.Labels[static_cast<std::size_t>(i)]));
        }
        model = VexML::CGradientBoost(params).Train(*problem);
        benchmark::DoNotOptimize(model.Ptr());
    }
    // Classifying 5,000 vectors happens after the loop and is not timed. The model is set only
    // inside the loop, so this line relies on at least one iteration having run.
    state.counters["accuracy"] = TrainingAccuracy(*model);
}

void check(int code)
{
    // The library's C functions return 0 on success and leave a text for the last failure, which
    // has to be fetched before another call replaces it.
    if(code != 0) {
        throw std::runtime_error(XGBGetLastError());
    }
}

// The trainer's parameters in the library's terms, as the ML layer gives them.
std::vector<std::pair<const char*, std::string>> LibrarySettings(const VexML::CGradientBoost::CParams& params)
{
    // Silences the library's own messages, which would otherwise mix with the benchmark's output.
    check(XGBSetGlobalConfig("{\"verbosity\": 0}"));
    // The names are string literals and outlive the list; the values are strings because the
    // library takes its parameters as text. For floating-point values std::to_string writes six
    // decimals, so 0.05 becomes "0.050000" and anything finer is lost. The objective yields one
    // probability per class and vector, which is why the callers look for the largest of Classes
    // values.
    return {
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
}

void GboostPeer(benchmark::State& state, int threadCount)
{
    const CData& data = Data();
    const VexML::CGradientBoost::CParams params = TrainerParams(threadCount);
    const std::vector<std::pair<const char*, std::string>> settings = LibrarySettings(params);
    double accuracy = 0;
    for(auto _ : state) {
        // Matrix and booster are created and freed within each iteration, so each one trains from
        // nothing, as in GboostOurs.
        DMatrixHandle matrix = nullptr;
        // NaN is declared the marker of a missing value. The data has none, so every value counts
        // as present, zeros included.
        check(XGDMatrixCreateFromMat(data.Values.data(), Count, Features, std::numeric_limits<float>::quiet_NaN(),
                                     &matrix));
        check(XGDMatrixSetFloatInfo(matrix, "label", data.Labels.data(), data.Labels.size()));
        BoosterHandle booster = nullptr;
        check(XGBoosterCreate(&matrix, 1, &booster));
        // The parameters have to be in place before the first update, which sets up the booster
        // from them.
        for(const auto& [name, value] : settings) {
            check(XGBoosterSetParam(booster, name, value.c_str()));
        }
        // For a multi-class objective each round adds one tree per class, so 100 rounds with 5
        // classes grow 500 trees.
        for(int i = 0; i < params.IterationsCount; ++i) {
            check(XGBoosterUpdateOneIter(booster, i, matrix));
        }
        // The accuracy needs the booster and the matrix alive, so it is computed inside the loop
        // with the clock stopped; GboostOurs does the same work after its loop.
        state.PauseTiming();
        bst_ulong length = 0;
        const float* predictions = nullptr;
        // The zeros ask for ordinary transformed output, all trees and no training mode. The
        // returned array belongs to the booster and must not be used after the booster is freed.
        check(XGBoosterPredict(booster, matrix, 0, 0, 0, &length, &predictions));
        int correct = 0;
        for(int i = 0; i < Count; ++i) {
            // Each vector has Classes consecutive probabilities: vector 2 starts at offset 10. On
            // a tie std::max_element returns the first, so the lower class wins.
            const float* row = predictions + static_cast<std::size_t>(i) * Classes;
            const int predicted = static_cast<int>(std::max_element(row, row + Classes) - row);
            correct += predicted == static_cast<int>(data.Labels[static_cast<std::size_t>(i)]) ? 1 : 0;
        }
        accuracy = static_cast<double>(correct) / Count;
        // The clock runs again before the two frees, so releasing the booster and the matrix is
        // part of the measured time.
        state.ResumeTiming();
        XGBoosterFree(booster);
        XGDMatrixFree(matrix);
    }
    state.counters["accuracy"] = accuracy;
}

// The multi-class trainer's training: the tree count from a 5-part
// cross-validation (vector v in part v mod 5, every part's vectors classified
// after each tree, the weighted F1 score per tree count), then the final
// model with the best count.
void TreeCountOurs(benchmark::State& state, int threadCount)
{
    const CData& data = Data();
    const VexML::CGradientBoost::CParams params = TrainerParams(threadCount);
    // Unlike in GboostOurs, the problem is built once before the loop, so the time covers only the
    // validation and the final training.
    BObj::CPtr<VexML::CMemoryProblem> problem(new VexML::CMemoryProblem(Features, Classes));
    for(int i = 0; i < Count; ++i) {
        problem->Add(VexML::CFloatVectorDesc{Features, nullptr, data.Values.data() + i * Features}, 1.0,
                     static_cast<int>(data.Labels[static_cast<std::size_t>(i)]));
    }
    int bestCount = 0;
    for(auto _ : state) {
        Image::IDReader::CTreeCountValidation validation;
        Image::IDReader::CrossValidateTreeCount(problem.Ptr(), params, Parts, &Image::CalculateClassificationScore,
                                                nullptr, nullptr, validation);
        // The final model differs from the validated ones in its tree count alone; every other
        // parameter is the same.
        VexML::CGradientBoost::CParams final = params;
        final.IterationsCount = validation.BestTreeCount;
        const BObj::CPtr<VexML::IModel> model = VexML::CGradientBoost(final).Train(*problem);
        benchmark::DoNotOptimize(model.Ptr());
        bestCount = validation.BestTreeCount;
    }
    state.counters["trees"] = bestCount;
}

// The support-weighted F1 score of predicted classes.
double WeightedF1(const std::vector<int>& predicted, const std::vector<float>& labels)
{
    // Three tallies per class, kept as doubles so that the ratios below are not integer divisions.
    // Predicted classes and labels are used as indices and must lie in 0..Classes - 1.
    std::vector<double> truePositives(Classes, 0);
    std::vector<double> predictedCounts(Classes, 0);
    std::vector<double> support(Classes, 0);
    for(std::size_t i = 0; i < predicted.size(); ++i) {
        const int label = static_cast<int>(labels[i]);
        support[static_cast<std::size_t>(label)] += 1;
        predictedCounts[static_cast<std::size_t>(predicted[i])] += 1;
        truePositives[static_cast<std::size_t>(label)] += predicted[i] == label ? 1 : 0;
    }
    double score = 0;
    for(std::size_t c = 0; c < static_cast<std::size_t>(Classes); ++c) {
        // An empty denominator counts as 1 instead of dividing by zero. A class with 10 vectors
        // that is never predicted gets precision 1 and recall 0, hence F1 0; a class without
        // vectors has weight 0 below and adds nothing.
        const double precision = predictedCounts[c] > 0 ? truePositives[c] / predictedCounts[c] : 1.0;
        const double recall = support[c] > 0 ? truePositives[c] / support[c] : 1.0;
        const double f1 = precision + recall > 0 ? 2 * precision * recall / (precision + recall) : 0.0;
        // The weights are the shares of the classes and sum to 1: an F1 of 0.8 for a class with
        // 1,000 of 5,000 vectors adds 0.16.
        score += f1 * support[c] / static_cast<double>(predicted.size());
    }
    return score;
}

// Owns one booster, created with all its settings applied so that it is ready for updates. Copying
// is disabled because two owners would free the same handle twice.
class CBooster {
public:
    CBooster(DMatrixHandle matrix, const std::vector<std::pair<const char*, std::string>>& settings)
    {
        check(XGBoosterCreate(&matrix, 1, &handle));
        for(const auto& [name, value] : settings) {
            check(XGBoosterSetParam(handle, name, value.c_str()));
        }
    }
    ~CBooster() { XGBoosterFree(handle); }
    CBooster(const CBooster&) = delete;
    CBooster& operator=(const CBooster&) = delete;

    BoosterHandle handle = nullptr;
};

// One booster per part is trained to the full tree count and then asked for its prediction after
// each shorter count. Every vector is tested in exactly one part, so after the last part the table
// of predictions is complete and can be scored.
void TreeCountPeer(benchmark::State& state, int threadCount)
{
    const CData& data = Data();
    const VexML::CGradientBoost::CParams params = TrainerParams(threadCount);
    const std::vector<std::pair<const char*, std::string>> settings = LibrarySettings(params);
    int bestCount = 0;
    for(auto _ : state) {
        DMatrixHandle whole = nullptr;
        check(XGDMatrixCreateFromMat(data.Values.data(), Count, Features, std::numeric_limits<float>::quiet_NaN(),
                                     &whole));
        check(XGDMatrixSetFloatInfo(whole, "label", data.Labels.data(), data.Labels.size()));
        // predicted[t][v]: the class of vector v after t + 1 trees.
        std::vector<std::vector<int>> predicted(static_cast<std::size_t>(params.IterationsCount),
                                                std::vector<int>(static_cast<std::size_t>(Count)));
        for(int part = 0; part < Parts; ++part) {
            std::vector<int> training;
            std::vector<int> test;
            // Part 0 tests vectors 0, 5, 10 and so on, which gives 1,000 test and 4,000 training
            // vectors per part.
            for(int i = 0; i < Count; ++i) {
                (i % Parts == part ? test : training).push_back(i);
            }
            DMatrixHandle trainingMatrix = nullptr;
            DMatrixHandle testMatrix = nullptr;
            // A slice takes the labels of its rows along, so they are set only once, on the whole
            // matrix.
            check(XGDMatrixSliceDMatrix(whole, training.data(), training.size(), &trainingMatrix));
            check(XGDMatrixSliceDMatrix(whole, test.data(), test.size(), &testMatrix));
            {
                // The inner block destroys the booster before the two matrices it worked with are
                // freed.
                CBooster booster(trainingMatrix, settings);
                for(int i = 0; i < params.IterationsCount; ++i) {
                    check(XGBoosterUpdateOneIter(booster.handle, i, trainingMatrix));
                }
                // Boosting only appends trees, so the first t + 1 rounds of the full booster equal
                // a booster stopped there, and no retraining per count is needed.
                for(int t = 0; t < params.IterationsCount; ++t) {
                    // The end of the range is exclusive, so t = 0 uses the first round only. An
                    // end of 0 would mean all rounds, which t + 1 never produces.
                    const std::string config = "{\"type\": 0, \"training\": false, \"iteration_begin\": 0, "
                                               "\"iteration_end\": " +
                                               std::to_string(t + 1) + ", \"strict_shape\": false}";
                    const bst_ulong* shape = nullptr;
                    bst_ulong dimensions = 0;
                    const float* output = nullptr;
                    check(XGBoosterPredictFromDMatrix(booster.handle, testMatrix, config.c_str(), &shape, &dimensions,
                                                      &output));
                    // The output buffer belongs to the booster and is reused by the next
                    // prediction, so the classes are taken out before t advances. Row k is a
                    // position in the slice, not a vector number: in part 2, k = 3 stands for
                    // vector 17.
                    for(std::size_t k = 0; k < test.size(); ++k) {
                        const float* row = output + k * Classes;
                        predicted[static_cast<std::size_t>(t)][static_cast<std::size_t>(test[k])] =
                            static_cast<int>(std::max_element(row, row + Classes) - row);
                    }
                }
            }
            XGDMatrixFree(trainingMatrix);
            XGDMatrixFree(testMatrix);
        }
        // Below any F1 score, so the first count is taken whatever its quality and bestCount ends
        // at 1 or more.
        double bestQuality = -1;
        for(int t = 0; t < params.IterationsCount; ++t) {
            const double quality = WeightedF1(predicted[static_cast<std::size_t>(t)], data.Labels);
            // The strict comparison keeps the smaller tree count when two counts score the same.
            if(quality > bestQuality) {
                bestQuality = quality;
                bestCount = t + 1;
            }
        }
        {
            CBooster booster(whole, settings);
            for(int i = 0; i < bestCount; ++i) {
                check(XGBoosterUpdateOneIter(booster.handle, i, whole));
            }
        }
        XGDMatrixFree(whole);
    }
    state.counters["trees"] = bestCount;
}

} // namespace

// The second argument only tells the captured cases apart, and Name replaces the generated title;
// the last one is passed on as threadCount.
BENCHMARK_CAPTURE(GboostOurs, one, 1)
    ->Name("Gboost multi-class training 5000x100 1 thread/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GboostPeer, one, 1)
    ->Name("Gboost multi-class training 5000x100 1 thread/peer")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TreeCountOurs, four, 4)
    ->Name("Gboost tree-count CV and final model 5000x100 4 threads/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TreeCountPeer, four, 4)
    ->Name("Gboost tree-count CV and final model 5000x100 4 threads/peer")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GboostOurs, four, 4)
    ->Name("Gboost multi-class training 5000x100 4 threads/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GboostPeer, four, 4)
    ->Name("Gboost multi-class training 5000x100 4 threads/peer")
    ->Unit(benchmark::kMillisecond);
