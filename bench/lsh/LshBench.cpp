// The in-memory inverted LSH match index beside the inverted index a user
// would otherwise write: one std::unordered_multimap from key to item id per
// table, with the same minimum-weight pair accumulator. Both sides index the
// same postings in the same run:
// - Insert_<postings>: building the index (postings per second as a counter);
// - MatchQuery_<postings>: matching one query image of 300 points against the
//   collection (ours: a query index and Match; the peer: look-ups per key);
// - MatchAllPairs_1000images: all pairs across 1,000 images of 250 points.
// Images are 250 points with 4 tables of 16-bit keys; every second image
// repeats a third of its predecessor's keys (a near duplicate).
#include "lsh/InvertedLshMatchIndexWithHashTables.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace Image;

constexpr int Tables = 4;
constexpr int KeyBits = 16;
constexpr int PointsPerImage = 250;
constexpr int QueryPoints = 300;

// Each item yields one posting per table, so 250,000 items count as 1,000,000 postings. The size
// is widened before the multiplication to keep the product out of int range limits.
struct CCollection {
    BObj::CArray<CInvertedLshIndexItem> Items;
    int64_t Postings() const { return static_cast<int64_t>(Items.Size()) * Tables; }
};

// Packs the image number into the high 32 bits, where groupOf reads it back; point 5 of image 3
// becomes 3 * 2^32 + 1280.
int64_t itemId(int image, int point)
{
    return static_cast<int64_t>((static_cast<uint64_t>(image) << 32) | static_cast<uint32_t>(point << 8));
}

CCollection MakeCollection(int images, int points, int firstImage, unsigned seed)
{
    std::mt19937_64 random(seed);
    CCollection collection;
    collection.Items.SetBufferSize(images * points);
    for(int image = 0; image < images; image++) {
        for(int point = 0; point < points; point++) {
            CInvertedLshIndexItem item;
            item.Id = itemId(firstImage + image, point);
            // Odd images repeat points 0, 3, up to 249, which is 84 of 250. Image 0 is even, so a
            // predecessor always exists when one is needed.
            const bool repeated = image % 2 == 1 && point % 3 == 0;
            for(int t = 0; t < Tables; t++) {
                // The current item is not stored yet, so going back by points items reaches the
                // same point of the previous image: for image 1, point 3 the size is 253 and the
                // index 3. All four keys are repeated, so such a pair meets in every table.
                item.HashKeys.Add(repeated ? collection.Items[collection.Items.Size() - points].HashKeys[t]
                                           : random() & 0xFFFF);
            }
            collection.Items.Add(item);
        }
    }
    return collection;
}

// The query repeats a third of the collection's first image.
CCollection MakeQuery(const CCollection& stored)
{
    // The high image number keeps the query's ids apart from the stored ones, which start at image
    // 0.
    CCollection query = MakeCollection(1, QueryPoints, 1 << 20, 99);
    // 100 of the 300 points take stored keys. The modulo wraps beyond the 250 points of an image,
    // so query point 252 uses stored point 2.
    for(int point = 0; point < QueryPoints; point += 3) {
        query.Items[point].HashKeys = stored.Items[point % PointsPerImage].HashKeys;
    }
    return query;
}

// Serves for the stored collection and for the query alike, so both indexes have the same
// parameters and can be matched. The aux width is 0, as this comparison uses keys and ids only.
BObj::CPtr<CInvertedLshMatchIndexWithHashTables> BuildOurs(const CCollection& collection)
{
    BObj::CPtr<CInvertedLshMatchIndexWithHashTables> index(new CInvertedLshMatchIndexWithHashTables());
    BObj::CPtr<IInvertedLshMatchIndexParams> params(new CInvertedLshMatchIndexParams(Tables, KeyBits, 0));
    index->Create(params.Ptr(), {});
    index->Add(collection.Items, nullptr);
    return index;
}

// The peer: one multimap per table and an unordered map accumulating pairs.
struct CPeerIndex {
    // The member hides the constant of the same name inside this struct only; elsewhere
    // index.Tables is the vector and plain Tables is the number 4.
    std::vector<std::unordered_multimap<uint64_t, int64_t>> Tables;
};

