// The gradient boosting learner over decision trees; its classification
// models are IGradientBoostModel for any number of classes, its regression
// models IRegressionModel.
#pragma once
#include "vexml/Model.h"

namespace VexML {

class CRandom;

class VEXML_EXPORT CGradientBoost : public ITrainingModel {
public:
    enum TLossFunction { LF_Binomial = 0, LF_Exponential = 1, LF_SquaredHinge = 2, LF_L2 = 3 };
    enum TTreeBuilder { GBTB_Full = 0, GBTB_FastHist = 1 };

    struct CParams {
        TLossFunction LossFunction = LF_Binomial;
        int IterationsCount = 100;
        float LearningRate = 0.1f;
        float Subsample = 1.f;
        float Subfeature = 1.f;
        // Seeds the training when set; null trains with seed 0.
        CRandom* Random = nullptr;
        int MaxTreeDepth = 10;
        // -1: no limit.
        int MaxNodesCount = -1;
        float L1RegFactor = 0.f;
        float L2RegFactor = 1.f;
        float PruneCriterion = 0.f;
        int ThreadCount = 1;
        TTreeBuilder TreeBuilder = GBTB_Full;
        int MaxBins = 32;
        float MinSubsetWeight = 0.f;
    };

    explicit CGradientBoost(const CParams& params) : params(params) {}

    void SetLog(BObj::CTextStream* newLog) { log = newLog; }
    BObj::CPtr<IModel> Train(const IProblem& problem) override;
    // Least squares on the problem's values, whatever the loss function.
    BObj::CPtr<IRegressionModel> TrainRegression(const IRegressionProblem& problem);

private:
    const CParams params;
    BObj::CTextStream* log = nullptr;
};

} // namespace VexML
