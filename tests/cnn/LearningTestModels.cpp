/*
 * Supplies tests with a model and a validation whose answers are easy to predict, and with helpers
 * that compose stored classifier forms piece by piece. Bytes from ModelForm can be passed to
 * WrapperForm or CalibratedForm, which put their own fields around them. LoadedWrapper and
 * StoredWrapper then take such bytes into a CClassifierWrapper and back out.
 */
#include "LearningTestModels.h"
#include "vexml/Registration.h"
#include "brioobj/Registration.h"

namespace CnnTest {

// Refuses a vector whose feature 0 is negative, leaving result untouched. Otherwise feature 1
// decides with full certainty: (0, 0.5) gives class 1 with probabilities 0 and 1, and a feature 1
// of exactly 0 gives class 0.
bool CRefusingModel::Classify(const VexML::CFloatVectorDesc& data, VexML::CClassificationResult& result) const
{
    if(data.GetValue(0) < 0) {
        return false;
    }
    const bool second = data.GetValue(1) > 0;
    result.PreferredClass = second ? 1 : 0;
    result.Probabilities.DeleteAll();
    result.Probabilities.Add(VexML::CClassificationProbability(second ? 0.0 : 1.0));
    result.Probabilities.Add(VexML::CClassificationProbability(second ? 1.0 : 0.0));
    return true;
}

void CRefusingModel::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
}

bool CConfidenceValidation::Validate(VexML::CClassificationResult& result, int value) const
{
    // The threshold is in percent and inclusive: a probability of 0.75 passes for 75 and fails for
    // 76. PreferredClass must be a valid index into Probabilities.
    return result.Probabilities[result.PreferredClass].GetValue() * 100 >= value;
}

void CConfidenceValidation::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
}

namespace {

BObj::CPtr<BObj::IObject> createRefusingModel()
{
    return BObj::CPtr<BObj::IObject>(new CRefusingModel());
}

template<class TWrite>
TBytes written(TWrite write)
{
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        write(archive);
    }
    return TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

} // namespace

VEXML_REGISTER_MODEL(CRefusingModel, "Test.Cnn.RefusingModel", &createRefusingModel);
BOBJ_REGISTER_CLASS(CConfidenceValidation, u"Test.Cnn.ConfidenceValidation");

TBytes ModelForm(BObj::CPtr<VexML::IModel> model)
{
    return written([&](BObj::CArchive& archive) { VexML::SerializeModel(archive, model); });
}

TBytes WrapperForm(int version, const BObj::CUnicodeString& description, int classesCount,
    const std::vector<int>& featureIds, const TBytes& modelForm)
{
    return written([&](BObj::CArchive& archive) {
        archive.SerializeVersion(version);
        archive << description << classesCount << static_cast<int>(featureIds.size());
        for(const int id : featureIds) {
            archive << id;
        }
        // Only version 1 stores the model's name in the external form; for other versions the
        // model's bytes go in unchanged.
        if(version != 1) {
            archive.Write(modelForm.data(), static_cast<int>(modelForm.size()));
            return;
        }
        // The 8-bit name: a compact byte count (below 254 here), then the bytes.
        const int nameLength = modelForm[0];
        const std::string name(modelForm.begin() + 1, modelForm.begin() + 1 + nameLength);
        archive.WriteExternalName(BObj::CUnicodeString(BObj::Utf8ToUtf16(name)));
        // Continues after the count byte and the name: with a 10-character name the data starts at
        // byte 11.
        archive.Write(modelForm.data() + 1 + nameLength, static_cast<int>(modelForm.size()) - 1 - nameLength);
    });
}

BObj::CPtr<Image::CClassifierWrapper> LoadedWrapper(const TBytes& bytes)
{
    BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    file.SetFileName(u"test.icp");
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    BObj::CPtr<Image::CClassifierWrapper> wrapper(new Image::CClassifierWrapper());
    wrapper->Serialize(archive);
    return wrapper;
}

TBytes StoredWrapper(Image::CClassifierWrapper& wrapper)
{
    return written([&](BObj::CArchive& archive) { wrapper.Serialize(archive); });
}

TBytes CalibratedForm(const TBytes& innerForm, BObj::IObject* validation)
{
    return written([&](BObj::CArchive& archive) {
        archive << BObj::CString("CalibratedClassifierModel");
        archive.Write(innerForm.data(), static_cast<int>(innerForm.size()));
        archive.WriteObject(validation);
    });
}

} // namespace CnnTest
