// The identity-document reader: loads a document model by name, locates the
// pages of an image (or takes their locations), turns the detected text of
// every page into field hypotheses, classifies and matches them against the
// model and returns the fields' lines as a reader result.
#pragma once
#include "iddocs/FieldHypothesis.h"
#include "iddocs/HypothesesClassifier.h"
#include "iddocs/HypothesesDump.h"
#include "iddocs/IDDocumentModel.h"
#include "iddocs/IDReaderContext.h"
#include "iddocs/IDReaderResult.h"
#include "brioobj/Archive.h"
#include "brioobj/Errors.h"
#include "brioobj/FastArray.h"

namespace Image {

class ICrop;
class ICropHypothesis;

namespace IDReader {

// A model name LoadModel refuses: empty or with a path separator.
extern const BObj::CError ERR_IDREADER_MODEL_NAME;

class CProcessor : public IIDReader {
public:
    void LoadModel(const BObj::CUnicodeString& name) override;
    BObj::CPtr<IIDReaderResult> ReadPages(IImage* image, const BObj::CArray<CPageLocation>& locations) override;
    BObj::CPtr<IIDReaderResult> Read(IImage* image) override;
    BObj::CPtr<IIDReaderResult> LoadResult(BObj::CArchive& archive, IImage* image, IImage* resultImage) override;

    // For the reader trainer.
    void SetModel(CDocumentModel* model);
    CClassifierConfiguration GetClassifierConfiguration() const;
    BObj::CPtr<CImageHypothesesDump> CreateHypothesesDump(IImage* image, const BObj::CFastArray<CPageLocation, 2>& locations);
    // Appends the located pages to `foundLocations` (empty on entry); null
    // when location fails.
    BObj::CPtr<CImageHypothesesDump> CreateHypothesesDumpWithLocation(IImage* image,
        BObj::CFastArray<CPageLocation, 2>& foundLocations);

    // Whether pages are cut to one size every generator works on, and that
    // size ((0, 0) when there is none).
    bool HasFixedPageSize() const { return fixedPageSize.cx != 0 || fixedPageSize.cy != 0; }
    const BObj::CSize& GetFixedPageSize() const { return fixedPageSize; }

private:
    bool isLoaded = false;
    BObj::CPtr<CDocumentModel> model;
    BObj::CPtr<CContext> context;
    BObj::CArray<BObj::CPtr<IFieldHypothesesGenerator>> generators;
    BObj::CPtr<IHypothesesClassifier> classifier;
    BObj::CSize fixedPageSize;

    void checkReadable(IImage* image) const;
    bool locatePages(CImageContext& imageContext) const;
    // The page at the location: cut to the fixed page size when there is
    // one, else by the cutter (which needs the hypothesis), else to the
    // quadrangle's natural size.
    void addPage(CImageContext& imageContext, const CPageLocation& location, ICropHypothesis* hypothesis = nullptr,
        ICrop* cutter = nullptr) const;
    // The page at the hypothesis's corners (not null).
    void addPage(CImageContext& imageContext, ICropHypothesis* hypothesis, ICrop* cutter) const;
    CFieldHypotheses collectHypotheses() const;
    BObj::CPtr<IIDReaderResult> readCurrentImage();
    BObj::CPtr<CContext> createDumpContext(IImage* image);
};

} // namespace IDReader
} // namespace Image
