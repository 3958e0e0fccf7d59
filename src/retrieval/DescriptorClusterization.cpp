/*
 * Turns a provider's descriptors into a vocabulary of words ordered by IDF, and stores and loads
 * descriptor sets. Clusterize gives the work to a CClustering: Run picks starting centres from
 * chunk 0, then alternates assigning descriptors to centres with recomputing the centres. Small
 * clusters are then dropped, and CalculateIdf assigns the descriptors afresh to the remaining
 * centres. The steps of Run share the assignments array, indexed by global descriptor index, so
 * the provider has to return the same descriptors in the same order on every pass.
 */
#include "retrieval/DescriptorClusterization.h"
#include "retrieval/VisualWordsAssigner.h"
#include "features/PointDescriptor.h"
#include "math/XorShiftRandom.h"
#include "brioobj/Trace.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Image {

using BObj::CArray;
using BObj::CPtr;
using BObj::CUnicodeString;

namespace {

int DescriptorSizeOf(const IPointDescriptor& descriptor)
{
    return descriptor.IsBinary() ? descriptor.GetBitsCount() : descriptor.GetFloatsCount();
}

// The fewest bytes one stored descriptor takes: its version, flag and one count.
constexpr int MinimumDescriptorBytes = 1 + 1 + 4;

} // namespace

// Checks the whole input before appending anything, so a descriptor of the wrong kind or size does
// not leave half of the batch in the set. The two arrays grow in step: entry i of imageIds belongs
// to descriptor i.
void CDescriptorsSet::Add(int imageId, const CArray<CPtr<IPointDescriptor>>& added)
{
    BObjAssert(!added.IsEmpty() && !added[0].IsNull());
    if(imageIds.IsEmpty()) {
        binary = added[0]->IsBinary();
        size = DescriptorSizeOf(*added[0]);
    }
    for(const CPtr<IPointDescriptor>& descriptor : added) {
        BObjAssert(!descriptor.IsNull() && descriptor->IsBinary() == binary && DescriptorSizeOf(*descriptor) == size);
    }
    for(const CPtr<IPointDescriptor>& descriptor : added) {
        imageIds.Add(imageId);
        descriptors.Add(descriptor);
    }
}

void CDescriptorsSet::Clear()
{
    imageIds.DeleteAll();
    descriptors.DeleteAll();
}

void CDescriptorsSet::Serialize(BObj::CArchive& archive)
{
    if(archive.IsStoring()) {
        store(archive);
    } else {
        load(archive);
    }
}

void CDescriptorsSet::store(BObj::CArchive& archive) const
{
    archive.SerializeVersion(0);
    archive << binary << size << imageIds.Size();
    for(const int id : imageIds) {
        archive << id;
    }
    archive << descriptors.Size();
    for(const CPtr<IPointDescriptor>& descriptor : descriptors) {
        descriptor->Serialize(archive);
    }
}

// Reads in the order store writes. Everything goes into locals and is swapped in only after the
// last check, which is what leaves the set untouched when the archive is refused.
void CDescriptorsSet::load(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    bool loadedBinary = false;
    int loadedSize = 0;
    int idsCount = 0;
    archive >> loadedBinary >> loadedSize >> idsCount;
    archive.CheckStoredCount(idsCount, 4);
    CArray<int> loadedIds;
    loadedIds.SetSize(idsCount);
    for(int& id : loadedIds) {
        archive >> id;
    }
    int count = 0;
    archive >> count;
    if(count < 1 || count != idsCount) {
        archive.GenerateBadArchive();
    }
    archive.CheckStoredCount(count, MinimumDescriptorBytes);
    CArray<CPtr<IPointDescriptor>> loaded;
    loaded.SetBufferSize(count);
    for(int i = 0; i < count; ++i) {
        const CPtr<CPointDescriptor> descriptor(new CPointDescriptor);
        descriptor->Serialize(archive);
        if(descriptor->IsBinary() != loadedBinary || DescriptorSizeOf(*descriptor) != loadedSize) {
            archive.GenerateBadArchive();
        }
        loaded.Add(descriptor);
    }
    binary = loadedBinary;
    size = loadedSize;
    imageIds.Swap(loadedIds);
    descriptors.Swap(loaded);
}

namespace {

// One clustering: the working arrays and the passes over the provider.
class CClustering {
public:
    CClustering(IDescriptorsProvider& provider, int clustersCount, bool useLsh, ILogWriter* log,
                BObj::UINT64& randomState) :
        provider(provider), clustersCount(clustersCount), useLsh(useLsh), log(log), random(randomState)
    {
    }

