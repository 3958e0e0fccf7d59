// The interfaces of the image classifier on CNN features, its model, its
// trainer and the features calculator, with their registered names: what a
// host that creates them by name includes.
#pragma once
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"

namespace Image {

class IModelFinderCallback;

// Features as doubles, for hosts that compute features themselves.
class IImageCnnFeaturesCalculator : public virtual BObj::IObject {
public:
    virtual int GetFeaturesCount() const = 0;
    virtual void CalculateFeatures(IImage* image, BObj::CArray<double>& features) = 0;
    // Four arrays: the image, then its 90, 180 and 270 degree rotations.
    virtual void CalculateFeaturesWithRotations(IImage* image, BObj::CArray<BObj::CArray<double>>& features) = 0;
};

inline constexpr const char16_t* ImageClassifierWithCnnFeaturesClassName = u"Image.ImageClassifierWithCnnFeatures";
inline constexpr const char16_t* ImageClassifierWithCnnFeaturesModelClassName =
    u"Image.ImageClassifierWithCnnFeaturesModel";

// A class identifier with its probability.
struct CImageClassProbability {
    double Probability = 0.0;
    int ClassId = -1;

    CImageClassProbability() = default;
    // The probability must lie in [0, 1] give or take 1e-6 (internal error otherwise).
    CImageClassProbability(double probability, int classId);
};

// A trained model: a stored data holder.
class IImageClassifierModelWithCnnFeatures : public virtual BObj::IObject {};

class IImageClassifierWithCnnFeatures : public virtual BObj::IObject {
public:
    virtual void SetModel(IImageClassifierModelWithCnnFeatures* model) = 0;
    // The best class when the calibrated model's validation accepts it, else (0.0, -1).
    virtual void ClassifyValidated(IImage* image, int validationArgument, CImageClassProbability& result) = 0;
    // One entry per class for features computed elsewhere (as many as the extractor gives).
    virtual void ClassifyFeatures(const BObj::CArray<double>& features,
                                  BObj::CArray<CImageClassProbability>& result) = 0;
    virtual void ClassifyImage(IImage* image, BObj::CArray<CImageClassProbability>& result) = 0;
    virtual BObj::CPtr<IImageCnnFeaturesCalculator> CreateFeaturesCalculator() = 0;
};

inline constexpr const char16_t* ImageClassifierWithCnnFeaturesTrainerClassName =
    u"Image.ImageClassifierWithCnnFeaturesTrainer";
inline constexpr const char16_t* ImageClassifierWithCnnFeaturesTrainerParamsClassName =
    u"Image.ImageClassifierWithCnnFeaturesTrainerParams";

enum TCnnFeaturesClassifierType : int {
    CFCT_CompressedMobile = 0,
    CFCT_FastScans = 1,
    CFCT_PreciseScans = 2,
};

class IImageClassifierWithCnnFeaturesTrainerParams : public virtual BObj::IObject {
public:
    virtual void SetType(TCnnFeaturesClassifierType type) = 0;
    virtual TCnnFeaturesClassifierType GetType() const = 0;
    virtual void SetUseRotations(bool use) = 0;
    virtual bool GetUseRotations() const = 0;
    // A negative minimum is an internal error.
    virtual void SetMinSamplesPerClass(int count) = 0;
    virtual int GetMinSamplesPerClass() const = 0;
};

class IImageClassifierWithCnnFeaturesTrainer : public virtual BObj::IObject {
public:
    virtual void SetParams(IImageClassifierWithCnnFeaturesTrainerParams* params) = 0;
    virtual void AddImage(IImage* image, int classId) = 0;
    virtual void SetClassWeight(int classId, double weight) = 0;
    virtual BObj::CPtr<IImageCnnFeaturesCalculator> CreateFeaturesCalculator() = 0;
    virtual void AddFeatures(const BObj::CArray<double>& features, int classId) = 0;
    virtual void SelectModel(IModelFinderCallback* callback) = 0;
    virtual BObj::CPtr<IImageClassifierModelWithCnnFeatures> Train() = 0;
};

} // namespace Image
