/*
 * Trains the SVM, linear and boosting learners on small generated problems and checks how well
 * they fit, whether their models survive storing and whether training repeats byte for byte. These
 * checks run over one table of cases, in which a learner and its problem are made anew on demand.
 * Further tests take up what a single kind of model offers, such as the plane of a linear model or
 * the steps of a boosted one. The rest covers the tools around training: logs, cross-validation,
 * scores, distances, the differential evolution search and the in-memory problems, mostly against
 * values worked out by hand.
 */
#include "ClassicTestSupport.h"
#include "vexml/DifferentialEvolution.h"
#include "vexml/GradientBoost.h"
#include "vexml/Linear.h"
#include "vexml/Svm.h"
#include "brioobj/TextStream.h"
#include <functional>
#include <memory>

namespace VexMLTest {
namespace {

using namespace VexML;

// The linear kernel has no gamma; its callers pass 1.0 only to reach the error weight that comes
// after it.
CSvm::CParams SvmParams(CSvm::TKernelType kernel, double gamma = 1.0, double errorWeight = 1.0)
{
    CSvm::CParams params;
    params.KernelType = kernel;
    params.Gamma = gamma;
    params.ErrorWeight = errorWeight;
    params.Tolerance = 0.001;
    return params;
}

CLinear::CParams LinearParams(CLinear::TLossFunction function, float l1 = 0.f)
{
    CLinear::CParams params;
    params.Function = function;
    params.ErrorWeight = 10.0;
    params.L1Coeff = l1;
    return params;
}

// Training runs on two threads, so the test that compares two trainings byte by byte also shows
// that the split of the work leaves no trace in the model.
CGradientBoost::CParams BoostParams(int iterations = 30)
{
    CGradientBoost::CParams params;
    params.IterationsCount = iterations;
    params.LearningRate = 0.3f;
    params.MaxTreeDepth = 4;
    params.ThreadCount = 2;
    return params;
}

// Learner and Problem are factories, not objects: a call gives a fresh one, so nothing carries
// over from one training to the next. MinAccuracy is the share of the training vectors the model
// has to classify correctly, 1.0 meaning all of them.
struct CLearnerCase {
    const char* Name;
    std::function<std::unique_ptr<ITrainingModel>()> Learner;
    std::function<BObj::CPtr<CMemoryProblem>()> Problem;
    double MinAccuracy;
};

std::vector<CLearnerCase> LearnerCases()
{
    return {
        {"linear SVM, separable", [] { return std::make_unique<CSvm>(SvmParams(CSvm::KT_Linear, 1.0, 10.0)); },
            [] { return SeparableProblem(); }, 1.0},
        {"RBF SVM, XOR", [] { return std::make_unique<CSvm>(SvmParams(CSvm::KT_RBF, 2.0, 10.0)); },
            [] { return XorProblem(); }, 0.97},
        {"RBF SVM, three classes", [] { return std::make_unique<CSvm>(SvmParams(CSvm::KT_RBF, 2.0, 10.0)); },
            [] { return ThreeClassProblem(); }, 0.97},
        {"linear, squared hinge", [] { return std::make_unique<CLinear>(LinearParams(CLinear::EF_SquaredHinge)); },
            [] { return SeparableProblem(); }, 0.98},
        {"linear, logistic", [] { return std::make_unique<CLinear>(LinearParams(CLinear::EF_LogReg)); },
            [] { return SeparableProblem(); }, 0.98},
        {"linear, smoothed hinge", [] { return std::make_unique<CLinear>(LinearParams(CLinear::EF_SmoothedHinge)); },
            [] { return SeparableProblem(); }, 0.98},
        {"linear, L2 regression", [] { return std::make_unique<CLinear>(LinearParams(CLinear::EF_L2_Regression)); },
            [] { return SeparableProblem(); }, 0.98},
        {"linear, L1", [] { return std::make_unique<CLinear>(LinearParams(CLinear::EF_SquaredHinge, 0.1f)); },
            [] { return SeparableProblem(); }, 0.98},
        {"linear, three classes", [] { return std::make_unique<CLinear>(LinearParams(CLinear::EF_LogReg)); },
            [] { return ThreeClassProblem(); }, 0.97},
        {"boosting, XOR", [] { return std::make_unique<CGradientBoost>(BoostParams()); },
            [] { return XorProblem(); }, 0.97},
        {"boosting, three classes", [] { return std::make_unique<CGradientBoost>(BoostParams()); },
            [] { return ThreeClassProblem(); }, 0.97},
    };
}

TEST(ClassicLearning, LearnersFitTheirProblems)
{
    for(const CLearnerCase& test : LearnerCases()) {
        const BObj::CPtr<CMemoryProblem> problem = test.Problem();
        // The learner is a temporary that is gone after this statement, so the model has to work
        // without it.
        const BObj::CPtr<IModel> model = test.Learner()->Train(*problem);
        ASSERT_NE(nullptr, model) << test.Name;
        EXPECT_EQ(problem->GetClassCount(), model->GetClassCount()) << test.Name;
        EXPECT_GE(TrainingAccuracy(*model, *problem), test.MinAccuracy) << test.Name;
        // A learner for two classes needs a one-versus-all model as soon as there are three, while
        // boosting handles the classes in one model. So the SVM with three classes must give such
        // a model, and boosting with three classes or an SVM with two must not.
        EXPECT_EQ(problem->GetClassCount() > 2 && dynamic_cast<CGradientBoost*>(test.Learner().get()) == nullptr,
            dynamic_cast<IOneVersusAllModel*>(model.Ptr()) != nullptr) << test.Name;
    }
}

TEST(ClassicLearning, StoredModelsClassifyAsTheTrainedOnes)
{
    for(const CLearnerCase& test : LearnerCases()) {
        // Both the learner and the problem are gone after this line; what is stored below can come
        // only from the model itself.
        const BObj::CPtr<IModel> model = test.Learner()->Train(*test.Problem());
        const std::vector<BObj::BYTE> stored = StoredModel(model);
        const BObj::CPtr<IModel> loaded = LoadedModel(stored);
        ASSERT_NE(nullptr, loaded) << test.Name;
        EXPECT_EQ(GridAnswers(*model), GridAnswers(*loaded)) << test.Name;
        // Storing the loaded model again has to give the same bytes, which also catches a lost
        // field that does not change the answers on the grid.
        EXPECT_EQ(stored, StoredModel(loaded)) << test.Name;
    }
}

TEST(ClassicLearning, OneSeedGivesOneModel)
{
    for(const CLearnerCase& test : LearnerCases()) {
        // The two trainings share no object, so equal bytes mean that the outcome depends only on
        // the settings and the data.
        EXPECT_EQ(StoredModel(test.Learner()->Train(*test.Problem())), StoredModel(test.Learner()->Train(*test.Problem())))
            << test.Name;
    }
    // Sampled boosting draws its seed from the generator.
    CGradientBoost::CParams params = BoostParams();
    params.Subsample = 0.5f;
    params.Subfeature = 0.5f;
    // The generator lives only as long as one call, and params.Random points to it. So params is
    // used for training only in here, where the pointer is set anew; a generator shared by the
    // calls would go on with its sequence and give the second training other numbers.
    const auto train = [&](unsigned seed) {
        CRandom random(seed);
        params.Random = &random;
        return StoredModel(CGradientBoost(params).Train(*ThreeClassProblem()));
    };
    EXPECT_EQ(train(5), train(5));
    // Without this check the test would also pass if the sampling ignored the generator.
    EXPECT_NE(train(5), train(6));
}

TEST(ClassicLearning, LinearBinaryModelHasItsPlane)
{
    const BObj::CPtr<IModel> model = CLinear(LinearParams(CLinear::EF_LogReg)).Train(*SeparableProblem());
    // With two classes the linear learner gives the linear model itself, not one wrapped in a
    // one-versus-all model, so the cast finds it.
    const auto* linear = dynamic_cast<const ILinearBinaryModel*>(model.Ptr());
    ASSERT_NE(nullptr, linear);
    const CFloatVector plane = linear->GetPlane();
    // Two weights, one per feature, and then the free term.
    ASSERT_EQ(3, plane.Size());
    // Class 0 lies above x + y = 0.2: both weights positive, about equal.
    EXPECT_GT(plane[0], 0.f);
    EXPECT_NEAR(1.0, plane[0] / plane[1], 0.3);
    // With equal weights w and the free term b, the plane w * x + w * y + b = 0 is the line x + y
    // = -b / w. For the line x + y = 0.2 this gives b / w = -0.2.
    EXPECT_NEAR(-0.2, plane[2] / plane[0], 0.1);
}

TEST(ClassicLearning, OneVersusAllModelsAnswerForTheirClass)
{
    CSvm svm(SvmParams(CSvm::KT_RBF, 2.0, 10.0));
    COneVersusAll oneVersusAll(svm);
    // Two classes still give one model per class.
    const BObj::CPtr<IModel> binary = oneVersusAll.Train(*SeparableProblem());
    // The cast is to a reference, so a model of another kind throws and fails the test here.
    ASSERT_EQ(2, dynamic_cast<IOneVersusAllModel&>(*binary).GetModels().Size());
    const BObj::CPtr<CMemoryProblem> problem = ThreeClassProblem();
    const BObj::CPtr<IModel> model = oneVersusAll.Train(*problem);
    const auto& models = dynamic_cast<const IOneVersusAllModel&>(*model).GetModels();
    ASSERT_EQ(3, models.Size());
    for(int i = 0; i < problem->GetVectorCount(); i += 17) {
        const int c = problem->GetClass(i);
        CClassificationResult own;
        ASSERT_TRUE(models[c]->Classify(problem->GetMatrix().GetRow(i), own));
        // The model for class c sees two classes, its own as class 0 and the rest as class 1. So a
        // vector of class 2 has to get more than a half for class 0 from models[2].
        EXPECT_GT(own.Probabilities[0].GetValue(), 0.5) << i;
        CClassificationResult result;
        ASSERT_TRUE(model->Classify(problem->GetMatrix().GetRow(i), result));
        EXPECT_EQ(c, result.PreferredClass) << i;
        double sum = 0;
        for(const CClassificationProbability& probability : result.Probabilities) {
            sum += probability.GetValue();
        }
        // The models of the classes are trained apart and their answers need not add up to 1; the
        // combined result has to.
        EXPECT_NEAR(1.0, sum, 1e-9);
    }
}

TEST(ClassicLearning, BoostingClassifiesStepByStep)
{
    const BObj::CPtr<CMemoryProblem> problem = ThreeClassProblem();
    const BObj::CPtr<IModel> model = CGradientBoost(BoostParams(12)).Train(*problem);
    const auto& boost = dynamic_cast<const IGradientBoostModel&>(*model);
    EXPECT_EQ(12, boost.GetIterationsCount());
    const CFloatVectorDesc row = problem->GetMatrix().GetRow(0);
    BObj::CArray<CClassificationResult> steps;
    // ClassifyEx gives one result per iteration, entry i being the answer of the first i + 1
    // iterations.
    ASSERT_TRUE(boost.ClassifyEx(row, steps));
    ASSERT_EQ(12, steps.Size());
    CClassificationResult last;
    ASSERT_TRUE(model->Classify(row, last));
    // The last step uses the whole model, so it has to equal the plain answer exactly, not just
    // nearly.
    EXPECT_EQ(last.Probabilities[0].GetValue(), steps.Last().Probabilities[0].GetValue());
    // The last step is surer of the vector's class than the first one.
    const int c = problem->GetClass(0);
    EXPECT_GT(steps.Last().Probabilities[c].GetValue(), steps.First().Probabilities[c].GetValue());
}

TEST(ClassicLearning, BoostingRegressionFitsItsValues)
{
    CMemoryRegressionProblem problem(2);
    // Two values make a point, so 400 values give 200 points: point i takes the values 2 * i and 2
    // * i + 1.
    const std::vector<float> values = RandomValues(400, 5);
    const auto target = [](float x, float y) { return 2.0 * x - y + 0.5; };
    for(int i = 0; i < 200; ++i) {
        CFloatVector point(2);
        point.SetAt(0, values[static_cast<std::size_t>(2 * i)]);
        point.SetAt(1, values[static_cast<std::size_t>(2 * i + 1)]);
        problem.Add(point, 1.0, target(point[0], point[1]));
    }
    CGradientBoost::CParams params = BoostParams(100);
    const BObj::CPtr<IRegressionModel> model = CGradientBoost(params).TrainRegression(problem);
    BObj::CPtr<IRegressionModel> loaded;
    {
        // The inner scope ends the storing archive before the file's buffer is taken for reading.
        BObj::CMemoryFile file;
        {
            BObj::CArchive archive(file, BObj::CArchive::Storing);
            // SerializeModel also loads and so needs a pointer it may change; model is const,
            // hence the copy.
            BObj::CPtr<IRegressionModel> stored = model;
            SerializeModel(archive, stored);
        }
        BObj::CMemoryFile reader(file.GetBuffer(), static_cast<int>(file.GetLength()));
        BObj::CArchive archive(reader, BObj::CArchive::Loading);
        SerializeModel(archive, loaded);
    }
    ASSERT_NE(nullptr, loaded);
    for(const float x : {-0.5f, 0.f, 0.5f}) {
        for(const float y : {-0.5f, 0.5f}) {
            CFloatVector point(2);
            point.SetAt(0, x);
            point.SetAt(1, y);
            // Trees answer in steps while the target is a slope, so the tolerance is wide. At x =
            // 0.5, y = -0.5 the target is 1 + 0.5 + 0.5 = 2.
            EXPECT_NEAR(target(x, y), model->Predict(point), 0.3) << x << " " << y;
            // The loaded model has no such room: it must give the very same number.
            EXPECT_EQ(model->Predict(point), loaded->Predict(point));
        }
    }
}

TEST(ClassicLearning, TrainersWriteToTheirLog)
{
    BObj::CMemoryFile file;
    {
        BObj::CTextStream log(file);
        CLinear linear(LinearParams(CLinear::EF_LogReg));
        linear.SetLog(&log);
        // The returned model is dropped, only the log counts. Three classes make the linear
        // learner train one model per class, and these trainings write the lines looked for below.
        linear.Train(*ThreeClassProblem());
        log.Flush();
    }
    const std::string text(reinterpret_cast<const char*>(file.GetBuffer()), static_cast<std::size_t>(file.GetLength()));
    // Classes are numbered from 0, so class 2 is the last of the three, and finding its line shows
    // that the log was passed on to the end.
    EXPECT_NE(std::string::npos, text.find("One versus all: class 2\r\n")) << text;
}

TEST(ClassicLearning, CrossValidationFoldsAndScores)
{
    const BObj::CPtr<CMemoryProblem> problem = SeparableProblem();
    CSvm svm(SvmParams(CSvm::KT_Linear, 1.0, 10.0));
    CCrossValidation crossValidation(svm, problem.Ptr());
    CCrossValidationResult result;
    crossValidation.Execute(4, &AccuracyScore, result, false);
    ASSERT_EQ(4, result.Scores.Size());
    ASSERT_EQ(4, result.Models.Size());
    ASSERT_EQ(problem->GetVectorCount(), result.Results.Size());
    for(int i = 0; i < problem->GetVectorCount(); ++i) {
        // Without stratifying, the folds are dealt out in turn: vectors 0 to 3 go to the folds 0
        // to 3, vector 4 to fold 0 again.
        EXPECT_EQ(i % 4, result.Folds[i]);
    }
    for(const double score : result.Scores) {
        EXPECT_GE(score, 0.95);
    }
    // The results lie in the order of the problem's vectors, not fold by fold, so they can be
    // scored against the whole problem.
    EXPECT_GE(AccuracyScore(result.Results, problem.Ptr()), 0.97);

    // Stratified: the vectors of each class spread over the folds evenly.
    crossValidation.Execute(3, &AccuracyScore, result, true);
    for(int c = 0; c < 2; ++c) {
        // There is room for the folds 0 to 2 only. The result object is the one of the run with
        // four folds, so this counts on Execute having replaced the old fold numbers, which went
        // up to 3.
        int counts[3] = {0, 0, 0};
        for(int i = 0; i < problem->GetVectorCount(); ++i) {
            counts[result.Folds[i]] += problem->GetClass(i) == c ? 1 : 0;
        }
        // A class of 100 vectors, for example, may split into 34, 33 and 33, but not into 35, 33
        // and 32.
        EXPECT_LE(std::max({counts[0], counts[1], counts[2]}) - std::min({counts[0], counts[1], counts[2]}), 1);
    }
}

TEST(ClassicLearning, AccuracyScoreCountsPreferredClasses)
{
    CMemoryProblem problem(1, 3);
    const int classes[] = {0, 1, 2, 1};
    BObj::CArray<CClassificationResult> results;
    for(const int c : classes) {
        problem.Add(CFloatVector(1, 1.f), 1.0, c);
        results.Add(CClassificationResult());
        // Each answer is class 1 and the true classes are 0, 1, 2, 1, so two of four are right.
        // The probabilities are left unset, as the score goes by the preferred class.
        results.Last().PreferredClass = 1;
    }
    EXPECT_DOUBLE_EQ(0.5, AccuracyScore(results, &problem));
}

TEST(ClassicLearning, ChiSquareOfAHandComputedTable)
{
    // Feature 0 appears in class 0 only, feature 1 evenly, feature 2 mostly
    // in class 1; class 0 holds a third of the weight.
    CMemoryProblem problem(3, 2);
    const auto add = [&](float f0, float f1, float f2, double weight, int c) {
        CFloatVector vector(3);
        vector.SetAt(0, f0);
        vector.SetAt(1, f1);
        vector.SetAt(2, f2);
        problem.Add(vector, weight, c);
    };
    // The features add up to 2, 3 and 4 over the rows. Class 0 has one of the three equal weights,
    // so a third of each sum is expected in it and two thirds in class 1.
    add(2, 1, 0, 1.0, 0);
    add(0, 1, 1, 1.0, 1);
    add(0, 1, 3, 1.0, 1);
    BObj::CArray<double> scores;
    CalcFeaturesChiSquare(problem, scores);
    ASSERT_EQ(3, scores.Size());
    // f0: observed (2, 0), expected (2/3, 4/3): (4/3)^2 / (2/3) + (4/3)^2 / (4/3) = 8/3 + 4/3.
    EXPECT_NEAR(4.0, scores[0], 1e-12);
    // f1: observed (1, 2) equals the expected (1, 2).
    EXPECT_NEAR(0.0, scores[1], 1e-12);
    // f2: observed (0, 4), expected (4/3, 8/3): 4/3 + (16/9) / (8/3) = 4/3 + 2/3.
    EXPECT_NEAR(2.0, scores[2], 1e-12);
}

TEST(ClassicLearning, DistancesToAClusterCenter)
{
    CFloatVector mean(2);
    mean.SetAt(0, 1.f);
    CClusterCenter center(mean);
    // The mean and the vector below agree in feature 0, so only this dispersion affects the
    // distance that is scaled by it.
    center.Disp.SetAt(1, 4.f);
    EXPECT_DOUBLE_EQ(1.0, center.Norm);
    CFloatVector vector(2);
    vector.SetAt(0, 1.f);
    vector.SetAt(1, 2.f);
    // The Euclidean distance stays squared: the vectors differ by 2 in feature 1 only, which gives
    // 4 and not 2.
    EXPECT_DOUBLE_EQ(4.0, CalcDistance(center, vector, DF_Euclid));
    // The same squared difference divided by the dispersion: 4 / 4.
    EXPECT_DOUBLE_EQ(1.0, CalcDistance(center, vector, DF_Machalanobis));
    // The dot product is 1 and the lengths are 1 and the root of 1 + 4, so the cosine is 1 /
    // sqrt(5). The distance is 1 minus that, hence 0 for the mean itself.
    EXPECT_NEAR(1.0 - 1.0 / std::sqrt(5.0), CalcDistance(center, vector, DF_Cosine), 1e-12);
    EXPECT_NEAR(0.0, CalcDistance(center, mean, DF_Cosine), 1e-12);
}

// (x - 3)^2 + (y + 1.5)^2 + 1 with x whole in [-10, 10] and y in [-5, 5].
class CBowl : public IFunctionEvaluation {
public:
    // Counts the calls of Evaluate, from which the test of the generation limit tells how many
    // generations were run.
    int Evaluations = 0;

