// The interfaces a host reads identity documents through: the reader
// ("Image.Analysis.IDReader"), its result and the result's field lines. The
// classes behind them are created by name in the module.
#pragma once
#include "iddocs/IDReaderContext.h"
#include "geometry/FPoint.h"
#include "image/CoordinatesConverter.h"
#include "image/Image.h"
#include "image/Region.h"
#include "brioobj/Array.h"
#include "brioobj/Archive.h"
#include "brioobj/Ptr.h"
#include "brioobj/UnicodeString.h"

namespace Image {

class IFieldInformation : public virtual BObj::IObject {
public:
    virtual const BObj::CUnicodeString& GetName() const = 0;
    // Corners 0 to 3: top-left, top-right, bottom-right, bottom-left, in
    // source-image coordinates.
    virtual CFPoint GetCorner(int index) const = 0;
    virtual BObj::CPoint GetRoundedCorner(int index) const = 0;
    // The corner in result-image coordinates.
    virtual CFPoint GetResultCorner(int index) const = 0;
    virtual BObj::CPoint GetRoundedResultCorner(int index) const = 0;
    virtual BObj::CPtr<IRegion> GetRegion() const = 0;
    virtual double GetConfidence() const = 0;
    // The field's quadrangle of the source image, upright; height -1: the
    // natural size, else at least 1 (internal error).
    virtual void CutImage(BObj::CPtr<IImage>& result, int height, ICompoundCoordinatesConverter* converter) const = 0;
};

class IIDReaderResult : public virtual BObj::IObject {
public:
    virtual const BObj::CUnicodeString& GetDocumentName() const = 0;
    virtual int GetFieldCount() const = 0;
    virtual BObj::CPtr<IFieldInformation> GetField(int index) const = 0;
    // 1 when a field's lines had no consistent orientation, else 0.
    virtual int GetStatus() const = 0;
    // The quadrangle (source-image coordinates) of the source image, upright;
    // height -1: the natural size, else at least 1 (internal error).
    virtual void CutImage(BObj::CPtr<IImage>& result, const BObj::CPoint corners[4], int height,
                          ICompoundCoordinatesConverter* converter) const = 0;
    // The same for a quadrangle in result-image coordinates: still cut from
    // the source image.
    virtual void CutResultImageArea(BObj::CPtr<IImage>& result, const BObj::CPoint corners[4], int height,
                                    ICompoundCoordinatesConverter* converter) const = 0;
    virtual BObj::CPtr<IImage> GetResultImage() const = 0;
    virtual BObj::CPtr<IImage> GetSourceImage() const = 0;
    // Writes the stored form; a loading archive is an internal error.
    virtual void Store(BObj::CArchive& archive) const = 0;
};

class IIDReader : public virtual BObj::IObject {
public:
    // The model "IDReader/<name>.pat" of the patterns manager; an empty name
    // or one with a path separator is refused with ERR_IDREADER_MODEL_NAME.
    virtual void LoadModel(const BObj::CUnicodeString& name) = 0;
    // One location per model page, in page order. Never null.
    virtual BObj::CPtr<IIDReaderResult> ReadPages(IImage* image, const BObj::CArray<CPageLocation>& locations) = 0;
    // Null when the pages cannot be located.
    virtual BObj::CPtr<IIDReaderResult> Read(IImage* image) = 0;
    // A stored result on its source and result images; needs no model.
    virtual BObj::CPtr<IIDReaderResult> LoadResult(BObj::CArchive& archive, IImage* image, IImage* resultImage) = 0;
};

} // namespace Image
