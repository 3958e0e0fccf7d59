/*
 * Trains and scores classes of square gray thumbnails by pixel distance. In training, each class
 * holds its clusters and a queue of mergeable pairs, while a second queue picks the class whose
 * closest pair is merged next; after a merge the class goes back in with its new best distance.
 * Scoring needs only the mean images that training returns. Both sides use the same acceptance
 * thresholds, so changing one alters which clusters merge as well as the scores.
 */
#include "classifiers/StretchedImageClassifier.h"
#include "toolset/ImageAccess.h"
#include "toolset/ModuleServices.h"
#include "image/ImageServices.h"
#include "frame/PriorityQueues.h"
#include "brioobj/Errors.h"
#include "brioobj/Sort.h"
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Image {

namespace {

BObj::CSize sizeOf(IImage* image)
{
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    return BObj::CSize(info->GetWidth(), info->GetHeight());
}

void requireGray(IImage* image)
{
    BObjAssert(image != nullptr && image->GetKind() == IK_Gray);
}

} // namespace

CStretchedImageClassifier::CCluster::CCluster(IImage* thumbnail)
{
    // Checked first, because the size and the pixels are read through this pointer next.
    requireGray(thumbnail);
    const BObj::CSize size = sizeOf(thumbnail);
    width = size.cx;
    height = size.cy;
    count = 1;
    sums.reserve(static_cast<std::size_t>(width) * height);
    const BObj::CPtr<IGrayImageReader> reader = GetGrayImageReader(thumbnail);
    for(int y = 0; y < height; ++y) {
        const BYTE* line = reader->GetLine(y);
        // The bytes are widened to int so that sums can grow: at 255 a pixel, an int has room for
        // over eight million thumbnails.
        sums.insert(sums.end(), line, line + width);
        reader->ReleaseLine(y);
    }
    mean = thumbnail;
}

BObj::CPtr<IImage> CStretchedImageClassifier::CCluster::GetMeanImage()
{
    // A kept mean is still right, because Merge, which changes the sums, clears it.
    if(mean != nullptr) {
        return mean;
    }
    BObj::CPtr<IImageServices> services;
    CreateImageServices(services);
    BObj::CPtr<IImage> image;
    services->CreateGrayImage(image, width, height, 0, ICF_Writable);
    const BObj::CPtr<IGrayImageWriter> writer = GetGrayImageWriter(image.Ptr());
    for(int y = 0; y < height; ++y) {
        BYTE* line = writer->GetLine(y);
        for(int x = 0; x < width; ++x) {
            // Adding half the count rounds to the nearest value: a sum of 7 over 2 thumbnails
            // gives (7 + 1) / 2 = 4. The result cannot pass 255, since each summand was a byte.
            line[x] = static_cast<BYTE>((sums[static_cast<std::size_t>(y) * width + x] + count / 2) / count);
        }
        writer->ReleaseLine(y);
    }
    mean = image;
    return mean;
}

// Rounds exactly as GetMeanImage does, so distances taken from these values equal those between
// the mean images, without an image being created for each compared pair.
std::vector<int> CStretchedImageClassifier::CCluster::GetMeanValues() const
{
    std::vector<int> values(sums.size());
    for(std::size_t i = 0; i < sums.size(); ++i) {
        values[i] = (sums[i] + count / 2) / count;
    }
    return values;
}

// Adding sums instead of averaging means gives each thumbnail equal weight: 3 thumbnails with sum
// 30 and 1 with sum 50 give 80 / 4 = 20, where averaging the means 10 and 50 would give 30.
void CStretchedImageClassifier::CCluster::Merge(const CCluster& other)
{
    BObjAssert(other.width == width && other.height == height);
    for(std::size_t i = 0; i < sums.size(); ++i) {
        sums[i] += other.sums[i];
    }
    count += other.count;
    mean = nullptr;
}

namespace {

using CCluster = CStretchedImageClassifier::CCluster;

// A pending merge of two clusters of one class (first < second).
struct CMergeRequest {
    int First;
    int Second;
    int Distance;

    CMergeRequest(int first, int second, int distance) : First(first), Second(second), Distance(distance)
    {
        BObjAssert(first < second && distance != -1);
    }
};

using CMergeQueue =
    Zentrope::CDeletionPriorityQueue<CMergeRequest, BObj::AscendingPtrByMember<CMergeRequest, int,
                                                                                &CMergeRequest::Distance>>;

// A class with pending merges and the distance of its closest pair when the
// entry was made.
struct CClassToCompress {
    int ClassIndex;
    int BestDistance;
};

using CCompressionQueue =
    Zentrope::CPointerPriorityQueue<CClassToCompress, BObj::AscendingPtrByMember<CClassToCompress, int,
                                                                                  &CClassToCompress::BestDistance>>;

// The clusters of one class and its pending merges, smallest distance at the
// top of the queue. Every queued request is listed under both its clusters;
// a cluster's requests are met in the order of the other cluster's index.
class CClustersForClass {
public:
    explicit CClustersForClass(const BObj::CArray<BObj::CPtr<IImage>>& thumbnails)
    {
        for(const BObj::CPtr<IImage>& thumbnail : thumbnails) {
            clusters.emplace_back(CCluster(thumbnail.Ptr()));
        }
        // Must be sized before the first addMergeRequest, which writes into these listings.
        requestsByCluster.resize(clusters.size());
        for(int i = 0; i < static_cast<int>(clusters.size()); ++i) {
            for(int j = i + 1; j < static_cast<int>(clusters.size()); ++j) {
                addMergeRequest(i, j);
            }
        }
    }
    // The listings point at requests held by this object's own queue, so a copy would point into
    // the other object.
    CClustersForClass(const CClustersForClass&) = delete;
    CClustersForClass& operator=(const CClustersForClass&) = delete;

    bool HasRequests() const { return !queue.IsEmpty(); }
    // Needs a pending request; callers ask HasRequests first.
    int BestDistance() const { return queue.Peek()->Distance; }
    int ClustersCount() const
    {
        return static_cast<int>(std::count_if(
            clusters.begin(), clusters.end(), [](const std::optional<CCluster>& c) { return c.has_value(); }));
    }

    // Merges the pair at the top of the queue; false when none is pending.
    bool MergeBest()
    {
        if(queue.IsEmpty()) {
            return false;
        }
        const std::unique_ptr<CMergeRequest> request = queue.Pop();
        const int a = request->First;
        const int b = request->Second;
        BObjAssert(clusters[static_cast<std::size_t>(a)] && clusters[static_cast<std::size_t>(b)]);
        // The popped request has left the queue, but both clusters still list it. Those two
        // entries must go before deleteRequestsOf runs, which expects each listed request to be
        // queued. The erasing happens inside the asserted condition, so that condition has to be
        // evaluated.
        BObjAssert(listing(a).erase(b) == 1 && listing(b).erase(a) == 1);
        // The other distances of both clusters are stale from here on: the mean of a changes and b
        // disappears.
        deleteRequestsOf(a);
        deleteRequestsOf(b);
        clusters[static_cast<std::size_t>(a)]->Merge(*clusters[static_cast<std::size_t>(b)]);
        // The slot is emptied, not removed, so the indexes held by requests and listings of other
        // clusters stay valid.
        clusters[static_cast<std::size_t>(b)].reset();
        for(int k = 0; k < static_cast<int>(clusters.size()); ++k) {
            if(k != a && clusters[static_cast<std::size_t>(k)]) {
                // k may lie on either side of a, and a request needs its smaller index first.
                addMergeRequest(std::min(a, k), std::max(a, k));
            }
        }
        return true;
    }

    BObj::CArray<BObj::CPtr<IImage>> MeanImages()
    {
        BObj::CArray<BObj::CPtr<IImage>> images;
        for(std::optional<CCluster>& cluster : clusters) {
            if(cluster) {
                images.Add(cluster->GetMeanImage());
            }
        }
        return images;
    }

private:
    std::vector<std::optional<CCluster>> clusters;
    CMergeQueue queue;
    // Per cluster index: the other cluster's index and the queued request.
    std::vector<std::map<int, const CMergeRequest*>> requestsByCluster;

    std::map<int, const CMergeRequest*>& listing(int cluster)
    {
        return requestsByCluster[static_cast<std::size_t>(cluster)];
    }

    void addMergeRequest(int first, int second)
    {
        BObjAssert(first >= 0 && first < second && second < static_cast<int>(clusters.size()));
        BObjAssert(clusters[static_cast<std::size_t>(first)] && clusters[static_cast<std::size_t>(second)]);
        const CCluster& a = *clusters[static_cast<std::size_t>(first)];
        const CCluster& b = *clusters[static_cast<std::size_t>(second)];
        if(a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) {
            return;
        }
        // Clusters that are not square, or whose side has no threshold, get no requests and so
        // stay unmerged however alike they are.
        const int threshold = a.GetWidth() == a.GetHeight()
            ? CStretchedImageClassifier::GetAcceptanceThreshold(a.GetWidth()) : -1;
        if(threshold < 0) {
            return;
        }
        const std::vector<int> meanA = a.GetMeanValues();
        const std::vector<int> meanB = b.GetMeanValues();
        int distance = 0;
        for(std::size_t i = 0; i < meanA.size(); ++i) {
            distance += std::abs(meanA[i] - meanB[i]);
        }
        if(distance > threshold) {
            return;
        }
        auto request = std::make_unique<CMergeRequest>(first, second, distance);
        // Both listings take the raw pointer before the move below hands the request to the queue.
        // Each insertion must succeed, as a pair is pending at most once.
        BObjAssert(listing(first).emplace(second, request.get()).second);
        BObjAssert(listing(second).emplace(first, request.get()).second);
        queue.Push(std::move(request));
    }

    void deleteRequestsOf(int k)
    {
        std::map<int, const CMergeRequest*> requests;
        // Swapping empties k's listing in one step. Each request then leaves the other cluster's
        // listing, and the queue last, because the checks still read it.
        requests.swap(listing(k));
        for(const auto& [other, request] : requests) {
            BObjAssert(queue.IndexOf(request) != -1);
            BObjAssert((request->First == k && request->Second == other) ||
                       (request->Second == k && request->First == other));
            BObjAssert(listing(other).erase(k) == 1);
            queue.Delete(request);
        }
    }
};

} // namespace

BObj::CArray<CClassImages> CStretchedImageClassifier::TrainClasses(const BObj::CArray<CTrainingClass>& classes)
{
    std::vector<std::unique_ptr<CClustersForClass>> perClass;
    int total = 0;
    for(const CTrainingClass& trainingClass : classes) {
        perClass.push_back(std::make_unique<CClustersForClass>(trainingClass.Thumbnails));
        total += perClass.back()->ClustersCount();
    }
    // The budget is shared: three classes give 15, so 20 clusters need 5 merges, and one class may
    // end with 8 clusters while another has 2.
    const int budget = 5 * classes.Size();
    if(total > budget) {
        // A class has at most one entry here, popped before its merge and pushed again afterwards.
        // A merge touches no other class, so the distances still waiting stay right.
        CCompressionQueue compression;
        for(int c = 0; c < static_cast<int>(perClass.size()); ++c) {
            if(perClass[static_cast<std::size_t>(c)]->HasRequests()) {
                compression.Push(std::make_unique<CClassToCompress>(
                    CClassToCompress{c, perClass[static_cast<std::size_t>(c)]->BestDistance()}));
            }
        }
        while(total > budget && !compression.IsEmpty()) {
            const int c = compression.Pop()->ClassIndex;
            CClustersForClass& clusters = *perClass[static_cast<std::size_t>(c)];
            // A class in the queue has a pending pair, so this succeeds and turns two clusters
            // into one, hence the single decrement.
            BObjAssert(clusters.MergeBest());
            --total;
            if(clusters.HasRequests()) {
                compression.Push(std::make_unique<CClassToCompress>(CClassToCompress{c, clusters.BestDistance()}));
            }
        }
    }
    BObj::CArray<CClassImages> result;
    for(int c = 0; c < classes.Size(); ++c) {
        result.Add(CClassImages{classes[c].ClassId, perClass[static_cast<std::size_t>(c)]->MeanImages()});
    }
    return result;
}

// The bounds are exclusive: a side of 2000 gives 50, and 2001 gives 100.
int CStretchedImageClassifier::GetThumbnailSize(int side)
{
    if(side > 10000) {
        return 200;
    }
    if(side > 5000) {
        return 150;
    }
    if(side > 2000) {
        return 100;
    }
    return side > 500 ? 50 : -1;
}

// Spread over the pixels, the thresholds allow a mean difference of 32 gray levels at side 50
// (80000 / 2500), 20 at 100, 16 at 150 and 10 at 200, so larger thumbnails are judged more
// strictly.
int CStretchedImageClassifier::GetAcceptanceThreshold(int side)
{
    switch(side) {
    case 50:
        return 80000;
    case 100:
        return 200000;
    case 150:
        return 360000;
    case 200:
        return 400000;
    default:
        return -1;
    }
}

int CStretchedImageClassifier::CalculateDistance(IImage* first, IImage* second)
{
    BObjAssert(first != nullptr && second != nullptr);
    const BObj::CSize size = sizeOf(first);
    // Sizes are compared before kinds, so differing sizes give -1 whatever the kinds are. Classify
    // relies on the -1 to pass over such images.
    if(sizeOf(second) != size) {
        return -1;
    }
    requireGray(first);
    requireGray(second);
    const BObj::CPtr<IGrayImageReader> a = GetGrayImageReader(first);
    const BObj::CPtr<IGrayImageReader> b = GetGrayImageReader(second);
    int distance = 0;
    for(int y = 0; y < size.cy; ++y) {
        const BYTE* lineA = a->GetLine(y);
        const BYTE* lineB = b->GetLine(y);
        for(int x = 0; x < size.cx; ++x) {
            distance += std::abs(static_cast<int>(lineA[x]) - lineB[x]);
        }
        a->ReleaseLine(y);
        b->ReleaseLine(y);
    }
    return distance;
}

void CStretchedImageClassifier::Classify(const BObj::CArray<CClassImages>& classes, IImage* thumbnail,
    BObj::CArray<int>& scores)
{
    BObjAssert(thumbnail != nullptr);
    // Zeros are filled in up front, so the early return below still leaves one score per class.
    scores.DeleteAll();
    for(int i = 0; i < classes.Size(); ++i) {
        scores.Add(0);
    }
    const BObj::CSize size = sizeOf(thumbnail);
    const int threshold = size.cx == size.cy ? GetAcceptanceThreshold(size.cx) : -1;
    if(threshold < 0) {
        return;
    }
    for(int c = 0; c < classes.Size(); ++c) {
        // Keeps this value when no image has the thumbnail's size, which the threshold test then
        // leaves at score 0.
        int least = std::numeric_limits<int>::max();
        for(const BObj::CPtr<IImage>& image : classes[c].Images) {
            const int distance = CalculateDistance(image.Ptr(), thumbnail);
            if(distance >= 0) {
                least = std::min(least, distance);
            }
        }
        if(least <= threshold) {
            // With threshold 80000 and least distance 20000 this is (2000000 + 40000) / 80000 =
            // 25, a score of 75. A distance equal to the threshold gives 100 percent and so score
            // 0.
            const long long percent = (100LL * least + threshold / 2) / threshold;
            scores[c] = static_cast<int>(100 - percent);
        }
        BObjAssert(scores[c] >= 0 && scores[c] <= 100);
    }
}

} // namespace Image
