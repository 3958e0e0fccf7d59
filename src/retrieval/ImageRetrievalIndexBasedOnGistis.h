// The image-retrieval index on whole-image appearance,
// "Image.Analysis.ImageRetrievalIndexBasedOnGistis": every image is described
// by one GIST descriptor (GistDescriptorCalculator.h) filed in a Gistis search
// index (GistisSearchIndex.h). It has no separate build step and cannot drop
// its index or list the similar pairs inside itself.
//
// A folder holds "gist.dat" (cells across and down, working width and height,
// then the Gabor filter bank), the catalogue files (ImageCatalogue.h,
// version 1) and "gistis.dat" (the search index). Create refuses a folder
// that holds any of them with ERR_RETRIEVAL_INDEX_EXISTS, so that a stored
// index is never lost by creating over it; an empty folder gives an index in
// memory that writes nothing. Close writes every file after Create or Open,
// each whole or not at all.
//
// Every operation but Create, Open, SortIndexTables, FindSimilarPairs and
// FindAllSimilarPairs needs an open index, Create and Open a closed one
// (internal errors otherwise).
#pragma once
#include "retrieval/CataloguedImageRetrievalIndex.h"
#include "retrieval/GistDescriptorCalculator.h"
#include "retrieval/GistisSearchIndex.h"
#include "retrieval/ImageRetrievalIndex.h"
#include "retrieval/RetrievalIndexProgress.h"

namespace Image {

class CImageRetrievalIndexBasedOnGistis : public CCataloguedImageRetrievalIndex {
public:
    static constexpr const char16_t* GistFileName = u"gist.dat";
    static constexpr const char16_t* SearchIndexFileName = u"gistis.dat";
    // The search limits of the plain and the hashed search index.
    static constexpr int PlainResultsLimit = 200;
    static constexpr double PlainDistanceLimit = 40.0;
    static constexpr int HashedResultsLimit = 200;
    static constexpr double HashedDistanceLimit = 2048.0;
    // FindSimilarPairs reports the search between 0 and this percent.
    static constexpr double PairSearchEndPercent = 90.0;

    CImageRetrievalIndexBasedOnGistis();
    ~CImageRetrievalIndexBasedOnGistis() override;

    void Create(const BObj::CUnicodeString& folder) override;
    // False, with the index closed, when the folder is not a directory or
    // misses one of its files; an empty folder is an internal error. Stored
    // data that do not fit raise ERR_BAD_ARCHIVE and leave the index closed:
    // settings the GIST calculator refuses, a working side above 4096, a
    // search index without words of the settings' descriptor size.
    bool Open(const BObj::CUnicodeString& folder) override;
    void Close() override;
    bool IsIndexBuilt() const override;
    // Reports (100, "Index already exists").
    void BuildIndex(IImageRetrievalIndexCallback* callback) override;
    // Reports (100, "Can't drop index. Operation is unsupported.").
    void DropIndex(IImageRetrievalIndexCallback* callback) override;
    bool AreIndexTablesSorted() const override;
    // Does nothing, open or not.
    void SortIndexTables(IImageRetrievalIndexCallback* callback) override;
    void AddImage(int imageIndex, const BObj::CUnicodeString& stringId, IImage* image) override;
    // The other index must be a GIST index. Pairs (image of the other index,
    // image of this one, rank, similarity); with a callback the search
    // reports between 0 and 90.
    BObj::CPtr<IMatchedImagesPairs> FindSimilarPairs(IImageRetrievalIndex* other,
                                                     IImageRetrievalIndexCallback* callback) override;
    // The nearest indexed images, best first: image index, rank (in the
    // matches count) and similarity.
    void FindSimilarImages(IImage* image, BObj::CArray<CSimilarImage>& results) override;
    // Reports (0, "Operation is unsupported"), then raises an internal error.
    BObj::CPtr<IMatchedImagesPairs> FindAllSimilarPairs(IImageRetrievalIndexCallback* callback) override;

private:
    // Maps the search index's reports into the caller's range.
    class CGistisSearchIndexCallback : public IGistisSearchIndexCallback {
    public:
        CGistisSearchIndexCallback(const BObj::CUnicodeString& messagePrefix, IImageRetrievalIndexCallback* caller,
                                   double startPercent, double endPercent);
        void OnProgress(double percent, const BObj::CUnicodeString& message) override;

    private:
        CInvertedIndexCallback translator;
    };

    bool writeOnClose = false;
    bool hashOnAdd = false;
    int workingWidth = 256;
    int workingHeight = 256;
    int cellsAcross = 4;
    int cellsDown = 4;
    BObj::CUnicodeString folder;
    CGistParams gistParams;
    BObj::CPtr<IGistDescriptorCalculator> calculator;
    BObj::CPtr<CGistisSearchIndex> searchIndex;

    BObj::CPtr<IPointDescriptor> descriptorOf(IImage* image);
    int resultsLimit() const;
    double distanceLimit() const;
    void store();
};

} // namespace Image
