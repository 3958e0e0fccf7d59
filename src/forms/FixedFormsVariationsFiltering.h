// The variations filter of a fixed form's region: a network compares the
// region's image from the processed document (the target) with three
// variations of the same region and marks the target's pixels to keep; the
// result is the target with the kept pixels and white elsewhere. The network
// "Image.FixedForms.VariationsFiltering.cnnmodel" comes from the patterns
// manager with its metaparameters.
#pragma once
#include "forms/FixedFormsImages.h"
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"

namespace Image {

inline constexpr const char16_t* FixedFormsVariationsFilteringClassName =
    u"Image.Analysis.FixedForms.VariationsFiltering";
inline constexpr const char16_t* FixedFormsVariationsMetaparamsClassName =
    u"Image.Analysis.FixedForms.VariationsMetaparams";
inline constexpr const char16_t* FixedFormsVariationsModelName = u"Image.FixedForms.VariationsFiltering.cnnmodel";

class IFixedFormsVariationsFiltering : public virtual BObj::IObject {
public:
    // Image 0 is the target, the others its variations, all of its size, as
    // many as the network's metaparameters say (the first four reach the
    // network). A new colour image of the target's size and resolutions.
    // Every failure is an internal error: no image or a null one, a missing
    // model or metaparameters, another count or size, an output the network
    // should not give.
    virtual BObj::CPtr<IImage> Filter(const BObj::CArray<BObj::CPtr<IImage>>& images) = 0;
};

// The network's metaparameters; stored form: version 0, then the four ints
// (loading refuses a value below 1 with ERR_BAD_ARCHIVE).
class CFixedFormsVariationsMetaparams : public BObj::IObject {
public:
    int SizeMultiple = 32;
    int SizeLimit1 = 2048;
    int SizeLimit2 = 256;
    int ImageCount = 4;

    void Serialize(BObj::CArchive& archive) override;
};

namespace FixedForms {

// The working size of a w x h region: height 64, the width after the aspect
// ratio, both within the metaparameters' rules.
BObj::CSize VariationsWorkingSize(int width, int height, const CFixedFormsVariationsMetaparams& params);

} // namespace FixedForms

} // namespace Image
