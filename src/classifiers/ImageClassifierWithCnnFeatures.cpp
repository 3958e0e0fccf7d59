/*
 * Turns an image or a ready feature vector into class probabilities, and stores and loads the
 * model this needs. An image first passes through the extractor; the sparse vector then goes to
 * classProbabilities, whose answers are paired by position with the identifiers of the class map.
 * ClassifyValidated takes another path and asks a calibrated model for one preferred class.
 * Loading runs classProbabilities on a zero vector before it accepts a model. SetModel has to come
 * first, since the classifying calls start from checkedModel.
 */
#include "classifiers/ImageClassifierWithCnnFeatures.h"
#include "cnn/CalibratedClassifierModel.h"
#include "brioobj/Archive.h"
#include "brioobj/Registration.h"

namespace Image {

namespace {

constexpr double ProbabilityTolerance = 1e-6;

// Tolerates rounding just outside the unit interval: 1.0000005 passes, 1.00001 does not. NaN fails
// the comparisons and is refused.
bool isProbability(double probability)
{
    return probability + ProbabilityTolerance > 0 && probability - ProbabilityTolerance <= 1;
}

// The probability of every internal class of the features, in class order:
// the first entry of each binary model's answer for a one-versus-all model,
// else the classic model's probabilities (its success flag not consulted).
// False when a binary model fails or answers no probability.
bool classProbabilities(const VexML::IModel& classic, const VexML::CSparseFloatVector& features,
                        BObj::CArray<double>& probabilities)
{
    probabilities.DeleteAll();
    if(const auto* oneVersusAll = dynamic_cast<const VexML::IOneVersusAllModel*>(&classic)) {
        for(const BObj::CPtr<VexML::IModel>& binaryModel : oneVersusAll->GetModels()) {
            VexML::CClassificationResult binary;
            // Leaving early keeps the answers gathered so far in the array, so a caller must not
            // use it after false.
            if(!binaryModel->Classify(features, binary) || binary.Probabilities.IsEmpty()) {
                return false;
            }
            probabilities.Add(binary.Probabilities[0].GetValue());
        }
        return true;
    }
    VexML::CClassificationResult classification;
    classic.Classify(features, classification);
    for(const VexML::CClassificationProbability& probability : classification.Probabilities) {
        probabilities.Add(probability.GetValue());
    }
    return true;
}

// Counts the binary models of a one-versus-all model, matching the one entry per binary model that
// classProbabilities adds. Both functions have to branch on the same test.
int classCountOf(const VexML::IModel& classic)
{
    if(const auto* oneVersusAll = dynamic_cast<const VexML::IOneVersusAllModel*>(&classic)) {
        return oneVersusAll->GetModels().Size();
    }
    return classic.GetClassCount();
}

// What classification needs of a loaded model: an initialised extractor, a
// classic model with one class per map entry, and an answer of that many
// probabilities for the features of a blank image's size (all zero). A
// classic model that raises its own precondition on such a vector cannot
// serve the extractor's features either.
bool isUsableModel(const CCnnFeaturesExtractor* extractor, const VexML::IModel* classic,
                   const BObj::CMap<int, int>& classMap)
{
    if(extractor == nullptr || !extractor->IsInitialized() || classic == nullptr || classMap.Size() < 1 ||
       classCountOf(*classic) != classMap.Size()) {
        return false;
    }
    BObj::CArray<double> zeros;
    zeros.SetSize(extractor->GetFeaturesCount());
    BObj::CArray<double> probabilities;
    try {
        if(!classProbabilities(*classic, SparseFeaturesOf(zeros), probabilities)) {
            return false;
        }
    } catch(const BObj::CInternalError&) {
        return false;
    }
    // The count compared earlier is the one the model declares; this one is what it really
    // answers. classifyAll looks up an identifier for each answer, so a surplus entry would end in
    // the assertion of ClassIdOf.
    if(probabilities.Size() != classMap.Size()) {
        return false;
    }
    for(const double probability : probabilities) {
        if(!isProbability(probability)) {
            return false;
        }
    }
    return true;
}

} // namespace

CImageClassProbability::CImageClassProbability(double probability, int classId)
    : Probability(probability), ClassId(classId)
{
    BObjAssert(isProbability(probability));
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
    // Holds for an index in range as long as the map's keys are exactly 0 .. size - 1. Loading
    // enforces this; a caller of the constructor has to supply such a map.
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
    // Eight bytes is the size of one entry, two int32 values. The count is checked before the loop
    // relies on it.
    archive.CheckStoredCount(count, 8);
    BObj::CMap<int, int> loadedMap;
    for(int i = 0; i < count; ++i) {
        int index = 0;
        int id = 0;
        archive >> index >> id;
        // When count entries are all in range and none repeats, the keys can only be 0 .. count -
        // 1. For a count of 3 the order 2, 0, 1 loads, while 0, 1, 1 is refused at the second 1.
        if(index < 0 || index >= count || loadedMap.Has(index)) {
            archive.GenerateBadArchive();
        }
        loadedMap.Set(index, id);
    }
    if(!isUsableModel(loadedExtractor.Ptr(), loadedModel.Ptr(), loadedMap)) {
        archive.GenerateBadArchive();
    }
    // Everything was read into locals up to here, so a refusal on the way leaves the members as
    // they were.
    extractor = loadedExtractor;
    classicModel = loadedModel;
    classMap = std::move(loadedMap);
}

void CImageClassifierWithCnnFeatures::SetModel(IImageClassifierModelWithCnnFeatures* newModel)
{
    BObjAssert(newModel != nullptr);
    // Only this one implementation of the interface is accepted. The assertion comes before the
    // assignment, so a wrong argument does not displace the previous model.
    auto* typed = dynamic_cast<CModelForClassifierWithCnnFeatures*>(newModel);
    BObjAssert(typed != nullptr);
    model = typed;
}

const CModelForClassifierWithCnnFeatures& CImageClassifierWithCnnFeatures::checkedModel() const
{
    // A default-constructed model has neither extractor nor classic model, so having a model set
    // is not enough. The test is repeated on each call because SetModel does not look at the
    // contents.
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
        // A refusal is a normal outcome, not an error: the caller recognises it by the identifier
        // -1.
        result.ClassId = -1;
        result.Probability = 0.0;
        return;
    }
    // The preferred class is an internal index, used both as the map key and as the position of
    // its probability. With a map of 0 to 17 and 1 to 4, a preferred class of 1 gives identifier 4
    // and the second probability.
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
    BObj::CArray<double> probabilities;
    BObjAssert(classProbabilities(*current.GetClassicModel(), features, probabilities));
    // Position i of the answers is internal class i, so the results stay in class order and are
    // not sorted by probability.
    for(int i = 0; i < probabilities.Size(); ++i) {
        result.Add(CImageClassProbability(probabilities[i], current.ClassIdOf(i)));
    }
}

BObj::CPtr<IImageCnnFeaturesCalculator> CImageClassifierWithCnnFeatures::CreateFeaturesCalculator()
{
    // The calculator shares the model's extractor: a later change of crop mode on that extractor
    // affects it, whereas another SetModel leaves it on the old one.
    return new CCnnFeaturesExtractorWrapper(checkedModel().GetExtractor());
}

BOBJ_REGISTER_CLASS(CModelForClassifierWithCnnFeatures, ImageClassifierWithCnnFeaturesModelClassName);
BOBJ_REGISTER_CLASS(CImageClassifierWithCnnFeatures, ImageClassifierWithCnnFeaturesClassName);

} // namespace Image
