/*
 * Turns repeated observations of a logo's feature points into fewer, averaged points. Clusters
 * whose representatives are compatible are joined in a graph, maximal cliques of that graph are
 * taken largest first, and the observations of a clique are pooled and averaged again. Members of
 * a clique, unlike those of a chain of neighbours, are all compatible in pairs, so a merged
 * cluster cannot creep along a row of points. Data passes through arguments alone; the functions
 * keep no state between calls.
 */
#include "logos/LogoPointCluster.h"
#include "logos/LogoFeatures.h"
#include "features/PointDescriptor.h"
#include "geometry/Numeric.h"
#include "math/KDTree.h"
#include "regions/UndirectedGraph.h"
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace Image {

namespace {

// The square of the pixel distance, so the test needs no root: an offset of (2, 2) gives 8 and
// passes, (3, 1) gives 10 and fails.
constexpr double CompatibleSquaredDistance = 9;
constexpr double CompatibleSizeRatio = 1.5;
constexpr double CompatibleAngle = 0.3490658503988659;
constexpr int NeighbourWindow = 3;
constexpr int MaxCliqueCalls = 2147483646;
// Fixed, so that the random numbers given to the tree's build repeat from run to run.
constexpr BObj::UINT64 TreeSeed = 42;

// Sums in double and narrows to float only at the end, so that many observations lose little
// precision. The descriptors must all have the length of the first.
BObj::CPtr<IPointDescriptor> averageFloatDescriptors(const BObj::CArray<CFeaturePointWithDescriptor>& points)
{
    BObjAssert(!points.IsEmpty());
    const int length = points[0].Descriptor->GetFloatsCount();
    std::vector<double> sums(static_cast<size_t>(length), 0.0);
    for(const CFeaturePointWithDescriptor& point : points) {
        const BObj::CArray<float>& values = point.Descriptor->GetFloatData();
        BObjAssert(values.Size() == length);
        for(int i = 0; i < length; ++i) {
            sums[static_cast<size_t>(i)] += values[i];
        }
    }
    BObj::CArray<float> means;
    for(const double sum : sums) {
        means.Add(static_cast<float>(sum / points.Size()));
    }
    const BObj::CPtr<CPointDescriptor> result(new CPointDescriptor);
    result->SetFloat(means);
    return result;
}

// Each observation votes on the bits it has. A descriptor shorter than the first gives no vote for
// the bits it lacks, which then count as zeros.
BObj::CPtr<IPointDescriptor> majorityBinaryDescriptor(const BObj::CArray<CFeaturePointWithDescriptor>& points)
{
    const int bits = points[0].Descriptor->GetBitsCount();
    BObjAssert(bits > 0);
    std::vector<int> counts(static_cast<size_t>(bits), 0);
    for(const CFeaturePointWithDescriptor& point : points) {
        const BObj::CArray<BYTE>& bytes = point.Descriptor->GetBinaryData();
        const int own = std::min(point.Descriptor->GetBitsCount(), bits);
        for(int i = 0; i < own; ++i) {
            // Bits are numbered from the high end of each byte: bit 10 is in byte 1, shifted down
            // by 5. The packing below uses the same order.
            if((bytes[i / 8] >> (7 - i % 8) & 1) != 0) {
                ++counts[static_cast<size_t>(i)];
            }
        }
    }
    std::vector<BYTE> packed(static_cast<size_t>((bits + 7) / 8), 0);
    for(int i = 0; i < bits; ++i) {
        // More than half is needed: 3 votes of 5 set the bit (5 / 2 is 2), 2 votes of 4 do not.
        if(counts[static_cast<size_t>(i)] > points.Size() / 2) {
            packed[static_cast<size_t>(i / 8)] |= static_cast<BYTE>(1 << (7 - i % 8));
        }
    }
    const BObj::CPtr<CPointDescriptor> result(new CPointDescriptor);
    result->SetBinary(packed.data(), static_cast<int>(packed.size()), bits);
    return result;
}

BObj::CPoint roundedPosition(const CFeaturePointWithDescriptor& point)
{
    return {Zentrope::Round(point.Point.Position.x), Zentrope::Round(point.Point.Position.y)};
}

} // namespace

void FinalizeLogoPointCluster(CLogoPointCluster& cluster)
{
    const BObj::CArray<CFeaturePointWithDescriptor>& observations = cluster.Observations;
    BObjAssert(!observations.IsEmpty());
    if(observations.Size() == 1) {
        cluster.Representative = observations[0];
        return;
    }
    double x = 0, y = 0, size = 0, response = 0, sines = 0, cosines = 0;
    for(const CFeaturePointWithDescriptor& observation : observations) {
        BObjAssert(observation.Descriptor != nullptr);
        const CFeaturePoint& p = observation.Point;
        x += p.Position.x;
        y += p.Position.y;
        size += p.Size;
        response += p.Response;
        // Angles are averaged as unit vectors because they wrap: 0.1 and 6.18 average to almost
        // exactly a full turn this way, where a plain mean would give 3.14, the opposite
        // direction.
        sines += std::sin(p.Angle);
        cosines += std::cos(p.Angle);
    }
    const double n = observations.Size();
    CFeaturePoint& r = cluster.Representative.Point;
    r.Position.x = x / n;
    r.Position.y = y / n;
    r.Size = size / n;
    r.Response = response / n;
    r.Angle = std::atan2(sines, cosines);
    // atan2 answers between -pi and pi; -0.5 becomes about 5.78 here.
    if(r.Angle < 0) {
        r.Angle += 2 * std::numbers::pi;
    }
    cluster.Representative.Descriptor = observations[0].Descriptor->IsBinary() ? majorityBinaryDescriptor(observations)
                                                                                : averageFloatDescriptors(observations);
}

bool AreLogoPointsCompatible(const CFeaturePointWithDescriptor& a, const CFeaturePointWithDescriptor& b)
{
    const double dx = a.Point.Position.x - b.Point.Position.x;
    const double dy = a.Point.Position.y - b.Point.Position.y;
    if(dx * dx + dy * dy > CompatibleSquaredDistance) {
        return false;
    }
    double ratio = a.Point.Size / b.Point.Size;
    // Folded to at least 1, so that the order of the two points does not matter: sizes 10 and 14
    // give 0.71, then 1.4, and pass.
    if(ratio < 1) {
        ratio = 1 / ratio;
    }
    if(ratio > CompatibleSizeRatio) {
        return false;
    }
    double turn = std::abs(a.Point.Angle - b.Point.Angle);
    // Takes the shorter way round the circle: 0.1 and 6.2 differ by 6.1, which becomes about 0.18
    // and passes. Both angles must come from the same turn, or the difference could exceed 2 pi.
    if(turn > std::numbers::pi) {
        turn = 2 * std::numbers::pi - turn;
    }
    if(turn > CompatibleAngle) {
        return false;
    }
    BObjAssert(a.Descriptor != nullptr && b.Descriptor != nullptr);
    return AreLogoDescriptorsMatching(*a.Descriptor, *b.Descriptor);
}

void GroupLogoPointClustersByCliques(const BObj::CArray<CLogoPointCluster>& input, int minObservations,
                                     BObj::CArray<CLogoPointCluster>& output)
{
    // Cleared before the input is read, so the two arrays must be different objects.
    output.DeleteAll();
    if(input.IsEmpty()) {
        return;
    }
    BObj::CArray<CIndexedPoint> items;
    for(int i = 0; i < input.Size(); ++i) {
        items.Add({roundedPosition(input[i].Representative), i});
    }
    CKDTree<CIndexedPoint> tree;
    CXorShiftRandom random(TreeSeed);
    tree.Build(items, random);
    CUndirectedGraph graph(input.Size());
    for(const CIndexedPoint& item : items) {
        const BObj::CPoint& c = item.Center;
        const BObj::CRect window(c.x - NeighbourWindow, c.y - NeighbourWindow, c.x + NeighbourWindow,
                                 c.y + NeighbourWindow);
        BObj::CArray<CIndexedPoint> found;
        tree.FindInRect(window, found);
        for(const CIndexedPoint& other : found) {
            BObjAssert(window.PtInRect(other.Center));
            // The search also finds the item itself and can see a pair from both ends; asking for
            // the higher index drops the first case and adds an edge only once.
            if(other.Index > item.Index &&
               AreLogoPointsCompatible(input[item.Index].Representative, input[other.Index].Representative)) {
                graph.AddEdge(item.Index, other.Index);
            }
        }
    }
    BObj::CArray<BObj::CDynamicBitSet> cliques;
    CMaximalCliquesFinder(graph).FindMaximalCliques(cliques, MaxCliqueCalls);
    // Pointers into cliques, so that sorting moves no bit sets; cliques must stay unchanged until
    // the loop below ends.
    std::vector<const BObj::CDynamicBitSet*> sorted;
    for(const BObj::CDynamicBitSet& clique : cliques) {
        sorted.push_back(&clique);
    }
    // Stable, so that cliques of one size keep the search's order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const BObj::CDynamicBitSet* a, const BObj::CDynamicBitSet* b) {
        return a->ElementsCount() > b->ElementsCount();
    });
    BObj::CDynamicBitSet used;
    for(const BObj::CDynamicBitSet* clique : sorted) {
        // The order is not renewed after the subtraction. With cliques {0, 1, 2} and {2, 3}, the
        // first takes three clusters and the second is left with {3}.
        const BObj::CDynamicBitSet members = *clique - used;
        if(members.IsEmpty()) {
            continue;
        }
        CLogoPointCluster merged;
        for(int v = members.FindFirstElement(); v >= 0; v = members.FindNextElement(v)) {
            for(const CFeaturePointWithDescriptor& observation : input[v].Observations) {
                merged.Observations.Add(observation);
            }
        }
        // Counts observations, not clusters: two clusters with 2 and 3 observations together meet
        // a minimum of 5.
        if(merged.Observations.Size() >= minObservations) {
            if(members.ElementsCount() == 1) {
                // A lone cluster keeps its representative as it came, with its octave and class
                // id, which the averaging does not set.
                merged.Representative = input[members.FindFirstElement()].Representative;
            } else {
                FinalizeLogoPointCluster(merged);
            }
            output.Add(std::move(merged));
        }
        // Marked even when the group was too small: its clusters are then dropped, not offered to
        // a later clique.
        used |= members;
    }
}

} // namespace Image
