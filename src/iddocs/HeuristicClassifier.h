// The heuristic hypotheses classifier: a hypothesis belongs to a field when
// it overlaps the field's trained polygon enough (intersection over union and
// covered share) and scores well against its neighbours; a field taking one
// hypothesis gets the best one, other fields every one close enough to the
// best. Training searches its four parameters on a grid for the best accuracy
// on the labelled hypotheses dump.
#pragma once
#include "iddocs/HypothesesClassifier.h"
#include "iddocs/LocationFeatures.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"

namespace Image::IDReader {

struct CHeuristicParameters {
    double ScoreShift = 35.0;
    double MinIntersectionOverUnion = 0.025;
    double MinCoverage = 0.5;
    double RelativeScoreThreshold = 0.4;

    friend bool operator==(const CHeuristicParameters&, const CHeuristicParameters&) = default;
};

// What the selection needs of one hypothesis for one field.
struct CHeuristicCandidate {
    // Location score minus neighbour score.
    double BaseScore = 0.0;
    double IntersectionOverUnion = 0.0;
    double Coverage = 0.0;
    int PageIndex = -1;
};

CHeuristicCandidate MakeHeuristicCandidate(const CLocationFeatures& features, int pageIndex);

// The hypotheses (indexes, in order) selected for a field on the page
// `fieldPageIndex` (hypotheses of page -1 take part everywhere): only the
// best one unless `selectSeveral`, else all accepted ones scoring above the
// best score times the relative threshold. The selection must be empty.
void SelectHeuristicHypotheses(const CHeuristicParameters& parameters, int fieldPageIndex, bool selectSeveral,
    const BObj::CArray<CHeuristicCandidate>& candidates, BObj::CArray<int>& selection);

// "Image.Analysis.IDReader.HeuristicClassifierData": the four parameters.
class CHeuristicClassifierData : public IHypothesesClassifierData {
public:
    CHeuristicClassifierData() = default;
    explicit CHeuristicClassifierData(const CHeuristicParameters& values) : parameters(values) {}

    BObj::CUnicodeString GetClassifierName() const override;
    // Version 1: the four doubles; version 0 holds nothing and loads the defaults.
    void Serialize(BObj::CArchive& archive) override;

    const CHeuristicParameters& GetParameters() const { return parameters; }

private:
    CHeuristicParameters parameters;
};

// "Image.Analysis.IDReader.HeuristicClassifier".
class CHeuristicClassifier : public IHypothesesClassifier {
public:
    void Initialize(const CClassifierConfiguration& configuration, CContext* context) override;
    void InitializeForTraining(const CClassifierConfiguration& configuration) override;
    void Classify(const BObj::CArray<BObj::CPtr<IFieldHypothesis>>& hypotheses,
        BObj::CArray<CClassification>& results) override;
    // Logs the grid's size and the best point, not every point.
    void Train(CTrainingQuality& quality, const CClassifierTrainingData& data) override;
    BObj::CPtr<IHypothesesClassifierData> GetData() const override;
    void SetData(IHypothesesClassifierData* data) override;

    const CHeuristicParameters& GetParameters() const { return parameters; }

private:
    // Per image: per field class (from 2), per hypothesis, and the labels.
    struct CImageCache {
        BObj::CArray<BObj::CArray<CHeuristicCandidate>> Fields;
        BObj::CArray<int> Labels;
    };

    BObj::CPtr<CDocumentModel> model;
    BObj::CPtr<CContext> context;
    CHeuristicParameters parameters;
    BObj::CArray<CImageCache> cache;

    void buildCache(const CHypothesesDump& dump);
    float cachedAccuracy(BObj::CArray<int>& selection, BObj::CArray<int>& predicted) const;
};

} // namespace Image::IDReader
