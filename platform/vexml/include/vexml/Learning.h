// Classic learning tools: one-versus-all training, cross-validation, score
// functions, feature scores and distances to cluster centres.
#pragma once
#include "vexml/Model.h"

namespace VexML {

// Trains one binary model per class (that class against all others) with
// the given learner, which it does not own.
class VEXML_EXPORT COneVersusAll : public ITrainingModel {
public:
    explicit COneVersusAll(ITrainingModel& binaryClassifier) : binaryClassifier(binaryClassifier) {}

    void SetLog(BObj::CTextStream* newLog) { log = newLog; }
    BObj::CPtr<IModel> Train(const IProblem& problem) override;

private:
    ITrainingModel& binaryClassifier;
    BObj::CTextStream* log = nullptr;
};

// A score of the results of a problem's vectors (one per vector, in order).
using TScore = double (*)(const BObj::CArray<CClassificationResult>& results, const IProblem* problem);

// The share of vectors whose preferred class is their class.
VEXML_EXPORT double AccuracyScore(const BObj::CArray<CClassificationResult>& results, const IProblem* problem);

struct CCrossValidationResult {
    BObj::CPtr<const IProblem> Problem;
    // The fold of every vector, and its result from the model of that fold.
    BObj::CArray<int> Folds;
    BObj::CArray<CClassificationResult> Results;
    BObj::CArray<BObj::CPtr<IModel>> Models;
    // One score per fold.
    BObj::CArray<double> Scores;
};

// k-fold cross-validation: vector v belongs to fold v mod k, or, stratified,
// the vectors of each class are dealt out to the folds in turn.
class VEXML_EXPORT CCrossValidation {
public:
    CCrossValidation(ITrainingModel& trainingModel, const IProblem* problem);

    // Trains on all folds but one and scores the model on that one, for
    // every fold; 2 <= partsCount <= vector count.
    void Execute(int partsCount, TScore score, CCrossValidationResult& result, bool stratified);

private:
    ITrainingModel& trainingModel;
    BObj::CPtr<const IProblem> problem;
};

// The chi-square statistic of every feature against the classes, from the
// weighted sums of the feature's values per class.
VEXML_EXPORT void CalcFeaturesChiSquare(const IProblem& problem, BObj::CArray<double>& scores);

struct CClusterCenter {
    CFloatVector Mean;
    CFloatVector Disp;
    double Norm = 0.0;
    double Weight = 0.0;

    CClusterCenter() = default;
    // The centre of one mean: unit dispersions, the mean's squared norm.
    VEXML_EXPORT explicit CClusterCenter(const CFloatVector& mean);
};

enum TDistanceFunc {
    // The squared Euclidean distance.
    DF_Euclid = 0,
    // The squared distance scaled by the centre's dispersions.
    DF_Machalanobis = 1,
    // 1 - the cosine of the angle between the mean and the vector.
    DF_Cosine = 2
};

VEXML_EXPORT double CalcDistance(const CClusterCenter& center, const CFloatVector& vector, TDistanceFunc distance);

} // namespace VexML
