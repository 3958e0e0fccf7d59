// The trained estimator of the classic quality assessment
// ("Image.DIQClassifierClassName", the class name its model files carry): the
// features its model reads, the collector settings it was trained with, the
// verdict thresholds, and a model of the machine-learning layer (a regression
// for the page quality, a classifier for the block scores).
#pragma once
#include "pagequality/QualityAssessmentFeaturesCalculator.h"
#include "vexml/Model.h"
#include "brioobj/Array.h"
#include "brioobj/Object.h"

namespace Image {

inline constexpr const char16_t* QualityFeaturesEstimatorClassName = u"Image.DIQClassifierClassName";

class CQualityFeaturesEstimator : public virtual BObj::IObject {
public:
    static constexpr int CurrentVersion = 2;
    static constexpr int VerdictThresholdsCount = 3;

    int Version = CurrentVersion;     // the archive version the object writes
    BObj::CArray<int> FeatureIndexes; // TQualityFeature values, in input order
    int CollectorBlockSize = 0;
    int CollectorEdgeLevelPercent = 0;
    int CollectorMaxInkPercent = 0;
    BObj::CArray<float> VerdictThresholds; // three, decreasing
    BObj::CPtr<BObj::IObject> Model;       // VexML::IRegressionModel or VexML::IModel

    // The model's regression on the selected features; a model of another
    // kind is an internal error.
    float PredictQuality(const CQualityFeatures& features) const;
    // The probability of the first class of the model's classification; a
    // model of another kind or a failed classification is an internal error.
    float PredictBlockScore(const CQualityFeatures& features) const;
    // The first i with quality > thresholds[i], 3 when none; an internal
    // error unless there are three thresholds and 0 <= quality <= 1.
    int GetVerdict(float quality) const;
    // The collector settings of this model (margin 0).
    CQualityCollectorSettings GetCollectorSettings() const;

    // Versions 0..2 load (0: one threshold t, read as (t, 0, 0); 0 and 1: the
    // model in the layer's older form); only version 2 is written. Bad data
    // raises ERR_BAD_ARCHIVE and leaves the object unchanged.
    void Serialize(BObj::CArchive& archive) override;

private:
    VexML::CFloatVector selectFeatures(const CQualityFeatures& features) const;
};

} // namespace Image
