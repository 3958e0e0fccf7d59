/*
 * Turns a feature vector into a page quality or a block score by running a stored model on
 * selected features. Both predictions go through selectFeatures, then view the same Model through
 * the interface they need, so one class serves two kinds of trained estimator. GetVerdict grades a
 * quality against the stored thresholds. Serialize fills the fields these methods read, bringing
 * older archives to the current layout.
 */
#include "pagequality/QualityFeaturesEstimator.h"
#include "brioobj/Archive.h"
#include "brioobj/Registration.h"
#include "brioobj/Errors.h"
#include "frame/SourceAssert.h"

namespace Image {

namespace {

// The internal errors of the quality features estimator name this source, under which their callers
// know them.
constexpr const char* QualityClassifierSource = "QualityAssessment.Classifier";

} // namespace

// The order of FeatureIndexes is the model's input order: indexes {2, 0} give the input
// (features[2], features[0]).
VexML::CFloatVector CQualityFeaturesEstimator::selectFeatures(const CQualityFeatures& features) const
{
    VexML::CFloatVector input(FeatureIndexes.Size());
    for(int i = 0; i < FeatureIndexes.Size(); i++) {
        const int index = FeatureIndexes[i];
        // Loading checks the indexes too, but FeatureIndexes is a public field and can be filled
        // without an archive.
        AssertInSource(index >= 0 && index < BQF_Count, QualityClassifierSource);
        input.SetAt(i, features[static_cast<std::size_t>(index)]);
    }
    return input;
}

float CQualityFeaturesEstimator::PredictQuality(const CQualityFeatures& features) const
{
    // The cast also gives null for an estimator that has no model yet, so that case ends in the
    // same internal error.
    const VexML::IRegressionModel* regression = dynamic_cast<const VexML::IRegressionModel*>(Model.Ptr());
    if(regression == nullptr) {
        BObj::GenerateInternalError(QualityClassifierSource, __LINE__);
    }
    return static_cast<float>(regression->Predict(selectFeatures(features)));
}

float CQualityFeaturesEstimator::PredictBlockScore(const CQualityFeatures& features) const
{
    const VexML::IModel* classifier = dynamic_cast<const VexML::IModel*>(Model.Ptr());
    if(classifier == nullptr) {
        BObj::GenerateInternalError(QualityClassifierSource, __LINE__);
    }
    VexML::CClassificationResult result;
    // The emptiness test must stay ahead of the access to Probabilities[0] below.
    if(!classifier->Classify(selectFeatures(features), result) || result.Probabilities.IsEmpty()) {
        BObj::GenerateInternalError(QualityClassifierSource, __LINE__);
    }
    return static_cast<float>(result.Probabilities[0].GetValue());
}

int CQualityFeaturesEstimator::GetVerdict(float quality) const
{
    // Written as a negated range so that a NaN quality, for which both comparisons are false, is
    // refused too.
    if(VerdictThresholds.Size() != VerdictThresholdsCount || !(quality >= 0 && quality <= 1)) {
        BObj::GenerateInternalError(QualityClassifierSource, __LINE__);
    }
    // The first threshold the quality exceeds (a scan: the same answer as a
    // binary search over decreasing thresholds, and defined for any others).
    for(int i = 0; i < VerdictThresholdsCount; i++) {
        // The comparison is strict: with thresholds (0.7, 0.4, 0.1) a quality of 0.5 gives 1,
        // exactly 0.4 gives 2, and 0.05 gives 3.
        if(quality > VerdictThresholds[i]) {
            return i;
        }
    }
    return SCV_TotalyBad;
}

CQualityCollectorSettings CQualityFeaturesEstimator::GetCollectorSettings() const
{
    return {CollectorBlockSize, CollectorEdgeLevelPercent, CollectorMaxInkPercent, 0};
}

void CQualityFeaturesEstimator::Serialize(BObj::CArchive& archive)
{
    if(archive.IsStoring()) {
        AssertInSource(Version == CurrentVersion, QualityClassifierSource);
        archive.SerializeVersion(CurrentVersion);
        archive << VerdictThresholds << FeatureIndexes;
        VexML::SerializeModel(archive, Model);
        archive << CollectorBlockSize << CollectorEdgeLevelPercent << CollectorMaxInkPercent;
        return;
    }
    const int version = archive.SerializeVersion(CurrentVersion);
    BObj::CArray<float> thresholds;
    if(version >= 1) {
        archive >> thresholds;
    } else {
        // With t = 0.5 the padded thresholds (0.5, 0, 0) give verdict 0 above 0.5, 1 for the rest
        // above zero and 3 for zero; verdict 2 cannot occur.
        float threshold = 0;
        archive >> threshold;
        thresholds.Add(threshold);
        thresholds.Add(0.0f);
        thresholds.Add(0.0f);
    }
    BObj::CArray<int> indexes;
    archive >> indexes;
    // The indexes pick features of the vector: one outside it is bad data.
    for(const int index : indexes) {
        if(index < 0 || index >= BQF_Count) {
            archive.GenerateBadArchive();
        }
    }
    BObj::CPtr<BObj::IObject> model;
    if(version == CurrentVersion) {
        VexML::SerializeModel(archive, model);
    } else {
        VexML::LoadFmlModel(archive, model);
    }
    int settings[3] = {0, 0, 0};
    archive >> settings[0] >> settings[1] >> settings[2];

    // Members change only from here on, after the last read, so an error raised above leaves the
    // object as it was. Version becomes the current one because the fields now have the current
    // layout, and storing asserts it.
    thresholds.MoveTo(VerdictThresholds);
    indexes.MoveTo(FeatureIndexes);
    Model = model;
    CollectorBlockSize = settings[0];
    CollectorEdgeLevelPercent = settings[1];
    CollectorMaxInkPercent = settings[2];
    Version = CurrentVersion;
}

BOBJ_REGISTER_CLASS(CQualityFeaturesEstimator, QualityFeaturesEstimatorClassName);

} // namespace Image
