// The naive hypotheses classifier: takes the per-class text scores that a
// classifying generator gave every hypothesis as its probabilities. It learns
// nothing; training only measures its accuracy.
#pragma once
#include "iddocs/HypothesesClassifier.h"

namespace Image::IDReader {

// "Image.Analysis.IDReader.NaiveClassifierData": nothing but its version.
class CNaiveClassifierData : public IHypothesesClassifierData {
public:
    BObj::CUnicodeString GetClassifierName() const override;
    void Serialize(BObj::CArchive& archive) override;
};

// "Image.Analysis.IDReader.NaiveClassifier".
class CNaiveClassifier : public IHypothesesClassifier {
public:
    // Both take the model's class count; the context is not kept.
    void Initialize(const CClassifierConfiguration& configuration, CContext* context) override;
    void InitializeForTraining(const CClassifierConfiguration& configuration) override;
    // Every hypothesis must carry one score per class (else
    // ERR_IDREADER_HYPOTHESIS_WITHOUT_CLASS_SCORES: the model's generators do
    // not classify, or for another class count), summing to 1 within 0.0001
    // (an internal error).
    void Classify(const BObj::CArray<BObj::CPtr<IFieldHypothesis>>& hypotheses,
        BObj::CArray<CClassification>& results) override;
    // The share of the training dump's hypotheses classified as labelled.
    void Train(CTrainingQuality& quality, const CClassifierTrainingData& data) override;
    BObj::CPtr<IHypothesesClassifierData> GetData() const override;
    void SetData(IHypothesesClassifierData* data) override;

    int GetClassCount() const { return classCount; }

private:
    int classCount = -1;
};

} // namespace Image::IDReader
