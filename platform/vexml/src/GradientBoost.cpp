// The gradient boosting learner over the xgboost library. The library trains
// the trees and hands them over; a model holds, evaluates and stores them
// itself, so stored bytes never reach the library. Training sees every
// vector densely, absent features as 0, as the trees do when they classify.
// The library is loaded when a learner first trains, not with the layer: a
// process that trains no boosting model never loads it.
#include "vexml/GradientBoost.h"
#include "ClassicSupport.h"
#include "TreeEnsemble.h"
#include "vexml/Random.h"
#include "vexml/Registration.h"
#include "vexml/StoredLimits.h"
#include "brioobj/Dll.h"
#include <xgboost/c_api.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace VexML {

namespace {

// The library's C functions return 0 on success; any other code stops the training with an
// assertion.
void check(int code)
{
    BObjAssert(code == 0);
}

// The entry points of the library that training calls.
struct CBoostingLibrary {
    // The pointer types come from the library's header through decltype, so calls through them are
    // checked against its declarations without linking to the functions.
    decltype(&XGBSetGlobalConfig) SetGlobalConfig = nullptr;
    decltype(&XGDMatrixCreateFromMat) MatrixCreateFromMat = nullptr;
    decltype(&XGDMatrixFree) MatrixFree = nullptr;
    decltype(&XGDMatrixSetFloatInfo) MatrixSetFloatInfo = nullptr;
    decltype(&XGBoosterCreate) BoosterCreate = nullptr;
    decltype(&XGBoosterFree) BoosterFree = nullptr;
    decltype(&XGBoosterSetParam) BoosterSetParam = nullptr;
    decltype(&XGBoosterUpdateOneIter) BoosterUpdateOneIter = nullptr;
    decltype(&XGBoosterSaveModelToBuffer) BoosterSaveModelToBuffer = nullptr;
};

// Resolves the entry points and makes the library silent.
void resolveBoosting(const BObj::CDll& library, CBoostingLibrary& entries)
{
    BObj::ResolveDllFunction(library, "XGBSetGlobalConfig", entries.SetGlobalConfig);
    BObj::ResolveDllFunction(library, "XGDMatrixCreateFromMat", entries.MatrixCreateFromMat);
    BObj::ResolveDllFunction(library, "XGDMatrixFree", entries.MatrixFree);
    BObj::ResolveDllFunction(library, "XGDMatrixSetFloatInfo", entries.MatrixSetFloatInfo);
    BObj::ResolveDllFunction(library, "XGBoosterCreate", entries.BoosterCreate);
    BObj::ResolveDllFunction(library, "XGBoosterFree", entries.BoosterFree);
    BObj::ResolveDllFunction(library, "XGBoosterSetParam", entries.BoosterSetParam);
    BObj::ResolveDllFunction(library, "XGBoosterUpdateOneIter", entries.BoosterUpdateOneIter);
    BObj::ResolveDllFunction(library, "XGBoosterSaveModelToBuffer", entries.BoosterSaveModelToBuffer);
    // The first call into the library, possible only once SetGlobalConfig is resolved above.
    check(entries.SetGlobalConfig("{\"verbosity\": 0}"));
}

// The library, loaded and made silent once for the process (never unloaded:
// its worker threads outlive any caller). Raises ERR_DLL_LOAD_FAILED when it
// cannot be loaded; a later call tries again.
const CBoostingLibrary& boostingLibrary()
{
    static BObj::CLibraryOnFirstUse<CBoostingLibrary> library("libxgboost.so.0", resolveBoosting);
    return library.Get();
}

// Rows in the library's dense form: every feature below the width, absent
// ones as 0 (the library's "missing" marker is NaN, which a vector never
// stores on purpose).
struct CDenseRows {
    // At least one column is kept, so a problem without features still gives a matrix, with a
    // single column of zeros.
    explicit CDenseRows(int width) : Width(std::max(width, 1)) {}

