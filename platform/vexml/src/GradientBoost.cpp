// The gradient boosting learner over the xgboost library. A model keeps the
// library's booster and stores it in the library's binary form inside its
// own stored form. The booster sees every vector densely, absent features as
// 0, in training and in classification alike.
#include "vexml/GradientBoost.h"
#include "ClassicSupport.h"
#include "vexml/Random.h"
#include "vexml/Registration.h"
#include "vexml/StoredLimits.h"
#include <xgboost/c_api.h>
#include <algorithm>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace VexML {

namespace {

void check(int code)
{
    BObjAssert(code == 0);
}

void silenceLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { check(XGBSetGlobalConfig("{\"verbosity\": 0}")); });
}

// Rows in the library's dense form: every feature below the width, absent
// ones as 0 (the library's "missing" marker is NaN, which a vector never
// stores on purpose).
struct CDenseRows {
    explicit CDenseRows(int width) : Width(std::max(width, 1)) {}

    const int Width;
    int Height = 0;
    std::vector<float> Values;

    void Add(const CFloatVectorDesc& row)
    {
        Values.resize(Values.size() + static_cast<std::size_t>(Width), 0.f);
        float* values = Values.data() + static_cast<std::size_t>(Height) * Width;
        for(int i = 0; i < row.Size; ++i) {
            const int index = row.Indexes != nullptr ? row.Indexes[i] : i;
            if(index < Width) {
                values[index] = row.Values[i];
            }
        }
        ++Height;
    }

    DMatrixHandle CreateMatrix() const
    {
        DMatrixHandle matrix = nullptr;
        check(XGDMatrixCreateFromMat(Values.data(), static_cast<bst_ulong>(Height), static_cast<bst_ulong>(Width),
            std::numeric_limits<float>::quiet_NaN(), &matrix));
        return matrix;
    }
};

class CMatrixHolder {
public:
    explicit CMatrixHolder(DMatrixHandle handle) : handle(handle) {}
    ~CMatrixHolder() { XGDMatrixFree(handle); }
    CMatrixHolder(const CMatrixHolder&) = delete;
    CMatrixHolder& operator=(const CMatrixHolder&) = delete;
    DMatrixHandle handle;
};

// A trained booster with the feature and iteration counts it was made with.
// Predictions of one booster are not made in parallel.
class CBooster {
public:
    CBooster() = default;
    CBooster(BoosterHandle handle, int featureCount, int iterations) :
        handle(handle), featureCount(featureCount), iterations(iterations)
    {
    }
    ~CBooster() { reset(nullptr); }
    CBooster(const CBooster&) = delete;
    CBooster& operator=(const CBooster&) = delete;

    int Iterations() const { return iterations; }
    // The outputs after the first `iterationEnd` iterations (0: all).
    std::vector<float> Predict(const CFloatVectorDesc& data, int iterationEnd) const;
    // The feature count, the iteration count, then the library's bytes with
    // their count. Loading checks that the booster gives `outputCount` outputs.
    void Serialize(BObj::CArchive& archive, int outputCount);

private:
    BoosterHandle handle = nullptr;
    int featureCount = 0;
    int iterations = 0;
    mutable std::mutex lock;

    void reset(BoosterHandle newHandle);
    bool predict(const CFloatVectorDesc& data, int iterationEnd, std::vector<float>& output) const;
};

void CBooster::reset(BoosterHandle newHandle)
{
    if(handle != nullptr) {
        XGBoosterFree(handle);
    }
    handle = newHandle;
}

bool CBooster::predict(const CFloatVectorDesc& data, int iterationEnd, std::vector<float>& output) const
{
    CDenseRows rows(featureCount);
    rows.Add(data);
    CMatrixHolder matrix(rows.CreateMatrix());
    const std::string config = "{\"type\": 0, \"training\": false, \"iteration_begin\": 0, \"iteration_end\": " +
        std::to_string(iterationEnd) + ", \"strict_shape\": false}";
    std::lock_guard<std::mutex> guard(lock);
    const bst_ulong* shape = nullptr;
    bst_ulong dimensions = 0;
    const float* result = nullptr;
    if(XGBoosterPredictFromDMatrix(handle, matrix.handle, config.c_str(), &shape, &dimensions, &result) != 0) {
        return false;
    }
    bst_ulong size = 1;
    for(bst_ulong i = 0; i < dimensions; ++i) {
        size *= shape[i];
    }
    output.assign(result, result + size);
    return true;
}

std::vector<float> CBooster::Predict(const CFloatVectorDesc& data, int iterationEnd) const
{
    BObjAssert(handle != nullptr);
    std::vector<float> output;
    check(predict(data, iterationEnd, output) ? 0 : -1);
    return output;
}

