/*
 * Forwards classification to an inner model and, in ClassifyAndValidate, lets a validation object
 * decide on the inner result. Both parts arrive through Serialize, so a newly created model has to
 * be loaded before it can classify or be stored.
 */
#include "cnn/CalibratedClassifierModel.h"
#include "vexml/Registration.h"
#include "brioobj/Archive.h"

namespace Image {

int CCalibratedClassifierModel::GetClassCount() const
{
    return inner().GetClassCount();
}

bool CCalibratedClassifierModel::Classify(const VexML::CFloatVector& data, VexML::CClassificationResult& result) const
{
    return inner().Classify(data, result);
}

bool CCalibratedClassifierModel::Classify(const VexML::CFloatVectorDesc& data,
    VexML::CClassificationResult& result) const
{
    return inner().Classify(data, result);
}

// The validation model is needed only here, and only after the inner model has succeeded; a model
// loaded with a null one still serves the plain Classify calls.
bool CCalibratedClassifierModel::ClassifyAndValidate(int value, const VexML::CSparseFloatVector& data,
    VexML::CClassificationResult& result) const
{
    if(!inner().Classify(data, result)) {
        return false;
    }
    BObjAssert(validationModel != nullptr);
    return validationModel->Validate(result, value);
}

void CCalibratedClassifierModel::Serialize(BObj::CArchive& archive)
{
    if(archive.IsStoring()) {
        BObjAssert(innerModel != nullptr);
        VexML::SerializeModel(archive, innerModel);
        archive.WriteObject(validationModel.Ptr());
        return;
    }
    // Both parts go into locals first and reach the members at the end, so an error raised midway
    // changes nothing.
    BObj::CPtr<VexML::IModel> storedInner;
    VexML::SerializeModel(archive, storedInner);
    if(storedInner == nullptr) {
        archive.GenerateBadArchive();
    }
    const BObj::CPtr<BObj::IObject> stored = archive.ReadObject();
    auto* storedValidation = dynamic_cast<IClassificationValidationlModel*>(stored.Ptr());
    // The cast gives null both for a null object, which is allowed, and for an object of another
    // class; testing the object itself tells them apart.
    if(stored != nullptr && storedValidation == nullptr) {
        archive.GenerateBadArchive();
    }
    innerModel = storedInner;
    validationModel = storedValidation;
}

const VexML::IModel& CCalibratedClassifierModel::inner() const
{
    BObjAssert(innerModel != nullptr);
    return *innerModel;
}

namespace {

BObj::CPtr<BObj::IObject> createCalibratedClassifierModel()
{
    return BObj::CPtr<BObj::IObject>(new CCalibratedClassifierModel());
}

} // namespace

VEXML_REGISTER_MODEL(CCalibratedClassifierModel, "CalibratedClassifierModel", &createCalibratedClassifierModel);

} // namespace Image
