// The image-retrieval index on TARF features,
// "Image.Analysis.ImageRetrievalIndexBasedOnTarfs". Every added image's TARF
// features (kind 0: SIFT central points, BRISK neighbours) become entries of
// an inverted LSH match index (TarfIndexItems.h), on SQLite B-tree tables in
// the index folder or, for the folder name "hash tables" in any letter case,
// in memory hash tables that are never written. An empty folder keeps the
// B-tree tables in a private temporary database and writes nothing either.
// Searches match postings in the LSH index and verify the image pairs with a
// planar model.
//
// A folder holds "tarfDetectorParams.dat" and "tarfHashKeys.dat" (the
// detector parameters and hash keys in their own archive forms), the
// catalogue files (ImageCatalogue.h), "imagesExtents.dat" (each indexed
// image's width, height and number of points, which the verification of
// pairs weighs), the LSH index's files and the manifest written last
// (IndexFolderManifest.h): Open checks every file against it, so that a
// damaged file is refused before it is read and a folder whose writing was
// cut short is named incomplete. Searching changes no file of the index
// (the LSH index keeps its scratch pairs file apart). Create refuses
// a folder that holds any of them with ERR_RETRIEVAL_INDEX_EXISTS, so that a
// stored index is never lost by creating over it; Close writes the settings
// once after Create and the catalogue whenever it changed, each file whole or
// not at all (written to "<name>.new" and renamed).
//
// On the B-tree form images are added and the tables sorted before
// BuildIndex, and searched after it (the LSH index enforces this); on the
// in-memory form the index is always built and sorting and building do
// nothing. Every operation but Create, Open and GetUniqueImagesCount needs an
// open index, Create and Open a closed one (internal errors otherwise).
//
// The two forms find the same pairs with nearly the same scores. Among all
// similar pairs the B-tree form verifies an image pair in both orders, the
// in-memory form once (the image of the greater index as this image). In that
// order a score, the sum over the inliers of their mean match weight (the IDF
// of the shared key), differs by at most 0.005 per inlier: the B-tree form
// keeps every weight as a whole number of hundredths in its SQLite pair
// tables, the in-memory form as the float itself.
#pragma once
#include "retrieval/CataloguedImageRetrievalIndex.h"
#include "retrieval/ImageRetrievalIndex.h"
#include "retrieval/TARFDescriptorsHashKeys.h"
#include "features/TARFDetectorParams.h"
#include "features/TARFFeaturesExtractor.h"
#include "lsh/InvertedLshMatchIndex.h"
#include "lsh/MatchedImagesPairs.h"
#include "brioobj/Errors.h"
#include <array>

