// The image-retrieval index on geometric hashes,
// "Image.Analysis.ImageRetrievalIndexBasedOnGeometricHash", for pages of
// text: an image is described by the layout of its words. The word centroid
// extractor's points become geometric-hash descriptors (kind 1, 7
// neighbours, subsets of 6, the extractor's working size as the step), filed
// in a geometric-hash search index that votes for the images sharing byte
// strings with a query.
//
// A folder holds "geometricHashKeys.dat" (the search index's archive form)
// and the catalogue files (ImageCatalogue.h, version 0). Create refuses a
// folder that holds any of them with ERR_RETRIEVAL_INDEX_EXISTS, so that a
// stored index is never lost by creating over it; an empty folder name gives
// an index in memory that writes nothing. Close writes the three files after
// a Create on a folder or an Open, each to a temporary name first.
//
// There is no separate build step: the index is built once created, the
// tables are always sorted, the index cannot be dropped and cannot list the
// similar pairs inside itself. Every operation but Create, Open and
// FindAllSimilarPairs needs an open index, Create and Open a closed one
// (internal errors otherwise).
#pragma once
#include "retrieval/CataloguedImageRetrievalIndex.h"
#include "retrieval/GeometricHashDescriptorCalculator.h"
#include "retrieval/GeometricHashSearchIndex.h"
#include "retrieval/ImageRetrievalIndex.h"
#include "features/WordCentroidDetectorParams.h"

namespace Image {

class CImageRetrievalIndexBasedOnGeometricHash : public CCataloguedImageRetrievalIndex {
public:
    static constexpr const char16_t* SearchIndexFileName = u"geometricHashKeys.dat";
    static constexpr int HashParameter = 17;

    ~CImageRetrievalIndexBasedOnGeometricHash() override;

    void Create(const BObj::CUnicodeString& folder) override;
    // False, with the index closed, when the folder is not a directory or
    // misses one of its files; an empty folder is an internal error.
    bool Open(const BObj::CUnicodeString& folder) override;
    void Close() override;
    bool IsIndexBuilt() const override;
    // Only reports to the callback (100, "Index already exists").
    void BuildIndex(IImageRetrievalIndexCallback* callback) override;
    // Only reports to the callback (100, "Can't drop index. Operation is unsupported.").
    void DropIndex(IImageRetrievalIndexCallback* callback) override;
    bool AreIndexTablesSorted() const override;
    void SortIndexTables(IImageRetrievalIndexCallback* callback) override;
    void AddImage(int imageIndex, const BObj::CUnicodeString& stringId, IImage* image) override;
    // The other index must be a geometric-hash index. Pairs: (image of the
    // other index, image of this one, matched points, their share of the
    // other image's points). The callback hears the search index's reports.
    BObj::CPtr<IMatchedImagesPairs> FindSimilarPairs(IImageRetrievalIndex* other,
                                                     IImageRetrievalIndexCallback* callback) override;
    // Appends (the results are not emptied) one result per indexed image
    // sharing a byte string with the query: matched query points and their share.
    void FindSimilarImages(IImage* image, BObj::CArray<CSimilarImage>& results) override;
    // Reports (0, "Operation is unsupported") to the callback, then raises an internal error.
    BObj::CPtr<IMatchedImagesPairs> FindAllSimilarPairs(IImageRetrievalIndexCallback* callback) override;

private:
    // The search index's reports mapped into the caller's range.
    class CGeometricHashSearchIndexCallback;

    bool writeOnClose = false;
    BObj::CUnicodeString folder;
    BObj::CPtr<IGeometricHashDescriptorCalculator> calculator;
    BObj::CPtr<IWordCentroidDetectorParams> detectorParams;
    BObj::CPtr<IFeaturesExtractor> extractor;
    BObj::CPtr<CGeometricHashSearchIndex> searchIndex;

    void createTools();
    BObj::CArray<CGeometricHashDescriptor> describe(IImage* image);
};

} // namespace Image
