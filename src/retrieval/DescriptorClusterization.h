// Descriptor clusterization: a visual vocabulary made from a large collection
// of point descriptors gathered from many images. The descriptors are
// clustered with a k-means-like loop (binary ones by Hamming distance and a
// majority vote per bit, float ones by squared Euclidean distance and means),
// the small clusters are dropped, and every remaining cluster gets an inverse
// document frequency that penalises words occurring in bursts within images.
//
// The descriptors are read chunk by chunk from a provider, so that only one
// chunk needs to be in memory; every pass reads them in the same order.
#pragma once
#include "retrieval/DescriptorsClustersPattern.h"
#include "image/Features.h"
#include "brioobj/Archive.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"
#include "brioobj/UnicodeString.h"

namespace Image {

// The caller's log sink: one call per trace, no line break added.
class ILogWriter {
public:
    virtual void Write(const BObj::CUnicodeString& text) = 0;

protected:
    ~ILogWriter() = default;
};

// Descriptors of one kind and size with the images they came from.
class CDescriptorsSet {
public:
    // Appends the descriptors with the image id: at least one, all of the
    // set's kind and size (internal errors). An empty set takes kind and
    // size from the first descriptor.
    void Add(int imageId, const BObj::CArray<BObj::CPtr<IPointDescriptor>>& descriptors);
    int GetCount() const { return descriptors.Size(); }
    // The bit count (binary) or value count (float) of every descriptor.
    int GetSize() const { return size; }
    bool IsBinary() const { return binary; }
    void Clear();

    int GetImageId(int index) const { return imageIds[index]; }
    const IPointDescriptor& GetDescriptor(int index) const { return *descriptors[index]; }
    const BObj::CPtr<IPointDescriptor>& GetDescriptorPtr(int index) const { return descriptors[index]; }

    // Version 0: binary flag, size, the image ids (count, ids), the
    // descriptors (count of at least 1, each in the point descriptor's
    // form). Loading replaces the content; bad data is ERR_BAD_ARCHIVE and
    // leaves the set as it was.
    void Serialize(BObj::CArchive& archive);

private:
    bool binary = false;
    int size = 0;
    BObj::CArray<int> imageIds;
    BObj::CArray<BObj::CPtr<IPointDescriptor>> descriptors;

    void store(BObj::CArchive& archive) const;
    void load(BObj::CArchive& archive);
};

// The source of the descriptors, chunk by chunk. A descriptor's global index
// is its position when the chunks are read in order.
class IDescriptorsProvider {
public:
    virtual bool IsBinary() const = 0;
    virtual int GetChunksCount() const = 0;
    // Valid until the next call.
    virtual const CDescriptorsSet& GetChunk(int index) = 0;
    virtual int GetChunkSize(int index) = 0;

protected:
    ~IDescriptorsProvider() = default;
};

class CDescriptorsClusterizer {
public:
    // The loop ends when an update changes no centre, or after this many
    // iterations: the LSH assignment is approximate and need not settle.
    static constexpr int DefaultMaxIterations = 100;

    // The draws advance the caller's state word (not 0). Clusters of at most
    // `minClusterSize` descriptors are dropped.
    CDescriptorsClusterizer(BObj::UINT64& randomState, int minClusterSize,
                            int maxIterations = DefaultMaxIterations);

    // Clusters the provider's descriptors into `clustersCount` (at least 2)
    // clusters, through the visual-words assigner's LSH ladder when asked
    // (512-bit or 128-value descriptors only) or by full scan. `result`
    // receives the kept clusters in ascending IDF order. Progress goes to the
    // log, when given.
    void Clusterize(IDescriptorsProvider* provider, int clustersCount, bool useLsh,
                    BObj::CArray<CDescriptorsCluster>& result, ILogWriter* log);

private:
    BObj::UINT64& randomState;
    const int minClusterSize;
    const int maxIterations;
};

} // namespace Image