    // The centres after the loop, and the size of each cluster in the last
    // assignment step.
    void Run(int maxIterations, CArray<CPtr<IPointDescriptor>>& centres, std::vector<int>& sizes);
    void CalculateIdf(const CArray<CPtr<IPointDescriptor>>& kept, CArray<CDescriptorsCluster>& result);

    BObj::UINT64 State() const { return random.GetState(); }

    void Trace(const CUnicodeString& text) const
    {
        if(log != nullptr) {
            log->Write(text);
        }
    }

private:
    IDescriptorsProvider& provider;
    const int clustersCount;
    const bool useLsh;
    ILogWriter* const log;
    CXorShiftRandom random;
    int total = 0;
    // The cluster of each descriptor, by global index. Run sets all to 0, so the first step counts
    // a descriptor as reassigned only when it goes to another cluster than 0.
    std::vector<int> assignments;

    // Calls visit(global index, image id, descriptor) for every descriptor in order.
    template<class TVisit>
    void forEachDescriptor(TVisit&& visit);
    void initializeCentres(CArray<CPtr<IPointDescriptor>>& centres);
    void assignDescriptors(const CArray<CPtr<IPointDescriptor>>& centres, std::vector<int>& sizes);
    bool voteBinaryCentres(const std::vector<int>& sizes, CArray<CPtr<IPointDescriptor>>& centres);
    bool optimizeFloatCentres(const std::vector<int>& sizes, CArray<CPtr<IPointDescriptor>>& centres);
};

// The index runs on across chunks: with chunks of 3 and 2 descriptors the second one starts at 3.
// A visitor must not keep the descriptor reference, since its chunk is valid only until the next
// GetChunk.
template<class TVisit>
void CClustering::forEachDescriptor(TVisit&& visit)
{
    int index = 0;
    for(int c = 0; c < provider.GetChunksCount(); ++c) {
        const CDescriptorsSet& chunk = provider.GetChunk(c);
        for(int i = 0; i < chunk.GetCount(); ++i) {
            visit(index++, chunk.GetImageId(i), chunk.GetDescriptor(i));
        }
    }
}

// The number of differing bits for binary descriptors, the squared Euclidean distance for float
// ones. The kind is read from the first argument only, so both must be of the same kind.
double DistanceOf(const IPointDescriptor& a, const IPointDescriptor& b)
{
    return a.IsBinary() ? static_cast<double>(CalcHammingDistance(a, b)) : static_cast<double>(CalcSquaredL2Distance(a, b));
}

// The centres among the descriptors of chunk 0: the first at random, each
// next one with a probability proportional to the square of its distance
// to the nearest centre chosen so far.
void CClustering::initializeCentres(CArray<CPtr<IPointDescriptor>>& centres)
{
    BObjAssert(!centres.IsEmpty());
    const CDescriptorsSet& chunk = provider.GetChunk(0);
    const int n = chunk.GetCount();
    BObjAssert(n > 0);
    CArray<CPtr<IPointDescriptor>> candidates;
    candidates.SetBufferSize(n);
    for(int i = 0; i < n; ++i) {
        candidates.Add(chunk.GetDescriptorPtr(i));
    }
    centres[0] = candidates[random.NextInt(0, n - 1)];
    std::vector<double> nearest(static_cast<std::size_t>(n), std::numeric_limits<double>::max());
    for(int c = 1; c < centres.Size(); ++c) {
        double largest = 0;
        for(int i = 0; i < n; ++i) {
            double& value = nearest[static_cast<std::size_t>(i)];
            // Only the newest centre has to be compared, because nearest already holds the minimum
            // over the earlier ones.
            value = std::min(value, DistanceOf(*candidates[i], *centres[c - 1]));
            largest = std::max(largest, value);
        }
        const double limit = largest * largest;
        int chosen = 0;
        // Rejection sampling: a candidate is drawn uniformly and accepted with probability value *
        // value / limit. With distances 10 and 5 to the nearest centre the limit is 100, so the
        // first is accepted whenever drawn and the second about one time in four. A candidate
        // equal to a chosen centre has distance 0 and passes only when r is 0.
        for(;;) {
            chosen = random.NextInt(0, n - 1);
            const double r = random.NextDouble(0.0, limit);
            const double value = nearest[static_cast<std::size_t>(chosen)];
            if(r <= value * value) {
                break;
            }
        }
        centres[c] = candidates[chosen];
    }
}

void CClustering::assignDescriptors(const CArray<CPtr<IPointDescriptor>>& centres, std::vector<int>& sizes)
{
    Trace(useLsh ? u"assignment step (LSH)..." : u"assignment step (brute force)...");
    sizes.assign(static_cast<std::size_t>(clustersCount), 0);
    std::vector<int> moved(static_cast<std::size_t>(clustersCount), 0);
    CVisualWordsAssigner assigner;
    assigner.Initialize(centres, useLsh);
    int changed = 0;
    forEachDescriptor([&](int index, int, const IPointDescriptor& descriptor) {
        const int word = useLsh ? assigner.FindNearestWordByLsh(descriptor) : assigner.FindNearestWord(descriptor);
        int& assignment = assignments[static_cast<std::size_t>(index)];
        if(word != assignment) {
            ++changed;
            // A move counts for both clusters: going from 2 to 5 raises moved[2] and moved[5], so
            // the reported change of a cluster is its arrivals plus its departures.
            ++moved[static_cast<std::size_t>(assignment)];
            ++moved[static_cast<std::size_t>(word)];
        }
        assignment = word;
        ++sizes[static_cast<std::size_t>(word)];
    });
    const int affected = static_cast<int>(std::count_if(moved.begin(), moved.end(), [](int m) { return m > 0; }));
    const int maxChange = *std::max_element(moved.begin(), moved.end());
    const int smallest = std::min(INT_MAX, *std::min_element(sizes.begin(), sizes.end()));
    const int largest = std::max(0, *std::max_element(sizes.begin(), sizes.end()));
    Trace(BObj::Sprintf(u"%.3f%% (=%i/%i) descriptors reassigned, %i clusters affected (max change: %i descriptors); "
                        u"#clusters=%i, cluster sizes: [%i, %i]\n",
                        changed * 100.0 / total, changed, total, affected, maxChange, clustersCount, smallest,
                        largest));
}

// The B-bit centre whose bit b is set when more than half of the cluster
// (integer division) voted for it.
CPtr<IPointDescriptor> MakeCentreFromVotes(const int* votes, int bits, int clusterSize)
{
    BObjAssert(bits > 0);
    // The comparison below is strict, so a tie gives 0: clusters of 4 and of 5 both need 3 votes
    // to set a bit. An empty cluster has no votes and gets an all-zero centre.
    const int threshold = clusterSize / 2;
    std::vector<BYTE> bytes(static_cast<std::size_t>((bits + 7) / 8), 0);
    for(int b = 0; b < bits; ++b) {
        if(votes[b] > threshold) {
            bytes[static_cast<std::size_t>(b / 8)] |= static_cast<BYTE>(0x80 >> (b % 8));
        }
    }
    const CPtr<CPointDescriptor> centre(new CPointDescriptor);
    centre->SetBinary(bytes.data(), static_cast<int>(bytes.size()), bits);
    return centre;
}

// Replaces every centre with the bitwise majority of its cluster and returns whether any differs
// from the old one. The assignments and sizes must come from the same assignment step, or the
// votes would not match the thresholds.
bool CClustering::voteBinaryCentres(const std::vector<int>& sizes, CArray<CPtr<IPointDescriptor>>& centres)
{
    Trace(u"voting step...\n");
    const int bits = centres[0]->GetBitsCount();
    std::vector<int> votes(static_cast<std::size_t>(clustersCount) * static_cast<std::size_t>(bits), 0);
    forEachDescriptor([&](int index, int, const IPointDescriptor& descriptor) {
        BObjAssert(descriptor.IsBinary() && descriptor.GetBitsCount() == bits);
        // The votes form one row of counters per cluster: with 512 bits, cluster 3 owns entries
        // 1536 to 2047.
        int* clusterVotes = votes.data() + static_cast<std::size_t>(assignments[static_cast<std::size_t>(index)]) * bits;
        const CArray<BYTE>& bytes = descriptor.GetBinaryData();
        for(int b = 0; b < bits; ++b) {
            if((bytes[b / 8] & (0x80 >> (b % 8))) != 0) {
                ++clusterVotes[b];
            }
        }
    });
    bool changed = false;
    for(int c = 0; c < clustersCount; ++c) {
        CPtr<IPointDescriptor> centre = MakeCentreFromVotes(votes.data() + static_cast<std::size_t>(c) * bits, bits,
                                                            sizes[static_cast<std::size_t>(c)]);
        if(!changed) {
            changed = CalcHammingDistance(*centres[c], *centre) > 0;
        }
        centres[c] = centre;
    }
    return changed;
}

// The float counterpart of voteBinaryCentres: a centre becomes the mean of its cluster. The sums
// are kept in double so that adding up many float values loses little precision.
bool CClustering::optimizeFloatCentres(const std::vector<int>& sizes, CArray<CPtr<IPointDescriptor>>& centres)
{
    Trace(u"optimization step...\n");
    const int values = centres[0]->GetFloatsCount();
    std::vector<double> sums(static_cast<std::size_t>(clustersCount) * static_cast<std::size_t>(values), 0.0);
    forEachDescriptor([&](int index, int, const IPointDescriptor& descriptor) {
        BObjAssert(!descriptor.IsBinary() && descriptor.GetFloatsCount() == values);
        double* clusterSums = sums.data() + static_cast<std::size_t>(assignments[static_cast<std::size_t>(index)]) * values;
        const CArray<float>& data = descriptor.GetFloatData();
        for(int k = 0; k < values; ++k) {
            clusterSums[k] += data[k];
        }
    });
    bool changed = false;
    std::vector<float> means(static_cast<std::size_t>(values));
    for(int c = 0; c < clustersCount; ++c) {
        const int size = sizes[static_cast<std::size_t>(c)];
        // An empty cluster has no mean and would divide by zero; it keeps its previous centre and
        // may win descriptors in a later step.
        if(size == 0) {
            continue;
        }
        const double* clusterSums = sums.data() + static_cast<std::size_t>(c) * values;
        for(int k = 0; k < values; ++k) {
            means[static_cast<std::size_t>(k)] = static_cast<float>(clusterSums[k] / size);
        }
        const CPtr<CPointDescriptor> centre(new CPointDescriptor);
        centre->SetFloat(means.data(), values);
        if(!changed) {
            // The distance is squared, so a centre counts as moved when it shifts by more than
            // 0.001. A smaller shift lets the loop end, although the centre is still replaced.
            changed = CalcSquaredL2Distance(*centres[c], *centre) > 1e-6;
        }
        centres[c] = centre;
    }
    return changed;
}

// Each iteration assigns first and updates second, since the update reads the assignments and
// sizes just written. The returned sizes therefore belong to the centres as they were before the
// final update.
void CClustering::Run(int maxIterations, CArray<CPtr<IPointDescriptor>>& centres, std::vector<int>& sizes)
{
    BObjAssert(clustersCount >= 2);
    const bool binary = provider.IsBinary();
    long long count = 0;
    for(int c = 0; c < provider.GetChunksCount(); ++c) {
        count += provider.GetChunk(c).GetCount();
    }
    BObjAssert(count <= INT_MAX);
    total = static_cast<int>(count);
    Trace(BObj::Sprintf(binary ? u"\nBinary descriptors clusterization: %d descriptors are to be clusterized.\n"
                               : u"\nNon-binary descriptors clusterization: %d descriptors are to be clusterized.\n",
                        total));
    Trace(u"min-max random initialization...\n");
    centres.SetSize(clustersCount);
    initializeCentres(centres);
    assignments.assign(static_cast<std::size_t>(total), 0);
    sizes.assign(static_cast<std::size_t>(clustersCount), 0);
    bool changed = true;
    for(int iteration = 0; changed; ++iteration) {
        if(iteration == maxIterations) {
            Trace(BObj::Sprintf(u"stopped after %d iterations\n", maxIterations));
            break;
        }
        Trace(BObj::Sprintf(u"iteration %d: ", iteration));
        assignDescriptors(centres, sizes);
        changed = binary ? voteBinaryCentres(sizes, centres) : optimizeFloatCentres(sizes, centres);
    }
}

// The index of the last term added to the Poisson sum p(0) + p(1) + ...
// of mean alpha until it reaches 0.98 or has 50 terms.
int BurstThreshold(double alpha)
{
    // Each term follows from the one before: p(k) = p(k - 1) * alpha / k. For alpha 1 the sums are
    // 0.368, 0.736, 0.920 and 0.981, so the result is 3; for alpha 0 the first term is already 1
    // and the result is 0.
    double term = std::exp(-alpha);
    double sum = 0;
    int k = 0;
    for(;;) {
        sum += term;
        if(sum >= 0.98 || k == 49) {
            return k;
        }
        ++k;
        term *= alpha / k;
    }
}

// Gives each kept word an IDF that falls as more images contain it in bursts. The first pass
// counts images and descriptors to find the burst threshold; the second counts each word's
// occurrences per image, by full scan even when the clustering used LSH. The assignments of Run
// cannot serve here: they number the clusters before the small ones were dropped, and the
// descriptors of dropped clusters need another word.
void CClustering::CalculateIdf(const CArray<CPtr<IPointDescriptor>>& kept, CArray<CDescriptorsCluster>& result)
{
    Trace(u"IDF calculation, step 1...\n");
    std::unordered_set<int> images;
    long long count = 0;
    forEachDescriptor([&](int, int imageId, const IPointDescriptor&) {
        images.insert(imageId);
        ++count;
    });
    const int imagesCount = static_cast<int>(images.size());
    const double perImage = imagesCount == 0 ? 0.0 : static_cast<double>(count) / imagesCount;
    // The mean number of times a word would occur in an image if all words were equally frequent:
    // 1000 descriptors from 10 images and 100 words give 100 per image and alpha 1.
    const double alpha = kept.IsEmpty() ? 0.0 : perImage / kept.Size();
    const int burst = BurstThreshold(alpha);
    Trace(BObj::Sprintf(u"%lli descriptors / %i images = %.2f descriptorsPerImage, alpha = %.2f, K = %i\n", count,
                        imagesCount, perImage, alpha, burst));
    Trace(u"IDF calculation, step 2...\n");
    CVisualWordsAssigner assigner;
    assigner.Initialize(kept, false);
    std::vector<int> counts(static_cast<std::size_t>(kept.Size()), 0);
    std::vector<std::unordered_map<int, int>> occurrences(static_cast<std::size_t>(kept.Size()));
    forEachDescriptor([&](int, int imageId, const IPointDescriptor& descriptor) {
        const auto word = static_cast<std::size_t>(assigner.FindNearestWord(descriptor));
        ++counts[word];
        ++occurrences[word][imageId];
    });
    result.SetSize(kept.Size());
    for(int c = 0; c < kept.Size(); ++c) {
        int bursty = 0;
        int sum = 0;
        for(const auto& [image, occurred] : occurrences[static_cast<std::size_t>(c)]) {
            bursty += occurred > burst ? 1 : 0;
            sum += occurred;
        }
        BObjAssert(sum == counts[static_cast<std::size_t>(c)]);
        // The added 1 keeps the logarithm finite for a word that bursts in no image. Of 100
        // images, 0 bursty ones give -ln(0.01) = 4.61 and 9 give -ln(0.1) = 2.30; a word bursting
        // in all of them ends just below 0.
        result[c].Idf = -std::log((bursty + 1.0) / imagesCount);
        result[c].Centre = kept[c];
    }
    // Stable: words of equal IDF keep their cluster order.
    std::stable_sort(result.begin(), result.end(),
                     [](const CDescriptorsCluster& a, const CDescriptorsCluster& b) { return a.Idf < b.Idf; });
}

} // namespace

