// What the classic models share: their registered names, the results of a
// two-class decision value, a problem seen as two classes, and the checked
// reading of stored counts.
#pragma once
#include "vexml/Model.h"
#include "brioobj/Archive.h"
#include <string>

namespace VexML {

constexpr const char* SvmBinaryModelName = "VexML.SvmBinaryModel";
constexpr const char* LinearBinaryModelName = "VexML.LinearBinaryModel";
constexpr const char* OneVersusAllModelName = "VexML.OneVersusAllModel";
constexpr const char* GradientBoostModelName = "VexML.GradientBoostModel";
constexpr const char* GradientBoostRegressionModelName = "VexML.GradientBoostRegressionModel";

// Two-class result: class 0 with probability `probability0`.
void SetBinaryResult(double probability0, CClassificationResult& result);
// Results of several classes from their probabilities (the first highest wins).
void SetResult(const double* probabilities, int count, CClassificationResult& result);

// Loading: a stored count in [minimum, maximum] of items of at least
// `minimumItemBytes` each that the rest of the archive can hold.
int ReadStoredCount(BObj::CArchive& archive, int minimum, int maximum, int minimumItemBytes);

// Writes a line to an optional training log.
void WriteLog(BObj::CTextStream* log, const std::string& line);

// The learners of binary models train a problem of more classes one versus
// all, and a problem of fewer than two classes is a caller's error.
BObj::CPtr<IModel> TrainOneVersusAll(ITrainingModel& binaryLearner, const IProblem& problem, BObj::CTextStream* log);

// A problem with more than two classes seen as class `positive` (class 0)
// against all others (class 1).
class COneClassProblem : public IProblem {
public:
    COneClassProblem(const IProblem& problem, int positive) : problem(problem), positive(positive) {}

    int GetClassCount() const override { return 2; }
    int GetFeatureCount() const override { return problem.GetFeatureCount(); }
    bool IsDiscreteFeature(int index) const override { return problem.IsDiscreteFeature(index); }
    int GetVectorCount() const override { return problem.GetVectorCount(); }
    int GetClass(int index) const override { return problem.GetClass(index) == positive ? 0 : 1; }
    CSparseFloatMatrixDesc GetMatrix() const override { return problem.GetMatrix(); }
    double GetVectorWeight(int index) const override { return problem.GetVectorWeight(index); }
    int GetDiscretizationValue(int index) const override { return problem.GetDiscretizationValue(index); }

private:
    const IProblem& problem;
    const int positive;
};

} // namespace VexML
