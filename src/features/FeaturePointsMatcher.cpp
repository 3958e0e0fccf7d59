/*
 * Matches two sets of described feature points by two routes. Match searches from each set into
 * the other, by trees or by visual words, and keeps the pairs found both ways; MatchNearest
 * compares all descriptors directly and keeps mutual nearest pairs that pass a ratio test. Both
 * need two non-empty sets and add to the caller's list without clearing it. The concatenated
 * descriptors live in member buffers that calls overwrite, so one matcher must not run two calls
 * at the same time. The visual-words search is made by a function held in one shared slot, which
 * must be installed before that route is used.
 */
#include "features/FeaturePointsMatcher.h"
#include "features/OpenCvHelper.h"
#include "features/VisualWordsSearch.h"
#include "math/HammingDistance.h"
#include "math/SquaredL2Distance.h"
#include "brioobj/Registration.h"
#include "frame/SourceAssert.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <vector>

namespace Image {

namespace {

// The source name the matcher's internal errors carry.
constexpr const char* FeatureMatcherSource = "FeatureMatcher";

} // namespace

BOBJ_ERROR(ERR_FEATURE_MATCHER_VISUAL_WORDS_UNAVAILABLE,
           u"The feature points matcher cannot search by visual words: the visual-words assigner is not available");

namespace {

// Constant-initialised, so that a unit's static registration may install the
// maker whatever the order of the units' start-up.
constinit std::atomic<TVisualWordsSearchMaker> visualWordsSearchMaker{nullptr};

constexpr int FloatNeighboursCount = 2;
constexpr int VisualWordsCount = 2;
constexpr int BinaryNeighboursCount = 10;
// Used by the float tree search only; MatchNearest takes its ratio from the caller. With the next
// distance at 0.5, the nearest must be below 0.4.
constexpr double NearestNeighbourRatio = 0.8;

// Puts i in the high half and j in the low half, so (1, 2) gives 0x0000000100000002 and (2, 1) a
// different key. The casts through the unsigned DWORD keep a negative j from spreading its sign
// bits over the half of i.
BObj::UINT64 pairKey(int i, int j)
{
    return (static_cast<BObj::UINT64>(static_cast<BObj::DWORD>(i)) << 32) | static_cast<BObj::DWORD>(j);
}

// Index pairs found in one direction: a set for lookups and the order found.
class CPairs {
public:
    void Add(int i, int j)
    {
        // insert tells whether the key is new, so a repeated pair is listed once, at the place
        // where it was first found. That order later becomes the order of the matches.
        if(keys.insert(pairKey(i, j)).second) {
            order.push_back(CPointMatch{i, j});
        }
    }
    bool Contains(int i, int j) const { return keys.contains(pairKey(i, j)); }
    const std::vector<CPointMatch>& Pairs() const { return order; }

private:
    std::unordered_set<BObj::UINT64> keys;
    std::vector<CPointMatch> order;
};

// The test for a missing descriptor is here; the concatenating functions dereference without one,
// so checkDescriptors has to run over a set before them.
const IPointDescriptor& descriptorOf(const CFeaturePointWithDescriptor& point)
{
    AssertInSource(point.Descriptor != nullptr, FeatureMatcherSource);
    return *point.Descriptor;
}

// Every descriptor present, of the reference's kind and size.
void checkDescriptors(const BObj::CArray<CFeaturePointWithDescriptor>& points, const IPointDescriptor& reference)
{
    const bool binary = reference.IsBinary();
    // One common size is what lets descriptor i be found at i * length in the concatenated
    // buffers; a single shorter one would shift all that follow it.
    const int size = binary ? reference.GetBinaryData().Size() : reference.GetFloatsCount();
    for(const CFeaturePointWithDescriptor& point : points) {
        const IPointDescriptor& d = descriptorOf(point);
        AssertInSource(d.IsBinary() == binary, FeatureMatcherSource);
        AssertInSource((binary ? d.GetBinaryData().Size() : d.GetFloatsCount()) == size, FeatureMatcherSource);
    }
}

// Lays the descriptors end to end in the order of the points: at 32 bytes each, descriptor 3
// starts at byte 96.
void concatenateBinary(const BObj::CArray<CFeaturePointWithDescriptor>& points, BObj::CArray<BYTE>& buffer)
{
    buffer.DeleteAll();
    for(const CFeaturePointWithDescriptor& point : points) {
        buffer.Add(point.Descriptor->GetBinaryData());
    }
}

void concatenateFloat(const BObj::CArray<CFeaturePointWithDescriptor>& points, BObj::CArray<float>& buffer)
{
    buffer.DeleteAll();
    for(const CFeaturePointWithDescriptor& point : points) {
        buffer.Add(point.Descriptor->GetFloatData());
    }
}

// Each query's two nearest, accepted by the distance bound and the ratio
// test; only the queries of `wanted` when given.
void searchFloat(const BObj::CArray<float>& queries, int length,
                 const COpenCvObjectHolder<cvHelper::IFeaturesMatcher>& target, double maxDistance, CPairs& pairs,
                 const std::vector<unsigned char>* wanted = nullptr)
{
    const int count = queries.Size() / length;
    for(int i = 0; i < count; ++i) {
        // A skipped query keeps its number, so the pairs still carry indexes into the full set.
        if(wanted != nullptr && (*wanted)[static_cast<std::size_t>(i)] == 0) {
            continue;
        }
        const float* query = queries.GetPtr() + static_cast<std::size_t>(i) * length;
        cvHelper::CMatch nearest{};
        cvHelper::CMatch next{};
        // One call into the helper a query.
        const bool found = target.Call([&](cvHelper::IFeaturesMatcher& m) {
            m.FindNeighbours(query, FloatNeighboursCount);
            // The ratio test needs a second distance, so a query with fewer than two neighbours
            // gets no pair here, whereas CNearestTwo::Passes accepts a lone candidate.
            if(m.GetNeighboursCount() < FloatNeighboursCount) {
                return false;
            }
            m.GetNeighbour(&nearest, 0);
            m.GetNeighbour(&next, 1);
            return true;
        });
        if(!found) {
            continue;
        }
        const double d0 = nearest.distance;
        const double d1 = next.distance;
        // Both comparisons are strict: a distance equal to the bound is dropped, and so are two
        // equally near neighbours. With distances 0.30 and 0.40 the test is 0.32 > 0.30 and
        // passes; with 0.30 and 0.35 it is 0.28 > 0.30 and fails.
        if(maxDistance > d0 && NearestNeighbourRatio * d1 > d0) {
            pairs.Add(i, nearest.index);
        }
    }
}

// Each of a query's ten nearest within the distance.
void searchBinary(const BObj::CArray<BYTE>& queries, int length,
                  const COpenCvObjectHolder<cvHelper::IBinaryFeaturesMatcher>& target, double maxDistance,
                  CPairs& pairs)
{
    const int count = queries.Size() / length;
    cvHelper::CBinaryMatch neighbours[BinaryNeighboursCount] = {};
    for(int i = 0; i < count; ++i) {
        const BYTE* query = queries.GetPtr() + static_cast<std::size_t>(i) * length;
        // One call into the helper a query.
        const int found = target.Call([&](cvHelper::IBinaryFeaturesMatcher& m) {
            m.FindNeighbours(query, BinaryNeighboursCount);
            // The smaller of the two counts keeps the loop inside the array and off the entries
            // that were not found.
            const int n = std::min(m.GetNeighboursCount(), BinaryNeighboursCount);
            for(int k = 0; k < n; ++k) {
                m.GetNeighbour(&neighbours[k], k);
            }
            return n;
        });
        for(int k = 0; k < found; ++k) {
            // There is no ratio test here and the bound itself is accepted, so one query can add
            // up to ten pairs, and a point may end up in several matches of Match.
            if(neighbours[k].distance <= maxDistance) {
                pairs.Add(i, neighbours[k].index);
            }
        }
    }
}

// Each query's (at most two) nearest words within the distance, the words
// being the target's descriptors.
void searchVisualWords(const BObj::CArray<CFeaturePointWithDescriptor>& queries,
                       const BObj::CArray<CFeaturePointWithDescriptor>& targets, double maxDistance, CPairs& pairs)
{
    const TVisualWordsSearchMaker maker = GetVisualWordsSearchMaker();
    if(maker == nullptr) {
        BObj::GenerateCheck(ERR_FEATURE_MATCHER_VISUAL_WORDS_UNAVAILABLE);
    }
    BObj::CArray<BObj::CPtr<IPointDescriptor>> words;
    for(const CFeaturePointWithDescriptor& target : targets) {
        descriptorOf(target); // every point carries a descriptor
        words.Add(target.Descriptor);
    }
    const BObj::CPtr<IVisualWordsSearch> search = maker();
    AssertInSource(!search.IsNull(), FeatureMatcherSource);
    search->Initialize(words);
    BObj::CArray<int> found;
    for(int i = 0; i < queries.Size(); ++i) {
        search->FindNearestWords(descriptorOf(queries[i]), found, maxDistance, VisualWordsCount);
        for(const int word : found) {
            // The words were added in the order of the targets, so the index of a word serves as
            // the index of its target point.
            pairs.Add(i, word);
        }
    }
}

// The nearest and second nearest distance of one point and the nearest's index.
struct CNearestTwo {
    // Infinity stands for no candidate yet, so the first finite distance always takes the nearest
    // place.
    double Nearest = std::numeric_limits<double>::infinity();
    double Next = std::numeric_limits<double>::infinity();
    int Index = -1;