struct CPairHash {
    size_t operator()(const std::pair<int64_t, int64_t>& p) const
    {
        // Only the first id is multiplied, so (a, b) and (b, a) normally hash differently. A plain
        // xor would give both the same value, and PeerMatchAllPairs stores both orders. The casts
        // make the overflow wrap instead of being undefined.
        return std::hash<uint64_t>()(static_cast<uint64_t>(p.first) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(p.second));
    }
};
using CPeerAccumulator = std::unordered_map<std::pair<int64_t, int64_t>, float, CPairHash>;

CPeerIndex BuildPeer(const CCollection& collection)
{
    CPeerIndex index;
    index.Tables.resize(Tables);
    for(const CInvertedLshIndexItem& item : collection.Items) {
        for(int t = 0; t < Tables; t++) {
            index.Tables[t].emplace(item.HashKeys[t], item.Id);
        }
    }
    return index;
}

void AddPeerPair(CPeerAccumulator& accumulator, int64_t first, int64_t second, float weight)
{
    // One look-up both inserts a new pair and finds an existing one. An existing weight is only
    // ever lowered: 0.4 after 0.7 replaces it, 0.9 does not.
    const auto [entry, added] = accumulator.try_emplace({first, second}, weight);
    if(!added && entry->second > weight) {
        entry->second = weight;
    }
}

std::vector<CMatchedItemsPair> PeerResult(const CPeerAccumulator& accumulator)
{
    std::vector<CMatchedItemsPair> pairs;
    pairs.reserve(accumulator.size());
    for(const auto& [ids, weight] : accumulator) {
        pairs.push_back({ids.first, ids.second, weight});
    }
    // The hash map has no defined order, so the pairs are sorted by the other id, then by this id.
    // Pairs are unique in the map, which makes the resulting order unambiguous.
    std::sort(pairs.begin(), pairs.end(), [](const CMatchedItemsPair& a, const CMatchedItemsPair& b) {
        return a.OtherItemId != b.OtherItemId ? a.OtherItemId < b.OtherItemId : a.ThisItemId < b.ThisItemId;
    });
    return pairs;
}

std::vector<CMatchedItemsPair> PeerMatch(const CPeerIndex& index, const CCollection& query)
{
    CPeerAccumulator accumulator;
    for(const CInvertedLshIndexItem& item : query.Items) {
        for(int t = 0; t < Tables; t++) {
            // A key that is not in the table gives an empty range, so the item adds nothing there.
            // An item pair found in several tables lands on one accumulator entry.
            const auto [first, last] = index.Tables[t].equal_range(item.HashKeys[t]);
            for(auto it = first; it != last; ++it) {
                AddPeerPair(accumulator, item.Id, it->second, 1.0f);
            }
        }
    }
    return PeerResult(accumulator);
}

int32_t groupOf(int64_t id)
{
    // The inverse of the packing in itemId: 3 * 2^32 + 1280 gives 3. Shifting the unsigned value
    // fills with zeros, where a negative signed one could fill with ones.
    return static_cast<int32_t>(static_cast<uint64_t>(id) >> 32);
}

std::vector<CMatchedItemsPair> PeerMatchAllPairs(const CPeerIndex& index)
{
    CPeerAccumulator accumulator;
    for(const auto& table : index.Tables) {
        // The header has no increment: equal keys are adjacent in a multimap, and the last line of
        // the body jumps to the end of the group. Advancing one entry at a time would process each
        // group once per member.
        for(auto it = table.begin(); it != table.end();) {
            const auto [first, last] = table.equal_range(it->first);
            for(auto a = first; a != last; ++a) {
                for(auto b = first; b != last; ++b) {
                    // Leaves out pairs within one image, and with them each item paired with
                    // itself. The two inner loops visit both orders, so one match between two
                    // images is stored as two pairs.
                    if(groupOf(a->second) != groupOf(b->second)) {
                        AddPeerPair(accumulator, a->second, b->second, 1.0f);
                    }
                }
            }
            it = last;
        }
    }
    return PeerResult(accumulator);
}

const CCollection& Collection(int64_t postings)
{
    // Filled on first use and kept for the whole process, so ours and peer index the very same
    // items. References to its elements survive later insertions.
    static std::unordered_map<int64_t, CCollection> collections;
    auto found = collections.find(postings);
    if(found == collections.end()) {
        const int images = static_cast<int>(postings / (Tables * PointsPerImage));
        found = collections.emplace(postings, MakeCollection(images, PointsPerImage, 0, 7)).first;
    }
    return found->second;
}

