// The settings that travel inside the glare detectors' network models
// ("Image.Analysis.GlareDetector.Metaparams"): the threshold both detectors
// report, the four settings the feature-based detector hands on to the
// quality-assessment context collector and its four feature switches.
#pragma once
#include "brioobj/Object.h"

namespace Image {

inline constexpr const char16_t* GlareDetectorMetaparamsClassName = u"Image.Analysis.GlareDetector.Metaparams";

class CGlareDetectorMetaparams : public virtual BObj::IObject {
public:
    float Threshold = -1.0f;
    int CollectorSettings[4] = {-1, -1, -1, -1};
    bool FeatureSwitches[4] = {false, false, false, false};

    // Version 0: Threshold (float), the four settings (int32), the four
    // switches (one byte each, 0 or 1). Loading refuses a switch byte of 2
    // or more and a newer version (ERR_BAD_ARCHIVE, the object unchanged).
    void Serialize(BObj::CArchive& archive) override;
};

} // namespace Image
