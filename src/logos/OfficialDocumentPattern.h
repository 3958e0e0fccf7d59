// What the system learns of one kind of official document: the SIFT points
// of its prepared template image with their descriptors, that image's size
// and the feature type. Made by the pattern builder, read by the finder and
// shared between them and threads once made.
#pragma once
#include "features/FeaturePoints.h"
#include "brioobj/Array.h"
#include "brioobj/Rect.h"

namespace Image {

inline constexpr const char16_t* OfficialDocumentPatternClassName = u"Image.OfficialDocumentPattern";

class IOfficialDocumentPattern : public virtual BObj::IObject {
public:
    // In pixels of the prepared template image.
    virtual const BObj::CArray<CFeaturePointWithDescriptor>& GetFeatures() const = 0;
    virtual int GetFeatureType() const = 0;
    virtual BObj::CSize GetImageSize() const = 0;
    // (0, 0, width, height).
    virtual BObj::CRect GetImageRect() const = 0;
};

// Stored form, without a version field: width and height (int), the feature
// type (small value), the feature count n (int), then n features, each x, y,
// size, angle (doubles), octave (int), response (double), class id (int) and
// the descriptor's own form. Loading replaces what the pattern held and
// refuses with ERR_BAD_ARCHIVE (leaving the pattern unchanged) a size below
// 1 x 1 or of more pixels than the image-file limit, a feature type other
// than SIFT, a count below 1 or beyond the stored bytes, a point whose
// values are not finite or whose position lies outside the template image,
// and a descriptor that is not the extraction's SIFT descriptor (128 values
// within [0, 1], StoredFeatureChecks.h). Storing a feature without a
// descriptor is an internal error.
class COfficialDocumentPatternImpl : public IOfficialDocumentPattern {
public:
    // Type 0, size 0 x 0, no features.
    COfficialDocumentPatternImpl() = default;
    COfficialDocumentPatternImpl(int featureType, int width, int height);

    const BObj::CArray<CFeaturePointWithDescriptor>& GetFeatures() const override { return features; }
    int GetFeatureType() const override { return featureType; }
    BObj::CSize GetImageSize() const override { return BObj::CSize(width, height); }
    BObj::CRect GetImageRect() const override { return BObj::CRect(0, 0, width, height); }

    // A copy of the array (sharing its descriptors) replaces the features.
    void SetFeatures(const BObj::CArray<CFeaturePointWithDescriptor>& newFeatures);

    void Serialize(BObj::CArchive& archive) override;

private:
    int featureType = 0;
    int width = 0;
    int height = 0;
    BObj::CArray<CFeaturePointWithDescriptor> features;

    void store(BObj::CArchive& archive) const;
    void load(BObj::CArchive& archive);
};

} // namespace Image