    const int Width;
    int Height = 0;
    std::vector<float> Values;

    // Appends one row of zeros and overwrites the features the vector holds. With a width of 3,
    // indexes {0, 2} and values {5, 7} become 5, 0, 7.
    void Add(const CFloatVectorDesc& row)
    {
        Values.resize(Values.size() + static_cast<std::size_t>(Width), 0.f);
        // Taken after the resize, which may move the buffer. The cast makes the product a size_t,
        // so a large matrix does not overflow int.
        float* values = Values.data() + static_cast<std::size_t>(Height) * Width;
        for(int i = 0; i < row.Size; ++i) {
            // A vector without indexes is dense: its position is the feature number.
            const int index = row.Indexes != nullptr ? row.Indexes[i] : i;
            // Features at or beyond the width are dropped; writing them would spill out of the
            // row.
            if(index < Width) {
                values[index] = row.Values[i];
            }
        }
        ++Height;
    }

    // The caller owns the handle that comes back and has to free it; trainTrees gives it to a
    // CMatrixHolder at once.
    DMatrixHandle CreateMatrix() const
    {
        DMatrixHandle matrix = nullptr;
        check(boostingLibrary().MatrixCreateFromMat(Values.data(), static_cast<bst_ulong>(Height), static_cast<bst_ulong>(Width),
            std::numeric_limits<float>::quiet_NaN(), &matrix));
        return matrix;
    }
};

// Owns a matrix handle and frees it at the end of the scope, also when an exception passes
// through. Copying is forbidden because two holders would free the same handle twice.
class CMatrixHolder {
public:
    explicit CMatrixHolder(DMatrixHandle handle) : handle(handle) {}
    ~CMatrixHolder() { boostingLibrary().MatrixFree(handle); }
    CMatrixHolder(const CMatrixHolder&) = delete;
    CMatrixHolder& operator=(const CMatrixHolder&) = delete;
    DMatrixHandle handle;
};

// How the trees' outputs become class probabilities.
enum TOutputKind {
    // One probability of class 1 (the margin's logistic function).
    OK_Logistic = 0,
    // One value, class 1 at 1 and class 0 at 0.
    OK_Regression = 1,
    // One probability per class (the margins' softmax).
    OK_Softmax = 2
};

// Keeps the trees together with the rule that turns their margins into probabilities. OK_Softmax
// goes with more than two classes and one tree group per class, the other kinds with two classes
// and a single group. Train chooses the kind by this rule, and Serialize checks it on what it
// reads.
class CGradientBoostModel : public IGradientBoostModel {
public:
    // Gives the empty model that createModel hands out, to be filled by Serialize.
    CGradientBoostModel() = default;
    CGradientBoostModel(CTreeEnsemble&& trees, int classCount, int outputKind) :
        trees(std::move(trees)), classCount(classCount), outputKind(outputKind)
    {
    }

    int GetClassCount() const override { return classCount; }
    int GetIterationsCount() const override { return trees.Iterations(); }
    bool Classify(const CFloatVectorDesc& data, CClassificationResult& result) const override
    {
        return classify(data, trees.Iterations(), result);
    }
    bool ClassifyEx(const CFloatVectorDesc& data, BObj::CArray<CClassificationResult>& results) const override;
    void Serialize(BObj::CArchive& archive) override;

private:
    CTreeEnsemble trees;
    int classCount = 2;
    int outputKind = OK_Logistic;

