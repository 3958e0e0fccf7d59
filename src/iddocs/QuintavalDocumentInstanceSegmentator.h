// Documents laid out side by side on one image, found one by one by an
// instance-segmentation network ("QuintavalDocumentSegmentation.cnnmodel",
// SOLO kind): every instance scoring at least 0.34 becomes a document with
// its region, bounding rectangle and enclosing quadrangle in source
// coordinates. The largest connected part of the instance's mask (values
// above 0.5) is the document; it is moved right by a tenth of its smaller
// side, as the network's masks lie that far to the left of the documents.
//
// Choices of this module:
//  - The segmentator is created without its network file (every registered
//    class of the module can be created as it is); the network is loaded
//    through the patterns manager by the first Segment, which a missing or
//    unreadable model file fails.
//  - The mask's region is mapped into source coordinates run by run: each run
//    becomes the rectangle between the mapped corners of its pixels, so a
//    scale converter gives every covered source pixel.
//  - The quadrangle is the region's enclosing rectangle (smallest rotated
//    rectangle around its pixels), in the region's corner order; the value
//    that comes with it is the region's share of that rectangle's area
//    (1 for a region that fills it, 0 for an empty rectangle).
#pragma once
#include "image/Image.h"
#include "image/Region.h"
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"
#include <memory>

namespace Image {

namespace Cnn {
class CSoloInstanceSegmentator;
}

inline constexpr const char16_t* QuintavalDocumentSegmentationModelName = u"QuintavalDocumentSegmentation.cnnmodel";

// Four corners and the value the enclosing-quadrangle operation gives with them.
struct CDocumentQuadrangle {
    BObj::CPoint Corners[4];
    double Value = 0.0;
};

// One document found; immutable.
class IQuintavalDocumentInstance : public virtual BObj::IObject {
public:
    virtual CDocumentQuadrangle GetQuadrangle() const = 0;
    virtual BObj::CRect GetRect() const = 0;
    virtual BObj::CPtr<IRegion> GetRegion() const = 0;
};

class CQuintavalDocumentInstance : public IQuintavalDocumentInstance {
public:
    CQuintavalDocumentInstance(const CDocumentQuadrangle& quadrangle, const BObj::CRect& rect, IRegion* region);

    CDocumentQuadrangle GetQuadrangle() const override { return quadrangle; }
    BObj::CRect GetRect() const override { return rect; }
    BObj::CPtr<IRegion> GetRegion() const override { return region; }

private:
    const CDocumentQuadrangle quadrangle;
    const BObj::CRect rect;
    const BObj::CPtr<IRegion> region;
};

// "Image.Analysis.QuintavalDocumentInstanceSegmentator".
class IQuintavalDocumentInstanceSegmentator : public virtual BObj::IObject {
public:
    // One document per accepted instance, in the network's instance order.
    // A null image is an internal error.
    virtual BObj::CArray<BObj::CPtr<IQuintavalDocumentInstance>> Segment(IImage* image) const = 0;
};

class CQuintavalDocumentInstanceSegmentator : public IQuintavalDocumentInstanceSegmentator {
public:
    CQuintavalDocumentInstanceSegmentator();
    ~CQuintavalDocumentInstanceSegmentator() override;

    BObj::CArray<BObj::CPtr<IQuintavalDocumentInstance>> Segment(IImage* image) const override;

private:
    const float scoreThreshold = 0.34f;
    const float maskThreshold = 0.5f;
    const float shiftRatio = 0.1f;
    mutable std::unique_ptr<Cnn::CSoloInstanceSegmentator> segmentator;

    // The segmentator, built over the network on first use.
    const Cnn::CSoloInstanceSegmentator& network() const;
};

} // namespace Image
