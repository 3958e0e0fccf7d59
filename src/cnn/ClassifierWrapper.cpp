/*
 * Reads a stored classifier with its feature list and answers class queries from it. Serialize
 * sets the loaded flag once all parts are in place, and the other methods assert that flag, so a
 * successful load has to come first.
 */
#include "cnn/ClassifierWrapper.h"
#include "brioobj/Archive.h"

namespace Image {

void CClassifierWrapper::Serialize(BObj::CArchive& archive)
{
    if(archive.IsStoring()) {
        BObjAssert(loaded);
        archive.SerializeVersion(version);
        archive << description << classesCount << featureIds;
        VexML::SerializeModel(archive, model);
        return;
    }
    // The stored version goes into a local and the member keeps its value, so a wrapper read from
    // version 1 is later written in the current form.
    const int storedVersion = archive.SerializeVersion(version);
    BObj::CUnicodeString storedDescription;
    int storedClassesCount = 0;
    BObj::CArray<int> storedFeatureIds;
    archive >> storedDescription >> storedClassesCount >> storedFeatureIds;
    if(storedClassesCount < 0) {
        archive.GenerateBadArchive();
    }
    BObj::CPtr<VexML::IModel> storedModel;
    // Only the model's form depends on the version; the fields before it are read alike for both.
    if(storedVersion == externalNameVersion) {
        VexML::LoadFmlModel(archive, storedModel);
    } else {
        VexML::SerializeModel(archive, storedModel);
    }
    description = storedDescription;
    classesCount = storedClassesCount;
    storedFeatureIds.MoveTo(featureIds);
    model = storedModel;
    loaded = true;
}

int CClassifierWrapper::Classify(const BObj::CArray<double>& features) const
{
    BObjAssert(loaded);
    // Values are matched to feature ids by position alone, so the count is all that can be checked
    // here.
    BObjAssert(features.Size() == featureIds.Size());
    VexML::CFloatVector vector(features.Size());
    for(int i = 0; i < features.Size(); ++i) {
        vector.SetAt(i, static_cast<float>(features[i]));
    }
    // This reference keeps the model alive for the length of the call.
    const BObj::CPtr<VexML::IModel> held = model;
    BObjAssert(held != nullptr);
    VexML::CClassificationResult result;
    BObjAssert(held->Classify(vector, result));
    return result.PreferredClass;
}

BObj::CUnicodeString CClassifierWrapper::GetDescription() const
{
    BObjAssert(loaded);
    return description;
}

void CClassifierWrapper::GetFeatureIds(BObj::CArray<int>& ids) const
{
    BObjAssert(loaded);
    featureIds.CopyTo(ids);
}

int CClassifierWrapper::GetClassesCount() const
{
    BObjAssert(loaded);
    return classesCount;
}

int CClassifierWrapper::GetFeaturesCount() const
{
    BObjAssert(loaded);
    return featureIds.Size();
}

} // namespace Image