    bool classify(const CFloatVectorDesc& data, int iterations, CClassificationResult& result) const;
};

// Classifies with the first iterations of the trees only, which lets Classify and ClassifyEx share
// the code.
bool CGradientBoostModel::classify(const CFloatVectorDesc& data, int iterations, CClassificationResult& result) const
{
    const std::vector<float> margins = trees.Margins(data, iterations);
    if(outputKind == OK_Softmax) {
        // Subtracting the largest margin leaves the probabilities as they are but keeps each
        // exponent at 0 or below. Margins of 1000 and 1000 become exp(0) = 1 each, or 0.5 after
        // the division, where exp(1000) would overflow to infinity. The sum is at least 1, so the
        // division below has no zero case.
        const float largest = *std::max_element(margins.begin(), margins.end());
        std::vector<double> probabilities;
        double sum = 0;
        for(const float margin : margins) {
            probabilities.push_back(std::exp(static_cast<double>(margin) - largest));
            sum += probabilities.back();
        }
        for(double& probability : probabilities) {
            probability /= sum;
        }
        SetResult(probabilities.data(), classCount, result);
    } else {
        const double margin = margins[0];
        // The logistic function turns a margin of 0 into 0.5. A regression output is not bound to
        // 0..1, so it is clamped: 1.2 counts as 1 and -0.1 as 0.
        const double probability1 =
            outputKind == OK_Logistic ? 1.0 / (1.0 + std::exp(-margin)) : std::clamp(margin, 0.0, 1.0);
        // SetBinaryResult takes the probability of class 0, while the trees speak for class 1.
        SetBinaryResult(1.0 - probability1, result);
    }
    return true;
}

// Element i is the answer after the first i + 1 iterations, so the last one equals the result of
// Classify. Each element is computed anew from the first iteration on.
bool CGradientBoostModel::ClassifyEx(const CFloatVectorDesc& data, BObj::CArray<CClassificationResult>& results) const
{
    results.DeleteAll();
    results.SetSize(trees.Iterations());
    for(int i = 0; i < results.Size(); ++i) {
        classify(data, i + 1, results[i]);
    }
    return true;
}

void CGradientBoostModel::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    if(archive.IsStoring()) {
        archive << classCount << outputKind;
    } else {
        classCount = ReadStoredCount(archive, 2, MaxStoredCount, 0);
        // Read as a plain int and checked against the range of TOutputKind before anything depends
        // on it.
        archive >> outputKind;
        CheckStoredValue(archive, outputKind, OK_Logistic, OK_Softmax);
        // Softmax and more than two classes must come together: softmax with 2 classes is refused,
        // and so is a logistic model with 3.
        if((outputKind == OK_Softmax) != (classCount > 2)) {
            archive.GenerateBadArchive();
        }
    }
    trees.Serialize(archive);
    // Possible only after the trees are read. For softmax, classify passes classCount along with
    // probabilities made from the margins, so there has to be a group for each class; the other
    // kinds use the first margin alone.
    if(trees.GroupCount != (outputKind == OK_Softmax ? classCount : 1)) {
        archive.GenerateBadArchive();
    }
}

// Predicts with the sum that all iterations give for the single tree group. Unlike the classifier
// it stores no output kind, since the margin itself is the answer.
class CGradientBoostRegressionModel : public IRegressionModel {
public:
    CGradientBoostRegressionModel() = default;
    explicit CGradientBoostRegressionModel(CTreeEnsemble&& trees) : trees(std::move(trees)) {}

    double Predict(const CFloatVectorDesc& data) const override { return trees.Margins(data, trees.Iterations())[0]; }
    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(0);
        trees.Serialize(archive);
        // Predict reads the first margin only, so trees with more groups do not belong to this
        // model.
        if(trees.GroupCount != 1) {
            archive.GenerateBadArchive();
        }
    }

private:
    CTreeEnsemble trees;
};

// One factory per model class, all with the same signature, so that their addresses can be given
// to the registration below. The class needs a default constructor.
template<class T>
BObj::CPtr<BObj::IObject> createModel()
{
    return BObj::CPtr<BObj::IObject>(new T());
}

VEXML_REGISTER_MODEL(CGradientBoostModel, GradientBoostModelName, &createModel<CGradientBoostModel>);
VEXML_REGISTER_MODEL(CGradientBoostRegressionModel, GradientBoostRegressionModelName,
    &createModel<CGradientBoostRegressionModel>);

