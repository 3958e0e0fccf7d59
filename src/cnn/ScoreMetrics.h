// Scores of classification runs: the support-weighted F1 score of predicted
// classes against a problem's classes (the score function given to the ML
// layer's cross-validation), and the statistics and order of the fold scores
// by which the cross-validation search compares models.
#pragma once
#include "vexml/Learning.h"

namespace Image {

// The F1 score of every class weighted by its share of the vectors: per class
// precision TP / (TP + FP) and recall TP / (TP + FN) (1 when the denominator
// is 0), F1 = 2PR / (P + R) (0 when P + R is 0). `results` holds one result
// per vector of the problem, in its order; vector weights play no part. A
// preferred class outside the problem's classes is a miss of the vector's
// class and a false positive of no class.
double CalculateWeightedF1Score(const BObj::CArray<VexML::CClassificationResult>& results,
    const VexML::IProblem* problem);
// The score of the cross-validation search: the weighted F1 score.
double CalculateClassificationScore(const BObj::CArray<VexML::CClassificationResult>& results,
    const VexML::IProblem* problem);

struct CScoreStatistics {
    double Min = 1.0;
    double Max = -1.0;
    double Mean = 0.0;
};

// The least, the greatest and the mean of the fold scores (the mean of no
// folds is not a number).
CScoreStatistics CalculateScoreStatistics(const VexML::CCrossValidationResult& result);
// Whether `a` is strictly better than `b`: the higher mean, then the higher
// minimum, then the higher maximum.
bool IsBetterScore(const CScoreStatistics& a, const CScoreStatistics& b);

} // namespace Image
