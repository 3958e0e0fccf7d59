// The linear learner. Two-class problems give an ILinearBinaryModel; more
// classes are trained one versus all.
#pragma once
#include "vexml/Svm.h"

namespace VexML {

class VEXML_EXPORT CLinear : public ITrainingModel {
public:
    enum TLossFunction { EF_SquaredHinge = 0, EF_LogReg = 1, EF_SmoothedHinge = 2, EF_L2_Regression = 3 };

    struct CParams {
        TLossFunction Function = EF_SquaredHinge;
        int MaxIterations = 1000;
        double ErrorWeight = 1.0;
        // The model's probability of class 0 is 1 / (1 + exp(A * d + B))
        // for the plane value d; both 0 stand for A = -1, B = 0.
        double SigmoidA = 0.0;
        double SigmoidB = 0.0;
        // Negative: the solver's own stopping tolerance.
        double Tolerance = -1.0;
        bool NormalizeError = false;
        // Positive: an L1 penalty of this weight takes the place of the L2 one.
        float L1Coeff = 0.f;
        int ThreadCount = 1;
        TMulticlassMode MulticlassMode = MM_OneVsAll;
    };

    explicit CLinear(const CParams& params) : params(params) {}

    void SetLog(BObj::CTextStream* newLog) { log = newLog; }
    BObj::CPtr<IModel> Train(const IProblem& problem) override;

private:
    const CParams params;
    BObj::CTextStream* log = nullptr;
};

} // namespace VexML