CDescriptorsClusterizer::CDescriptorsClusterizer(BObj::UINT64& randomState, int minClusterSize, int maxIterations) :
    randomState(randomState), minClusterSize(minClusterSize), maxIterations(maxIterations)
{
    // Without at least one assignment step Run would return sizes that are all 0.
    BObjAssert(maxIterations >= 1);
}

void CDescriptorsClusterizer::Clusterize(IDescriptorsProvider* provider, int clustersCount, bool useLsh,
                                         CArray<CDescriptorsCluster>& result, ILogWriter* log)
{
    BObjAssert(provider != nullptr && clustersCount >= 2);
    CClustering clustering(*provider, clustersCount, useLsh, log, randomState);
    CArray<CPtr<IPointDescriptor>> centres;
    std::vector<int> sizes;
    clustering.Run(maxIterations, centres, sizes);
    CArray<CPtr<IPointDescriptor>> kept;
    for(int c = 0; c < centres.Size(); ++c) {
        // Strictly greater, so a cluster of exactly minClusterSize descriptors is dropped, and a
        // limit of 0 drops only the empty ones.
        if(sizes[static_cast<std::size_t>(c)] > minClusterSize) {
            kept.Add(centres[c]);
        }
    }
    clustering.CalculateIdf(kept, result);
    clustering.Trace(BObj::Sprintf(u"\nAll done, %d clusters \n", result.Size()));
    // Handing the advanced state back lets the next call continue the random sequence instead of
    // repeating it.
    randomState = clustering.State();
}

} // namespace Image
