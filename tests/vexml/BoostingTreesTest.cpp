// The boosting models evaluate the trees they take over from the boosting
// library themselves: their answers must be the library's own.
#include "ClassicTestSupport.h"
#include "vexml/GradientBoost.h"
#include <xgboost/c_api.h>
#include <cmath>
#include <string>

namespace VexMLTest {
namespace {

using namespace VexML;

// The library's predictions for the problem's vectors, trained as the
// learner trains with these settings.
std::vector<float> LibraryPredictions(const CMemoryProblem& problem, const char* objective, int iterations)
{
    // The vectors go to the library as a dense table, row after row: vector i takes values[2 * i]
    // and values[2 * i + 1]. The column count 2 passed below has to match the two pushes of the
    // loop.
    std::vector<float> values;
    std::vector<float> labels;
    for(int i = 0; i < problem.GetVectorCount(); ++i) {
        const CFloatVectorDesc row = problem.GetMatrix().GetRow(i);
        values.push_back(row.GetValue(0));
        values.push_back(row.GetValue(1));
        labels.push_back(static_cast<float>(problem.GetClass(i)));
    }
    const auto rows = static_cast<bst_ulong>(problem.GetVectorCount());
    DMatrixHandle matrix = nullptr;
    // NAN is the mark of a missing value, so a 0 in a row is compared with the split thresholds
    // like other numbers and does not take a split's default branch.
    EXPECT_EQ(0, XGDMatrixCreateFromMat(values.data(), rows, 2, NAN, &matrix));
    EXPECT_EQ(0, XGDMatrixSetFloatInfo(matrix, "label", labels.data(), rows));
    BoosterHandle booster = nullptr;
    EXPECT_EQ(0, XGBoosterCreate(&matrix, 1, &booster));
    // The rate 0.3 and the depth 3 repeat those set in Params. They must change together, or the
    // two trainings grow different trees.
    const std::pair<const char*, std::string> settings[] = {{"objective", objective},
        {"num_class", std::to_string(problem.GetClassCount())}, {"eta", "0.3"}, {"max_depth", "3"},
        {"tree_method", "exact"}, {"seed", "0"}, {"verbosity", "0"}, {"min_child_weight", "0"}};
    for(const auto& setting : settings) {
        // Only softprob takes a class count; the logistic and squared error objectives have one
        // output per vector.
        if(std::string(setting.first) != "num_class" || std::string(objective) == "multi:softprob") {
            EXPECT_EQ(0, XGBoosterSetParam(booster, setting.first, setting.second.c_str()));
        }
    }
    // One round adds a tree for each output, so 8 rounds make 8 trees for two classes and 24 for
    // three.
    for(int i = 0; i < iterations; ++i) {
        EXPECT_EQ(0, XGBoosterUpdateOneIter(booster, i, matrix));
    }
    const bst_ulong* shape = nullptr;
    bst_ulong dimensions = 0;
    const float* output = nullptr;
    // An iteration_end of 0 uses all the rounds. With strict_shape the answer keeps two dimensions
    // even for a single output, so shape[1] can be read for the three objectives alike.
    EXPECT_EQ(0, XGBoosterPredictFromDMatrix(booster, matrix,
        "{\"type\": 0, \"training\": false, \"iteration_begin\": 0, \"iteration_end\": 0, \"strict_shape\": true}",
        &shape, &dimensions, &output));
    // The output and its shape belong to the booster, so the numbers are copied before it is
    // freed.
    const std::vector<float> predictions(output, output + shape[0] * shape[1]);
    XGBoosterFree(booster);
    XGDMatrixFree(matrix);
    return predictions;
}

CGradientBoost::CParams Params(int iterations)
{
    CGradientBoost::CParams params;
    params.IterationsCount = iterations;
    params.LearningRate = 0.3f;
    params.MaxTreeDepth = 3;
    return params;
}

TEST(BoostingTrees, AnswerAsTheLibrary)
{
    const struct {
        BObj::CPtr<CMemoryProblem> Problem;
        const char* Objective;
    } cases[] = {{XorProblem(120), "binary:logistic"}, {ThreeClassProblem(120), "multi:softprob"}};
    for(const auto& test : cases) {
        const std::vector<float> expected = LibraryPredictions(*test.Problem, test.Objective, 8);
        const BObj::CPtr<IModel> model = CGradientBoost(Params(8)).Train(*test.Problem);
        const int classes = test.Problem->GetClassCount();
        // For two classes the library gives one number per vector, the probability of class 1; for
        // more it gives one per class.
        const int outputs = classes > 2 ? classes : 1;
        ASSERT_EQ(static_cast<std::size_t>(test.Problem->GetVectorCount() * outputs), expected.size());
        for(int i = 0; i < test.Problem->GetVectorCount(); ++i) {
            CClassificationResult result;
            ASSERT_TRUE(model->Classify(test.Problem->GetMatrix().GetRow(i), result));
            for(int k = 0; k < outputs; ++k) {
                // With three classes the answer for vector 2 and class 1 is at 2 * 3 + 1 = 7; with
                // two classes the single answer is compared with our class 1.
                const double ours = result.Probabilities[classes > 2 ? k : 1].GetValue();
                EXPECT_NEAR(expected[static_cast<std::size_t>(i * outputs + k)], ours, 1e-5) << test.Objective << " " << i;
            }
        }
    }
}

TEST(BoostingTrees, RegressionAnswersAsTheLibrary)
{
    // The classes of the problem as the values to fit.
    const BObj::CPtr<CMemoryProblem> problem = ThreeClassProblem(120);
    CMemoryRegressionProblem values(2);
    for(int i = 0; i < problem->GetVectorCount(); ++i) {
        // The weight is 1 and the target is the class number 0, 1 or 2, the same numbers
        // LibraryPredictions passes as labels.
        values.Add(problem->GetMatrix().GetRow(i), 1.0, problem->GetClass(i));
    }
    const std::vector<float> expected = LibraryPredictions(*problem, "reg:squarederror", 8);
    const BObj::CPtr<IRegressionModel> model = CGradientBoost(Params(8)).TrainRegression(values);
    ASSERT_EQ(static_cast<std::size_t>(problem->GetVectorCount()), expected.size());
    for(int i = 0; i < problem->GetVectorCount(); ++i) {
        EXPECT_NEAR(expected[static_cast<std::size_t>(i)], model->Predict(problem->GetMatrix().GetRow(i)), 1e-5) << i;
    }
}

} // namespace
} // namespace VexMLTest
