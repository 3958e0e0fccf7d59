#include "classifiers/ImageClassifierWithCnnFeatures.h"
#include "cnn/CalibratedClassifierModel.h"
#include "brioobj/Archive.h"
#include "brioobj/Registration.h"

namespace Image {

namespace {

constexpr double ProbabilityTolerance = 1e-6;

} // namespace

CImageClassProbability::CImageClassProbability(double probability, int classId)
    : Probability(probability), ClassId(classId)
{
    BObjAssert(probability + ProbabilityTolerance > 0 && probability - ProbabilityTolerance <= 1);
}

CModelForClassifierWithCnnFeatures::CModelForClassifierWithCnnFeatures(
    const BObj::CPtr<VexML::IModel>& classicModel, const BObj::CPtr<CCnnFeaturesExtractor>& extractor,
    const BObj::CMap<int, int>& classMap)
    : extractor(extractor), classicModel(classicModel), classMap(classMap)
{
    BObjAssert(classicModel != nullptr && extractor != nullptr);
}

int CModelForClassifierWithCnnFeatures::ClassIdOf(int index) const
{
    BObjAssert(index >= 0 && index < classMap.Size());
    const int* id = classMap.Lookup(index);
    BObjAssert(id != nullptr);
    return *id;
}

void CModelForClassifierWithCnnFeatures::Serialize(BObj::CArchive& archive)
{
    const int version = archive.SerializeVersion(1);
    if(archive.IsStoring()) {
        archive.WriteObject(extractor.Ptr());
        VexML::SerializeModel(archive, classicModel);
        archive << classMap.Size();
        for(const auto& entry : classMap) {
            archive << entry.Key << entry.Value;
        }
        return;
    }
    const BObj::CPtr<BObj::IObject> object = archive.ReadObject();
    BObj::CPtr<CCnnFeaturesExtractor> loadedExtractor;
    if(object != nullptr) {
        loadedExtractor = dynamic_cast<CCnnFeaturesExtractor*>(object.Ptr());
        if(loadedExtractor == nullptr) {
            archive.GenerateBadArchive();
        }
    }
    BObj::CPtr<VexML::IModel> loadedModel;
    if(version == 1) {
        VexML::SerializeModel(archive, loadedModel);
    } else {
        VexML::LoadFmlModel(archive, loadedModel);
    }
    int count = 0;
    archive >> count;
    archive.CheckStoredCount(count, 8);
    BObj::CMap<int, int> loadedMap;
    for(int i = 0; i < count; ++i) {
        int index = 0;
        int id = 0;
        archive >> index >> id;
        if(index < 0 || index >= count || loadedMap.Has(index)) {
            archive.GenerateBadArchive();
        }
        loadedMap.Set(index, id);
    }
    extractor = loadedExtractor;
    classicModel = loadedModel;
    classMap = std::move(loadedMap);
}

void CImageClassifierWithCnnFeatures::SetModel(IImageClassifierModelWithCnnFeatures* newModel)
{
    BObjAssert(newModel != nullptr);
    auto* typed = dynamic_cast<CModelForClassifierWithCnnFeatures*>(newModel);
    BObjAssert(typed != nullptr);
    model = typed;
}

const CModelForClassifierWithCnnFeatures& CImageClassifierWithCnnFeatures::checkedModel() const
{
    BObjAssert(model != nullptr && model->GetExtractor() != nullptr && model->GetClassicModel() != nullptr);
    return *model;
}

void CImageClassifierWithCnnFeatures::ClassifyValidated(IImage* image, int validationArgument,
                                                        CImageClassProbability& result)
{
    const CModelForClassifierWithCnnFeatures& current = checkedModel();
    const VexML::CSparseFloatVector features = current.GetExtractor()->CalculateSparseFeatures(image);
    const auto* calibrated = dynamic_cast<const CCalibratedClassifierModel*>(current.GetClassicModel().Ptr());
    BObjAssert(calibrated != nullptr);
    VexML::CClassificationResult classification;
    if(!calibrated->ClassifyAndValidate(validationArgument, features, classification)) {
        result.ClassId = -1;
        result.Probability = 0.0;
        return;
    }
    const int preferred = classification.PreferredClass;
    BObjAssert(preferred >= 0 && preferred < classification.Probabilities.Size());
    result.ClassId = current.ClassIdOf(preferred);
    result.Probability = classification.Probabilities[preferred].GetValue();
}

void CImageClassifierWithCnnFeatures::ClassifyFeatures(const BObj::CArray<double>& features,
                                                       BObj::CArray<CImageClassProbability>& result)
{
    const CModelForClassifierWithCnnFeatures& current = checkedModel();
    BObjAssert(features.Size() == current.GetExtractor()->GetFeaturesCount());
    classifyAll(SparseFeaturesOf(features), result);
}

void CImageClassifierWithCnnFeatures::ClassifyImage(IImage* image, BObj::CArray<CImageClassProbability>& result)
{
    const CModelForClassifierWithCnnFeatures& current = checkedModel();
    classifyAll(current.GetExtractor()->CalculateSparseFeatures(image), result);
}

void CImageClassifierWithCnnFeatures::classifyAll(const VexML::CSparseFloatVector& features,
                                                  BObj::CArray<CImageClassProbability>& result) const
{
    result.DeleteAll();
    const CModelForClassifierWithCnnFeatures& current = checkedModel();
    const VexML::IModel& classic = *current.GetClassicModel();
    if(const auto* oneVersusAll = dynamic_cast<const VexML::IOneVersusAllModel*>(&classic)) {
        const BObj::CArray<BObj::CPtr<VexML::IModel>>& binaryModels = oneVersusAll->GetModels();
        for(int i = 0; i < binaryModels.Size(); ++i) {
            VexML::CClassificationResult binary;
            const bool classified = binaryModels[i]->Classify(features, binary);
            BObjAssert(classified);
            BObjAssert(!binary.Probabilities.IsEmpty());
            result.Add(CImageClassProbability(binary.Probabilities[0].GetValue(), current.ClassIdOf(i)));
        }
        return;
    }
    VexML::CClassificationResult classification;
    classic.Classify(features, classification);
    for(int i = 0; i < classification.Probabilities.Size(); ++i) {
        result.Add(CImageClassProbability(classification.Probabilities[i].GetValue(), current.ClassIdOf(i)));
    }
}

BObj::CPtr<IImageCnnFeaturesCalculator> CImageClassifierWithCnnFeatures::CreateFeaturesCalculator()
{
    return new CCnnFeaturesExtractorWrapper(checkedModel().GetExtractor());
}

BOBJ_REGISTER_CLASS(CModelForClassifierWithCnnFeatures, ImageClassifierWithCnnFeaturesModelClassName);
BOBJ_REGISTER_CLASS(CImageClassifierWithCnnFeatures, ImageClassifierWithCnnFeaturesClassName);

} // namespace Image
