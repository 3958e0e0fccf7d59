// A classic model of the ML layer, registered under the model name
// "CalibratedClassifierModel", that passes every classification to an inner
// model and can let a validation model accept or refuse the inner model's
// result. It computes no calibration of its own.
//
// Stored form (docs/archive-format.md): the inner model in the ML layer's
// model form, then the validation model as a polymorphic object (null
// allowed).
#pragma once
#include "vexml/Model.h"

namespace Image {

// Accepts or refuses a classification result; implemented by other modules
// and created by its registered class name when a calibrated model is read.
class IClassificationValidationlModel : public virtual BObj::IObject {
public:
    virtual bool Validate(VexML::CClassificationResult& result, int value) const = 0;
};

class CCalibratedClassifierModel : public VexML::IModel {
public:
    CCalibratedClassifierModel() = default;

    int GetClassCount() const override;
    using VexML::IModel::Classify;
    bool Classify(const VexML::CFloatVector& data, VexML::CClassificationResult& result) const override;
    bool Classify(const VexML::CFloatVectorDesc& data, VexML::CClassificationResult& result) const override;
    // Classifies with the inner model; a failed classification is false
    // without asking the validation model, otherwise the validation model's
    // answer for the result and `value`.
    bool ClassifyAndValidate(int value, const VexML::CSparseFloatVector& data,
        VexML::CClassificationResult& result) const;

    // Loading refuses a stored model without inner model and a validation
    // object of another kind (ERR_BAD_ARCHIVE) and then leaves the model as
    // it was.
    void Serialize(BObj::CArchive& archive) override;

private:
    BObj::CPtr<VexML::IModel> innerModel;
    BObj::CPtr<IClassificationValidationlModel> validationModel;

    const VexML::IModel& inner() const;
};

} // namespace Image