    // Ties keep the earlier index, and the equal distance still counts as the next one. Offering
    // 5, 3, 3 gives (5, infinity), then (3, 5), then (3, 3), which fails any ratio up to 1.
    void Offer(double distance, int index)
    {
        if(distance < Nearest) {
            Next = Nearest;
            Nearest = distance;
            Index = index;
        } else if(distance < Next) {
            Next = distance;
        }
    }
    // The bound is inclusive here. With ratio 0.8, distances 6 and 10 pass as 6 < 8, while 7 and 8
    // fail as 7 is not below 6.4. With a single candidate Next is still infinite and the bound
    // alone decides.
    bool Passes(double ratio, double maxDistance) const
    {
        return Index >= 0 && Nearest <= maxDistance && (std::isinf(Next) || Nearest < ratio * Next);
    }
};

// Every distance of the two sets once, each offered to its row and its column.
template<class TDistance>
void nearestBothWays(int firstCount, int secondCount, const TDistance& distance, std::vector<CNearestTwo>& rows,
                     std::vector<CNearestTwo>& columns)
{
    rows.assign(static_cast<std::size_t>(firstCount), CNearestTwo{});
    columns.assign(static_cast<std::size_t>(secondCount), CNearestTwo{});
    for(int i = 0; i < firstCount; ++i) {
        CNearestTwo& row = rows[static_cast<std::size_t>(i)];
        for(int j = 0; j < secondCount; ++j) {
            const double d = distance(i, j);
            row.Offer(d, j);
            // The distance is the same in both directions, so one value serves the column too.
            // Columns receive their candidates by rising i, so a tie goes to the lowest i.
            columns[static_cast<std::size_t>(j)].Offer(d, i);
        }
    }
}

} // namespace

void InstallVisualWordsSearchMaker(TVisualWordsSearchMaker maker)
{
    TVisualWordsSearchMaker expected = nullptr;
    // The exchange succeeds only while the slot is null. Otherwise it writes the installed maker
    // into expected, so installing the same one again is accepted and a different one raises an
    // error.
    if(!visualWordsSearchMaker.compare_exchange_strong(expected, maker)) {
        AssertInSource(expected == maker, FeatureMatcherSource);
    }
}

TVisualWordsSearchMaker GetVisualWordsSearchMaker()
{
    return visualWordsSearchMaker.load();
}

class CFeatureMatcher : public IFeaturePointsMatcher {
public:
    void Match(const BObj::CArray<CFeaturePointWithDescriptor>& first,
               const BObj::CArray<CFeaturePointWithDescriptor>& second, int searchKind, double maxDistance,
               BObj::CArray<CPointMatch>& matches) override
    {
        AssertInSource(!first.IsEmpty() && !second.IsEmpty(), FeatureMatcherSource);
        CPairs forward;
        CPairs backward;
        switch(searchKind) {
        case SK_SearchTrees:
            searchWithTrees(first, second, maxDistance, forward, backward);
            break;
        case SK_VisualWords:
            searchVisualWords(first, second, maxDistance, forward);
            // The sets change roles: the words are now the first set's descriptors, so a second
            // search is built over them.
            searchVisualWords(second, first, maxDistance, backward);
            break;
        default:
            BObj::GenerateInternalError(FeatureMatcherSource, __LINE__);
        }
        for(const CPointMatch& pair : forward.Pairs()) {
            // Backward pairs carry the second set's index first, hence the swap: forward (3, 7) is
            // kept when backward holds (7, 3).
            if(backward.Contains(pair.Second, pair.First)) {
                matches.Add(pair);
            }
        }
    }

