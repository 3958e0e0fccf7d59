// Classic models: what they answer, the interfaces of trained models and
// learners, and the archive form of a model.
#pragma once
#include "vexml/Export.h"
#include "vexml/Problem.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"

namespace BObj {
class CArchive;
class CTextStream;
}

namespace VexML {

struct CClassificationProbability {
    double Value = 0.0;

    CClassificationProbability() = default;
    explicit CClassificationProbability(double value) : Value(value) {}
    double GetValue() const { return Value; }
};

struct CClassificationResult {
    int PreferredClass = 0;
    CClassificationProbability ExceptionProbability;
    // One per class, in class order.
    BObj::CArray<CClassificationProbability> Probabilities;
};

// A trained classifier.
class VEXML_EXPORT IModel : public virtual BObj::IObject {
public:
    virtual int GetClassCount() const = 0;
    virtual bool Classify(const CFloatVector& data, CClassificationResult& result) const;
    // The dense and sparse forms are classified through the description.
    virtual bool Classify(const CSparseFloatVector& data, CClassificationResult& result) const;
    virtual bool Classify(const CFloatVectorDesc& data, CClassificationResult& result) const = 0;
};

// A trained regression.
class VEXML_EXPORT IRegressionModel : public virtual BObj::IObject {
public:
    virtual double Predict(const CFloatVectorDesc& data) const = 0;
    double Predict(const CFloatVector& data) const { return Predict(data.GetDesc()); }
    double Predict(const CSparseFloatVector& data) const { return Predict(data.GetDesc()); }
};

// A two-class linear model: class 0 where the plane's value is positive.
class ILinearBinaryModel : public IModel {
public:
    // The feature weights followed by the free term.
    virtual CFloatVector GetPlane() const = 0;
};

// One binary model per class; binary model i gives the probability of
// class i as the first entry of its probabilities.
class IOneVersusAllModel : public IModel {
public:
    virtual const BObj::CArray<BObj::CPtr<IModel>>& GetModels() const = 0;
};

// A boosted tree ensemble that can also classify step by step.
class IGradientBoostModel : public IModel {
public:
    virtual int GetIterationsCount() const = 0;
    // Replaces `results` with the classifications after 1, 2, ... iterations.
    virtual bool ClassifyEx(const CFloatVectorDesc& data, BObj::CArray<CClassificationResult>& results) const = 0;
};

// A learner with fixed parameters; owned by a plain pointer.
class ITrainingModel {
public:
    virtual BObj::CPtr<IModel> Train(const IProblem& problem) = 0;
    virtual ~ITrainingModel() = default;
};

// The model form inside an archive: the registered model name as an 8-bit
// string (empty for no model), then the model's own data. Loading refuses a
// model of another kind than the pointer's as bad data; the IObject forms
// take a classifier or a regression.
VEXML_EXPORT void SerializeModel(BObj::CArchive& archive, BObj::CPtr<IModel>& model);
VEXML_EXPORT void SerializeModel(BObj::CArchive& archive, BObj::CPtr<IRegressionModel>& model);
VEXML_EXPORT void SerializeModel(BObj::CArchive& archive, BObj::CPtr<BObj::IObject>& model);
// Reads the older form, the name as an external name.
VEXML_EXPORT void LoadFmlModel(BObj::CArchive& archive, BObj::CPtr<IModel>& model);
VEXML_EXPORT void LoadFmlModel(BObj::CArchive& archive, BObj::CPtr<IRegressionModel>& model);
VEXML_EXPORT void LoadFmlModel(BObj::CArchive& archive, BObj::CPtr<BObj::IObject>& model);

} // namespace VexML
