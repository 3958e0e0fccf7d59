// The stored data of the machine-learning hypotheses classifier: the trained
// classic model and the layout of the feature vectors it was trained on.
#pragma once
#include "iddocs/HypothesesClassifier.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"
#include "vexml/Model.h"

namespace Image::IDReader {

// "Image.Analysis.IDReader.MlHypothesesClassifierData". Archive version 2
// stores the model in the machine-learning layer's current form; versions 0
// and 1 (loading only) name it as an external name, and version 0 has no
// class score count (it loads as 0).
class CMLHypothesesClassifierData : public IHypothesesClassifierData {
public:
    BObj::CUnicodeString GetClassifierName() const override;
    void Serialize(BObj::CArchive& archive) override;

    // Null in a new object.
    BObj::CPtr<VexML::IModel> Model;
    // Each 0 ... 5 (TLocationFeatureKind).
    BObj::CArray<int> LocationFeatureKinds;
    // Each 0 ... 8 (TGeometryFeatureKind).
    BObj::CArray<int> GeometryFeatureKinds;
    // -1: never recorded.
    int ClassScoreCount = -1;
};

} // namespace Image::IDReader
