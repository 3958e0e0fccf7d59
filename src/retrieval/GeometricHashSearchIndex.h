// The geometric-hash search index: an inverted file of the byte strings of
// geometric-hash descriptors (GeometricHashDescriptorCalculator.h). Every
// byte string of every descriptor of an added image is one entry, filed
// under the hash of its bytes. A search counts, for every indexed image, the
// query points (descriptors) that share at least one identical byte string
// with it, and scores the image by the share of the query's points matched.
// The index lives in memory; its archive form is docs/archive-format.md's
// "Geometric-hash search index".
#pragma once
#include "retrieval/GeometricHashDescriptorCalculator.h"
#include "lsh/MatchedImagesPairs.h"
#include "brioobj/Array.h"
#include "brioobj/Map.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include "brioobj/UnicodeString.h"

namespace Image {

// The hash of a key's bytes, each read as a signed 8-bit number, in 32-bit
// wrapping arithmetic: h = ((h + s * p) mod P + P) mod P and p = ((p * 23)
// mod P + P) mod P from h = 0, p = 1, with P = 1000000007; 0 <= h < P.
int GeometricHashKeyHash(const BObj::BYTE* bytes, int count);

class IGeometricHashSearchIndexCallback : public virtual BObj::IObject {
public:
    virtual void OnProgress(double percent, const BObj::CUnicodeString& message) = 0;
};

// An indexed image with at least one query point matched.
struct CGeometricHashMatch {
    int ImageId = 0;
    int MatchedPoints = 0;
    // MatchedPoints / the query's descriptors.
    double Score = 0.0;
};

// Every operation but IsInitialized and Initialize needs an initialised
// index; Initialize needs one that is not (internal errors otherwise).
class IGeometricHashSearchIndex : public virtual BObj::IObject {
public:
    // Empties the index and keeps the hash parameter (stored, not used).
    virtual void Initialize(int hashParameter) = 0;
    // Files every byte string of every descriptor under the next image
    // index, which stands for the caller's image id.
    virtual void AddImage(const BObj::CArray<CGeometricHashDescriptor>& descriptors, int imageId) = 0;
    virtual bool IsInitialized() const = 0;
    // The pairs (query's image id as the other image, this index's image id
    // as this image) with at least one matched point of the query image; the
    // query index must be a CGeometricHashSearchIndex. The callback (may be
    // null) hears the share of the query's entries searched, then 100 with
    // the number of pairs.
    virtual void FindSimilarPairs(BObj::CPtr<IMatchedImagesPairs>& pairs, IGeometricHashSearchIndex* query,
                                  IGeometricHashSearchIndexCallback* callback) const = 0;
    // Appends one match per indexed image with at least one matched point.
    virtual void FindSimilarImages(const BObj::CArray<CGeometricHashDescriptor>& query,
                                   BObj::CArray<CGeometricHashMatch>& matches) const = 0;
};

class CGeometricHashSearchIndex : public IGeometricHashSearchIndex {
public:
    void Initialize(int hashParameter) override;
    void AddImage(const BObj::CArray<CGeometricHashDescriptor>& descriptors, int imageId) override;
    bool IsInitialized() const override { return isInitialized; }
    void FindSimilarPairs(BObj::CPtr<IMatchedImagesPairs>& pairs, IGeometricHashSearchIndex* query,
                          IGeometricHashSearchIndexCallback* callback) const override;
    void FindSimilarImages(const BObj::CArray<CGeometricHashDescriptor>& query,
                           BObj::CArray<CGeometricHashMatch>& matches) const override;

    // Stores, or loads in place of the whole state. Stored data that do not
    // fit together (counts, indices out of range, a key filed under another
    // hash) raise ERR_BAD_ARCHIVE and leave the index as it was.
    void Serialize(BObj::CArchive& archive) override;

    // The ids of the images added, in the order of adding.
    const BObj::CArray<int>& ImageIds() const { return imageIds; }

private:
    struct CEntry {
        int ImageIndex = 0;
        // The descriptor's position in its image's list.
        int DescriptorIndex = 0;
        BObj::CArray<BObj::BYTE> Key;
    };

    bool isInitialized = false;
    int hashParameter = 0;
    // One per image index: the descriptors it was added with, and its id.
    BObj::CArray<int> descriptorCounts;
    BObj::CArray<int> imageIds;
    BObj::CArray<CEntry> entries;
    // Key hash -> the entries filed under it, in the order of adding.
    BObj::CMap<int, BObj::CArray<int>> keyMap{31};

    int imagesCount() const { return imageIds.Size(); }
    void addEntry(CEntry entry);
    // Calls `matched` with the image index of every entry whose key equals the bytes.
    template<class TFunction>
    void forEachMatch(const BObj::CArray<BObj::BYTE>& key, TFunction matched) const;
    void store(BObj::CArchive& archive) const;
    void load(BObj::CArchive& archive);
};

} // namespace Image