void CBooster::Serialize(BObj::CArchive& archive, int outputCount)
{
    if(archive.IsStoring()) {
        BObjAssert(handle != nullptr);
        bst_ulong length = 0;
        const char* bytes = nullptr;
        check(XGBoosterSaveModelToBuffer(handle, "{\"format\": \"ubj\"}", &length, &bytes));
        BObjAssert(length <= static_cast<bst_ulong>(std::numeric_limits<int>::max()));
        archive << featureCount << iterations << static_cast<int>(length);
        archive.Write(bytes, static_cast<int>(length));
        return;
    }
    featureCount = ReadStoredCount(archive, 0, MaxStoredCount, 0);
    iterations = ReadStoredCount(archive, 0, MaxStoredCount, 0);
    const int length = ReadStoredCount(archive, 1, std::numeric_limits<int>::max(), 1);
    std::vector<char> bytes(static_cast<std::size_t>(length));
    archive.Read(bytes.data(), length);
    silenceLibrary();
    BoosterHandle loaded = nullptr;
    check(XGBoosterCreate(nullptr, 0, &loaded));
    reset(loaded);
    int rounds = -1;
    bst_ulong features = 0;
    std::vector<float> output;
    const bool valid = XGBoosterLoadModelFromBuffer(handle, bytes.data(), static_cast<bst_ulong>(length)) == 0 &&
        XGBoosterBoostedRounds(handle, &rounds) == 0 && rounds == iterations &&
        XGBoosterGetNumFeature(handle, &features) == 0 && features <= static_cast<bst_ulong>(featureCount) &&
        predict(CFloatVectorDesc(), 0, output) && static_cast<int>(output.size()) == outputCount;
    if(!valid) {
        archive.GenerateBadArchive();
    }
}

// How the booster's outputs become class probabilities.
enum TOutputKind {
    // One probability of class 1.
    OK_Logistic = 0,
    // One value, class 1 at 1 and class 0 at 0.
    OK_Regression = 1,
    // One probability per class.
    OK_Softmax = 2
};

class CGradientBoostModel : public IGradientBoostModel {
public:
    CGradientBoostModel() = default;
    CGradientBoostModel(BoosterHandle booster, int classCount, int featureCount, int iterations, int outputKind) :
        booster(booster, featureCount, iterations), classCount(classCount), outputKind(outputKind)
    {
    }

    int GetClassCount() const override { return classCount; }
    int GetIterationsCount() const override { return booster.Iterations(); }
    bool Classify(const CFloatVectorDesc& data, CClassificationResult& result) const override
    {
        return classify(data, booster.Iterations(), result);
    }
    bool ClassifyEx(const CFloatVectorDesc& data, BObj::CArray<CClassificationResult>& results) const override;
    void Serialize(BObj::CArchive& archive) override;

private:
    CBooster booster;
    int classCount = 2;
    int outputKind = OK_Logistic;

    bool classify(const CFloatVectorDesc& data, int iterationEnd, CClassificationResult& result) const;
};

bool CGradientBoostModel::classify(const CFloatVectorDesc& data, int iterationEnd, CClassificationResult& result) const
{
    const std::vector<float> output = booster.Predict(data, iterationEnd);
    if(outputKind == OK_Softmax) {
        const std::vector<double> probabilities(output.begin(), output.end());
        SetResult(probabilities.data(), classCount, result);
    } else {
        const double probability1 = std::clamp(static_cast<double>(output[0]), 0.0, 1.0);
        SetBinaryResult(1.0 - probability1, result);
    }
    return true;
}

bool CGradientBoostModel::ClassifyEx(const CFloatVectorDesc& data, BObj::CArray<CClassificationResult>& results) const
{
    results.DeleteAll();
    results.SetSize(booster.Iterations());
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
        archive >> outputKind;
        CheckStoredValue(archive, outputKind, OK_Logistic, OK_Softmax);
        if((outputKind == OK_Softmax) != (classCount > 2)) {
            archive.GenerateBadArchive();
        }
    }
    booster.Serialize(archive, outputKind == OK_Softmax ? classCount : 1);
}

class CGradientBoostRegressionModel : public IRegressionModel {
public:
    CGradientBoostRegressionModel() = default;
    CGradientBoostRegressionModel(BoosterHandle booster, int featureCount, int iterations) :
        booster(booster, featureCount, iterations)
    {
    }

    double Predict(const CFloatVectorDesc& data) const override { return booster.Predict(data, 0)[0]; }
    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(0);
        booster.Serialize(archive, 1);
    }

private:
    CBooster booster;
};

template<class T>
BObj::CPtr<BObj::IObject> createModel()
{
    return BObj::CPtr<BObj::IObject>(new T());
}

VEXML_REGISTER_MODEL(CGradientBoostModel, GradientBoostModelName, &createModel<CGradientBoostModel>);
VEXML_REGISTER_MODEL(CGradientBoostRegressionModel, GradientBoostRegressionModelName,
    &createModel<CGradientBoostRegressionModel>);

