/*
 * Turns sample pages into a pattern holding a few representative thumbnails per class. SetParams
 * comes first, AddImage then collects thumbnails by class, and Train handles one class after
 * another. A class is cut into chunks; within a chunk, well-matching pairs become edges of a
 * graph, whose components are split into groups built around cliques. Each group is aligned by the
 * shifts found in matching and merged into one thumbnail, and the heaviest ones are kept. Clusters
 * of different chunks are not merged with each other.
 */
#include "classifiers/ThumbnailImageClassifierTrainer.h"
#include "classifiers/ThumbnailImageClassifier.h"
#include "brioobj/Registration.h"
#include <algorithm>

namespace Image {

namespace {

// The recursive calls the clique search may make.
constexpr int CliqueSearchCallLimit = 2147483646;

// Links of two samples of one chunk.
constexpr double LinkScore = 0.9;
// Like the other two link bounds it must be exceeded: a pair at exactly 0.85 is not linked.
constexpr double LinkCorrelation = 0.85;
constexpr double LinkOverlap = 0.7;

std::vector<int> elementsOf(const BObj::CDynamicBitSet& set)
{
    std::vector<int> elements;
    for(int v = set.FindFirstElement(); v != -1; v = set.FindNextElement(v)) {
        elements.push_back(v);
    }
    return elements;
}

// Sorted by size, largest first; equal sizes keep their order.
void sortBySizeDescending(std::vector<BObj::CDynamicBitSet>& sets)
{
    std::stable_sort(sets.begin(), sets.end(), [](const BObj::CDynamicBitSet& a, const BObj::CDynamicBitSet& b) {
        return a.ElementsCount() > b.ElementsCount();
    });
}

// Every vertex's part (-1: none).
std::vector<int> partsOfVertices(const std::vector<BObj::CDynamicBitSet>& parts, int vertexCount)
{
    // The parts are disjoint, so each vertex is written at most once.
    std::vector<int> partOf(static_cast<size_t>(vertexCount), -1);
    for(size_t p = 0; p < parts.size(); ++p) {
        for(const int v : elementsOf(parts[p])) {
            partOf[static_cast<size_t>(v)] = static_cast<int>(p);
        }
    }
    return partOf;
}

// For every part, the part it is attached to, or -1.
std::vector<int> attachParts(const CUndirectedGraph& subgraph, const std::vector<BObj::CDynamicBitSet>& parts,
                             const std::vector<int>& partOf)
{
    const int count = static_cast<int>(parts.size());
    std::vector<int> attachedTo(parts.size(), -1);
    std::vector<bool> isTarget(parts.size(), false);
    for(int k = 0; k < count; ++k) {
        // A part that others are attached to stays where it is. Together with the attachedTo test
        // below, this keeps attachments one level deep, which PlaceThumbnailGroupMembers depends
        // on.
        if(isTarget[static_cast<size_t>(k)]) {
            continue;
        }
        // A part p stays a candidate only while each vertex of part k has at least one neighbour
        // in p; one vertex without such a neighbour rules p out.
        std::vector<bool> candidate(parts.size(), true);
        candidate[static_cast<size_t>(k)] = false;
        for(const int v : elementsOf(parts[static_cast<size_t>(k)])) {
            std::vector<bool> touched(parts.size(), false);
            for(const int u : subgraph.GetAdjacentVertices(v)) {
                touched[static_cast<size_t>(partOf[static_cast<size_t>(u)])] = true;
            }
            for(int p = 0; p < count; ++p) {
                candidate[static_cast<size_t>(p)] =
                    candidate[static_cast<size_t>(p)] && touched[static_cast<size_t>(p)];
            }
        }
        // The first candidate in part order wins. For the path 0-1-2-3 with parts {0,1}, {2}, {3},
        // part {2} is attached to {0,1}; part {3} touches only {2}, which is already attached, so
        // it stays alone. The groups are {0,1,2} and {3}.
        for(int p = 0; p < count; ++p) {
            if(candidate[static_cast<size_t>(p)] && attachedTo[static_cast<size_t>(p)] == -1) {
                attachedTo[static_cast<size_t>(k)] = p;
                isTarget[static_cast<size_t>(p)] = true;
                break;
            }
        }
    }
    return attachedTo;
}

} // namespace

std::vector<int> ThumbnailChunkBounds(int n)
{
    BObjAssert(n >= 1);
    // Rounds to the nearest number of chunks, so a chunk can be larger than ChunkSize, by up to
    // about half when there is just one.
    const int chunks = std::max(1, (n + CThumbnailImageClassifierTrainer::ChunkSize / 2) /
                                       CThumbnailImageClassifierTrainer::ChunkSize);
    std::vector<int> bounds;
    for(int k = 0; k <= chunks; ++k) {
        // Spreads the remainder, so chunk sizes differ by at most one: 10 samples in 3 chunks give
        // the bounds 0, 3, 6, 10. The product is formed in long long to avoid overflow.
        bounds.push_back(static_cast<int>(static_cast<long long>(k) * n / chunks));
    }
    return bounds;
}

void GroupThumbnailComponent(const CUndirectedGraph& graph, const BObj::CArray<int>& component,
                             std::vector<CThumbnailGroup>& groups)
{
    BObjAssert(!component.IsEmpty());
    const int m = component.Size();
    // The clique search runs on a subgraph numbered 0 to m - 1; this map leads from the chunk's
    // indexes to those numbers, and component[] leads back.
    std::map<int, int> localOf;
    for(int k = 0; k < m; ++k) {
        localOf[component[k]] = k;
    }
    CUndirectedGraph subgraph(m);
    for(int k = 0; k < m; ++k) {
        for(const int u : graph.GetAdjacentVertices(component[k])) {
            // The component must be complete: a neighbour outside it makes at() throw.
            const int local = localOf.at(u);
            if(k < local) {
                subgraph.AddEdge(k, local);
            }
        }
    }
    BObj::CArray<BObj::CDynamicBitSet> found;
    CMaximalCliquesFinder(subgraph).FindMaximalCliques(found, CliqueSearchCallLimit);
    std::vector<BObj::CDynamicBitSet> cliques(found.begin(), found.end());
    sortBySizeDescending(cliques);

    std::vector<BObj::CDynamicBitSet> parts;
    BObj::CDynamicBitSet covered;
    // Larger cliques take their vertices first, and a later clique keeps only what is left. Each
    // part is therefore a subset of a clique, with its vertices all linked to one another.
    for(const BObj::CDynamicBitSet& clique : cliques) {
        BObj::CDynamicBitSet part;
        for(const int v : elementsOf(clique)) {
            if(!covered.Has(v)) {
                part.Include(v);
                covered.Include(v);
            }
        }
        if(!part.IsEmpty()) {
            parts.push_back(part);
        }
    }
    // Sorted again because trimming can upset the order: cliques of 5, 4 and 3 become parts of 5,
    // 1 and 3 when the second shares three vertices with the first.
    sortBySizeDescending(parts);
    const std::vector<int> partOf = partsOfVertices(parts, m);
    BObjAssert(std::find(partOf.begin(), partOf.end(), -1) == partOf.end());
    const std::vector<int> attachedTo = attachParts(subgraph, parts, partOf);

    const size_t firstGroup = groups.size();
    for(size_t p = 0; p < parts.size(); ++p) {
        if(attachedTo[p] != -1) {
            continue;
        }
        CThumbnailGroup group;
        // The representative comes from the unattached part itself, so it is linked directly to
        // the rest of that part. Indexes are turned back into those of the chunk here.
        group.Representative = component[parts[p].FindFirstElement()];
        for(size_t q = 0; q < parts.size(); ++q) {
            if(q == p || attachedTo[q] == static_cast<int>(p)) {
                for(const int v : elementsOf(parts[q])) {
                    group.Vertices.Include(component[v]);
                }
            }
        }
        groups.push_back(group);
    }
    // Holds because a part that others attach to is never attached itself, so at least one part
    // always heads a group.
    BObjAssert(groups.size() > firstGroup);
}

BObj::CArray<CClusterMember> PlaceThumbnailGroupMembers(const BObj::CArray<BObj::CPtr<CThumbnailImage>>& chunk,
                                                        const CUndirectedGraph& graph,
                                                        const CThumbnailPairShifts& shifts,
                                                        const CThumbnailGroup& group)
{
    struct CItem {
        int Vertex;
        int Parent;
        BObj::CPoint ParentOffset;
    };
    std::map<int, BObj::CPoint> offsets;
    // The representative starts as its own parent, which is why the shifts need an entry for each
    // vertex paired with itself.
    std::vector<CItem> frontier{{group.Representative, group.Representative, BObj::CPoint(0, 0)}};
    // Three rounds reach the whole group: first the representative, then its neighbours, including
    // the rest of its part, then the attached parts, whose vertices each have a neighbour in that
    // part.
    for(int round = 0; round < 3; ++round) {
        std::vector<CItem> next;
        for(const CItem& item : frontier) {
            // Several parents may propose the same vertex in one round; the first one places it.
            if(offsets.contains(item.Vertex)) {
                continue;
            }
            const BObj::CPoint shift = shifts.at({item.Parent, item.Vertex});
            // Offsets add up along the path: a parent at (4, -2) and a shift of (1, 3) place the
            // vertex at (5, 1).
            const BObj::CPoint offset(shift.x + item.ParentOffset.x, shift.y + item.ParentOffset.y);
            offsets[item.Vertex] = offset;
            for(const int u : graph.GetAdjacentVertices(item.Vertex)) {
                if(group.Vertices.Has(u) && !offsets.contains(u)) {
                    next.push_back({u, item.Vertex, offset});
                }
            }
        }
        frontier = std::move(next);
    }
    BObj::CArray<CClusterMember> cluster;
    for(const int v : elementsOf(group.Vertices)) {
        const auto found = offsets.find(v);
        BObjAssert(found != offsets.end());
        cluster.Add(CClusterMember{chunk[v], found->second});
    }
    return cluster;
}

void CThumbnailImageClassifierTrainer::SetParams(IThumbnailImageClassifierTrainingParams* newParams)
{
    BObjAssert(params == nullptr && newParams != nullptr);
    // Created before the members are set, so an exception leaves the trainer without parameters.
    const BObj::CPtr<CThumbnailImageProcessor> newProcessor(
        new CThumbnailImageProcessor(newParams->GetThumbnailParams()));
    params = newParams;
    processor = newProcessor;
}

void CThumbnailImageClassifierTrainer::AddImage(IImage* image, int classId)
{
    BObjAssert(params != nullptr);
    BObjAssert(image != nullptr && image->GetKind() == IK_BlackWhite && classId != -1);
    // Built before the class is entered, so an exception here leaves no class without samples,
    // which ThumbnailChunkBounds would refuse.
    const BObj::CPtr<CThumbnailImage> thumbnail = processor->BuildThumbnail(image);
    // A new class gets the index its entry is about to take in samples, so classes keep the order
    // in which they first appeared.
    const auto [found, added] = classIndexes.try_emplace(classId, samples.size());
    if(added) {
        samples.emplace_back(classId, BObj::CArray<BObj::CPtr<CThumbnailImage>>());
    }
    samples[found->second].second.Add(thumbnail);
}

BObj::CPtr<IThumbnailImageClassifierPattern> CThumbnailImageClassifierTrainer::Train(IProgressCallback* callback)
{
    BObjAssert(params != nullptr && !samples.empty());
    long long total = 0;
    for(const auto& [classId, thumbnails] : samples) {
        total += thumbnails.Size();
    }
    // The record the thumbnails were made with.
    const BObj::CPtr<CThumbnailImageClassifierPattern> pattern(
        new CThumbnailImageClassifierPattern(processor->GetParams()));
    int lastReported = 0;
    long long done = 0;
    for(const auto& [classId, thumbnails] : samples) {
        auto* entry = new CThumbnailClassEntry;
        // The pattern takes the entry before it is trained, so an exception in TrainClass does not
        // leave it without a holder.
        pattern->GetClasses().Add(entry);
        entry->ClassId = classId;
        TrainClass(thumbnails, *entry);
        // Progress counts thumbnails, not classes: classes of 10 and 30 samples report 25 and then
        // 100.
        done += thumbnails.Size();
        const int percent = ThumbnailProgressPercent(done, total);
        if(percent != lastReported) {
            if(callback != nullptr) {
                callback->OnProgress(percent);
            }
            lastReported = percent;
        }
    }
    return pattern;
}

void CThumbnailImageClassifierTrainer::TrainClass(const BObj::CArray<BObj::CPtr<CThumbnailImage>>& thumbnails,
                                                  CThumbnailClassEntry& entry)
{
    const std::vector<int> bounds = ThumbnailChunkBounds(thumbnails.Size());
    entry.Thumbnails.DeleteAll();
    std::vector<std::pair<BObj::CPtr<CThumbnailImage>, int>> weighted;
    for(size_t k = 0; k + 1 < bounds.size(); ++k) {
        const int begin = bounds[k];
        const int end = bounds[k + 1];
        BObjAssert(end > begin);
        BObj::CArray<BObj::CPtr<CThumbnailImage>> chunk;
        chunk.Add(thumbnails.GetPtr() + begin, end - begin);
        for(const BObj::CArray<CClusterMember>& cluster : ClusterThumbnails(chunk)) {
            if(cluster.Size() == 1) {
                // A lone thumbnail is used as it is, with weight 1; a merged one weighs as many
                // samples as went into it.
                weighted.emplace_back(cluster[0].Thumbnail, 1);
            } else {
                weighted.emplace_back(processor->MergeThumbnails(cluster), cluster.Size());
            }
        }
    }
    // The sort is stable, so clusters of equal weight stay in chunk order, and that decides which
    // of them the limit below cuts off.
    std::stable_sort(weighted.begin(), weighted.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    const int limit = params->GetMaxThumbnailsPerClass();
    if(limit != -1 && static_cast<int>(weighted.size()) > limit) {
        weighted.resize(static_cast<size_t>(limit));
    }
    for(const auto& [thumbnail, weight] : weighted) {
        entry.Thumbnails.Add(thumbnail);
    }
}

std::vector<BObj::CArray<CClusterMember>>
CThumbnailImageClassifierTrainer::ClusterThumbnails(const BObj::CArray<BObj::CPtr<CThumbnailImage>>& chunk)
{
    const int n = chunk.Size();
    BObjAssert(n >= 1);
    CUndirectedGraph graph(n);
    CThumbnailPairShifts shifts;
    for(int i = 0; i < n; ++i) {
        for(int j = i + 1; j < n; ++j) {
            // Each pair is matched once, so the work grows with the square of the chunk: 10
            // thumbnails take 45 matches.
            const CThumbnailMatch match = processor->MatchThumbnails(*chunk[i], *chunk[j], TAM_FullSize);
            if(match.Score > LinkScore && match.Correlation > LinkCorrelation && match.Overlap > LinkOverlap) {
                graph.AddEdge(i, j);
                shifts[{i, j}] = match.Shift;
                // Stored for both directions, because placement may walk an edge from either end.
                shifts[{j, i}] = -match.Shift;
            }
        }
        shifts[{i, i}] = BObj::CPoint(0, 0);
    }
    // Matching is over, and the grouping and placing below need only the graph and the shifts.
    processor->ClearCaches();
    BObj::CArray<BObj::CArray<int>> components;
    graph.FindConnectedComponents(components);
    std::vector<CThumbnailGroup> groups;
    for(const BObj::CArray<int>& component : components) {
        GroupThumbnailComponent(graph, component, groups);
    }
    std::vector<BObj::CArray<CClusterMember>> clusters;
    for(const CThumbnailGroup& group : groups) {
        clusters.push_back(PlaceThumbnailGroupMembers(chunk, graph, shifts, group));
    }
    return clusters;
}

BOBJ_REGISTER_CLASS(CThumbnailImageClassifierTrainer, u"Image.ThumbnailImageClassifierTrainer");

} // namespace Image