// The library takes each parameter as a name and a text, so numbers are converted by the caller.
void setParameter(BoosterHandle booster, const char* name, const std::string& value)
{
    check(boostingLibrary().BoosterSetParam(booster, name, value.c_str()));
}

// The library refuses sampling ratios of 0; the smallest share it is given.
constexpr float MinSamplingRatio = 0.01f;

void setParameters(BoosterHandle booster, const CGradientBoost::CParams& params, int classCount, int outputKind)
{
    BObjAssert(params.MaxTreeDepth >= 1 && params.IterationsCount >= 1 && params.ThreadCount >= 1);
    // With multi:softprob the library grows one tree per class in each iteration and has to be
    // told the number of classes; the other objectives grow a single group.
    if(outputKind == OK_Softmax) {
        setParameter(booster, "objective", "multi:softprob");
        setParameter(booster, "num_class", std::to_string(classCount));
    } else {
        setParameter(booster, "objective", outputKind == OK_Regression ? "reg:squarederror" : "binary:logistic");
    }
    setParameter(booster, "eta", std::to_string(params.LearningRate));
    // Both ratios are brought into the range from 0.01 to 1: a ratio of 0 is passed as 0.01 and
    // one of 1.5 as 1.
    setParameter(booster, "subsample", std::to_string(std::clamp(params.Subsample, MinSamplingRatio, 1.f)));
    setParameter(booster, "colsample_bytree", std::to_string(std::clamp(params.Subfeature, MinSamplingRatio, 1.f)));
    setParameter(booster, "max_depth", std::to_string(params.MaxTreeDepth));
    if(params.MaxNodesCount > 0) {
        // The parameter counts all nodes, the library only leaves. A binary tree of n nodes has (n
        // + 1) / 2 leaves, so 7 nodes give 4 leaves, and 8 give 4 as well, since the division
        // rounds down. A count of 0 or less sets no limit here.
        setParameter(booster, "max_leaves", std::to_string((params.MaxNodesCount + 1) / 2));
    }
    setParameter(booster, "alpha", std::to_string(params.L1RegFactor));
    setParameter(booster, "lambda", std::to_string(params.L2RegFactor));
    setParameter(booster, "gamma", std::to_string(params.PruneCriterion));
    setParameter(booster, "nthread", std::to_string(params.ThreadCount));
    // Each builder other than GBTB_FastHist trains with the exact method, which has no use for
    // max_bin.
    setParameter(booster, "tree_method", params.TreeBuilder == CGradientBoost::GBTB_FastHist ? "hist" : "exact");
    setParameter(booster, "max_bin", std::to_string(std::max(params.MaxBins, 2)));
    setParameter(booster, "min_child_weight", std::to_string(params.MinSubsetWeight));
    // One number is drawn from the caller's generator for each training. Without a generator the
    // seed is 0 each time, so repeated trainings start alike.
    setParameter(booster, "seed", std::to_string(params.Random != nullptr ? params.Random->Next() : 0u));
}

} // namespace