    int NumberOfDimensions() const override { return 2; }
    // Feature 0 is declared whole, and Evaluate checks that the search keeps to it.
    CParamTraits GetParamTraits(int dimension) const override { return {dimension == 0 ? PK_Int : PK_Double, false}; }
    CParamTraits GetResultTraits() const override { return {PK_Double, false}; }
    double GetMinConstraint(int dimension) const override { return dimension == 0 ? -10 : -5; }
    double GetMaxConstraint(int dimension) const override { return dimension == 0 ? 10 : 5; }
    double Evaluate(const CFunctionParamVector& param) override
    {
        ++Evaluations;
        // The checks stand here so that they hold for each candidate the search tries, not just
        // for the vector it settles on.
        EXPECT_EQ(param[0], std::round(param[0]));
        EXPECT_TRUE(param[1] >= -5 && param[1] <= 5);
        return (param[0] - 3) * (param[0] - 3) + (param[1] + 1.5) * (param[1] + 1.5) + 1;
    }
};

TEST(ClassicLearning, DifferentialEvolutionFindsTheMinimum)
{
    CBowl bowl;
    CDifferentialEvolution evolution(bowl, 0.5, 0.5, 30);
    evolution.SetMaxGenerationCount(200);
    evolution.SetMaxNonGrowingBestValue(30);
    evolution.RunOptimization();
    ASSERT_EQ(2u, evolution.GetOptimalVector().size());
    // The first parameter is whole, so the minimum has to be hit exactly.
    EXPECT_EQ(3.0, evolution.GetOptimalVector()[0]);
    EXPECT_NEAR(-1.5, evolution.GetOptimalVector()[1], 1e-3);
    // An error of 1e-3 in the second parameter adds only its square, 1e-6, to the value, so the
    // two tolerances fit together.
    EXPECT_NEAR(1.0, evolution.GetOptimalValue(), 1e-6);
    // The search is over, and a further step answers true: the value means that the search has
    // ended, not that it moved on.
    EXPECT_TRUE(evolution.BuildNextGeneration());

    // The generation limit ends the search: the first population and two generations.
    CBowl limited;
    CDifferentialEvolution short_(limited, 0.5, 0.5, 10);
    short_.SetMaxGenerationCount(2);
    short_.RunOptimization();
    // The population is 10, and a generation evaluates one new candidate per member: 10 + 2 * 10 =
    // 30.
    EXPECT_EQ(30, limited.Evaluations);
}

TEST(ClassicLearning, ProblemsHoldTheirVectors)
{
    CMemoryProblem problem(5, 2);
    CSparseFloatVector sparse;
    // The elements are set out of order, 3 before 1; the row has to hold them by rising index,
    // which is why Indexes[0] is 1 below.
    sparse.SetAt(3, 2.f);
    sparse.SetAt(1, 0.f);
    problem.Add(sparse, 2.0, 1);
    // The vector is shorter than the problem's five features; reading the feature 4 it lacks has
    // to give 0.
    CFloatVector dense(4);
    dense.SetAt(2, 5.f);
    problem.Add(dense, 1.0, 0);
    EXPECT_EQ(2, problem.GetVectorCount());
    EXPECT_EQ(2.0, problem.GetVectorWeight(0));
    EXPECT_EQ(1, problem.GetClass(0));
    const CFloatVectorDesc first = problem.GetMatrix().GetRow(0);
    ASSERT_EQ(2, first.Size); // the stored 0 stays
    EXPECT_EQ(1, first.Indexes[0]);
    EXPECT_EQ(2.f, first.GetValue(3));
    const CFloatVectorDesc second = problem.GetMatrix().GetRow(1);
    ASSERT_EQ(1, second.Size); // a dense row keeps its non-zero values
    EXPECT_EQ(5.f, second.GetValue(2));
    EXPECT_EQ(0.f, second.GetValue(4));
    // A class beyond the class count is a caller's error.
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { problem.Add(dense, 1.0, 2); }));
}

} // namespace
} // namespace VexMLTest
