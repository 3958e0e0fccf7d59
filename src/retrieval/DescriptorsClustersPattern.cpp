/*
 * Checks, stores and loads the cluster array of a visual vocabulary. SetClusters and load both
 * pass a candidate array through AreClustersValid before they change a member, so the kind, the
 * descriptor size and the centres stay in agreement. Float values are tested for finiteness on the
 * archive path alone, in store and load. The two cluster list functions do the reading and writing
 * for the pattern but leave validation to whoever calls them.
 */
#include "retrieval/DescriptorsClustersPattern.h"
#include "features/PointDescriptor.h"
#include "brioobj/Registration.h"
#include <cmath>

namespace Image {

namespace {

int DescriptorSizeOf(const IPointDescriptor& descriptor)
{
    // Bits and floats share one number range here, so 128 bits and 128 floats look equal; the kind
    // has to be compared separately.
    return descriptor.IsBinary() ? descriptor.GetBitsCount() : descriptor.GetFloatsCount();
}

// Float centres hold finite values only: a word at a NaN distance from
// every query could never be found.
bool AreCentresFinite(const BObj::CArray<CDescriptorsCluster>& clusters)
{
    // Centres are dereferenced without a null test, so callers rule out null ones first: store by
    // its assertion, load by calling AreClustersValid before this.
    for(const CDescriptorsCluster& cluster : clusters) {
        if(!cluster.Centre->IsBinary()) {
            for(const float value : cluster.Centre->GetFloatData()) {
                if(!std::isfinite(value)) {
                    return false;
                }
            }
        }
    }
    return true;
}

// The fewest bytes one stored cluster takes: its version, the IDF and the
// centre's version, flag and one count.
constexpr int MinimumClusterBytes = 1 + 8 + 1 + 1 + 4;

} // namespace

bool AreClustersValid(const BObj::CArray<CDescriptorsCluster>& clusters, bool binary, int descriptorSize)
{
    if(descriptorSize < 1) {
        return false;
    }
    for(const CDescriptorsCluster& cluster : clusters) {
        // The null test has to come first because the other two conditions dereference the centre.
        if(cluster.Centre.IsNull() || cluster.Centre->IsBinary() != binary ||
           DescriptorSizeOf(*cluster.Centre) != descriptorSize) {
            return false;
        }
        // Binary centres of one size may still be padded differently; the
        // assigner compares them byte for byte.
        if(binary && cluster.Centre->GetBinaryData().Size() != clusters[0].Centre->GetBinaryData().Size()) {
            return false;
        }
    }
    // Comparing neighbours is enough to prove the whole order. Equal values pass, as in 1.0, 1.0,
    // 2.5, while 2.5, 1.0 fails.
    for(int i = 1; i < clusters.Size(); ++i) {
        // Written so that a NaN on either side fails.
        if(!(clusters[i].Idf >= clusters[i - 1].Idf)) {
            return false;
        }
    }
    return true;
}

void StoreClusterList(BObj::CArchive& archive, const BObj::CArray<CDescriptorsCluster>& clusters)
{
    archive << clusters.Size();
    for(const CDescriptorsCluster& cluster : clusters) {
        archive.SerializeVersion(0);
        archive << cluster.Idf;
        cluster.Centre->Serialize(archive);
    }
}

void LoadClusterList(BObj::CArchive& archive, BObj::CArray<CDescriptorsCluster>& clusters)
{
    int count = 0;
    archive >> count;
    // At 15 bytes a cluster, a count of 1000 needs at least 15000 bytes, so a corrupt count is
    // refused before the loop starts allocating.
    archive.CheckStoredCount(count, MinimumClusterBytes);
    BObj::CArray<CDescriptorsCluster> loaded;
    for(int i = 0; i < count; ++i) {
        CDescriptorsCluster cluster;
        archive.SerializeVersion(0);
        archive >> cluster.Idf;
        const BObj::CPtr<CPointDescriptor> centre(new CPointDescriptor);
        centre->Serialize(archive);
        cluster.Centre = centre;
        loaded.Add(cluster);
    }
    clusters.Swap(loaded);
}

bool CDescriptorsClustersPattern::SetClusters(const BObj::CArray<CDescriptorsCluster>& newClusters)
{
    BObjAssert(!newClusters.IsEmpty() && !newClusters[0].Centre.IsNull());
    // The first centre sets the kind and size that the rest must match.
    const bool newBinary = newClusters[0].Centre->IsBinary();
    const int newSize = DescriptorSizeOf(*newClusters[0].Centre);
    BObjAssert(AreClustersValid(newClusters, newBinary, newSize));
    // The version and the stop-list size are kept, so after a switch to a shorter array the old
    // stop list may no longer fit until it is set again.
    newClusters.CopyTo(clusters);
    binary = newBinary;
    descriptorSize = newSize;
    return true;
}

void CDescriptorsClustersPattern::SetVersion(const BObj::CUnicodeString& newVersion)
{
    BObjAssert(!newVersion.IsEmpty());
    version = newVersion;
}

void CDescriptorsClustersPattern::SetStopListSize(int size)
{
    // There is no upper limit here, so the size can be set before the clusters are.
    BObjAssert(size >= 0);
    stopListSize = size;
}

void CDescriptorsClustersPattern::Serialize(BObj::CArchive& archive)
{
    if(archive.IsStoring()) {
        store(archive);
    } else {
        // Loading reads the version here, while store writes it itself, after its checks, so that
        // a refused pattern leaves no stray version byte behind.
        archive.SerializeVersion(0);
        load(archive);
    }
}

void CDescriptorsClustersPattern::store(BObj::CArchive& archive) const
{
    for(const CDescriptorsCluster& cluster : clusters) {
        BObjAssert(!cluster.Centre.IsNull());
    }
    // A pattern without clusters is refused too, since even a stop-list size of 0 is not below a
    // count of 0.
    if(version.IsEmpty() || stopListSize < 0 || stopListSize >= clusters.Size() || !AreCentresFinite(clusters)) {
        archive.GenerateBadArchive();
    }
    archive.SerializeVersion(0);
    archive << binary << descriptorSize;
    StoreClusterList(archive, clusters);
    archive << version << description << stopListSize;
}

void CDescriptorsClustersPattern::load(BObj::CArchive& archive)
{
    bool loadedBinary = false;
    int loadedSize = 0;
    archive >> loadedBinary >> loadedSize;
    BObj::CArray<CDescriptorsCluster> loaded;
    LoadClusterList(archive, loaded);
    const int count = loaded.Size();
    if(!AreClustersValid(loaded, loadedBinary, loadedSize) || !AreCentresFinite(loaded)) {
        archive.GenerateBadArchive();
    }
    BObj::CUnicodeString loadedVersion;
    BObj::CUnicodeString loadedDescription;
    int loadedStopListSize = 0;
    archive >> loadedVersion >> loadedDescription >> loadedStopListSize;
    if(loadedVersion.IsEmpty() || loadedStopListSize < 0 || loadedStopListSize >= count) {
        archive.GenerateBadArchive();
    }
    // Members change only after the last read and check, which is what keeps the old pattern
    // intact when loading fails.
    binary = loadedBinary;
    descriptorSize = loadedSize;
    clusters.Swap(loaded);
    version = loadedVersion;
    description = loadedDescription;
    stopListSize = loadedStopListSize;
}

BOBJ_REGISTER_CLASS(CDescriptorsClustersPattern, u"Image.DescriptorsClustersPattern");

} // namespace Image
