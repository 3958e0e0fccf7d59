// The coordinates converter of a result image that holds several pages cut to
// one common size and stacked one under the other: page i takes the rows
// i·h ... (i + 1)·h - 1. Each page keeps the converter of its cut (source
// image to page). Serialisable as "Image.Analysis.IDReader.StackedPagesConverter".
#pragma once
#include "image/CoordinatesConverter.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"

namespace Image::IDReader {

class CStackedPagesConverter : public ICoordinatesConverter {
public:
    CStackedPagesConverter() = default;
    // At least one page; every page converter maps the source size to the
    // page size (internal errors).
    CStackedPagesConverter(const BObj::CArray<BObj::CPtr<ICoordinatesConverter>>& pageConverters,
        const BObj::CSize& sourceSize, const BObj::CSize& pageSize);

    BObj::CSize GetSourceSize() const override { return sourceSize; }
    BObj::CSize GetResultSize() const override;
    // A source point goes to the page whose rectangle its mapping lies in or
    // nearest to (the first of equals).
    void ConvertFloatPoint(double& x, double& y) const override;
    // A result point comes back through the page of its row band (bands
    // beyond the first and the last page extend them).
    void ConvertFloatPointBack(double& x, double& y) const override;
    void ConvertPoint(BObj::CPoint* point, bool isPixel) const override;
    void ConvertPointBack(BObj::CPoint* point, bool isPixel) const override;

    // Version 0: source size, page size, page count, the page converters as
    // objects. Stored data that do not fit together is ERR_BAD_ARCHIVE;
    // storing a converter made without pages is an internal error.
    void Serialize(BObj::CArchive& archive) override;

private:
    BObj::CArray<BObj::CPtr<ICoordinatesConverter>> pages;
    BObj::CSize sourceSize;
    BObj::CSize pageSize;

    void convertPoint(BObj::CPoint* point, bool isPixel, bool back) const;
};

} // namespace Image::IDReader
