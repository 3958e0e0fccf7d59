// A training problem that shows another one without its classes of too few
// vectors, the remaining classes renumbered from 0 in their order: k-fold
// cross-validation needs at least k vectors of every class.
#pragma once
#include "vexml/Problem.h"
#include "brioobj/Array.h"
#include "brioobj/Map.h"
#include "brioobj/Ptr.h"

namespace Image {

class CNoSmallClassesProblem : public VexML::IProblem {
public:
    explicit CNoSmallClassesProblem(const VexML::IProblem* problem);

    // Keeps the classes of at least `minClassSize` vectors; false (and an
    // empty view) when fewer than two classes are kept.
    bool Filter(int minClassSize);

    int GetClassCount() const override { return keptClassCount; }
    int GetFeatureCount() const override { return viewedProblem->GetFeatureCount(); }
    bool IsDiscreteFeature(int index) const override { return viewedProblem->IsDiscreteFeature(index); }
    int GetVectorCount() const override { return vectorIndices.Size(); }
    int GetClass(int index) const override;
    VexML::CSparseFloatMatrixDesc GetMatrix() const override { return rows.GetDesc(); }
    double GetVectorWeight(int index) const override;
    int GetDiscretizationValue(int index) const override { return viewedProblem->GetDiscretizationValue(index); }

private:
    int minClassSize = 0;
    const BObj::CPtr<const VexML::IProblem> viewedProblem;
    VexML::CSparseFloatMatrix rows;
    BObj::CMap<int, int> classSizes;
    BObj::CMap<int, int> classMap;
    int keptClassCount = 0;
    BObj::CArray<int> vectorIndices;

    void clear();
};

} // namespace Image
