// The machine-learning hypotheses classifier: a trained classic model gives
// every field hypothesis its class probabilities from the hypothesis'
// feature vector.
#pragma once
#include "iddocs/HypothesesClassifier.h"
#include "iddocs/HypothesisFeatures.h"
#include "iddocs/IDReaderContext.h"
#include "brioobj/Ptr.h"
#include "vexml/Model.h"
#include <memory>
#include <optional>

namespace Image::IDReader {

class CMLClassifierTrainer;

// The trainer of a classifier kind: gradient boosting for kinds 0 and 1, the
// linear and SVM trainers for kinds 2 and 3; any other kind is an internal
// error.
std::unique_ptr<CMLClassifierTrainer> CreateMLClassifierTrainer(const CClassifierConfiguration& configuration,
                                                                const CClassifierTrainingData& data);

// "Image.Analysis.IDReader.MlHypothesesClassifier".
class CMLHypothesesClassifier : public IHypothesesClassifier {
public:
    // The context is required (internal error) and kept.
    void Initialize(const CClassifierConfiguration& configuration, CContext* context) override;
    void InitializeForTraining(const CClassifierConfiguration& configuration) override;
    // The model, its calculator and the context are required (internal
    // errors). The best class is the first of the highest probability; a
    // result with no probability above 0 is an internal error.
    void Classify(const CFieldHypotheses& hypotheses, BObj::CArray<CClassification>& classifications) override;
    // Trains a model with the trainer of the data's classifier kind (first
    // searching its parameters when the data asks for it) and keeps the model
    // and the trainer's features calculator.
    void Train(CTrainingQuality& quality, const CClassifierTrainingData& data) override;
    // The model must be set (internal error); the data shares it.
    BObj::CPtr<IHypothesesClassifierData> GetData() const override;
    // Takes the model of CMLHypothesesClassifierData (other data is an
    // internal error) and builds its calculator. A model of another class
    // count than the document's raises ERR_IDREADER_CLASSIFIER_DATA_MISMATCH.
    void SetData(IHypothesesClassifierData* data) override;

private:
    std::optional<CClassifierConfiguration> configuration;
    BObj::CPtr<VexML::IModel> model;
    BObj::CPtr<CHypothesisFeaturesCalculator> featuresCalculator;
    BObj::CPtr<CContext> context;

    const CClassifierConfiguration& getConfiguration() const;
};

} // namespace Image::IDReader
