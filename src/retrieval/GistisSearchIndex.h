// The Gistis search index: an inverted file of GIST descriptors over a visual
// vocabulary of GIST descriptors. Every image is filed under its nearest
// word; a search looks only at the images filed under the query's nearest
// words (at most 250).
//
// Plain state: each image keeps its full descriptor, candidates within the
// distance limit are ranked by their squared Euclidean distance to the query.
// Hashed state: each image keeps its squared distance to its word and the
// residual signature (the LSH keys of its descriptor minus the word's centre,
// tables x 64 bits); the limit bounds the Hamming distance of signatures and
// candidates are ranked by it, then by a distance estimated from the two
// residual lengths and the angle the Hamming distance implies.
//
// The vocabulary is the patterns manager's "clusters.gistis.2000.1.icp" until
// SetVisualWords installs another one. Every broken precondition is an
// internal error.
#pragma once
#include "retrieval/DescriptorsClustersPattern.h"
#include "retrieval/DescriptorsHashKeys.h"
#include "retrieval/VisualWordsAssigner.h"
#include "lsh/MatchedImagesPairs.h"
#include "image/Features.h"
#include "brioobj/Archive.h"
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include "brioobj/UnicodeString.h"
#include <map>
#include <memory>
#include <vector>

namespace Image {

class IGistisSearchIndexCallback : public virtual BObj::IObject {
public:
    virtual void OnProgress(double percent, const BObj::CUnicodeString& message) = 0;
};

struct CGistisMatch {
    int ImageId = 0;
    // 0 for the best.
    int Rank = 0;
    // 1 - value / max distance: 1 for an exact match, 0 at the limit.
    double Similarity = 0.0;
};

// Callbacks may be null.
class IGistisSearchIndex : public virtual BObj::IObject {
public:
    // Loads the vocabulary; with `hashOnAdd` the index is hashed from the start.
    virtual void Initialize(bool hashOnAdd) = 0;
    // Files a float descriptor of the vocabulary's size under its nearest word.
    // An id may be added once.
    virtual void AddImage(const BObj::CPtr<IPointDescriptor>& descriptor, int imageId) = 0;
    virtual bool IsInitialized() const = 0;
    virtual bool IsHashed() const = 0;
    // For each image of the query index (a plain CGistisSearchIndex), in
    // order, its matches in this index as pairs (query image id as the other
    // image, found image id, rank as the inliers count, similarity as the score).
    virtual void FindSimilarPairs(BObj::CPtr<IMatchedImagesPairs>& pairs, IGistisSearchIndex* queryIndex,
                                  int maxResults, double maxDistance, IGistisSearchIndexCallback* callback) = 0;
    // Replaces `matches` with the best maxResults + 1 matches of the query
    // within maxDistance (> 0). maxResults must not be negative.
    virtual void FindSimilarImages(const IPointDescriptor& query, int maxResults, double maxDistance,
                                   BObj::CArray<CGistisMatch>& matches) = 0;
    // Turns the plain index hashed, with signatures of `tables` keys (>= 1).
    virtual void BuildIndex(int tables, IGistisSearchIndexCallback* callback) = 0;
    // Replaces the vocabulary of a plain index and refiles every image.
    virtual void SetVisualWords(const BObj::CPtr<const IDescriptorsClustersPattern>& pattern,
                                IGistisSearchIndexCallback* callback) = 0;
};

// One filed image.
struct CGistisEntry {
    int ImageId = 0;
    // The GIST descriptor (plain state) or the residual signature (hashed).
    BObj::CPtr<IPointDescriptor> Descriptor;
    // The squared distance between the descriptor and its word's centre
    // (hashed state only).
    float DistanceToWord = 0.0f;
};

class CGistisSearchIndex : public IGistisSearchIndex {
public:
    // The patterns manager's vocabulary the index starts from.
    static constexpr int VocabularyPatternNumber = 16;
    static constexpr int MaxQueryWords = 250;
    static constexpr int ProgressStep = 500;

    CGistisSearchIndex();
    ~CGistisSearchIndex() override;

    void Initialize(bool hashOnAdd) override;
    void AddImage(const BObj::CPtr<IPointDescriptor>& descriptor, int imageId) override;
    bool IsInitialized() const override { return initialized; }
    bool IsHashed() const override { return hashed; }
    void FindSimilarPairs(BObj::CPtr<IMatchedImagesPairs>& pairs, IGistisSearchIndex* queryIndex, int maxResults,
                          double maxDistance, IGistisSearchIndexCallback* callback) override;
    void FindSimilarImages(const IPointDescriptor& query, int maxResults, double maxDistance,
                           BObj::CArray<CGistisMatch>& matches) override;
    void BuildIndex(int tables, IGistisSearchIndexCallback* callback) override;
    void SetVisualWords(const BObj::CPtr<const IDescriptorsClustersPattern>& pattern,
                        IGistisSearchIndexCallback* callback) override;

    // Version 0 (docs/archive-format.md). Loading replaces the whole state
    // and takes the vocabulary from the archive; data that do not fit
    // together raise ERR_BAD_ARCHIVE and leave the index as it was. Storing
    // an uninitialised index is an internal error.
    void Serialize(BObj::CArchive& archive) override;

    int GetEntriesCount() const { return entries.Size(); }
    int GetWordsCount() const { return words.Size(); }
    // The values of the vocabulary's words, 0 without words.
    int GetDescriptorSize() const { return words.IsEmpty() ? 0 : descriptorSize(); }

private:
    // A candidate of a search: its sort keys and its entry.
    struct CCandidate {
        double Value = 0.0;
        int Entry = 0;
        int Hamming = 0;
    };

    bool initialized = false;
    bool useLshWordSearch = false;
    bool hashed = false;
    CDescriptorsHashKeys hashKeys;
    int keyBits = 64;
    int tables = 32;
    // The entries filed under each word, in the order they were filed; a
    // word's count is the size of its list.
    std::vector<std::vector<int>> postings;
    std::map<int, int> idMap;
    BObj::CArray<CGistisEntry> entries;
    BObj::CArray<CDescriptorsCluster> words;
    std::unique_ptr<CVisualWordsAssigner> assigner;

    int descriptorSize() const;
    void checkQuery(const IPointDescriptor& descriptor) const;
    int nearestWord(const CVisualWordsAssigner& wordsAssigner, const IPointDescriptor& descriptor) const;
    BObj::CPtr<IPointDescriptor> residualSignature(const IPointDescriptor& descriptor,
                                                   const IPointDescriptor& centre) const;
    void queryWords(const IPointDescriptor& query, BObj::CArray<int>& result) const;
    void collectCandidates(const IPointDescriptor& query, int word, double maxDistance,
                           std::vector<CCandidate>& candidates) const;
    void store(BObj::CArchive& archive);
    void load(BObj::CArchive& archive);
};

} // namespace Image