    // Works without an index, at the cost of first.Size() * second.Size() distances. The matches
    // come in the order of the first set, and no point of either set appears in more than one
    // match added by a call.
    void MatchNearest(const BObj::CArray<CFeaturePointWithDescriptor>& first,
                      const BObj::CArray<CFeaturePointWithDescriptor>& second, double ratio, double maxDistance,
                      BObj::CArray<CPointMatch>& matches) override
    {
        BObjAssert(!first.IsEmpty() && !second.IsEmpty());
        const IPointDescriptor& reference = descriptorOf(first[0]);
        checkDescriptors(first, reference);
        checkDescriptors(second, reference);
        std::vector<CNearestTwo> rows;
        std::vector<CNearestTwo> columns;
        if(reference.IsBinary()) {
            const int length = reference.GetBinaryData().Size();
            concatenateBinary(first, firstBytes);
            concatenateBinary(second, secondBytes);
            nearestBothWays(first.Size(), second.Size(), [&](int i, int j) {
                return static_cast<double>(
                    CalculateHammingDistance(firstBytes.GetPtr() + static_cast<std::size_t>(i) * length,
                                             secondBytes.GetPtr() + static_cast<std::size_t>(j) * length, length));
            }, rows, columns);
        } else {
            const int length = reference.GetFloatsCount();
            concatenateFloat(first, firstFloats);
            concatenateFloat(second, secondFloats);
            // Squared distances while searching; the ratio and the bound apply to their roots.
            nearestBothWays(first.Size(), second.Size(), [&](int i, int j) {
                return static_cast<double>(
                    CalculateSquaredL2Distance(firstFloats.GetPtr() + static_cast<std::size_t>(i) * length,
                                               secondFloats.GetPtr() + static_cast<std::size_t>(j) * length, length));
            }, rows, columns);
            // Taking roots keeps the order, so the nearest found on squares stay the nearest, but
            // the ratio must see real distances: squares 49 and 64 would pass at 0.8 as 49 < 51.2,
            // while 7 < 6.4 fails. The root of infinity is infinity, so a missing second candidate
            // is still recognised.
            for(std::vector<CNearestTwo>* side : {&rows, &columns}) {
                for(CNearestTwo& n : *side) {
                    n.Nearest = std::sqrt(n.Nearest);
                    n.Next = std::sqrt(n.Next);
                }
            }
        }
        for(int i = 0; i < first.Size(); ++i) {
            const CNearestTwo& row = rows[static_cast<std::size_t>(i)];
            // Passes has to be tested first: it rejects an index of -1, which would otherwise be
            // used to read columns. The column needs no test of its own ratio, only that its
            // nearest is this same point.
            if(row.Passes(ratio, maxDistance) && columns[static_cast<std::size_t>(row.Index)].Index == i) {
                matches.Add(CPointMatch{i, row.Index});
            }
        }
    }

private:
    // The concatenated descriptors the helper's trees are built over.
    BObj::CArray<BYTE> firstBytes;
    BObj::CArray<BYTE> secondBytes;
    BObj::CArray<float> firstFloats;
    BObj::CArray<float> secondFloats;

