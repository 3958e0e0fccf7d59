// The image classifier on CNN features ("Image.ImageClassifierWithCnnFeatures")
// and its model ("Image.ImageClassifierWithCnnFeaturesModel"). A model bundles
// the features extractor with its backbone, a classic model over the
// feature vectors (internal classes 0 .. n - 1) and the map from internal
// class indexes to the caller's class identifiers. The classifier gives one
// probability per class, in internal class order (the order in which the
// trainer first met the classes), or the best class accepted or refused by
// a calibrated model's validation stage.
//
// Model stored form, version 1 (version 0 still read): the extractor as a
// polymorphic object, the classic model (version 1: the ML layer's model
// form; version 0: the older form with the model's name as an external
// name), the class map (int32 count, then int32 index and int32 identifier pairs).
#pragma once
#include "classifiers/CnnFeaturesClassifierInterfaces.h"
#include "classifiers/CnnFeaturesExtractor.h"
#include "image/Image.h"
#include "vexml/Model.h"
#include "brioobj/Array.h"
#include "brioobj/Map.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"

namespace Image {

class CModelForClassifierWithCnnFeatures : public IImageClassifierModelWithCnnFeatures {
public:
    // An empty model, to be loaded.
    CModelForClassifierWithCnnFeatures() = default;
    // Neither the classic model nor the extractor may be null; the map is copied.
    CModelForClassifierWithCnnFeatures(const BObj::CPtr<VexML::IModel>& classicModel,
                                       const BObj::CPtr<CCnnFeaturesExtractor>& extractor,
                                       const BObj::CMap<int, int>& classMap);

    // Loading refuses (ERR_BAD_ARCHIVE, the model unchanged) an extractor of
    // another class and a class map whose indexes are not 0 .. count - 1, and
    // what classification cannot use: no extractor or classic model, a class
    // count other than the map's, and a classic model that does not answer
    // one probability within [0, 1] per class for an all-zero feature vector
    // of the extractor's length.
    void Serialize(BObj::CArchive& archive) override;

    const BObj::CPtr<CCnnFeaturesExtractor>& GetExtractor() const { return extractor; }
    const BObj::CPtr<VexML::IModel>& GetClassicModel() const { return classicModel; }
    const BObj::CMap<int, int>& GetClassMap() const { return classMap; }
    // The identifier of an internal class; an index outside the map is an internal error.
    int ClassIdOf(int index) const;

private:
    BObj::CPtr<CCnnFeaturesExtractor> extractor;
    BObj::CPtr<VexML::IModel> classicModel;
    BObj::CMap<int, int> classMap;
};

// Every operation but SetModel needs a model (internal error otherwise).
class CImageClassifierWithCnnFeatures : public IImageClassifierWithCnnFeatures {
public:
    void SetModel(IImageClassifierModelWithCnnFeatures* model) override;
    void ClassifyValidated(IImage* image, int validationArgument, CImageClassProbability& result) override;
    void ClassifyFeatures(const BObj::CArray<double>& features, BObj::CArray<CImageClassProbability>& result) override;
    void ClassifyImage(IImage* image, BObj::CArray<CImageClassProbability>& result) override;
    BObj::CPtr<IImageCnnFeaturesCalculator> CreateFeaturesCalculator() override;

private:
    BObj::CPtr<CModelForClassifierWithCnnFeatures> model;

    const CModelForClassifierWithCnnFeatures& checkedModel() const;
    void classifyAll(const VexML::CSparseFloatVector& features, BObj::CArray<CImageClassProbability>& result) const;
};

} // namespace Image
