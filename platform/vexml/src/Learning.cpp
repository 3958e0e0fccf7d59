/*
 * Builds on learners that are given from outside: trains one binary model per class,
 * cross-validates a learner, and computes accuracy, feature scores and distances to cluster
 * centers. For one-versus-all, COneVersusAll::Train shows the learner a separate view of the
 * problem for each class, and the resulting model scales the binary answers to a sum of 1.
 * Cross-validation assigns each vector to one fold, trains on copies of the others and classifies
 * the fold left out. Both stop with an assertion when the learner returns no model.
 */
#include "vexml/Learning.h"
#include "ClassicSupport.h"
#include "vexml/Registration.h"
#include "vexml/StoredLimits.h"
#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

namespace VexML {

namespace {

// One binary model per class.
class COneVersusAllModel : public IOneVersusAllModel {
public:
    // An empty model is only good for loading: Classify asserts that there are binary models.
    COneVersusAllModel() = default;
    explicit COneVersusAllModel(BObj::CArray<BObj::CPtr<IModel>>&& trained) { trained.MoveTo(models); }

    int GetClassCount() const override { return models.Size(); }
    const BObj::CArray<BObj::CPtr<IModel>>& GetModels() const override { return models; }

    // Takes the probability of class 0 from binary model i as the score of class i, then divides
    // the scores by their sum. Scores of 0.9, 0.6 and 0.3 add up to 1.8 and become 0.5, 0.33 and
    // 0.17.
    bool Classify(const CFloatVectorDesc& data, CClassificationResult& result) const override
    {
        BObjAssert(!models.IsEmpty());
        std::vector<double> probabilities(static_cast<std::size_t>(models.Size()));
        double sum = 0.0;
        for(int i = 0; i < models.Size(); ++i) {
            CClassificationResult binary;
            // One binary model without an answer fails the whole call, and the result is left
            // untouched.
            if(!models[i]->Classify(data, binary) || binary.Probabilities.IsEmpty()) {
                return false;
            }
            probabilities[static_cast<std::size_t>(i)] = binary.Probabilities[0].GetValue();
            sum += probabilities[static_cast<std::size_t>(i)];
        }
        for(double& probability : probabilities) {
            // When all the scores are 0, each class gets the same share instead of a division by
            // zero.
            probability = sum > 0 ? probability / sum : 1.0 / models.Size();
        }
        SetResult(probabilities.data(), models.Size(), result);
        return true;
    }

    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(0);
        if(archive.IsStoring()) {
            archive << models.Size();
        } else {
            // Fewer than two models are refused, in line with the two classes that training asks
            // for.
            models.SetSize(ReadStoredCount(archive, 2, MaxStoredCount, 1));
        }
        for(BObj::CPtr<IModel>& model : models) {
            SerializeModel(archive, model);
            // Classify calls each model without a check, so a null one is refused in either
            // direction.
            if(model == nullptr) {
                archive.GenerateBadArchive();
            }
        }
    }

private:
    BObj::CArray<BObj::CPtr<IModel>> models;
};

BObj::CPtr<BObj::IObject> createOneVersusAllModel()
{
    return BObj::CPtr<BObj::IObject>(new COneVersusAllModel());
}

VEXML_REGISTER_MODEL(COneVersusAllModel, OneVersusAllModelName, &createOneVersusAllModel);

// A copy of some vectors of a problem.
BObj::CPtr<CMemoryProblem> copyVectors(const IProblem& problem, const std::vector<int>& indexes)
{
    // The copy keeps the full feature and class counts even when the chosen vectors lack some
    // class, so class numbers mean the same in each fold.
    BObj::CPtr<CMemoryProblem> copy(new CMemoryProblem(problem.GetFeatureCount(), problem.GetClassCount()));
    const CSparseFloatMatrixDesc matrix = problem.GetMatrix();
    for(const int index : indexes) {
        copy->Add(matrix.GetRow(index), problem.GetVectorWeight(index), problem.GetClass(index));
    }
    return copy;
}

// Deals the vectors to the folds in turn, so fold sizes differ by one at most: 5 vectors in 2
// parts get folds 0, 1, 0, 1, 0. Nothing is shuffled, and the same problem gives the same folds.
std::vector<int> assignFolds(const IProblem& problem, int partsCount, bool stratified)
{
    const int count = problem.GetVectorCount();
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    if(stratified) {
        // Brings the vectors of a class together before they are dealt, which spreads each class
        // evenly. For classes 0, 1, 0, 1 in 2 parts, dealing without the sort would put all of
        // class 0 into fold 0; with it, each fold gets one vector of each class.
        std::stable_sort(order.begin(), order.end(),
            [&](int a, int b) { return problem.GetClass(a) < problem.GetClass(b); });
    }
    std::vector<int> folds(static_cast<std::size_t>(count));
    for(int position = 0; position < count; ++position) {
        folds[static_cast<std::size_t>(order[static_cast<std::size_t>(position)])] = position % partsCount;
    }
    return folds;
}

} // namespace

