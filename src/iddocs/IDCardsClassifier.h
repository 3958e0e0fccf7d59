// The identity-card classifier, "Image.Analysis.IDCardsClassifier": tells
// which of the identity-document classes taught at run time an image shows.
// A class is the mean of its samples' CNN features (the network
// "ImageIDClassifier.cnnmodel", whose key-value metaparameter
// "IDCardsClassifierFeaturesSize" gives the feature count), held as a
// cluster centre; samples given with their corners also go to the TARF
// feature store (TarfCardClassification.h).
//
// Classification tries feature matching against the samples of the five
// classes whose centres lie nearest to the query's features (cosine
// distance); a match gives the class and the document's corners in the
// query. Otherwise the nearest centre is the class when its distance is
// within the threshold (0.002 at first), else the class is -1.
//
// The learned state is kept through two separate archives, the centres and
// the feature samples, which share the class numbers: the host keeps them
// together. The object itself has no stored form. The network is read when
// it is first needed (loading centres, training, classifying) and kept.
#pragma once
#include "iddocs/TarfCardClassification.h"
#include "cnnservices/Storage.h"
#include "vexml/Learning.h"
#include "image/Image.h"
#include "brioobj/Archive.h"
#include "brioobj/Array.h"
#include "brioobj/Errors.h"
#include <vector>

namespace Image {

// Parameter 1: the network's file name; parameter 2: the stored text.
extern const BObj::CError ERR_ID_CARDS_BAD_FEATURES_SIZE;
// Parameters: the network's file name, the output's value count, the features size.
extern const BObj::CError ERR_ID_CARDS_BAD_NETWORK_OUTPUT;
// Parameters: the class asked for, the class count.
extern const BObj::CError ERR_ID_CARD_CLASS_NOT_FOUND;

inline constexpr const char16_t* IDCardsClassifierModelName = u"ImageIDClassifier.cnnmodel";
inline constexpr const char16_t* IDCardsClassifierFeaturesSizeKey = u"IDCardsClassifierFeaturesSize";

class IIdentityDocumentsClassifier : public virtual BObj::IObject {
public:
    // Stores or loads the class centres; loading replaces them all.
    virtual void SerializeCenters(BObj::CArchive& archive) = 0;
    // Stores or loads the feature-sample store; loading replaces it.
    virtual void SerializeFeatureSamples(BObj::CArchive& archive) = 0;
    // Any value is taken.
    virtual void SetDistanceThreshold(double threshold) = 0;
    // The class the samples went to: the nearest centre when the samples'
    // mean lies within the threshold of it (the centre moves), else a new one.
    virtual int AddClass(const BObj::CArray<CIdentityDocumentSample>& samples) = 0;
    // Adds samples to a class; with moveCentre its centre becomes the mean of
    // the samples' features and the old centre, which counts as one vector.
    virtual void AddSamplesToClass(const BObj::CArray<CIdentityDocumentSample>& samples, int classIndex,
                                   bool moveCentre) = 0;
    virtual CIdentityDocumentClassification Classify(IImage* image) = 0;
};

// The stored form of the centres (docs/archive-format.md). Loading refuses
// centres whose vectors do not have the features size.
void StoreCardClassCenters(BObj::CArchive& archive, const std::vector<VexML::CClusterCenter>& centers);
std::vector<VexML::CClusterCenter> LoadCardClassCenters(BObj::CArchive& archive, int featuresSize);

class CIdentityDocumentsClassifier : public IIdentityDocumentsClassifier {
public:
    void SerializeCenters(BObj::CArchive& archive) override;
    void SerializeFeatureSamples(BObj::CArchive& archive) override;
    void SetDistanceThreshold(double threshold) override { distanceThreshold = threshold; }
    int AddClass(const BObj::CArray<CIdentityDocumentSample>& samples) override;
    void AddSamplesToClass(const BObj::CArray<CIdentityDocumentSample>& samples, int classIndex,
                           bool moveCentre) override;
    CIdentityDocumentClassification Classify(IImage* image) override;

private:
    BObj::CPtr<Cnn::IStorage> network;
    std::vector<VexML::CClusterCenter> centers;
    int featuresSize = 0;
    double distanceThreshold = 0.002;
    CIdentityDocumentsTARFClassifier featureSamples;

    // The network and its features size from the patterns manager, once:
    // on the first call that needs them, so that creating the classifier
    // by name needs no model.
    void loadNetwork();
    VexML::CFloatVector calculateFeatures(IImage* image) const;
    std::vector<VexML::CFloatVector>
    calculateSamplesFeatures(const BObj::CArray<CIdentityDocumentSample>& samples) const;
    BObj::CArray<int> findNearestClasses(const VexML::CFloatVector& features) const;
    // The nearest centre within the threshold, or -1.
    int findCloseCenter(const VexML::CFloatVector& features) const;
    VexML::CFloatVector mean(const std::vector<VexML::CFloatVector>& vectors) const;
};

} // namespace Image
