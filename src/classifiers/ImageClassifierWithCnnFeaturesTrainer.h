// The trainer of the classifier on CNN features ("Image.ImageClassifierWithCnnFeaturesTrainer")
// and its parameters ("Image.ImageClassifierWithCnnFeaturesTrainerParams").
// Labelled images (or feature vectors) become a model of
// CModelForClassifierWithCnnFeatures. The trainer type decides:
//   0 "CompressedMobile": backbone "ResNet 50 compressed", model family 3, no rotations;
//   1 "FastScans": "Fast ConvNet", family 1, three rotated vectors per image when asked;
//   2 "PreciseScans": "ResNet 18", family 2, trained on the distorted-images
//     problem (classes topped up to the minimum, rotations there when asked).
// Without SelectModel the family's default learner trains; SelectModel lets
// the cross-validation model finder choose one on the plain problem.
//
// Calling order: SetParams first (it starts over), then samples and class
// weights, optionally SelectModel, then Train (any number of times).
//
// Params stored form, version 1 (version 0 still read): the type's name
// (read without regard to case), use rotations as one byte, the least
// samples per class as an int32 (version 0: 10).
#pragma once
#include "classifiers/CnnFeaturesClassifierInterfaces.h"
#include "classifiers/CnnFeaturesExtractor.h"
#include "classifiers/ImageClassifierWithCnnFeatures.h"
#include "cnn/CrossValidationTrainingModelFinder.h"
#include "image/Image.h"
#include "vexml/Problem.h"
#include "brioobj/Array.h"
#include "brioobj/Map.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"

namespace Image {

class CImageClassifierModelWithCnnFeaturesTrainerParams : public IImageClassifierWithCnnFeaturesTrainerParams {
public:
    static constexpr int DefaultMinSamplesPerClass = 10;

    void SetType(TCnnFeaturesClassifierType newType) override { type = newType; }
    TCnnFeaturesClassifierType GetType() const override { return type; }
    void SetUseRotations(bool use) override { useRotations = use; }
    bool GetUseRotations() const override { return useRotations; }
    void SetMinSamplesPerClass(int count) override;
    int GetMinSamplesPerClass() const override { return minSamplesPerClass; }

    // Storing a type without a name is an internal error. Loading refuses
    // (ERR_BAD_ARCHIVE, the object unchanged) an unknown name, a rotations
    // byte of 2 or more and a negative minimum.
    void Serialize(BObj::CArchive& archive) override;

private:
    TCnnFeaturesClassifierType type = CFCT_FastScans;
    bool useRotations = false;
    int minSamplesPerClass = DefaultMinSamplesPerClass;
};

// The name of a trainer type ("CompressedMobile", ...); internal error for another value.
BObj::CUnicodeString CnnFeaturesClassifierTypeName(TCnnFeaturesClassifierType type);

class CImageClassifierModelWithCnnFeaturesTrainer : public IImageClassifierWithCnnFeaturesTrainer {
public:
    // Hands the finder's progress on, as (end - begin) x percent / 100 + begin rounded down.
    class CTrainingModelFinderCallback : public IModelFinderCallback {
    public:
        explicit CTrainingModelFinderCallback(const BObj::CPtr<IModelFinderCallback>& callback) : callback(callback) {}
        void ReportProgress(int percent, const BObj::CUnicodeString& message) override;

    private:
        const BObj::CPtr<IModelFinderCallback> callback;
        const double begin = 0.0;
        const double end = 100.0;
    };

    // The model family of the finder and the backbone of each type.
    static int FinderTask(int type);
    static TCnnBackbone Backbone(int type);
    // The least class size of the cross-validation search.
    static constexpr int MinClassSizeOfSearch = 5;

    void SetParams(IImageClassifierWithCnnFeaturesTrainerParams* params) override;
    void AddImage(IImage* image, int classId) override;
    void SetClassWeight(int classId, double weight) override;
    BObj::CPtr<IImageCnnFeaturesCalculator> CreateFeaturesCalculator() override;
    void AddFeatures(const BObj::CArray<double>& features, int classId) override;
    void SelectModel(IModelFinderCallback* callback) override;
    BObj::CPtr<IImageClassifierModelWithCnnFeatures> Train() override;

    // The training vectors so far, each with its internal class index.
    struct CTrainingVector {
        VexML::CSparseFloatVector Features;
        int ClassIndex = 0;
    };
    const BObj::CArray<CTrainingVector>& GetTrainingVectors() const { return trainingVectors; }
    const BObj::CPtr<CCnnFeaturesExtractor>& GetExtractor() const { return extractor; }
    // The plain problem of the training vectors, with their classes' weights.
    BObj::CPtr<VexML::CMemoryProblem> CreatePlainProblem() const;
    // The problem Train trains on.
    BObj::CPtr<const VexML::IProblem> CreateTrainingProblem() const;

private:
    int type = CFCT_FastScans;
    bool useRotations = false;
    int minSamplesPerClass = CImageClassifierModelWithCnnFeaturesTrainerParams::DefaultMinSamplesPerClass;
    BObj::CMap<int, double> classWeights;
    BObj::CArray<CTrainingVector> trainingVectors;
    BObj::CPtr<CCnnFeaturesExtractor> extractor;
    BObj::CMap<int, int> classIndexes;
    CCrossValidationTrainingModelFinder finder;
    CCrossValidationTrainingModelFinder::CResult finderResult;
    BObj::CArray<BObj::CPtr<IImage>> images;

    CCnnFeaturesExtractor& checkedExtractor() const;
    int classIndexOf(int classId);
};

} // namespace Image
