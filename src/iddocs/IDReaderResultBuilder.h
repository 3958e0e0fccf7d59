// Assembles the reader's result while the line builder reports the fields,
// and builds the result image: the located page, or all pages cut to their
// common size and stacked one under the other.
#pragma once
#include "iddocs/IDReaderResult.h"

namespace Image::IDReader {

class CContext;

class CResultBuilder {
public:
    // The context must hold an image context with at least one page
    // (internal errors).
    explicit CResultBuilder(CContext* context);

    // One line of a field, corners in source-image coordinates.
    void AddField(const BObj::CUnicodeString& name, const CFloatQuadrangle& corners, double confidence);
    BObj::CPtr<CResult> CreateResult(const BObj::CUnicodeString& documentName, int status) const;

    CImageInformation* GetImageInformation() const { return imageInformation.Ptr(); }

private:
    BObj::CPtr<CImageInformation> imageInformation;
    BObj::CArray<BObj::CPtr<IFieldInformation>> fields;
};

// The common size of pages: the mean width and height, each the sum plus
// half the count (with the sum's sign) divided by the count, truncated.
BObj::CSize GetCommonPageSize(const BObj::CArray<BObj::CSize>& pageSizes);

} // namespace Image::IDReader
