// The gradient boosting learner over the xgboost library. A model keeps the
// library's booster and stores it in the library's binary form inside its
// own stored form. Absent features and stored zeros are both "missing" to
// the trees, in training and in classification alike.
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

// Rows in the library's compressed form, zeros left out.
struct CCompressedRows {
    std::vector<std::size_t> starts{0};
    std::vector<unsigned> columns;
    std::vector<float> values;

    void Add(const CFloatVectorDesc& row)
    {
        for(int i = 0; i < row.Size; ++i) {
            if(row.Values[i] != 0.f) {
                columns.push_back(static_cast<unsigned>(row.Indexes != nullptr ? row.Indexes[i] : i));
                values.push_back(row.Values[i]);
            }
        }
        starts.push_back(columns.size());
    }

    DMatrixHandle CreateMatrix(int width) const
    {
        DMatrixHandle matrix = nullptr;
        check(XGDMatrixCreateFromCSREx(starts.data(), columns.data(), values.data(), starts.size(), values.size(),
            static_cast<std::size_t>(width), &matrix));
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
        booster(booster), classCount(classCount), featureCount(featureCount), iterations(iterations),
        outputKind(outputKind)
    {
    }
    ~CGradientBoostModel() override
    {
        if(booster != nullptr) {
            XGBoosterFree(booster);
        }
    }

    int GetClassCount() const override { return classCount; }
    int GetIterationsCount() const override { return iterations; }
    bool Classify(const CFloatVectorDesc& data, CClassificationResult& result) const override
    {
        return predict(data, iterations, result);
    }
    bool ClassifyEx(const CFloatVectorDesc& data, BObj::CArray<CClassificationResult>& results) const override;
    void Serialize(BObj::CArchive& archive) override;

private:
    BoosterHandle booster = nullptr;
    int classCount = 2;
    int featureCount = 0;
    int iterations = 0;
    int outputKind = OK_Logistic;
    // Predictions of one booster are not made in parallel.
    mutable std::mutex lock;

    int outputCount() const { return outputKind == OK_Softmax ? classCount : 1; }
    std::vector<float> rawPredict(const CFloatVectorDesc& data, int iterationEnd) const;
    bool predict(const CFloatVectorDesc& data, int iterationEnd, CClassificationResult& result) const;
};

std::vector<float> CGradientBoostModel::rawPredict(const CFloatVectorDesc& data, int iterationEnd) const
{
    CCompressedRows rows;
    rows.Add(data);
    int width = featureCount;
    if(!rows.columns.empty()) {
        width = std::max(width, static_cast<int>(rows.columns.back()) + 1);
    }
    CMatrixHolder matrix(rows.CreateMatrix(width));
    const std::string config = "{\"type\": 0, \"training\": false, \"iteration_begin\": 0, \"iteration_end\": " +
        std::to_string(iterationEnd) + ", \"strict_shape\": false}";
    std::lock_guard<std::mutex> guard(lock);
    const bst_ulong* shape = nullptr;
    bst_ulong dimensions = 0;
    const float* output = nullptr;
    check(XGBoosterPredictFromDMatrix(booster, matrix.handle, config.c_str(), &shape, &dimensions, &output));
    bst_ulong size = 1;
    for(bst_ulong i = 0; i < dimensions; ++i) {
        size *= shape[i];
    }
    return std::vector<float>(output, output + size);
}

bool CGradientBoostModel::predict(const CFloatVectorDesc& data, int iterationEnd, CClassificationResult& result) const
{
    BObjAssert(booster != nullptr);
    const std::vector<float> output = rawPredict(data, iterationEnd);
    BObjAssert(static_cast<int>(output.size()) == outputCount());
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
    results.SetSize(iterations);
    for(int i = 0; i < iterations; ++i) {
        predict(data, i + 1, results[i]);
    }
    return true;
}

void CGradientBoostModel::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    if(archive.IsStoring()) {
        BObjAssert(booster != nullptr);
        bst_ulong length = 0;
        const char* bytes = nullptr;
        check(XGBoosterSaveModelToBuffer(booster, "{\"format\": \"ubj\"}", &length, &bytes));
        BObjAssert(length <= static_cast<bst_ulong>(std::numeric_limits<int>::max()));
        archive << classCount << featureCount << iterations << outputKind << static_cast<int>(length);
        archive.Write(bytes, static_cast<int>(length));
        return;
    }
    classCount = ReadStoredCount(archive, 2, MaxStoredCount, 0);
    featureCount = ReadStoredCount(archive, 0, MaxStoredCount, 0);
    iterations = ReadStoredCount(archive, 0, MaxStoredCount, 0);
    archive >> outputKind;
    CheckStoredValue(archive, outputKind, OK_Logistic, OK_Softmax);
    if((outputKind == OK_Softmax) != (classCount > 2)) {
        archive.GenerateBadArchive();
    }
    const int length = ReadStoredCount(archive, 1, std::numeric_limits<int>::max(), 1);
    std::vector<char> bytes(static_cast<std::size_t>(length));
    archive.Read(bytes.data(), length);
    silenceLibrary();
    BoosterHandle loaded = nullptr;
    check(XGBoosterCreate(nullptr, 0, &loaded));
    int rounds = -1;
    bst_ulong features = 0;
    const bool valid = XGBoosterLoadModelFromBuffer(loaded, bytes.data(), static_cast<bst_ulong>(length)) == 0 &&
        XGBoosterBoostedRounds(loaded, &rounds) == 0 && rounds == iterations &&
        XGBoosterGetNumFeature(loaded, &features) == 0 && features <= static_cast<bst_ulong>(featureCount);
    if(booster != nullptr) {
        XGBoosterFree(booster);
    }
    booster = loaded;
    if(!valid) {
        archive.GenerateBadArchive();
    }
    // The booster must give as many outputs as the stored kind says.
    const CFloatVectorDesc empty;
    const bst_ulong expected = static_cast<bst_ulong>(outputCount());
    const std::string config = "{\"type\": 0, \"training\": false, \"iteration_begin\": 0, \"iteration_end\": 0, "
                               "\"strict_shape\": false}";
    CCompressedRows rows;
    rows.Add(empty);
    CMatrixHolder matrix(rows.CreateMatrix(featureCount));
    const bst_ulong* shape = nullptr;
    bst_ulong dimensions = 0;
    const float* output = nullptr;
    if(XGBoosterPredictFromDMatrix(booster, matrix.handle, config.c_str(), &shape, &dimensions, &output) != 0) {
        archive.GenerateBadArchive();
    }
    bst_ulong size = 1;
    for(bst_ulong i = 0; i < dimensions; ++i) {
        size *= shape[i];
    }
    if(size != expected) {
        archive.GenerateBadArchive();
    }
}

