// The reading context of the identity-document reader: the image being read
// and the pages located on it, shared by everything the reader drives.
#pragma once
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"
#include "image/CoordinatesConverter.h"
#include "image/Image.h"

namespace Image {

// The corners of one page in source-image pixels: top-left, top-right,
// bottom-right, bottom-left.
struct CPageLocation {
    BObj::CPoint Corners[4];

    friend bool operator==(const CPageLocation&, const CPageLocation&) = default;
};

namespace IDReader {

// One located page: where it lies in the source image, the crop hypothesis
// that found it (null when the caller gave the location), the page cut out
// and straightened, and the mapping of page-image points to source points.
class CPageContext : public BObj::IObject {
public:
    CPageContext(const CPageLocation& location, BObj::IObject* sourceHypothesis, IImage* pageImage,
        ICompoundCoordinatesConverter* converter);

    const CPageLocation& GetLocation() const { return location; }
    const BObj::CPtr<BObj::IObject>& GetSourceHypothesis() const { return sourceHypothesis; }
    const BObj::CPtr<IImage>& GetPageImage() const { return pageImage; }
    const BObj::CPtr<ICompoundCoordinatesConverter>& GetConverter() const { return converter; }

private:
    const CPageLocation location;
    const BObj::CPtr<BObj::IObject> sourceHypothesis;
    const BObj::CPtr<IImage> pageImage;
    const BObj::CPtr<ICompoundCoordinatesConverter> converter;
};

// One source image and its pages in the order they were located; it only
// grows.
class CImageContext : public BObj::IObject {
public:
    // The image must not be null (internal error).
    explicit CImageContext(IImage* image);

    // The page must not be null (internal error).
    void AddPage(CPageContext* page);
    int GetPagesCount() const { return pages.Size(); }
    // An index outside [0, page count) is an internal error.
    CPageContext* GetPage(int index) const;
    const BObj::CPtr<IImage>& GetImage() const { return image; }

private:
    const BObj::CPtr<IImage> image;
    BObj::CArray<BObj::CPtr<CPageContext>> pages;
};

// Created once per model set-up; the reader replaces its image context for
// every image, and its users look the current one up when they work.
class CContext : public BObj::IObject {
public:
    CContext() = default;

    // The image context must not be null (internal error).
    void SetImageContext(CImageContext* context);
    // Null until the first image.
    const BObj::CPtr<CImageContext>& GetImageContext() const { return imageContext; }

private:
    BObj::CPtr<CImageContext> imageContext;
};

} // namespace IDReader
} // namespace Image