void SetPostingsRate(benchmark::State& state, int64_t postings)
{
    state.counters["postings/s"] = benchmark::Counter(static_cast<double>(postings), benchmark::Counter::kIsIterationInvariantRate);
}

void InsertOurs(benchmark::State& state, int64_t postings)
{
    const CCollection& collection = Collection(postings);
    for(auto _ : state) {
        // The index is a temporary that goes away at the end of this statement, so destroying it
        // is timed together with building it; the peer's side has the same form.
        benchmark::DoNotOptimize(BuildOurs(collection));
    }
    SetPostingsRate(state, collection.Postings());
}

void InsertPeer(benchmark::State& state, int64_t postings)
{
    const CCollection& collection = Collection(postings);
    for(auto _ : state) {
        benchmark::DoNotOptimize(BuildPeer(collection));
    }
    SetPostingsRate(state, collection.Postings());
}

void MatchQueryOurs(benchmark::State& state, int64_t postings)
{
    const CCollection& collection = Collection(postings);
    const CCollection query = MakeQuery(collection);
    const auto index = BuildOurs(collection);
    int64_t pairs = 0;
    for(auto _ : state) {
        // Building the query's index belongs to the timed work, because the peer needs no such
        // step and looks up the raw keys directly. The stored index is built once, before the
        // loop.
        const auto queryIndex = BuildOurs(query);
        pairs = index->Match(queryIndex.Ptr(), nullptr, nullptr, nullptr)->GetPairsCount();
    }
    state.counters["pairs"] = static_cast<double>(pairs);
}

void MatchQueryPeer(benchmark::State& state, int64_t postings)
{
    const CCollection& collection = Collection(postings);
    const CCollection query = MakeQuery(collection);
    const CPeerIndex index = BuildPeer(collection);
    size_t pairs = 0;
    for(auto _ : state) {
        // The time includes sorting the pairs in PeerResult, not just finding them.
        pairs = PeerMatch(index, query).size();
    }
    state.counters["pairs"] = static_cast<double>(pairs);
}

// 1,000 * 250 * 4 gives 1,000,000, the same cache key as the largest size below, so Collection
// reuses that data if it already exists.
constexpr int64_t AllPairsPostings = int64_t{1000} * PointsPerImage * Tables;

void MatchAllPairsOurs(benchmark::State& state)
{
    const auto index = BuildOurs(Collection(AllPairsPostings));
    int64_t pairs = 0;
    for(auto _ : state) {
        pairs = index->MatchAllPairs(nullptr, nullptr, nullptr)->GetPairsCount();
    }
    state.counters["pairs"] = static_cast<double>(pairs);
}

void MatchAllPairsPeer(benchmark::State& state)
{
    // Built before the loop, so only the matching is timed.
    const CPeerIndex index = BuildPeer(Collection(AllPairsPostings));
    size_t pairs = 0;
    for(auto _ : state) {
        // The pair counts of the two sides are reported as counters, which lets a reader check
        // that both did the same work.
        pairs = PeerMatchAllPairs(index).size();
    }
    state.counters["pairs"] = static_cast<double>(pairs);
}

[[maybe_unused]] const bool registered = [] {
    for(const int64_t postings : {int64_t{100000}, int64_t{1000000}}) {
        const std::string name = "LshInsert_" + std::to_string(postings);
        benchmark::RegisterBenchmark((name + "/ours").c_str(), InsertOurs, postings)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/peer").c_str(), InsertPeer, postings)->Unit(benchmark::kMillisecond);
    }
    // Query times are shown in microseconds, as one query is small beside building an index, which
    // is shown in milliseconds.
    for(const int64_t postings : {int64_t{100000}, int64_t{300000}, int64_t{1000000}}) {
        const std::string name = "LshMatchQuery_" + std::to_string(postings);
        benchmark::RegisterBenchmark((name + "/ours").c_str(), MatchQueryOurs, postings)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((name + "/peer").c_str(), MatchQueryPeer, postings)->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("LshMatchAllPairs_1000images/ours", MatchAllPairsOurs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LshMatchAllPairs_1000images/peer", MatchAllPairsPeer)->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
