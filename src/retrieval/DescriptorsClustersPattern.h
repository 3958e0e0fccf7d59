// A visual vocabulary: clusters of point descriptors, each a centre (a visual
// word) with its inverse document frequency, in ascending IDF order. The
// first clusters can be declared a stop list. Stored in ".icp" files as one
// object of the registered class "Image.DescriptorsClustersPattern".
#pragma once
#include "image/Features.h"
#include "brioobj/Archive.h"
#include "brioobj/Array.h"
#include "brioobj/Errors.h"
#include "brioobj/Ptr.h"
#include "brioobj/String.h"

namespace Image {

struct CDescriptorsCluster {
    double Idf = 0;
    BObj::CPtr<IPointDescriptor> Centre;
};

class IDescriptorsClustersPattern : public virtual BObj::IObject {
public:
    virtual bool IsBinary() const = 0;
    // A word's index is its cluster's position.
    virtual const BObj::CArray<CDescriptorsCluster>& GetClusters() const = 0;
    virtual bool SetClusters(const BObj::CArray<CDescriptorsCluster>& clusters) = 0;
    virtual BObj::CUnicodeString GetVersion() const = 0;
    virtual void SetVersion(const BObj::CUnicodeString& version) = 0;
    virtual BObj::CUnicodeString GetDescription() const = 0;
    virtual void SetDescription(const BObj::CUnicodeString& description) = 0;
    virtual int GetStopListSize() const = 0;
    virtual void SetStopListSize(int size) = 0;

    // An index at or beyond the cluster count is an internal error.
    bool IsInStopList(int wordIndex) const
    {
        BObjAssert(wordIndex >= 0 && wordIndex < GetClusters().Size());
        return wordIndex < GetStopListSize();
    }
};

class CDescriptorsClustersPattern : public IDescriptorsClustersPattern {
public:
    bool IsBinary() const override { return binary; }
    const BObj::CArray<CDescriptorsCluster>& GetClusters() const override { return clusters; }
    // Copies the array (the centres are shared). It must not be empty, and
    // its centres must all be present, of the first one's kind and size, in
    // non-decreasing IDF order (internal errors otherwise).
    bool SetClusters(const BObj::CArray<CDescriptorsCluster>& clusters) override;
    BObj::CUnicodeString GetVersion() const override { return version; }
    // Not empty (internal error).
    void SetVersion(const BObj::CUnicodeString& version) override;
    BObj::CUnicodeString GetDescription() const override { return description; }
    void SetDescription(const BObj::CUnicodeString& text) override { description = text; }
    int GetStopListSize() const override { return stopListSize; }
    // At least 0 (internal error); storing needs it below the cluster count.
    void SetStopListSize(int size) override;

    // Version 0: binary flag, descriptor size, the clusters (each version 0,
    // IDF, centre in the point descriptor's form), version text, description,
    // stop-list size. Bad stored data is ERR_BAD_ARCHIVE and leaves the
    // pattern as it was; so is storing a pattern without a version, with a
    // stop list that is not shorter than the clusters or with a float centre
    // holding a NaN or infinite value (nothing is written then).
    void Serialize(BObj::CArchive& archive) override;

private:
    bool binary = false;
    int descriptorSize = 0;
    BObj::CArray<CDescriptorsCluster> clusters;
    BObj::CUnicodeString version;
    BObj::CUnicodeString description;
    int stopListSize = 0;

    void store(BObj::CArchive& archive) const;
    void load(BObj::CArchive& archive);
};

// Whether every centre is present, of the kind and the size (bits or values,
// at least 1), with IDF values that never decrease (an empty array passes).
bool AreClustersValid(const BObj::CArray<CDescriptorsCluster>& clusters, bool binary, int descriptorSize);

// The cluster list as patterns store it: int32 count, then per cluster
// version 0, the IDF and the centre in the point descriptor's form. Loading
// makes a new descriptor for every centre and raises ERR_BAD_ARCHIVE for a
// count the stream cannot hold; the clusters themselves are not checked.
void StoreClusterList(BObj::CArchive& archive, const BObj::CArray<CDescriptorsCluster>& clusters);
void LoadClusterList(BObj::CArchive& archive, BObj::CArray<CDescriptorsCluster>& clusters);

} // namespace Image
