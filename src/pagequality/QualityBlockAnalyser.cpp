/*
 * Assesses the part of an image inside a quadrangle: the region is cut from a gray copy, blocks
 * are collected, and a page quality, a verdict and per-block scores are produced. The page quality
 * comes from the page estimator or, on request, from a supplied network engine. The collector and
 * calculator made during a run stay in the object and are replaced by the next one, and the block
 * results depend on both. The result is first set to the worst case, which is what remains when
 * there is nothing to assess.
 */
#include "pagequality/QualityBlockAnalyser.h"
#include "toolset/ImageHelpers.h"
#include "pagequality/QualityFeaturesEstimator.h"
#include "features/ImageToGray.h"
#include "modelstore/PatternsManager.h"
#include "brioobj/Errors.h"
#include "frame/SourceAssert.h"
#include <algorithm>
#include <utility>

namespace Image {

namespace {

// The internal errors of the block analyser name this source, under which their callers know them.
constexpr const char* BlockAnalyserSource = "QualityAssessment.BlockAnalyser";

} // namespace

// Truncates and does not round: 0.756 gives 75.
int QualityBlockScore(float probability)
{
    return static_cast<int>(probability * 100.0);
}

// Takes the upright bounding box of the four points and clips it to the image. Points (-5, 10),
// (90, 12), (95, 200) and (3, 198) on an 80 x 150 image give left 0, top 10, right 80, bottom 150.
// Without overlap the region is empty.
BObj::CRect QualityAssessedRegion(const BObj::CPoint (&quadrangle)[4], const BObj::CSize& imageSize)
{
    BObj::CRect bounds(quadrangle[0], quadrangle[0]);
    for(const BObj::CPoint& point : quadrangle) {
        bounds.left = std::min(bounds.left, point.x);
        bounds.top = std::min(bounds.top, point.y);
        bounds.right = std::max(bounds.right, point.x);
        bounds.bottom = std::max(bounds.bottom, point.y);
    }
    BObj::CRect region;
    region.IntersectRect(bounds, BObj::CRect(0, 0, imageSize.cx, imageSize.cy));
    return region;
}

CQualityBlockAnalyser::CQualityBlockAnalyser(CQualityAnalyserEngines engines) : engines(std::move(engines)) {}

CQualityBlockAnalyser::~CQualityBlockAnalyser() = default;

void CQualityBlockAnalyser::Analyse(IImage* image, const CQualityAssessmentParams& params,
                                    CQualityAssessmentResult& result)
{
    if(image == nullptr) {
        BObj::GenerateInternalError(BlockAnalyserSource, __LINE__);
    }
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const BObj::CRect region =
        QualityAssessedRegion(params.Quadrangle, BObj::CSize(info->GetWidth(), info->GetHeight()));
    result.Verdict = SCV_TotalyBad;
    result.Quality = 0;
    result.Blocks.DeleteAll();
    result.BlockSize = 0;
    // The calculator refers to the collector's sums, so it is released first.
    calculator = nullptr;
    collector = nullptr;
    const BObj::CPtr<IImage> gray = ConvertImageToGray(image);
    // The page estimator is loaded before the region is looked at, so that a
    // missing or damaged model file fails every assessment alike, an empty
    // region's too.
    const BObj::CPtr<const CQualityFeaturesEstimator> pageEstimator =
        GetAnalysisPatternsManager()->GetDIQClassifier<CQualityFeaturesEstimator>();
    collector = new CQualityAssessmentContextCollector(pageEstimator->GetCollectorSettings());
    // An empty region has nothing to cut or collect: no block.
    if(region.IsRectEmpty()) {
        return;
    }
    const BObj::CPtr<IImage> cut = CutImageRect(gray.Ptr(), region, nullptr);
    // Without blocks the calculator would raise an internal error, so the run ends here with the
    // reset result.
    if(!collector->Collect(cut.Ptr())) {
        return;
    }
    calculator = new CQualityAssessmentFeaturesCalculator(*collector);
    CQualityFeatures page;
    calculator->CalculatePageFeatures(page);

    float quality = 0;
    if(params.UseNetworkQuality) {
        AssertInSource(engines.NetworkQuality != nullptr, BlockAnalyserSource);
        quality = engines.NetworkQuality(cut.Ptr());
    } else {
        // The estimator's output is turned round, so a higher prediction means a lower quality;
        // the clamp makes 1.2 a quality of 0 and not -0.2.
        quality = std::clamp(1.0f - pageEstimator->PredictQuality(page), 0.0f, 1.0f);
    }
    // The page estimator sets the verdict for both sources of quality, the network's included.
    const int verdict = pageEstimator->GetVerdict(quality);
    fillBlockResults(params.DetectGlare, result);
    for(CQualityBlockResult& block : result.Blocks) {
        // The blocks were collected on the cut image; the shift gives positions in the full image.
        block.Position.Offset(region.left, region.top);
    }
    result.Quality = quality;
    result.Verdict = verdict;
    result.BlockSize = pageEstimator->CollectorBlockSize;
}

// Needs the collector and the calculator that Analyse has just set up.
void CQualityBlockAnalyser::fillBlockResults(bool detectGlare, CQualityAssessmentResult& result) const
{
    const CQualityAssessmentPageSums& sums = collector->GetPageSums();
    std::vector<bool> glare;
    if(detectGlare) {
        AssertInSource(engines.GlareMask != nullptr, BlockAnalyserSource);
        glare = engines.GlareMask(*collector);
        // The mask has one entry per grid cell, row by row: with 10 columns, row 2 and column 3 is
        // entry 23.
        AssertInSource(static_cast<int>(glare.size()) == sums.ColumnsCount * sums.RowsCount, BlockAnalyserSource);
    }
    // Loaded at the first text block and reused for the rest, so a page without text never asks
    // for the block model.
    BObj::CPtr<const CQualityFeaturesEstimator> blockEstimator;
    result.Blocks.SetSize(collector->GetBlocksCount());
    for(int i = 0; i < collector->GetBlocksCount(); i++) {
        const CQualityAssessmentBlock& block = collector->GetBlock(i);
        CQualityBlockResult& out = result.Blocks[i];
        out.Flags = block.Flags;
        out.Position = BObj::CPoint(block.PositionX, block.PositionY);
        out.Score = 0;
        if(detectGlare && glare[static_cast<std::size_t>(block.Row * sums.ColumnsCount + block.Column)]) {
            out.Flags |= QBF_Glare;
        }
        // Other blocks keep score 0 without the low score flag, so a 0 alone does not mark a bad
        // text block. Glare is set before this point and can mark them too.
        if(!block.IsText()) {
            continue;
        }
        if(blockEstimator == nullptr) {
            blockEstimator = GetAnalysisPatternsManager()->GetDIQBlockClassifier<CQualityFeaturesEstimator>();
        }
        CQualityFeatures features;
        calculator->CalculateBlockFeatures(block, features);
        out.Score = QualityBlockScore(blockEstimator->PredictBlockScore(features));
        if(out.Score < QualityLowBlockScore) {
            out.Flags |= QBF_LowScore;
        }
    }
}

} // namespace Image
