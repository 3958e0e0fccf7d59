// The field filter of a fixed form: images of one field separated by
// networks, by template (the field compared with the template's image of it;
// the result the kept pixels on white) or by variants (features averaged
// over several images of the field by a feature network, then each image's
// gray mask computed with those features). The networks come from the
// patterns manager: "Image.FixedForms.TemplateFiltering.cnnmodel",
// "FixedFormsFieldFilteringByVariants.cnnmodel" (both carrying
// CFixedFormsMetaparams) and "FixedFormsFieldFeatureExtractor.cnnmodel".
#pragma once
#include "forms/FixedFormsImages.h"
#include "cnnservices/Storage.h"
#include "image/Image.h"
#include "vexml/Problem.h"
#include "brioobj/Archive.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"

namespace Image {

inline constexpr const char16_t* FixedFormsFieldFilteringClassName = u"Image.Analysis.FixedFormsFieldFiltering";
inline constexpr const char16_t* FixedFormsMetaparamsClassName = u"Image.Analysis.FixedForms.Metaparams";
inline constexpr const char16_t* FixedFormsTemplateFilteringModelName =
    u"Image.FixedForms.TemplateFiltering.cnnmodel";
inline constexpr const char16_t* FixedFormsFilteringByVariantsModelName =
    u"FixedFormsFieldFilteringByVariants.cnnmodel";
inline constexpr const char16_t* FixedFormsFieldFeatureExtractorModelName =
    u"FixedFormsFieldFeatureExtractor.cnnmodel";

// The averaged feature map of several images of one field and the working
// size they were shown at: Hf x Wf x 256 values (channels innermost), with
// the map size of the working size.
class IFixedFormsFieldFeature : public virtual BObj::IObject {
public:
    virtual VexML::CFloatVector GetFeatureVector() const = 0;
    virtual BObj::CSize GetWorkingSize() const = 0;
};

class IFixedFormsFieldFiltering : public virtual BObj::IObject {
public:
    // A new gray mask of the image's size and resolutions; darker where the
    // network's output is higher.
    virtual BObj::CPtr<IImage> FilterByVariants(IImage* image, IFixedFormsFieldFeature* features) = 0;
    // A new colour image of the target's size and resolutions: the kept
    // pixels of the target on white.
    virtual BObj::CPtr<IImage> FilterByTemplate(IImage* target, IImage* templateImage) = 0;
    // The mean of the feature network's outputs over the images, shown at
    // their common working size.
    virtual BObj::CPtr<IFixedFormsFieldFeature> CalculateFieldFeatures(
        const BObj::CArray<BObj::CPtr<IImage>>& images) = 0;
    // The stored form, without a class name (loading archive required).
    virtual BObj::CPtr<IFixedFormsFieldFeature> LoadFieldFeatures(BObj::CArchive& archive) = 0;
    // Storing archive and features required.
    virtual void SaveFieldFeatures(BObj::CArchive& archive, IFixedFormsFieldFeature* features) = 0;
};

// The field networks' metaparameters. Stored form: version 0, then
// SizeMultiple, SizeLimit1 and SizeLimit2 (ints above 0, ERR_BAD_ARCHIVE
// otherwise); MinHeight is not stored and stays 64.
class CFixedFormsMetaparams : public BObj::IObject {
public:
    int SizeMultiple = 16;
    int SizeLimit1 = 2496;
    int SizeLimit2 = 128;
    int MinHeight = 64;

    void Serialize(BObj::CArchive& archive) override;
};

// Stored form: version 0, the vector (int count, then the floats), the
// working width and height (ints). Loading refuses a negative count, a count
// beyond the stored bytes, values that are not finite and a working side
// below 1 with ERR_BAD_ARCHIVE.
class CFixedFormsFieldFeatures : public IFixedFormsFieldFeature {
public:
    CFixedFormsFieldFeatures() = default;
    CFixedFormsFieldFeatures(VexML::CFloatVector vector, const BObj::CSize& size) :
        vector(std::move(vector)), workingSize(size)
    {
    }
    VexML::CFloatVector GetFeatureVector() const override { return vector; }
    BObj::CSize GetWorkingSize() const override { return workingSize; }
    void Serialize(BObj::CArchive& archive) override;

private:
    VexML::CFloatVector vector;
    BObj::CSize workingSize;
};

namespace FixedForms {

// The storage's metaparameters (borrowed); missing or of another class is an
// internal error.
const CFixedFormsMetaparams& GetFixedFormsMetaparams(const Cnn::IStorage& storage);
// The working size of a w x h image at the requested height (at least
// MinHeight).
BObj::CSize CalculateFieldWorkingSize(int width, int height, int requestedHeight, const CFixedFormsMetaparams& params);
// The common working size of a field's images (the by-variants network's
// metaparameters): the largest width and height, at the height rounded to a
// multiple. An empty array is an internal error.
BObj::CSize CalculateFeaturesWorkingSize(const BObj::CArray<BObj::CSize>& sizes);
// The feature map of a working size: each side divided by the multiple,
// rounded, at least 1.
BObj::CSize FeatureMapSize(const BObj::CSize& workingSize, int sizeMultiple);

} // namespace FixedForms

} // namespace Image