BObj::CPtr<IModel> TrainOneVersusAll(ITrainingModel& binaryLearner, const IProblem& problem, BObj::CTextStream* log)
{
    COneVersusAll oneVersusAll(binaryLearner);
    oneVersusAll.SetLog(log);
    return oneVersusAll.Train(problem);
}

BObj::CPtr<IModel> COneVersusAll::Train(const IProblem& problem)
{
    BObjAssert(problem.GetClassCount() >= 2);
    BObj::CArray<BObj::CPtr<IModel>> models;
    for(int i = 0; i < problem.GetClassCount(); ++i) {
        WriteLog(log, "One versus all: class " + std::to_string(i) + "\r\n");
        // This view lives for one pass of the loop, so a trained model must not keep a reference
        // to it.
        const COneClassProblem binary(problem, i);
        models.Add(binaryClassifier.Train(binary));
        BObjAssert(models.Last() != nullptr);
    }
    return BObj::CPtr<IModel>(new COneVersusAllModel(std::move(models)));
}

double AccuracyScore(const BObj::CArray<CClassificationResult>& results, const IProblem* problem)
{
    BObjAssert(problem != nullptr && results.Size() == problem->GetVectorCount());
    // No results give a score of 0 rather than a division by zero. Otherwise each vector counts as
    // one, whatever its weight: 3 right out of 4 give 0.75.
    if(results.IsEmpty()) {
        return 0.0;
    }
    int correct = 0;
    for(int i = 0; i < results.Size(); ++i) {
        correct += results[i].PreferredClass == problem->GetClass(i) ? 1 : 0;
    }
    return static_cast<double>(correct) / results.Size();
}

CCrossValidation::CCrossValidation(ITrainingModel& trainingModel, const IProblem* problem) :
    trainingModel(trainingModel),
    problem(problem)
{
    BObjAssert(problem != nullptr);
}

void CCrossValidation::Execute(int partsCount, TScore score, CCrossValidationResult& result, bool stratified)
{
    const int count = problem->GetVectorCount();
    // With no more parts than vectors each fold has a vector to test, and with at least two parts
    // there is something left to train on.
    BObjAssert(partsCount >= 2 && partsCount <= count && score != nullptr);
    const std::vector<int> folds = assignFolds(*problem, partsCount, stratified);
    result.Problem = problem;
    result.Folds.DeleteAll();
    for(const int fold : folds) {
        result.Folds.Add(fold);
    }
    result.Results.DeleteAll();
    // Sized in advance because results are stored by the vector's index in the whole problem,
    // which the folds do not visit in order.
    result.Results.SetSize(count);
    result.Models.DeleteAll();
    result.Scores.DeleteAll();
    for(int part = 0; part < partsCount; ++part) {
        std::vector<int> training;
        std::vector<int> test;
        for(int i = 0; i < count; ++i) {
            (folds[static_cast<std::size_t>(i)] == part ? test : training).push_back(i);
        }
        const BObj::CPtr<IModel> model = trainingModel.Train(*copyVectors(*problem, training));
        BObjAssert(model != nullptr);
        // Copied in the order of the test indexes, so element i of testResults belongs to vector i
        // of testProblem; the score function relies on that match.
        const BObj::CPtr<CMemoryProblem> testProblem = copyVectors(*problem, test);
        BObj::CArray<CClassificationResult> testResults;
        testResults.SetSize(static_cast<int>(test.size()));
        const CSparseFloatMatrixDesc matrix = problem->GetMatrix();
        for(std::size_t i = 0; i < test.size(); ++i) {
            model->Classify(matrix.GetRow(test[i]), testResults[static_cast<int>(i)]);
            result.Results[test[i]] = testResults[static_cast<int>(i)];
        }
        // Models and scores are added together, so both are indexed by the fold that was left out.
        result.Models.Add(model);
        result.Scores.Add(score(testResults, testProblem.Ptr()));
    }
}

