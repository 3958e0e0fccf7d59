// The host-facing image quality assessment ("Image.Analysis.QualityAssessment"):
// the classic block assessment (QualityBlockAnalyser.h) over a region of a
// page, the network quality (QualityAssessor.h) and the glare maps
// (GlareDetector.h). The object keeps no state: every call builds and
// releases its own engines.
#pragma once
#include "pagequality/GlareDetector.h"
#include "pagequality/QualityAssessor.h"
#include "pagequality/QualityBlockAnalyser.h"
#include "image/Image.h"
#include "brioobj/Object.h"
#include "brioobj/Rect.h"

namespace Image {

inline constexpr const char16_t* ImageQualityAssessmentClassName = u"Image.Analysis.QualityAssessment";

// The short answer about a region.
struct CQualityRegionResult {
    // The verdict is SCV_Good or SCV_GoodWithPossibleErrors.
    bool IsAcceptable = false;
    float Quality = 0;
};

class IImageQualityAssesment : public virtual BObj::IObject {
public:
    // The block assessment of the region of the parameters' quadrangle.
    virtual void Assess(IImage* image, const CQualityAssessmentParams& params, CQualityAssessmentResult& result) = 0;
    // The block assessment of the rectangle, never with the network quality.
    virtual CQualityRegionResult AssessRegion(IImage* image, const BObj::CRect& rect, bool detectGlare) = 0;
    // The glare map of the image network, or of the block features.
    virtual void DetectGlare(IImage* image, CGlareMap& map, bool useImageNetwork) = 0;
    virtual void AssessWithNetwork(IImage* image, DefectDetector::CNetworkQualityResult& result) = 0;
    virtual float GetNetworkQuality(IImage* image) = 0;
};

// The glare mask of a collection row by row (ColumnsCount x RowsCount), as
// the glare detector on features finds it.
std::vector<bool> DetectGlareBlocks(const CQualityAssessmentContextCollector& collector);

} // namespace Image
