/*
 * Answers questions about page quality by building short-lived engines inside each call and
 * letting them fill the caller's result. A rectangle is turned into a quadrangle and goes through
 * the same Assess as a free region. Assess equips the block analyser with two callbacks, one for
 * the network quality and one for the glare mask; the mask callback works on a collector that is
 * already filled, so it measures no pixels itself.
 */
#include "pagequality/ImageQualityAssessment.h"
#include "pagequality/QualityAssessmentContextCollector.h"
#include "brioobj/Errors.h"
#include "brioobj/Registration.h"
#include <memory>

namespace Image {

namespace {

CQualityAnalyserEngines analyserEngines()
{
    CQualityAnalyserEngines engines;
    engines.NetworkQuality = [](IImage* image) { return DefectDetector::CQualityAssessor().GetQuality(image); };
    engines.GlareMask = DetectGlareBlocks;
    return engines;
}

class CImageQualityAssessment : public IImageQualityAssesment {
public:
    void Assess(IImage* image, const CQualityAssessmentParams& params, CQualityAssessmentResult& result) override;
    CQualityRegionResult AssessRegion(IImage* image, const BObj::CRect& rect, bool detectGlare) override;
    void DetectGlare(IImage* image, CGlareMap& map, bool useImageNetwork) override;
    void AssessWithNetwork(IImage* image, DefectDetector::CNetworkQualityResult& result) override;
    float GetNetworkQuality(IImage* image) override;
};

void CImageQualityAssessment::Assess(IImage* image, const CQualityAssessmentParams& params,
                                     CQualityAssessmentResult& result)
{
    BObjAssert(image != nullptr);
    CQualityBlockAnalyser(analyserEngines()).Analyse(image, params, result);
}

CQualityRegionResult CImageQualityAssessment::AssessRegion(IImage* image, const BObj::CRect& rect, bool detectGlare)
{
    BObjAssert(image != nullptr);
    CQualityAssessmentParams params;
    // The corners run round the outline from the top left, so that consecutive points share a
    // side.
    params.Quadrangle[0] = rect.TopLeft();
    params.Quadrangle[1] = rect.TopRight();
    params.Quadrangle[2] = rect.BottomRight();
    params.Quadrangle[3] = rect.BottomLeft();
    params.DetectGlare = detectGlare;
    params.UseNetworkQuality = false;
    CQualityAssessmentResult result;
    Assess(image, params, result);
    // The comparison relies on the order of the verdict values: the acceptable ones must stay
    // below SCV_ManyErrors.
    return {result.Verdict < SCV_ManyErrors, result.Quality};
}

void CImageQualityAssessment::DetectGlare(IImage* image, CGlareMap& map, bool useImageNetwork)
{
    BObjAssert(image != nullptr);
    // Both branches name the base pointer type because the conditional operator needs one common
    // type for its two results.
    const std::unique_ptr<CGlareDetector> detector =
        useImageNetwork ? std::unique_ptr<CGlareDetector>(new CCanGlareDetector)
                        : std::unique_ptr<CGlareDetector>(new CGlareDetectorOnFeatures);
    detector->Detect(image, map);
}

void CImageQualityAssessment::AssessWithNetwork(IImage* image, DefectDetector::CNetworkQualityResult& result)
{
    DefectDetector::CQualityAssessor().RunAssessment(image, result);
}

float CImageQualityAssessment::GetNetworkQuality(IImage* image)
{
    return DefectDetector::CQualityAssessor().GetQuality(image);
}

} // namespace

std::vector<bool> DetectGlareBlocks(const CQualityAssessmentContextCollector& collector)
{
    const CGlareDetectorOnFeatures detector;
    CGlareMap map;
    detector.DetectOnBlocks(collector.GetBlocks(), collector.GetPageSums(), map);
    CGlareMask mask;
    detector.MakeMask(map, mask);
    const CQualityAssessmentPageSums& sums = collector.GetPageSums();
    // Cells that the mask does not cover keep this false.
    std::vector<bool> glare(static_cast<std::size_t>(sums.RowsCount * sums.ColumnsCount), false);
    // The mask is indexed column first and the result row by row, and both bounds are checked
    // because the mask brings its own size. With 4 columns, mask[1][2] lands at 2 * 4 + 1 = 9.
    for(int x = 0; x < mask.Size() && x < sums.ColumnsCount; ++x) {
        for(int y = 0; y < mask[x].Size() && y < sums.RowsCount; ++y) {
            glare[static_cast<std::size_t>(y * sums.ColumnsCount + x)] = mask[x][y] != 0;
        }
    }
    return glare;
}

BOBJ_REGISTER_CLASS(CImageQualityAssessment, ImageQualityAssessmentClassName);

} // namespace Image
