// The visual-words generator, "Image.VisualWordsGenerator": it collects the
// point descriptors of many images into a working folder and clusters them
// into a visual vocabulary (see DescriptorClusterization.h).
//
// Descriptors are buffered and written to the folder in chunk files of about
// a million descriptors ("binary_vectors_*.dat" or "nonbinary_vectors_*.dat",
// named after the time they were written), so that a collection larger than
// memory can be clustered, and a generator made later can reopen the folder.
#pragma once
#include "retrieval/DescriptorClusterization.h"
#include "brioobj/Array.h"
#include "brioobj/Object.h"
#include "brioobj/UnicodeString.h"

namespace Image {

class IVisualWordsGenerator : public virtual BObj::IObject {
public:
    // Starts a new collection in the folder (not empty, internal error): the
    // buffer and chunk lists are emptied; files already there are ignored.
    virtual void Init(const BObj::CUnicodeString& folder, bool binary) = 0;
    // Buffers the descriptors (all of one kind and size, internal errors
    // otherwise) with the image id; an empty array does nothing. A buffer
    // of a million descriptors or more is written as a chunk.
    virtual void AddDescriptors(int imageId, const BObj::CArray<BObj::CPtr<IPointDescriptor>>& descriptors) = 0;
    // Writes the buffered descriptors, if any, as a chunk.
    virtual void Flush() = 0;
    // Reopens a folder: the chunks of the kind found there become the list.
    // Returns whether there are any.
    virtual bool Open(const BObj::CUnicodeString& folder, bool binary) = 0;
    // The seed of the next Generate (42 at construction; 0 acts as 1).
    virtual void SetRandomSeed(int seed) = 0;
    // Flushes, then clusters the chunks of the kind (there must be some,
    // internal error) into at most `clustersCount` words in ascending IDF
    // order; clusters of 10 descriptors or fewer are dropped. Every call
    // starts from the seed, so equal calls give equal results.
    virtual void Generate(int clustersCount, bool useLsh, BObj::CArray<CDescriptorsCluster>& result,
                          ILogWriter* log) = 0;
};

// The descriptors of a list of chunk files, one chunk in memory at a time.
class CDescriptorsProvider : public IDescriptorsProvider {
public:
    CDescriptorsProvider(bool binary, const BObj::CArray<BObj::CUnicodeString>& chunkPaths);

    bool IsBinary() const override { return binary; }
    int GetChunksCount() const override { return chunkPaths.Size(); }
    // Reads the chunk unless it is the one held. A chunk of the other kind,
    // or of another size than the first chunk read, is an internal error.
    const CDescriptorsSet& GetChunk(int index) override;
    int GetChunkSize(int index) override;

private:
    bool binary;
    int expectedSize = -1;
    BObj::CArray<BObj::CUnicodeString> chunkPaths;
    BObj::CArray<int> chunkSizes;
    int loadedChunk = -1;
    CDescriptorsSet chunk;
};

class CVisualWordsGenerator : public IVisualWordsGenerator {
public:
    static constexpr int ChunkDescriptorsCount = 1000000;
    static constexpr int DefaultRandomSeed = 42;
    static constexpr int MinClusterSize = 10;

    void Init(const BObj::CUnicodeString& folder, bool binary) override;
    void AddDescriptors(int imageId, const BObj::CArray<BObj::CPtr<IPointDescriptor>>& descriptors) override;
    void Flush() override;
    bool Open(const BObj::CUnicodeString& folder, bool binary) override;
    void SetRandomSeed(int seed) override { randomSeed = seed; }
    void Generate(int clustersCount, bool useLsh, BObj::CArray<CDescriptorsCluster>& result,
                  ILogWriter* log) override;

    const BObj::CArray<BObj::CUnicodeString>& GetChunks() const { return binary ? binaryChunks : floatChunks; }

private:
    BObj::CUnicodeString folder;
    bool binary = false;
    int randomSeed = DefaultRandomSeed;
    CDescriptorsSet buffer;
    BObj::CArray<BObj::CUnicodeString> binaryChunks;
    BObj::CArray<BObj::CUnicodeString> floatChunks;

    void reset(const BObj::CUnicodeString& folder, bool binary);
    void writeChunk();
    BObj::CUnicodeString makeChunkFileName() const;
};

} // namespace Image
