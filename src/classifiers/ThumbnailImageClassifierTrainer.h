// The thumbnail classifier's trainer, "Image.ThumbnailImageClassifierTrainer":
// collects the thumbnails of sample pages per class and trains a pattern
// holding, per class, the averages of its clusters of similar samples,
// largest clusters first, up to the parameters' limit. A class's samples are
// clustered in chunks of about 50: every two samples of a chunk that match
// well are linked, the links are split into tight groups built from maximal
// cliques, and each group is averaged with its members placed by the shifts
// found while matching.
#pragma once
#include "classifiers/ThumbnailImageClassifierPattern.h"
#include "classifiers/ThumbnailImageProcessor.h"
#include "regions/UndirectedGraph.h"
#include "brioobj/DynamicBitSet.h"
#include <map>
#include <utility>
#include <vector>

namespace Image {

// Pair shifts of a chunk: shift (i, j) maps pixel (x, y) of thumbnail j to
// pixel (x + dx, y + dy) of thumbnail i.
using CThumbnailPairShifts = std::map<std::pair<int, int>, BObj::CPoint>;

// Vertices of a chunk and the one whose frame the others are placed in.
struct CThumbnailGroup {
    BObj::CDynamicBitSet Vertices;
    int Representative = 0;
};

class CThumbnailImageClassifierTrainer : public IThumbnailImageClassifierTrainer {
public:
    // The most thumbnails one chunk holds is 74: classes are cut into
    // max(1, (n + 25) / 50) chunks.
    static constexpr int ChunkSize = 50;

    void SetParams(IThumbnailImageClassifierTrainingParams* params) override;
    void AddImage(IImage* image, int classId) override;
    BObj::CPtr<IThumbnailImageClassifierPattern> Train(IProgressCallback* callback) override;

    // The steps of training, on the trainer's processor.
    void TrainClass(const BObj::CArray<BObj::CPtr<CThumbnailImage>>& thumbnails, CThumbnailClassEntry& entry);
    std::vector<BObj::CArray<CClusterMember>> ClusterThumbnails(const BObj::CArray<BObj::CPtr<CThumbnailImage>>& chunk);

private:
    BObj::CPtr<IThumbnailImageClassifierTrainingParams> params;
    BObj::CPtr<CThumbnailImageProcessor> processor;
    // Classes in the order they were first added.
    std::vector<std::pair<int, BObj::CArray<BObj::CPtr<CThumbnailImage>>>> samples;
    std::map<int, size_t> classIndexes;
};

// The first sample of every chunk of a class of n samples, then n.
std::vector<int> ThumbnailChunkBounds(int n);

// The groups of one connected component (ascending chunk vertices) of the
// match graph: parts taken from the maximal cliques, largest first, with
// the parts that touch only one unattached part joined to it.
void GroupThumbnailComponent(const CUndirectedGraph& graph, const BObj::CArray<int>& component,
                             std::vector<CThumbnailGroup>& groups);
// The members of the group, each placed in the representative's frame by
// the shifts along its first breadth-first path (at most two edges).
BObj::CArray<CClusterMember> PlaceThumbnailGroupMembers(const BObj::CArray<BObj::CPtr<CThumbnailImage>>& chunk,
                                                        const CUndirectedGraph& graph,
                                                        const CThumbnailPairShifts& shifts,
                                                        const CThumbnailGroup& group);

} // namespace Image
