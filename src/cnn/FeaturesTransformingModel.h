// A classic model that transforms every vector with a features transformer
// before an inner model classifies it ("Image.FT.FeaturesTransformingModelClassName"
// in the ML layer's model registry), and the learner that makes it.
//
// Stored form: version record (1); the inner model in the ML layer's model
// form (version 0, only read: in the external-name form); the transformer as
// a polymorphic object. Loading refuses a model without inner model or
// transformer, a transformer of another class and an untrained one.
#pragma once
#include "cnn/FeaturesTransformer.h"
#include "vexml/Model.h"
#include <memory>

namespace Image {

class CFeaturesTransformingModel : public VexML::IModel {
public:
    // An empty model, filled by reading.
    CFeaturesTransformingModel() = default;
    // Internal error for no inner model or an untrained or no transformer.
    CFeaturesTransformingModel(BObj::CPtr<VexML::IModel> innerModel, BObj::CPtr<IFeaturesTransformer> transformer);

    // The inner model's; internal error for an empty model.
    int GetClassCount() const override;
    bool Classify(const VexML::CSparseFloatVector& data, VexML::CClassificationResult& result) const override;
    bool Classify(const VexML::CFloatVectorDesc& data, VexML::CClassificationResult& result) const override;
    using VexML::IModel::Classify;

    void Serialize(BObj::CArchive& archive) override;

    const BObj::CPtr<VexML::IModel>& GetInnerModel() const { return innerModel; }
    const BObj::CPtr<IFeaturesTransformer>& GetTransformer() const { return transformer; }

private:
    // Released in the reverse order: the transformer, then the inner model.
    BObj::CPtr<VexML::IModel> innerModel;
    BObj::CPtr<IFeaturesTransformer> transformer;
};

// Trains a copy of its transformer on the problem, then its inner learner one
// versus all on the transformed problem. Every model it returns keeps its own
// trained transformer, so training again leaves earlier models as they were.
class CFeaturesTransformingTraniningModel : public VexML::ITrainingModel {
public:
    // The transformer is the pattern of every model's transformer (a
    // registered class, copied by its stored form). Internal error for no
    // transformer or no learner.
    CFeaturesTransformingTraniningModel(BObj::CPtr<IFeaturesTransformer> transformer,
        std::unique_ptr<VexML::ITrainingModel> innerTrainingModel);

    BObj::CPtr<VexML::IModel> Train(const VexML::IProblem& problem) override;

    const BObj::CPtr<IFeaturesTransformer>& GetTransformer() const { return transformer; }

private:
    BObj::CPtr<IFeaturesTransformer> transformer;
    std::unique_ptr<VexML::ITrainingModel> innerTrainingModel;
};

constexpr const char* FeaturesTransformingModelName = "Image.FT.FeaturesTransformingModelClassName";

} // namespace Image