    void searchWithTrees(const BObj::CArray<CFeaturePointWithDescriptor>& first,
                         const BObj::CArray<CFeaturePointWithDescriptor>& second, double maxDistance, CPairs& forward,
                         CPairs& backward)
    {
        // Reading element 0 relies on Match having asserted that both sets are non-empty.
        const IPointDescriptor& reference = descriptorOf(first[0]);
        checkDescriptors(first, reference);
        checkDescriptors(second, reference);
        if(reference.IsBinary()) {
            const int length = reference.GetBinaryData().Size();
            // Both buffers must stay unchanged until the two searches end: each is indexed by its
            // own trees and also supplies the queries sent to the other's.
            concatenateBinary(first, firstBytes);
            concatenateBinary(second, secondBytes);
            const COpenCvObjectHolder<cvHelper::IBinaryFeaturesMatcher> firstTrees;
            const COpenCvObjectHolder<cvHelper::IBinaryFeaturesMatcher> secondTrees;
            firstTrees.Call([&](auto& m) { m.BuildIndex(firstBytes.GetPtr(), length, first.Size()); });
            secondTrees.Call([&](auto& m) { m.BuildIndex(secondBytes.GetPtr(), length, second.Size()); });
            searchBinary(firstBytes, length, secondTrees, maxDistance, forward);
            searchBinary(secondBytes, length, firstTrees, maxDistance, backward);
        } else {
            const int length = reference.GetFloatsCount();
            concatenateFloat(first, firstFloats);
            concatenateFloat(second, secondFloats);
            const COpenCvObjectHolder<cvHelper::IFeaturesMatcher> firstTrees;
            const COpenCvObjectHolder<cvHelper::IFeaturesMatcher> secondTrees;
            firstTrees.Call([&](auto& m) { m.BuildIndex(firstFloats.GetPtr(), length, first.Size()); });
            secondTrees.Call([&](auto& m) { m.BuildIndex(secondFloats.GetPtr(), length, second.Size()); });
            // Has to finish before the backward search, which takes its choice of queries from
            // these pairs; the binary branch searches every query both ways.
            searchFloat(firstFloats, length, secondTrees, maxDistance, forward);
            // Only the second points some first point chose can be matched
            // both ways; at least one is searched, so that the helper's
            // state per thread is as after a search of them all.
            std::vector<unsigned char> chosen(static_cast<std::size_t>(second.Size()), 0);
            for(const CPointMatch& pair : forward.Pairs()) {
                // Forward pairs (0, 4), (1, 4) and (2, 9) mark points 4 and 9, so two backward
                // queries are run whatever the size of the second set.
                chosen[static_cast<std::size_t>(pair.Second)] = 1;
            }
            if(forward.Pairs().empty()) {
                // Whatever this query finds adds no match, since Match walks the forward pairs and
                // there are none.
                chosen[0] = 1;
            }
            searchFloat(secondFloats, length, firstTrees, maxDistance, backward, &chosen);
        }
    }
};

BOBJ_REGISTER_CLASS(CFeatureMatcher, u"Image.Analysis.FeaturePointsMatcher");

} // namespace Image
