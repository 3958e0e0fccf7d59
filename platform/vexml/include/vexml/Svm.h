// The SVM learner. Two-class problems give a binary model; more classes are
// trained one versus all.
#pragma once
#include "vexml/Model.h"

namespace VexML {

enum TMulticlassMode { MM_SingleClassifier = 0, MM_OneVsAll = 1, MM_OneVsOne = 2 };

class VEXML_EXPORT CSvm : public ITrainingModel {
public:
    enum TKernelType { KT_Linear = 0, KT_Poly = 1, KT_RBF = 2, KT_Sigmoid = 3 };

    struct CParams {
        TKernelType KernelType = KT_Linear;
        double ErrorWeight = 1.0;
        int MaxIterations = 10000;
        int Degree = 1;
        double Gamma = 1.0;
        double Coeff0 = 1.0;
        double Tolerance = 0.1;
        bool DoShrinking = true;
        int ThreadCount = 1;
        TMulticlassMode MulticlassMode = MM_OneVsAll;
    };

    explicit CSvm(const CParams& params) : params(params) {}

    // The stream is kept as a plain pointer without a reference, so the caller must keep it alive
    // until training is over; null, the initial value, means no log.
    void SetLog(BObj::CTextStream* newLog) { log = newLog; }
    BObj::CPtr<IModel> Train(const IProblem& problem) override;

private:
    // A copy taken at construction and never changed, so another set of parameters needs another
    // learner object.
    const CParams params;
    BObj::CTextStream* log = nullptr;
};

} // namespace VexML
