/*
 * Turns labelled samples into sparse feature vectors and trains a classifier on them. SetParams
 * prepares the extractor and a default learner and clears the samples; AddImage and AddFeatures
 * then append vectors under internal class indexes, and SelectModel may replace the learner. Train
 * builds a problem from the vectors and weights, runs the current learner and hands over a map
 * from internal indexes back to the caller's class ids. Vectors, weights and problems use the
 * internal index; caller ids appear only at the public methods and in that final map.
 */
#include "classifiers/ImageClassifierWithCnnFeaturesTrainer.h"
#include "classifiers/DistoredImagesFeaturesProblem.h"
#include "vexml/Learning.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <cmath>

namespace Image {

namespace {

// Indexed by the numeric trainer type, so the order must follow the enum. The names are also what
// Serialize writes, so changing one makes archives stored with the old name unreadable.
const char16_t* const TypeNames[] = {u"CompressedMobile", u"FastScans", u"PreciseScans"};
constexpr int TypesCount = 3;

bool isKnownType(int type)
{
    return type >= 0 && type < TypesCount;
}

} // namespace

BObj::CUnicodeString CnnFeaturesClassifierTypeName(TCnnFeaturesClassifierType type)
{
    BObjAssert(isKnownType(type));
    return TypeNames[type];
}

void CImageClassifierModelWithCnnFeaturesTrainerParams::SetMinSamplesPerClass(int count)
{
    BObjAssert(count >= 0);
    minSamplesPerClass = count;
}

// The type is stored by name rather than by number. Loading reads everything into locals and
// assigns the members only after all checks have passed.
void CImageClassifierModelWithCnnFeaturesTrainerParams::Serialize(BObj::CArchive& archive)
{
    const int version = archive.SerializeVersion(1);
    if(archive.IsStoring()) {
        archive << CnnFeaturesClassifierTypeName(type);
        archive << static_cast<BObj::BYTE>(useRotations ? 1 : 0);
        archive << minSamplesPerClass;
        return;
    }
    BObj::CUnicodeString name;
    archive >> name;
    // Stays -1 when no name matches, which the check below turns into a bad archive.
    int loadedType = -1;
    for(int i = 0; i < TypesCount; ++i) {
        if(name.CompareNoCase(TypeNames[i]) == 0) {
            loadedType = i;
        }
    }
    BObj::BYTE rotations = 0;
    archive >> rotations;
    int minimum = DefaultMinSamplesPerClass;
    // Version 0 ends after the rotations byte, so reading a minimum there would run past this
    // object's data; the default of 10 stands in.
    if(version >= 1) {
        archive >> minimum;
    }
    if(loadedType < 0 || rotations >= 2 || minimum < 0) {
        archive.GenerateBadArchive();
    }
    type = static_cast<TCnnFeaturesClassifierType>(loadedType);
    useRotations = rotations == 1;
    minSamplesPerClass = minimum;
}

void CImageClassifierModelWithCnnFeaturesTrainer::CTrainingModelFinderCallback::ReportProgress(
    int percent, const BObj::CUnicodeString& message)
{
    // Maps the percent linearly onto begin to end; with 0 and 100, a percent of 50 is passed on as
    // 50.
    const double value = (end - begin) * (percent / 100.0) + begin;
    callback->ReportProgress(static_cast<int>(std::floor(value)), message);
}

// Type numbers and finder tasks are different numberings: type 0 is task 3, type 1 is task 1 and
// type 2 is task 2. Convert here before calling FindModel.
int CImageClassifierModelWithCnnFeaturesTrainer::FinderTask(int type)
{
    BObjAssert(isKnownType(type));
    const int tasks[TypesCount] = {3, 1, 2};
    return tasks[type];
}

TCnnBackbone CImageClassifierModelWithCnnFeaturesTrainer::Backbone(int type)
{
    BObjAssert(isKnownType(type));
    const TCnnBackbone backbones[TypesCount] = {CB_ResNet50Compressed, CB_FastConvNet, CB_ResNet18};
    return backbones[type];
}

void CImageClassifierModelWithCnnFeaturesTrainer::SetParams(IImageClassifierWithCnnFeaturesTrainerParams* params)
{
    // The cast gives null for a null argument as well as for another implementation of the
    // interface, so both end in the assertion.
    const auto* typed = dynamic_cast<const CImageClassifierModelWithCnnFeaturesTrainerParams*>(params);
    BObjAssert(typed != nullptr);
    const int newType = typed->GetType();
    // Everything is made before anything is replaced: a failure leaves the trainer as it was.
    const BObj::CPtr<CCnnFeaturesExtractor> newExtractor =
        BObj::CreateObject<CCnnFeaturesExtractor>(CnnFeaturesExtractorClassName);
    CCrossValidationTrainingModelFinder newFinder;
    CCrossValidationTrainingModelFinder::CParams finderParams;
    finderParams.Kind = CCrossValidationTrainingModelFinder::DefaultModelKind;
    newFinder.SetParams(finderParams);
    CCrossValidationTrainingModelFinder::CResult newResult;
    // The default kind is asked for without a problem, so a learner exists before any sample does.
    // This is why Train works when SelectModel was never called.
    newFinder.FindModel(FinderTask(newType), newResult);
    newExtractor->InitializeByName(BackboneDisplayName(Backbone(newType)));
    newExtractor->SetCropMode(CnnWholeImageMode);

    type = newType;
    useRotations = typed->GetUseRotations();
    minSamplesPerClass = typed->GetMinSamplesPerClass();
    extractor = newExtractor;
    finder = newFinder;
    finderResult = std::move(newResult);
    // Old vectors came from the previous extractor and cannot be mixed with new ones. Weights are
    // keyed by internal index, so they have to go together with the index map, or they would
    // attach to whichever class next gets that index.
    classIndexes.DeleteAll();
    images.DeleteAll();
    trainingVectors.DeleteAll();
    classWeights.DeleteAll();
}

CCnnFeaturesExtractor& CImageClassifierModelWithCnnFeaturesTrainer::checkedExtractor() const
{
    BObjAssert(extractor != nullptr);
    return *extractor;
}

// Gives indexes in order of first appearance: ids 40, 7, 40 yield 0, 1, 0. Entries are not removed
// one by one, so the map's size is the next free index and the indexes have no gaps.
int CImageClassifierModelWithCnnFeaturesTrainer::classIndexOf(int classId)
{
    if(const int* index = classIndexes.Lookup(classId)) {
        return *index;
    }
    const int index = classIndexes.Size();
    classIndexes.Set(classId, index);
    return index;
}

void CImageClassifierModelWithCnnFeaturesTrainer::AddImage(IImage* image, int classId)
{
    CCnnFeaturesExtractor& features = checkedExtractor();
    BObjAssert(image != nullptr);
    BObj::CArray<VexML::CSparseFloatVector> vectors;
    vectors.Add(features.CalculateSparseFeatures(image));
    if(useRotations) {
        BObjAssert(isKnownType(type));
        // Only this type stores rotated vectors here. PreciseScans leaves rotations to the
        // distorted-images problem, which gets the flag in CreateTrainingProblem.
        if(type == CFCT_FastScans) {
            CCnnFeaturesExtractor::CalculateRotatedFeatures(image, features, vectors);
        }
    }
    // Nothing is kept before every vector is there.
    const int classIndex = classIndexOf(classId);
    // Image i must belong to training vector i, as CreateTrainingProblem pairs them by position.
    // That holds because this type adds exactly one vector per image.
    if(type == CFCT_PreciseScans) {
        images.Add(BObj::CPtr<IImage>(image));
    }
    for(VexML::CSparseFloatVector& vector : vectors) {
        trainingVectors.Add(CTrainingVector{std::move(vector), classIndex});
    }
}

void CImageClassifierModelWithCnnFeaturesTrainer::AddFeatures(const BObj::CArray<double>& features, int classId)
{
    BObjAssert(features.Size() == checkedExtractor().GetFeaturesCount());
    // A bare vector has no image to go with it and would break the pairing of images and vectors
    // that this type needs.
    BObjAssert(type != CFCT_PreciseScans);
    // Braced initialisers run left to right, so a failing conversion leaves no class registered
    // without a vector.
    trainingVectors.Add(CTrainingVector{SparseFeaturesOf(features), classIndexOf(classId)});
}

// The class must already have a sample, since only samples create indexes. Weights are looked up
// when a problem is built, so one set now also covers samples added earlier or later.
void CImageClassifierModelWithCnnFeaturesTrainer::SetClassWeight(int classId, double weight)
{
    BObjAssert(weight > 0);
    const int* index = classIndexes.Lookup(classId);
    BObjAssert(index != nullptr);
    classWeights.Set(*index, weight);
}

// The calculator works with the trainer's current extractor, so SetParams must come first.
BObj::CPtr<IImageCnnFeaturesCalculator> CImageClassifierModelWithCnnFeaturesTrainer::CreateFeaturesCalculator()
{
    checkedExtractor();
    return new CCnnFeaturesExtractorWrapper(extractor);
}

BObj::CPtr<VexML::CMemoryProblem> CImageClassifierModelWithCnnFeaturesTrainer::CreatePlainProblem() const
{
    const int classesCount = classIndexes.Size();
    int largest = -1;
    for(const CTrainingVector& vector : trainingVectors) {
        largest = std::max(largest, vector.ClassIndex);
    }
    // Indexes are handed out in rising order, so the largest one in use must be the last one
    // given: three classes need a largest index of 2. With no samples, -1 + 1 equals 0 and the
    // check still holds.
    BObjAssert(largest + 1 == classesCount);
    BObj::CPtr<VexML::CMemoryProblem> problem(
        new VexML::CMemoryProblem(checkedExtractor().GetFeaturesCount(), classesCount));
    for(const CTrainingVector& vector : trainingVectors) {
        const double* weight = classWeights.Lookup(vector.ClassIndex);
        // A class without a set weight counts as 1.0.
        problem->Add(vector.Features, weight == nullptr ? 1.0 : *weight, vector.ClassIndex);
    }
    return problem;
}

void CImageClassifierModelWithCnnFeaturesTrainer::SelectModel(IModelFinderCallback* callback)
{
    checkedExtractor();
    CCrossValidationTrainingModelFinder::CParams params;
    params.Kind = CCrossValidationTrainingModelFinder::CrossValidationKind;
    // The search sees the samples and weights present at this call. Samples added later still take
    // part in Train, but not in the choice of the learner.
    params.Problem = CreatePlainProblem();
    params.FoldsCount = MinClassSizeOfSearch;
    if(callback != nullptr) {
        params.Callback = new CTrainingModelFinderCallback(callback);
    }
    finder.SetParams(params);
    // A separate result keeps the earlier learner in place if the search fails.
    CCrossValidationTrainingModelFinder::CResult result;
    finder.FindModel(FinderTask(type), result);
    finderResult = std::move(result);
}

BObj::CPtr<const VexML::IProblem> CImageClassifierModelWithCnnFeaturesTrainer::CreateTrainingProblem() const
{
    BObjAssert(isKnownType(type));
    if(type != CFCT_PreciseScans) {
        return CreatePlainProblem();
    }
    // The distorted-images problem gets the images and the plain problem side by side, so their
    // counts must agree.
    BObjAssert(images.Size() == trainingVectors.Size());
    return new CDistoredImagesFeaturesProblem(extractor, images, CreatePlainProblem(), minSamplesPerClass,
                                              useRotations);
}

BObj::CPtr<IImageClassifierModelWithCnnFeatures> CImageClassifierModelWithCnnFeaturesTrainer::Train()
{
    // SetParams fills this result, so training without it stops here.
    BObjAssert(finderResult.HasModel());
    const BObj::CPtr<const VexML::IProblem> problem = CreateTrainingProblem();
    BObj::CPtr<VexML::IModel> classicModel;
    // The finder's result says when its learner has to be wrapped to handle the classes one
    // against the rest.
    if(finderResult.NeedsOneVersusAll) {
        VexML::COneVersusAll oneVersusAll(*finderResult.Model);
        classicModel = oneVersusAll.Train(*problem);
    } else {
        classicModel = finderResult.Model->Train(*problem);
    }
    BObj::CMap<int, int> classMap;
    // The learner knows only internal indexes, so the map is inverted for the finished model: 40
    // to 0 and 7 to 1 become 0 to 40 and 1 to 7. Indexes are unique, so no entry overwrites
    // another.
    for(const auto& entry : classIndexes) {
        classMap.Set(entry.Value, entry.Key);
    }
    return new CModelForClassifierWithCnnFeatures(classicModel, extractor, classMap);
}

BOBJ_REGISTER_CLASS(CImageClassifierModelWithCnnFeaturesTrainerParams,
                    ImageClassifierWithCnnFeaturesTrainerParamsClassName);
BOBJ_REGISTER_CLASS(CImageClassifierModelWithCnnFeaturesTrainer, ImageClassifierWithCnnFeaturesTrainerClassName);

} // namespace Image
