// The postprocessing of the language-group detector: lays the patches' two
// feature vectors out as five pairs of feature maps, one pair per scale,
// runs "Image.LanguageGroupPostProcessor.cnnmodel" once on them (and on the
// working image when the network has an input "Image") and thresholds its
// 13 probabilities per group.
#pragma once
#include "pageclass/LanguageGroupPatch.h"
#include "vexml/DnnBlob.h"
#include "vexml/MathEngine.h"
#include "brioobj/Map.h"
#include "brioobj/String.h"

namespace Image::LanguageGroup {

inline constexpr const char16_t* PostprocessorModelName = u"Image.LanguageGroupPostProcessor.cnnmodel";
inline constexpr int ScalesCount = 5;

// The feature-map input names by scale index (0: the smallest patches).
extern const char* const LanguageGroupFeatureMapNames[ScalesCount];
extern const char* const TextSizeFeatureMapNames[ScalesCount];
// The per-group thresholds a probability must pass (strictly) for groups 0 to 12.
extern const float GroupThresholds[PostprocessedGroupsCount];

struct CPostprocessingResult {
    // Members among 0 to 12 only.
    CLanguageGroupSet Groups;
    float Probabilities[PostprocessedGroupsCount] = {};
};

using CFeatureMaps = BObj::CMap<BObj::CString, BObj::CPtr<VexML::CDnnBlob>>;

class CPostprocessor {
public:
    // A null image or a list without five entries is an internal error, and
    // so is an output "LanguageGroup" missing or without 13 values. Groups
    // outside the allowed set get probability 0 and never enter the set.
    CPostprocessingResult Process(IImage* workingImage, const BObj::CArray<CScalePatches>& scales,
                                  const CLanguageGroupSet& allowed) const;

    // The grid of the smallest patches that holds the positions of every scale.
    BObj::CSize GetFeatureMapSize(const BObj::CArray<CScalePatches>& scales) const;
    // The ten maps of the grid size (rounded up to a multiple of 16 at the
    // smallest scale, halved from scale to scale).
    void CreateInputBlobs(const BObj::CSize& size, CFeatureMaps& maps, VexML::IMathEngine& mathEngine) const;
    // Zeroes the maps and writes each patch's features into its own cell.
    void FillInputBlobs(CFeatureMaps& maps, const BObj::CArray<CScalePatches>& scales) const;
};

} // namespace Image::LanguageGroup