namespace Image {

// Parameter 1: the folder.
extern const BObj::CError ERR_RETRIEVAL_INDEX_EXISTS;
// A folder an index is to be created in that is not there.
extern const BObj::CError ERR_RETRIEVAL_INDEX_NO_FOLDER;

// Its images may also be prepared on several threads and added in order
// (IImageRetrievalIndexWithPreparation): each preparer extracts with its own
// extractor and the detector parameters of the open index, and computes the
// features' hash keys with the index's keys; it holds both and only reads
// them (Create and Open give the index new ones).
class CImageRetrievalIndexBasedOnTarfs : public CCataloguedImageRetrievalIndex,
                                         public IImageRetrievalIndexWithPreparation,
                                         public IImageRetrievalIndexWithSearchThreads {
public:
    static constexpr const char16_t* InMemoryFolderName = u"hash tables";
    static constexpr const char16_t* SettingsFileName = u"tarfDetectorParams.dat";
    static constexpr const char16_t* HashKeysFileName = u"tarfHashKeys.dat";
    static constexpr const char16_t* ExtentsFileName = u"imagesExtents.dat";

    CImageRetrievalIndexBasedOnTarfs();
    ~CImageRetrievalIndexBasedOnTarfs() override;

    void Create(const BObj::CUnicodeString& folder) override;
    // False, with the index closed, when the folder is not a directory, holds
    // another kind of index or misses a settings or catalogue file; an empty
    // folder is an internal error. ERR_RETRIEVAL_INDEX_INCOMPLETE for index
    // files without the manifest, ERR_BAD_ARCHIVE naming a file that differs
    // from its record.
    bool Open(const BObj::CUnicodeString& folder) override;
    void Close() override;
    bool IsIndexBuilt() const override;
    void BuildIndex(IImageRetrievalIndexCallback* callback) override;
    void DropIndex(IImageRetrievalIndexCallback* callback) override;
    bool AreIndexTablesSorted() const override;
    void SortIndexTables(IImageRetrievalIndexCallback* callback) override;
    void AddImage(int imageIndex, const BObj::CUnicodeString& stringId, IImage* image) override;
    BObj::CPtr<IRetrievalImagePreparer> CreateImagePreparer() override;
    // Internal error for an image prepared for another index, or for this
    // one before it was created or opened again.
    void AddPreparedImage(int imageIndex, const BObj::CUnicodeString& stringId,
                          IPreparedRetrievalImage& image) override;
    // Kept over Close, Create and Open.
    void SetSearchThreads(int threads) override;
    // Answers on a closed index too.
    int GetUniqueImagesCount() const override { return catalogue.GetUniqueImagesCount(); }
    // The other index must be a TARF index with compatible hash keys. With a
    // callback: the search reports between 0 and 90, then 90 with the number
    // of matched descriptors, then (B-tree form) the sort of the matches
    // between 90 and 100.
    BObj::CPtr<IMatchedImagesPairs> FindSimilarPairs(IImageRetrievalIndex* other,
                                                     IImageRetrievalIndexCallback* callback) override;
    void FindSimilarImages(IImage* image, BObj::CArray<CSimilarImage>& results) override;
    BObj::CPtr<IMatchedImagesPairs> FindAllSimilarPairs(IImageRetrievalIndexCallback* callback) override;

    // Catalogues the image without an identity and indexes the given features.
    void AddImageFeatures(int imageIndex, const BObj::CUnicodeString& stringId,
                          const BObj::CArray<CTARFFeature>& features);
    // Also gives the planar model (scale, angle, shift x, shift y) of the
    // best-scoring result; the model stays as it was when nothing matches.
    void FindSimilarImages(IImage* image, BObj::CArray<CSimilarImage>& results, std::array<double, 4>& model);

private:
    BObj::CUnicodeString folder;
    BObj::CPtr<ITARFDetectorParams> detectorParams;
    BObj::CPtr<ITARFFeaturesExtractor> extractor;
    BObj::CPtr<IInvertedLshMatchIndex> lshIndex;
    BObj::CUnicodeString lshClassName;
    bool inMemory = false;
    BObj::CPtr<CTARFDescriptorsHashKeys> hashKeys;
    bool settingsChanged = false;
    bool catalogueChanged = false;
    // The extents of the indexed images, by image index.
    CImageExtents extents;
    // The folder's files are being changed: the manifest is written at Close.
    bool changing = false;
    // The threads that verify the pairs of a search (0: one a processor).
    int searchThreads = 0;

    void checkFolderForWriting() const;
    void beginChange();
    BObj::CArray<CTARFFeature> extractFeatures(IImage* image);
    void indexFeatures(int imageIndex, const BObj::CArray<CTARFFeature>& features, int width, int height);
    void indexItems(int imageIndex, const BObj::CArray<CInvertedLshIndexItem>& items, int featuresCount, int width,
                    int height);
    void catalogueChangedIfStored();
    // The verified image pairs, each image checked against its index's
    // catalogue (ERR_LSH_DATABASE_DAMAGED naming the LSH database for one it
    // lacks).
    BObj::CPtr<IMatchedImagesPairs> collectPairs(const BObj::CPtr<IMatchedItemsPairs>& matched,
                                                 const CImageRetrievalIndexBasedOnTarfs& other,
                                                 IImageRetrievalIndexCallback* callback);
};

} // namespace Image
