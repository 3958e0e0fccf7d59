// The logo pattern, "Image.Analysis.LogoPattern": the stored description of
// one logo, made by the logo pattern builder and searched for by the logo
// finder. It holds the kind of feature points it was built with (0 BRISK,
// 1 SIFT), the points with their descriptors in the coordinates of its
// image, a name, and the logo's gray image. Once made it is only read, and
// may be shared between objects and threads.
#pragma once
#include "features/FeaturePoints.h"
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include "brioobj/UnicodeString.h"

namespace Image {

class ILogoPattern : public virtual BObj::IObject {
public:
    virtual int GetFeatureType() const = 0;
    // Any value is kept; the finder and the builder accept 0 and 1 only.
    virtual void SetFeatureType(int type) = 0;
    // The pattern's own array, valid while the pattern lives unchanged.
    virtual const BObj::CArray<CFeaturePointWithDescriptor>& GetFeaturePoints() const = 0;
    // A copy (descriptors shared); the pattern's own array copies nothing.
    // At least one point must result (internal error).
    virtual void SetFeaturePoints(const BObj::CArray<CFeaturePointWithDescriptor>& points) = 0;
    virtual BObj::CUnicodeString GetName() const = 0;
    // Stored; an empty name is an internal error after the store.
    virtual void SetName(const BObj::CUnicodeString& name) = 0;
    // A null image is an internal error and keeps the previous one.
    virtual void SetImage(IImage* image) = 0;
    // Null when there is none.
    virtual BObj::CPtr<IImage> GetImage() const = 0;
};

class CLogoPattern : public ILogoPattern {
public:
    // The type of a pattern that was neither loaded nor given one.
    static constexpr int UnsetFeatureType = -1;

    int GetFeatureType() const override { return featureType; }
    void SetFeatureType(int type) override { featureType = type; }
    const BObj::CArray<CFeaturePointWithDescriptor>& GetFeaturePoints() const override { return points; }
    void SetFeaturePoints(const BObj::CArray<CFeaturePointWithDescriptor>& newPoints) override;
    BObj::CUnicodeString GetName() const override { return name; }
    void SetName(const BObj::CUnicodeString& newName) override;
    void SetImage(IImage* newImage) override;
    BObj::CPtr<IImage> GetImage() const override { return image; }

    // Version 0: the feature type (compact integer), the point count (raw
    // int) and the points (CFeaturePointWithDescriptor form), the name, the
    // image through the image services (packed). Storing an incomplete
    // pattern (no point, empty name, no image) is an internal error after
    // the version and the type. Loading refuses with ERR_BAD_ARCHIVE a
    // negative count or one the rest of the archive cannot hold, before any
    // point is read, and, after the image, a pattern without point, name or
    // image and one whose type, points or descriptors the finder cannot
    // register (AreStoredLogoPointsUsable); a refused load leaves the pattern
    // as it was.
    void Serialize(BObj::CArchive& archive) override;

private:
    int featureType = UnsetFeatureType;
    BObj::CArray<CFeaturePointWithDescriptor> points;
    BObj::CUnicodeString name;
    BObj::CPtr<IImage> image;

    void store(BObj::CArchive& archive);
    void load(BObj::CArchive& archive);
};

} // namespace Image
