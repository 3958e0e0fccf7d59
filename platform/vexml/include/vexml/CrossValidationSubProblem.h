// One part of a problem, or everything but that part, seen as a problem of
// its own without copying vectors. Vector v of the whole problem belongs to
// part v mod partsCount: parts are formed by position, without shuffling.
#pragma once
#include "vexml/Problem.h"
#include "brioobj/Ptr.h"
#include <vector>

namespace VexML {

class VEXML_EXPORT CCrossValidationSubProblem : public IProblem {
public:
    // The whole problem is required, 2 <= partsCount and 0 <= partIndex <
    // partsCount (internal errors). `isTestSet`: the view shows the part
    // itself; otherwise it shows every other vector.
    CCrossValidationSubProblem(const IProblem* wholeProblem, int partsCount, int partIndex, bool isTestSet);

    int GetClassCount() const override { return problem->GetClassCount(); }
    int GetFeatureCount() const override { return problem->GetFeatureCount(); }
    bool IsDiscreteFeature(int index) const override { return problem->IsDiscreteFeature(index); }
    int GetVectorCount() const override { return vectorCount; }
    int GetClass(int index) const override { return problem->GetClass(TranslateIndex(index)); }
    CSparseFloatMatrixDesc GetMatrix() const override { return matrix; }
    double GetVectorWeight(int index) const override { return problem->GetVectorWeight(TranslateIndex(index)); }
    int GetDiscretizationValue(int index) const override { return problem->GetDiscretizationValue(index); }

    // The whole problem's index of this view's vector `index`; an index
    // outside [0, vector count) is an internal error.
    int TranslateIndex(int index) const;

private:
    const BObj::CPtr<const IProblem> problem;
    const int partsCount;
    const int partIndex;
    const bool isTestSet;
    const int vectorCount;
    std::vector<int> pointerB;
    std::vector<int> pointerE;
    // The whole problem's columns and values at the translated rows.
    CSparseFloatMatrixDesc matrix;
};

} // namespace VexML