// Scores each feature by how far its weighted sums per class stray from what the class weights
// alone predict. If two classes weigh 5 each and a feature sums to 10, all in class 0, then 5 is
// expected in each, and the score is 25 / 5 + 25 / 5 = 10.
void CalcFeaturesChiSquare(const IProblem& problem, BObj::CArray<double>& scores)
{
    const int features = problem.GetFeatureCount();
    const int classes = problem.GetClassCount();
    // Laid out feature by feature, with one sum per class: for 3 classes, feature 2 starts at
    // element 6.
    std::vector<double> observed(static_cast<std::size_t>(features) * static_cast<std::size_t>(classes), 0.0);
    std::vector<double> classWeights(static_cast<std::size_t>(classes), 0.0);
    const CSparseFloatMatrixDesc matrix = problem.GetMatrix();
    double totalWeight = 0.0;
    for(int i = 0; i < problem.GetVectorCount(); ++i) {
        const int c = problem.GetClass(i);
        const double weight = problem.GetVectorWeight(i);
        classWeights[static_cast<std::size_t>(c)] += weight;
        totalWeight += weight;
        const CFloatVectorDesc row = matrix.GetRow(i);
        for(int k = 0; k < row.Size; ++k) {
            const int feature = row.Indexes != nullptr ? row.Indexes[k] : k;
            observed[static_cast<std::size_t>(feature) * classes + c] += weight * row.Values[k];
        }
    }
    scores.DeleteAll();
    for(int f = 0; f < features; ++f) {
        const double* byClass = observed.data() + static_cast<std::size_t>(f) * classes;
        const double featureTotal = std::accumulate(byClass, byClass + classes, 0.0);
        double chiSquare = 0.0;
        // Without any weight the loop is skipped and the feature scores 0.
        for(int c = 0; c < classes && totalWeight > 0; ++c) {
            const double expected = featureTotal * classWeights[static_cast<std::size_t>(c)] / totalWeight;
            // Nothing expected, as for a feature that is 0 everywhere or a class without vectors,
            // adds nothing and would otherwise divide by zero.
            if(expected != 0.0) {
                chiSquare += (byClass[c] - expected) * (byClass[c] - expected) / expected;
            }
        }
        scores.Add(chiSquare);
    }
}

// Dispersions start at 1, so DF_Machalanobis equals DF_Euclid until they are changed. Norm is the
// squared length of the mean: (3, 4) gives 25.
CClusterCenter::CClusterCenter(const CFloatVector& mean) : Mean(mean), Disp(mean.Size(), 1.f)
{
    for(int i = 0; i < mean.Size(); ++i) {
        Norm += static_cast<double>(mean[i]) * mean[i];
    }
}

// Gathers the sums for all three distances in one pass and picks one at the end.
double CalcDistance(const CClusterCenter& center, const CFloatVector& vector, TDistanceFunc distance)
{
    BObjAssert(center.Mean.Size() == vector.Size() && center.Disp.Size() == vector.Size());
    double squares = 0.0;
    double scaled = 0.0;
    double dot = 0.0;
    double norm = 0.0;
    for(int i = 0; i < vector.Size(); ++i) {
        const double difference = static_cast<double>(vector[i]) - center.Mean[i];
        squares += difference * difference;
        // A dimension with no dispersion is left out of the scaled distance instead of dividing by
        // zero.
        scaled += center.Disp[i] > 0 ? difference * difference / center.Disp[i] : 0.0;
        dot += static_cast<double>(vector[i]) * center.Mean[i];
        norm += static_cast<double>(vector[i]) * vector[i];
    }
    switch(distance) {
        case DF_Euclid:
            // The squared distance, with no root taken: differences of 3 and 4 give 25, not 5.
            return squares;
        case DF_Machalanobis:
            return scaled;
        case DF_Cosine:
            // Both norms are squared lengths, so one root of their product serves both. Norm is
            // not computed again here, so it has to follow any change of Mean. A zero vector has
            // no direction and gets a distance of 1, as if at a right angle.
            return center.Norm > 0 && norm > 0 ? 1.0 - dot / std::sqrt(center.Norm * norm) : 1.0;
    }
    BObj::GenerateInternalErrorHere();
}

} // namespace VexML