BObj::CPtr<BObj::IObject> createGradientBoostModel()
{
    return BObj::CPtr<BObj::IObject>(new CGradientBoostModel());
}

VEXML_REGISTER_MODEL(CGradientBoostModel, GradientBoostModelName, &createGradientBoostModel);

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

BObj::CPtr<IModel> CGradientBoost::Train(const IProblem& problem)
{
    const int classCount = problem.GetClassCount();
    const int count = problem.GetVectorCount();
    BObjAssert(classCount >= 2 && count > 0);
    silenceLibrary();
    CCompressedRows rows;
    std::vector<float> labels;
    std::vector<float> weights;
    const CSparseFloatMatrixDesc matrix = problem.GetMatrix();
    for(int i = 0; i < count; ++i) {
        rows.Add(matrix.GetRow(i));
        labels.push_back(static_cast<float>(problem.GetClass(i)));
        weights.push_back(static_cast<float>(problem.GetVectorWeight(i)));
    }
    const int features = std::max(problem.GetFeatureCount(), matrix.Width);
    CMatrixHolder training(rows.CreateMatrix(features));
    check(XGDMatrixSetFloatInfo(training.handle, "label", labels.data(), labels.size()));
    check(XGDMatrixSetFloatInfo(training.handle, "weight", weights.data(), weights.size()));
    const int outputKind = classCount > 2 ? OK_Softmax : (params.LossFunction == LF_L2 ? OK_Regression : OK_Logistic);
    BoosterHandle booster = nullptr;
    check(XGBoosterCreate(&training.handle, 1, &booster));
    BObj::CPtr<IModel> model(new CGradientBoostModel(booster, classCount, features, params.IterationsCount, outputKind));
    setParameters(booster, params, classCount, outputKind);
    for(int i = 0; i < params.IterationsCount; ++i) {
        check(XGBoosterUpdateOneIter(booster, i, training.handle));
    }
    WriteLog(log, "Gradient boosting: " + std::to_string(params.IterationsCount) + " iterations on " +
        std::to_string(count) + " vectors\r\n");
    return model;
}

} // namespace VexML
