/*
 * Pairs a trained features transformer with an inner model, so that vectors are classified in the
 * feature space the inner model was trained in. Training copies the pattern transformer, trains
 * the copy, trains the inner learner on the transformed problem and joins both in a new model.
 * Classification repeats the same transform before it asks the inner model. Serialization keeps
 * the two together, since neither is usable for this model alone.
 */
#include "cnn/FeaturesTransformingModel.h"
#include "vexml/Learning.h"
#include "vexml/Registration.h"
#include "brioobj/Factory.h"

namespace Image {

CFeaturesTransformingModel::CFeaturesTransformingModel(BObj::CPtr<VexML::IModel> inner,
    BObj::CPtr<IFeaturesTransformer> trained) :
    innerModel(std::move(inner)),
    transformer(std::move(trained))
{
    // Checks the members, because the parameters have been moved from by the time the body runs.
    FeaturesTransformerAssert(innerModel != nullptr && transformer != nullptr && transformer->IsTrained());
}

int CFeaturesTransformingModel::GetClassCount() const
{
    FeaturesTransformerAssert(innerModel != nullptr);
    return innerModel->GetClassCount();
}

bool CFeaturesTransformingModel::Classify(const VexML::CSparseFloatVector& data,
    VexML::CClassificationResult& result) const
{
    FeaturesTransformerAssert(innerModel != nullptr && transformer != nullptr);
    return innerModel->Classify(transformer->Transform(data), result);
}

bool CFeaturesTransformingModel::Classify(const VexML::CFloatVectorDesc& data,
    VexML::CClassificationResult& result) const
{
    // Goes through the sparse overload, so dense and sparse input get the same transform and the
    // same checks.
    return Classify(VexML::CSparseFloatVector(data), result);
}

void CFeaturesTransformingModel::Serialize(BObj::CArchive& archive)
{
    const int version = archive.SerializeVersion(1);
    if(archive.IsStoring()) {
        VexML::SerializeModel(archive, innerModel);
        archive.WriteObject(transformer.Ptr());
        return;
    }
    // Both parts are read into locals and checked first; the members are replaced at the end, so a
    // refused archive leaves the model as it was.
    BObj::CPtr<VexML::IModel> loadedModel;
    if(version == 0) {
        VexML::LoadFmlModel(archive, loadedModel);
    } else {
        VexML::SerializeModel(archive, loadedModel);
    }
    // Read in the order of storing: the inner model comes first, then the transformer.
    const BObj::CPtr<BObj::IObject> object = archive.ReadObject();
    // The cast gives null both for a null object and for one of another class, so a single check
    // covers both.
    BObj::CPtr<IFeaturesTransformer> loadedTransformer = dynamic_cast<IFeaturesTransformer*>(object.Ptr());
    // Either would fail the first classification.
    if(loadedModel == nullptr || loadedTransformer == nullptr || !loadedTransformer->IsTrained()) {
        archive.GenerateBadArchive();
    }
    innerModel = std::move(loadedModel);
    transformer = std::move(loadedTransformer);
}

namespace {

BObj::CPtr<BObj::IObject> createFeaturesTransformingModel()
{
    return BObj::CPtr<BObj::IObject>(new CFeaturesTransformingModel);
}

} // namespace

VEXML_REGISTER_MODEL(CFeaturesTransformingModel, FeaturesTransformingModelName, &createFeaturesTransformingModel);

CFeaturesTransformingTraniningModel::CFeaturesTransformingTraniningModel(BObj::CPtr<IFeaturesTransformer> pattern,
    std::unique_ptr<VexML::ITrainingModel> learner) :
    transformer(std::move(pattern)),
    innerTrainingModel(std::move(learner))
{
    FeaturesTransformerAssert(transformer != nullptr && innerTrainingModel != nullptr);
}

BObj::CPtr<VexML::IModel> CFeaturesTransformingTraniningModel::Train(const VexML::IProblem& problem)
{
    const BObj::CPtr<IFeaturesTransformer> trained = BObj::DuplicateObject(transformer);
    FeaturesTransformerAssert(trained != nullptr);
    // The copy carries over the trained state of the pattern, which is cleared here before
    // training on the new problem.
    if(trained->IsTrained()) {
        trained->Reset();
    }
    trained->Train(&problem);
    VexML::COneVersusAll oneVersusAll(*innerTrainingModel);
    // Must follow the training of the transformer: the inner learner has to see vectors in the
    // form Classify will later pass to the inner model.
    const BObj::CPtr<VexML::IProblem> transformed = trained->TransformProblem(&problem);
    FeaturesTransformerAssert(transformed != nullptr);
    BObj::CPtr<VexML::IModel> inner = oneVersusAll.Train(*transformed);
    FeaturesTransformerAssert(inner != nullptr);
    return BObj::CPtr<VexML::IModel>(new CFeaturesTransformingModel(std::move(inner), trained));
}

} // namespace Image