void setParameter(BoosterHandle booster, const char* name, const std::string& value)
{
    check(XGBoosterSetParam(booster, name, value.c_str()));
}

// The library refuses sampling ratios of 0; the smallest share it is given.
constexpr float MinSamplingRatio = 0.01f;

void setParameters(BoosterHandle booster, const CGradientBoost::CParams& params, int classCount, int outputKind)
{
    BObjAssert(params.MaxTreeDepth >= 1 && params.IterationsCount >= 1 && params.ThreadCount >= 1);
    if(outputKind == OK_Softmax) {
        setParameter(booster, "objective", "multi:softprob");
        setParameter(booster, "num_class", std::to_string(classCount));
    } else {
        setParameter(booster, "objective", outputKind == OK_Regression ? "reg:squarederror" : "binary:logistic");
    }
    setParameter(booster, "eta", std::to_string(params.LearningRate));
    setParameter(booster, "subsample", std::to_string(std::clamp(params.Subsample, MinSamplingRatio, 1.f)));
    setParameter(booster, "colsample_bytree", std::to_string(std::clamp(params.Subfeature, MinSamplingRatio, 1.f)));
    setParameter(booster, "max_depth", std::to_string(params.MaxTreeDepth));
    if(params.MaxNodesCount > 0) {
        setParameter(booster, "max_leaves", std::to_string((params.MaxNodesCount + 1) / 2));
    }
    setParameter(booster, "alpha", std::to_string(params.L1RegFactor));
    setParameter(booster, "lambda", std::to_string(params.L2RegFactor));
    setParameter(booster, "gamma", std::to_string(params.PruneCriterion));
    setParameter(booster, "nthread", std::to_string(params.ThreadCount));
    setParameter(booster, "tree_method", params.TreeBuilder == CGradientBoost::GBTB_FastHist ? "hist" : "exact");
    setParameter(booster, "max_bin", std::to_string(std::max(params.MaxBins, 2)));
    setParameter(booster, "min_child_weight", std::to_string(params.MinSubsetWeight));
    setParameter(booster, "seed", std::to_string(params.Random != nullptr ? params.Random->Next() : 0u));
}

} // namespace

namespace {

// Trains a booster on rows with their targets and weights.
BoosterHandle trainBooster(const CGradientBoost::CParams& params, const CSparseFloatMatrixDesc& matrix, int features,
    const std::vector<float>& labels, const std::vector<float>& weights, int classCount, int outputKind)
{
    silenceLibrary();
    CDenseRows rows(features);
    for(int i = 0; i < matrix.Height; ++i) {
        rows.Add(matrix.GetRow(i));
    }
    CMatrixHolder training(rows.CreateMatrix());
    check(XGDMatrixSetFloatInfo(training.handle, "label", labels.data(), labels.size()));
    check(XGDMatrixSetFloatInfo(training.handle, "weight", weights.data(), weights.size()));
    BoosterHandle booster = nullptr;
    check(XGBoosterCreate(&training.handle, 1, &booster));
    try {
        setParameters(booster, params, classCount, outputKind);
        for(int i = 0; i < params.IterationsCount; ++i) {
            check(XGBoosterUpdateOneIter(booster, i, training.handle));
        }
    } catch(...) {
        XGBoosterFree(booster);
        throw;
    }
    return booster;
}

} // namespace

BObj::CPtr<IModel> CGradientBoost::Train(const IProblem& problem)
{
    const int classCount = problem.GetClassCount();
    const int count = problem.GetVectorCount();
    BObjAssert(classCount >= 2 && count > 0);
    std::vector<float> labels;
    std::vector<float> weights;
    for(int i = 0; i < count; ++i) {
        labels.push_back(static_cast<float>(problem.GetClass(i)));
        weights.push_back(static_cast<float>(problem.GetVectorWeight(i)));
    }
    const CSparseFloatMatrixDesc matrix = problem.GetMatrix();
    const int features = std::max(problem.GetFeatureCount(), matrix.Width);
    const int outputKind = classCount > 2 ? OK_Softmax : (params.LossFunction == LF_L2 ? OK_Regression : OK_Logistic);
    BoosterHandle booster = trainBooster(params, matrix, features, labels, weights, classCount, outputKind);
    WriteLog(log, "Gradient boosting: " + std::to_string(params.IterationsCount) + " iterations on " +
        std::to_string(count) + " vectors\r\n");
    return BObj::CPtr<IModel>(new CGradientBoostModel(booster, classCount, features, params.IterationsCount, outputKind));
}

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
    BoosterHandle booster = trainBooster(params, matrix, features, values, weights, 1, OK_Regression);
    WriteLog(log, "Gradient boosting regression: " + std::to_string(params.IterationsCount) + " iterations on " +
        std::to_string(count) + " vectors\r\n");
    return BObj::CPtr<IRegressionModel>(new CGradientBoostRegressionModel(booster, features, params.IterationsCount));
}

} // namespace VexML
