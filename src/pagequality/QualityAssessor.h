// The network quality assessor: judges a page with "QualityAssessorA4.cnnmodel"
// from the patch measurements of the defect detector (PatchDetectDetector.h)
// at four scales, all sent to the network in one run. A plain class without
// state; the network comes from the patterns manager, one copy per thread.
#pragma once
#include "pagequality/PatchDetectDetector.h"
#include "image/Image.h"
#include "brioobj/Array.h"

namespace Image::DefectDetector {

inline constexpr const char16_t* QualityAssessorModelName = u"QualityAssessorA4.cnnmodel";
// A network quality at or below it is low.
inline constexpr float LowQualityLimit = 0.71f;

struct CNetworkQualityResult {
    int IsLowQuality = 1;
    float Quality = 0;
    // The 64 patches of the 8 x 8 scale, in rows from the top, left to right:
    // their places on the prepared page and their measurements, of which
    // Scores[0], Scores[1] and Scores[3] are scaled by the patch diagonal
    // over the network's patch size.
    BObj::CArray<CPatchDefectRecord> Patches;
};

class CQualityAssessor {
public:
    // The page is made gray and stretched to a square whose side is its
    // height rounded down to the size multiple. Internal errors: metaparameters
    // of another class or unset, a page lower than the size multiple, a
    // result holding patches, a network output of other than one value.
    void RunAssessment(IImage* image, CNetworkQualityResult& result) const;
    // The quality of a fresh result.
    float GetQuality(IImage* image) const;
};

} // namespace Image::DefectDetector
