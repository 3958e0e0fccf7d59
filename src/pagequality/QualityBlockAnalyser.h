// One whole classic quality assessment: the region cut out of the gray
// image, the context collected with the page estimator's settings, the page
// quality (page estimator, or the network engine), glare blocks marked (glare
// engine), every text block scored by the block estimator, and the verdict.
#pragma once
#include "pagequality/QualityAssessmentFeaturesCalculator.h"
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/Rect.h"
#include <functional>
#include <vector>

namespace Image {

class CQualityFeaturesEstimator;

struct CQualityAssessmentParams {
    BObj::CPoint Quadrangle[4]; // only its bounding rectangle counts
    bool DetectGlare = false;
    bool UseNetworkQuality = false;
};

struct CQualityBlockResult {
    int Flags = 0;         // the collector's kind, plus QBF_Glare and QBF_LowScore
    BObj::CPoint Position; // top-left corner in the whole image
    int Score = 0;         // 0..100; 0 for blocks that are not text blocks
};

struct CQualityAssessmentResult {
    int Verdict = SCV_TotalyBad;
    float Quality = 0;
    BObj::CArray<CQualityBlockResult> Blocks;
    int BlockSize = 0; // 0 when no block was measured
};

// The other quality engines the analyser borrows.
struct CQualityAnalyserEngines {
    // The network quality (0..1) of the cut gray image; asked for only when
    // UseNetworkQuality is set (then it must be given).
    std::function<float(IImage* image)> NetworkQuality;
    // The glare mask of the collection, ColumnsCount x RowsCount cells row by
    // row; asked for only when DetectGlare is set (then it must be given).
    std::function<std::vector<bool>(const CQualityAssessmentContextCollector& collector)> GlareMask;
};

// A text block's score from the block estimator's probability: truncated
// percent; QBF_LowScore goes with a score below 10.
int QualityBlockScore(float probability);
constexpr int QualityLowBlockScore = 10;
// The bounding rectangle of the quadrangle within the image (empty when it
// lies wholly outside).
BObj::CRect QualityAssessedRegion(const BObj::CPoint (&quadrangle)[4], const BObj::CSize& imageSize);

class CQualityBlockAnalyser {
public:
    // The estimators come from the patterns manager ("DIQClassifier.imodel",
    // "DIQBlockClassifier.imodel").
    explicit CQualityBlockAnalyser(CQualityAnalyserEngines engines = {});
    ~CQualityBlockAnalyser();

    // A missing image is an internal error; the page estimator is read
    // first, an empty region's assessment included. A region too small for
    // one block leaves verdict 3, quality 0 and no blocks.
    void Analyse(IImage* image, const CQualityAssessmentParams& params, CQualityAssessmentResult& result);

    // The collection of the last assessment (null before the first).
    const CQualityAssessmentContextCollector* GetCollector() const { return collector.Ptr(); }

private:
    const CQualityAnalyserEngines engines;
    BObj::CPtr<CQualityAssessmentContextCollector> collector;
    BObj::CPtr<CQualityAssessmentFeaturesCalculator> calculator;

    void fillBlockResults(bool detectGlare, CQualityAssessmentResult& result) const;
};

} // namespace Image