namespace {

// Trains a booster on rows with their targets and weights and takes over
// its trees.
CTreeEnsemble trainTrees(const CGradientBoost::CParams& params, const CSparseFloatMatrixDesc& matrix, int features,
    const std::vector<float>& labels, const std::vector<float>& weights, int classCount, int outputKind)
{
    // The first training in the process loads the library here, before any memory goes into the
    // rows.
    const CBoostingLibrary& library = boostingLibrary();
    // The dense rows take Height x Width floats whatever the sparsity: 1000 vectors of 10000
    // features need 40 MB.
    CDenseRows rows(features);
    for(int i = 0; i < matrix.Height; ++i) {
        rows.Add(matrix.GetRow(i));
    }
    // Declared before the booster, so the matrix is freed after it on both ways out of the
    // function.
    CMatrixHolder training(rows.CreateMatrix());
    // The library reads one label and one weight per row, in the order in which the rows were
    // added.
    check(library.MatrixSetFloatInfo(training.handle, "label", labels.data(), labels.size()));
    check(library.MatrixSetFloatInfo(training.handle, "weight", weights.data(), weights.size()));
    BoosterHandle booster = nullptr;
    check(library.BoosterCreate(&training.handle, 1, &booster));
    // The booster is a raw handle with no holder, so a failure in any step below has to pass
    // through the catch block, which frees it and raises the error again.
    try {
        setParameters(booster, params, classCount, outputKind);
        for(int i = 0; i < params.IterationsCount; ++i) {
            check(library.BoosterUpdateOneIter(booster, i, training.handle));
        }
        bst_ulong length = 0;
        const char* json = nullptr;
        // The text stays in the library's own memory. It is copied into a string and parsed before
        // the booster is freed.
        check(library.BoosterSaveModelToBuffer(booster, "{\"format\": \"json\"}", &length, &json));
        CTreeEnsemble trees = ReadLibraryModel(std::string(json, length), features);
        library.BoosterFree(booster);
        return trees;
    } catch(...) {
        library.BoosterFree(booster);
        throw;
    }
}

} // namespace

BObj::CPtr<IModel> CGradientBoost::Train(const IProblem& problem)
{
    const int classCount = problem.GetClassCount();
    const int count = problem.GetVectorCount();
    // Both classes and vectors are needed: a single class leaves nothing to separate, and the
    // library cannot train on an empty matrix.
    BObjAssert(classCount >= 2 && count > 0);
    std::vector<float> labels;
    std::vector<float> weights;
    for(int i = 0; i < count; ++i) {
        // Classes are numbered from 0, which is how the library expects its labels, both for two
        // classes and for softmax.
        labels.push_back(static_cast<float>(problem.GetClass(i)));
        weights.push_back(static_cast<float>(problem.GetVectorWeight(i)));
    }
    const CSparseFloatMatrixDesc matrix = problem.GetMatrix();
    // The wider of the two counts is taken, so CDenseRows drops no feature of the training
    // vectors.
    const int features = std::max(problem.GetFeatureCount(), matrix.Width);
    // The loss function matters for two classes only: with three, LF_L2 still trains a softmax
    // model.
    const int outputKind = classCount > 2 ? OK_Softmax : (params.LossFunction == LF_L2 ? OK_Regression : OK_Logistic);
    CTreeEnsemble trees = trainTrees(params, matrix, features, labels, weights, classCount, outputKind);
    WriteLog(log, "Gradient boosting: " + std::to_string(params.IterationsCount) + " iterations on " +
        std::to_string(count) + " vectors\r\n");
    return BObj::CPtr<IModel>(new CGradientBoostModel(std::move(trees), classCount, outputKind));
}

// Follows the same path as Train, with the target values in place of the class labels.
BObj::CPtr<IRegressionModel> CGradientBoost::TrainRegression(const IRegressionProblem& problem)
{
    const int count = problem.GetVectorCount();
    BObjAssert(count > 0);
    std::vector<float> values;
    std::vector<float> weights;
    for(int i = 0; i < count; ++i) {
        values.push_back(static_cast<float>(problem.GetValue(i)));
        weights.push_back(static_cast<float>(problem.GetVectorWeight(i)));
    }
    const CSparseFloatMatrixDesc matrix = problem.GetMatrix();
    const int features = std::max(problem.GetFeatureCount(), matrix.Width);
    // The class count of 1 has no effect here, since setParameters reads it for softmax only.
    CTreeEnsemble trees = trainTrees(params, matrix, features, values, weights, 1, OK_Regression);
    WriteLog(log, "Gradient boosting regression: " + std::to_string(params.IterationsCount) + " iterations on " +
        std::to_string(count) + " vectors\r\n");
    return BObj::CPtr<IRegressionModel>(new CGradientBoostRegressionModel(std::move(trees)));
}

} // namespace VexML
