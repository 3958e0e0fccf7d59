// Small real models of the machine-learning layer for the quality estimator
// tests, trained here over one input feature in [0, 1]: a boosted regression
// of 1 - x and a logistic classifier whose class 0 lies above a bound.
#pragma once
#include "pagequality/QualityFeaturesEstimator.h"
#include "vexml/GradientBoost.h"
#include "vexml/Linear.h"
#include "vexml/Problem.h"

namespace AssessmentTest {

inline BObj::CPtr<VexML::IRegressionModel> TrainOneMinusRegression()
{
    VexML::CMemoryRegressionProblem problem(1);
    for(int i = 0; i <= 40; i++) {
        VexML::CFloatVector point(1);
        point.SetAt(0, static_cast<float>(i) / 40);
        problem.Add(point, 1.0, 1.0 - static_cast<double>(i) / 40);
    }
    VexML::CGradientBoost::CParams params;
    params.IterationsCount = 60;
    params.LearningRate = 0.3f;
    params.MaxTreeDepth = 3;
    return VexML::CGradientBoost(params).TrainRegression(problem);
}

inline BObj::CPtr<VexML::IModel> TrainAboveBoundClassifier(float bound = 0.5f)
{
    VexML::CMemoryProblem problem(1, 2);
    for(int i = 0; i <= 40; i++) {
        VexML::CFloatVector point(1);
        point.SetAt(0, static_cast<float>(i) / 40);
        problem.Add(point.GetDesc(), 1.0, static_cast<float>(i) / 40 > bound ? 0 : 1);
    }
    VexML::CLinear::CParams params;
    params.Function = VexML::CLinear::EF_LogReg;
    params.ErrorWeight = 100.0;
    return VexML::CLinear(params).Train(problem);
}

// An estimator over one feature with the given model, thresholds and
// collector settings (block size 8, edge level 50 %, maximum ink 60 %).
inline BObj::CPtr<Image::CQualityFeaturesEstimator> MakeEstimator(int feature, BObj::IObject* model)
{
    BObj::CPtr<Image::CQualityFeaturesEstimator> estimator(new Image::CQualityFeaturesEstimator());
    estimator->FeatureIndexes.Add(feature);
    estimator->VerdictThresholds.Add(0.8f);
    estimator->VerdictThresholds.Add(0.5f);
    estimator->VerdictThresholds.Add(0.2f);
    estimator->CollectorBlockSize = 8;
    estimator->CollectorEdgeLevelPercent = 50;
    estimator->CollectorMaxInkPercent = 60;
    estimator->Model = model;
    return estimator;
}

} // namespace AssessmentTest
