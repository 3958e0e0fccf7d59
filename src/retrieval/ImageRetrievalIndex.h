// The image-retrieval index: a catalogue of images kept in a folder (or in
// memory) that finds the images similar to a query, the similar images
// between two indexes and the similar pairs inside one index. Every kind is
// created by registered name and driven through IImageRetrievalIndex.
//
// Calling order: Create or Open makes the index open; images are added, the
// index prepared (tables sorted, index built) and searched while it is open;
// Close writes what changed and ends the open state, after which the object
// may be created or opened again. Operations out of this order are internal
// errors unless a kind says otherwise.
#pragma once
#include "lsh/MatchedImagesPairs.h"
#include "image/Image.h"
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include "brioobj/UnicodeString.h"

namespace Image {

// The caller's progress: percent from 0 to 100 and a message.
class IImageRetrievalIndexCallback : public virtual BObj::IObject {
public:
    virtual void OnProgress(double percent, const BObj::CUnicodeString& message) = 0;
};

// One image of the index found similar to a query.
struct CSimilarImage {
    int ImageIndex = 0;
    // The number of verified point matches.
    int MatchesCount = 0;
    double Score = 0.0;
};

// Callbacks may be null.
class IImageRetrievalIndex : public virtual BObj::IObject {
public:
    virtual void Create(const BObj::CUnicodeString& folder) = 0;
    // True when the index stored in the folder was opened.
    virtual bool Open(const BObj::CUnicodeString& folder) = 0;
    virtual void Close() = 0;
    virtual bool IsIndexBuilt() const = 0;
    virtual void BuildIndex(IImageRetrievalIndexCallback* callback) = 0;
    virtual void DropIndex(IImageRetrievalIndexCallback* callback) = 0;
    virtual bool AreIndexTablesSorted() const = 0;
    virtual void SortIndexTables(IImageRetrievalIndexCallback* callback) = 0;
    // Catalogues the image under its index (internal error when that index
    // is already catalogued) and indexes it unless an image with the same
    // identity is catalogued already (ImageCatalogue.h).
    virtual void AddImage(int imageIndex, const BObj::CUnicodeString& stringId, IImage* image) = 0;
    // The catalogue (ImageCatalogue.h).
    virtual int GetImagesCount() const = 0;
    virtual int GetUniqueImagesCount() const = 0;
    virtual void GetImageIndices(BObj::CArray<int>& indices) const = 0;
    virtual BObj::CUnicodeString GetImageStringId(int imageIndex) const = 0;
    // Verified pairs of an image of the other index and an image of this one.
    virtual BObj::CPtr<IMatchedImagesPairs> FindSimilarPairs(IImageRetrievalIndex* other,
                                                             IImageRetrievalIndexCallback* callback) = 0;
    virtual void FindSimilarImages(IImage* image, BObj::CArray<CSimilarImage>& results) = 0;
    // Verified pairs of images of this index.
    virtual BObj::CPtr<IMatchedImagesPairs> FindAllSimilarPairs(IImageRetrievalIndexCallback* callback) = 0;
    virtual void GetDuplicates(int imageIndex, BObj::CArray<int>& duplicates) const = 0;
};

// An image made ready to be added to an index away from the index
// (IImageRetrievalIndexWithPreparation): its identity and, once extracted,
// its features.
class IPreparedRetrievalImage : public virtual BObj::IObject {
public:
    // The image identity (ImageCatalogue.h).
    virtual BObj::CUnicodeString GetIdentity() const = 0;
    virtual bool HasFeatures() const = 0;
};

// Prepares images for the index that made it, on the caller's thread. A
// preparer holds its own extractor and reads only settings of the index that
// do not change while it is open, so that several preparers of one index may
// run on separate threads at once, beside the index's own work; one preparer
// serves one thread at a time.
class IRetrievalImagePreparer : public virtual BObj::IObject {
public:
    // The image with its identity; no features yet.
    virtual BObj::CPtr<IPreparedRetrievalImage> Identify(IImage* image) = 0;
    // Extracts the features of an image this preparer identified (nothing
    // when they are extracted already).
    virtual void ExtractFeatures(IPreparedRetrievalImage& image) = 0;
};

// An index whose AddImage comes in two steps: the preparation of an image,
// which may run on many threads, and its insertion on the index's thread.
// Adding the prepared images in some order gives the same index as AddImage
// of the same images in that order.
class IImageRetrievalIndexWithPreparation : public virtual BObj::IObject {
public:
    // A preparer for the open index; used while the index stays open.
    virtual BObj::CPtr<IRetrievalImagePreparer> CreateImagePreparer() = 0;
    // AddImage of an image a preparer of this index identified: its features
    // are indexed unless an image with the same identity is catalogued, and
    // extracted first when the preparer did not.
    virtual void AddPreparedImage(int imageIndex, const BObj::CUnicodeString& stringId,
                                  IPreparedRetrievalImage& image) = 0;
};

// An index whose searches verify the image pairs they find on several
// threads. The number is the caller's: 0 (the default) one a processor of
// the process. The pairs found and their order do not depend on it.
class IImageRetrievalIndexWithSearchThreads : public virtual BObj::IObject {
public:
    // A negative count is an internal error.
    virtual void SetSearchThreads(int threads) = 0;
};

} // namespace Image
