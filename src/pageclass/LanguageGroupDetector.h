// The language-group detector ("Image.Analysis.LanguageGroupDetector"):
// which writing systems occur in a page image, with their probabilities.
//
// It classifies square patches at five scales of one gray working image,
// largest patches first; the two largest scales cover the whole image, each
// smaller one looks only where the scale before it saw small text. The
// postprocessing network turns the patches of all scales into thirteen
// probabilities and the groups that pass their thresholds. The detector
// keeps no changing state: one instance may serve several threads.
#pragma once
#include "pageclass/LanguageGroupPatch.h"
#include <optional>

namespace Image::Cnn {
class IStorage;
}

namespace Image::LanguageGroup {

inline constexpr const char16_t* DetectorClassName = u"Image.Analysis.LanguageGroupDetector";

struct CDetectionResult {
    CLanguageGroupSet Groups;
    // One per TLanguageGroup value, in value order.
    float Probabilities[LanguageGroupsCount] = {};
};

class IDetector : public virtual BObj::IObject {
public:
    // The groups of the image (any kind; a null image is an internal error),
    // among the allowed ones (an empty set allows all). Nothing detected
    // (an empty optional) for an image below 64 pixels in width or height,
    // or one on which no patch was cut. A single allowed group is answered
    // at once, with probability 1, without looking at the image.
    virtual std::optional<CDetectionResult> Detect(IImage* image, const CLanguageGroupSet& allowed) const = 0;
};

// The intermediate patches, for tuning and tests. A null model stands for
// the default patch classifier network.
class IDebugDetector : public virtual BObj::IObject {
public:
    virtual CPatchClassification ClassifyPatch(IImage* patchImage, Cnn::IStorage* model) const = 0;
    // Overwrites the classification of patch i from image i; no image does nothing.
    virtual void ClassifyPatches(const BObj::CArray<BObj::CPtr<IImage>>& patchImages, BObj::CArray<CPatch>& patches,
                                 Cnn::IStorage* model) const = 0;
    // The cascade on the gray image (no working-image preparation), in
    // batches: the patches of all scales whose text size is "Normal",
    // smallest scale first. The output array must be empty.
    virtual void GetNormalTextPatches(IImage* image, BObj::CArray<CPatch>& patches, Cnn::IStorage* model) const = 0;
    // The same, one patch at a time, every patch; with `takeAll` every
    // scale looks at the whole image.
    virtual void GetAllPatches(IImage* image, BObj::CArray<CPatch>& patches, Cnn::IStorage* model,
                               bool takeAll) const = 0;
    // The scale-0 patches covering the region (null: the whole image) after
    // the image is scaled so that text of the height becomes 20 pixels high.
    // A text height of 0 is an internal error.
    virtual void GetRegionPatches(IImage* image, int textHeight, BObj::CArray<CPatch>& patches, IRegion* region,
                                  Cnn::IStorage* model) const = 0;
    virtual BObj::CPtr<IImage> Preprocess(IImage* image) const = 0;
    // Patch columns and rows covering an image of the size reduced by
    // 2^scale; a scale below -1 is an internal error.
    virtual BObj::CSize GetPatchGridSize(const BObj::CSize& imageSize, int scale) const = 0;
};

} // namespace Image::LanguageGroup
