// What the identity-document reader returns: the document model's name, one
// field information per text line of every found field (the lines of one
// field share its name) and the images they refer to, with cuts of any
// quadrangle of the source image and the stored form the reader rebuilds the
// result from (docs/archive-format.md).
#pragma once
#include "iddocs/IDReaderHelpers.h"
#include "iddocs/IDReaderInterfaces.h"
#include "image/CoordinatesConverter.h"
#include "image/Image.h"
#include "image/Region.h"
#include "brioobj/Array.h"
#include "brioobj/Archive.h"
#include "brioobj/Ptr.h"
#include "brioobj/UnicodeString.h"

namespace Image {

namespace IDReader {

// The images of a result: the source image, the located page(s) and the
// converter between them (source side: the source image, result side: the
// result image).
class CImageInformation : public BObj::IObject {
public:
    // All three required (internal error).
    CImageInformation(IImage* sourceImage, IImage* resultImage, ICoordinatesConverter* converter);

    IImage* GetSourceImage() const { return sourceImage.Ptr(); }
    IImage* GetResultImage() const { return resultImage.Ptr(); }
    ICoordinatesConverter* GetConverter() const { return converter.Ptr(); }

private:
    BObj::CPtr<IImage> sourceImage;
    BObj::CPtr<IImage> resultImage;
    BObj::CPtr<ICoordinatesConverter> converter;
};

class CFieldInformation : public IFieldInformation {
public:
    // The region is the polygon of the rounded corners; the image
    // information is required (internal error).
    CFieldInformation(const BObj::CUnicodeString& name, const CFloatQuadrangle& corners,
        CImageInformation* imageInformation, double confidence);

    const BObj::CUnicodeString& GetName() const override { return name; }
    CFPoint GetCorner(int index) const override;
    BObj::CPoint GetRoundedCorner(int index) const override;
    CFPoint GetResultCorner(int index) const override;
    BObj::CPoint GetRoundedResultCorner(int index) const override;
    BObj::CPtr<IRegion> GetRegion() const override { return region; }
    double GetConfidence() const override { return confidence; }
    void CutImage(BObj::CPtr<IImage>& result, int height, ICompoundCoordinatesConverter* converter) const override;

    const CFloatQuadrangle& GetCorners() const { return corners; }

private:
    BObj::CUnicodeString name;
    CFloatQuadrangle corners;
    BObj::CPtr<IRegion> region;
    BObj::CPtr<CImageInformation> imageInformation;
    double confidence = 0.0;
};

class CResult : public IIDReaderResult {
public:
    // The image information is required; the status 0, 1 or 2 (internal errors).
    CResult(const BObj::CUnicodeString& documentName, CImageInformation* imageInformation,
        const BObj::CArray<BObj::CPtr<IFieldInformation>>& fields, int status);

    const BObj::CUnicodeString& GetDocumentName() const override { return documentName; }
    int GetFieldCount() const override { return fields.Size(); }
    BObj::CPtr<IFieldInformation> GetField(int index) const override;
    int GetStatus() const override { return status; }
    void CutImage(BObj::CPtr<IImage>& result, const BObj::CPoint corners[4], int height,
        ICompoundCoordinatesConverter* converter) const override;
    void CutResultImageArea(BObj::CPtr<IImage>& result, const BObj::CPoint corners[4], int height,
        ICompoundCoordinatesConverter* converter) const override;
    BObj::CPtr<IImage> GetResultImage() const override { return imageInformation->GetResultImage(); }
    BObj::CPtr<IImage> GetSourceImage() const override { return imageInformation->GetSourceImage(); }
    void Store(BObj::CArchive& archive) const override;

private:
    BObj::CUnicodeString documentName;
    BObj::CArray<BObj::CPtr<IFieldInformation>> fields;
    BObj::CPtr<CImageInformation> imageInformation;
    int status = 0;
};

// Rebuilds a stored result for the two images handed in again. The stored
// converter must fit them (its source size the source image's, its result
// size the result image's), the status must be 0 to 2 and every corner
// finite and within one image size around the source image, else
// ERR_BAD_ARCHIVE; a storing archive is an internal error.
BObj::CPtr<CResult> LoadResult(BObj::CArchive& archive, IImage* sourceImage, IImage* resultImage);

} // namespace IDReader
} // namespace Image
