// Small real models for the tests of the classic learning tools: a model that
// refuses some vectors, a validation model with a confidence threshold, and
// the stored forms of classifier wrappers and calibrated models.
#pragma once
#include "vexml/ClassicTestSupport.h"
#include "cnn/CalibratedClassifierModel.h"
#include "cnn/ClassifierWrapper.h"
#include "brioobj/UnicodeString.h"
#include <string>
#include <vector>

namespace CnnTest {

using TBytes = std::vector<BObj::BYTE>;

// Refuses (classification false) every vector whose feature 0 is negative;
// otherwise class 1 when feature 1 is positive, else class 0. Registered as
// "Test.Cnn.RefusingModel"; its stored form is a version record.
class CRefusingModel : public VexML::IModel {
public:
    int GetClassCount() const override { return 2; }
    using VexML::IModel::Classify;
    bool Classify(const VexML::CFloatVectorDesc& data, VexML::CClassificationResult& result) const override;
    void Serialize(BObj::CArchive& archive) override;
};

// Accepts a result when its preferred class has a probability of at least
// `value` percent. Registered as "Test.Cnn.ConfidenceValidation"; stored as a
// version record.
class CConfidenceValidation : public Image::IClassificationValidationlModel {
public:
    bool Validate(VexML::CClassificationResult& result, int value) const override;
    void Serialize(BObj::CArchive& archive) override;
};

// The model form of a model (its registered name, then its data).
TBytes ModelForm(BObj::CPtr<VexML::IModel> model);

// A classifier wrapper's stored form, written record by record: version 0
// and 2 hold `modelForm` as it is; version 1 holds the model's name as an
// external name before the model's data (`modelForm` minus its 8-bit name).
TBytes WrapperForm(int version, const BObj::CUnicodeString& description, int classesCount,
    const std::vector<int>& featureIds, const TBytes& modelForm);

BObj::CPtr<Image::CClassifierWrapper> LoadedWrapper(const TBytes& bytes);
TBytes StoredWrapper(Image::CClassifierWrapper& wrapper);

// A calibrated model in the model form: the name, the inner model's form,
// then the validation object.
TBytes CalibratedForm(const TBytes& innerForm, BObj::IObject* validation);

} // namespace CnnTest
