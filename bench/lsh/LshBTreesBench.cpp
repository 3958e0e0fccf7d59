// The on-disk inverted LSH match index beside raw SQLite on the same rows,
// both on files of one scratch folder with the same connection settings
// (no rollback journal, no disk synchronisation), in the same run:
// - BTreesAdd_<postings>: Add of all items (ours) against one transaction of
//   one prepared INSERT per posting into one table per LSH table (peer);
// - BTreesAddAndSort_<postings>: the same followed by SortTables (ours) or by
//   copying every table in key order with "CREATE TABLE ... AS SELECT ...
//   ORDER BY hashKey" (peer);
// - BTreesMatchQuery_<postings>: matching a query of 300 points against the
//   sorted collection (ours: Match of a query index; peer: one SQL join per
//   LSH table between the query's table and the sorted table, grouped by pair
//   with the smallest weight).
// Items: 250 points per image, 4 tables of 16-bit keys, 16-bit aux data.
#include "lsh/InvertedLshMatchIndexWithBTrees.h"
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace {

using namespace Image;

// Also the number of postings per item: 1,000,000 postings are 250,000 items, or 1,000 images of
// 250 points.
constexpr int Tables = 4;
constexpr int KeyBits = 16;
constexpr int AuxBits = 16;
constexpr int PointsPerImage = 250;
constexpr int QueryPoints = 300;

// The image number fills the high 32 bits and the point number sits above 8 zero bits: image 3,
// point 5 gives 3 * 2^32 + 1280. The image is widened before the shift, since shifting a 32-bit
// value by 32 is undefined.
int64_t itemId(int image, int point)
{
    return static_cast<int64_t>((static_cast<uint64_t>(image) << 32) | static_cast<uint32_t>(point << 8));
}

BObj::CArray<CInvertedLshIndexItem> MakeItems(int images, int points, int firstImage, unsigned seed)
{
    // The seed alone determines the sequence, so equal arguments give equal items in every run.
    // The order of the draws, aux data first and then the keys, is part of that.
    std::mt19937_64 random(seed);
    BObj::CArray<CInvertedLshIndexItem> items;
    items.SetBufferSize(images * points);
    for(int image = 0; image < images; image++) {
        for(int point = 0; point < points; point++) {
            CInvertedLshIndexItem item;
            item.Id = itemId(firstImage + image, point);
            item.AuxData = static_cast<int64_t>(random() & 0xFFFF);
            for(int t = 0; t < Tables; t++) {
                // The mask keeps 16 bits, which has to agree with KeyBits; the aux data above
                // agrees with AuxBits in the same way.
                item.HashKeys.Add(random() & 0xFFFF);
            }
            items.Add(item);
        }
    }
    return items;
}

const BObj::CArray<CInvertedLshIndexItem>& Collection(int64_t postings)
{
    // Each size is generated once and then shared by both sides. References into an unordered_map
    // stay valid when other sizes are added later.
    static std::unordered_map<int64_t, BObj::CArray<CInvertedLshIndexItem>> collections;
    auto found = collections.find(postings);
    if(found == collections.end()) {
        // 100,000 / (4 * 250) gives 100 images. Only multiples of 1,000 postings are met exactly,
        // as the division rounds down.
        const int images = static_cast<int>(postings / (Tables * PointsPerImage));
        found = collections.emplace(postings, MakeItems(images, PointsPerImage, 0, 7)).first;
    }
    return found->second;
}

// A scratch folder, emptied for every run.
class CScratch {
public:
    CScratch()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "lsh-btrees-bench-XXXXXX").string();
        // mkdtemp writes the final name over the six X's, so it needs a writable buffer and the
        // path is taken from it afterwards.
        if(::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("no scratch folder");
        }
        root = pattern;
    }
    ~CScratch() { std::filesystem::remove_all(root); }

    // Deletes the contents but keeps the folder itself, whose path stays valid for the next
    // iteration.
    void Clear()
    {
        for(const auto& entry : std::filesystem::directory_iterator(root)) {
            std::filesystem::remove_all(entry.path());
        }
    }
    BObj::CUnicodeString Folder() const { return BObj::CUnicodeString(BObj::Utf8ToUtf16(root.string())); }
    std::string File(const char* name) const { return (root / name).string(); }

private:
    std::filesystem::path root;
};

// The collection's index and the query's index are both made here, so they share the same number
// of tables and the same key and aux widths.
BObj::CPtr<CInvertedLSHMatchIndexWithBTrees> NewIndex(const BObj::CUnicodeString& folder)
{
    BObj::CPtr<CInvertedLSHMatchIndexWithBTrees> index(new CInvertedLSHMatchIndexWithBTrees());
    BObj::CPtr<IInvertedLshMatchIndexParams> params(new CInvertedLshMatchIndexParams(Tables, KeyBits, AuxBits));
    index->Create(params.Ptr(), folder);
    return index;
}

// ---- the peer: raw SQLite ----

void Exec(sqlite3* db, const std::string& sql)
{
    if(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
}

sqlite3* OpenPeer(const std::string& path)
{
    // A file left from before would still contain the tables, and the CREATE TABLE statements
    // would then fail.
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    if(sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        throw std::runtime_error("cannot open the peer database");
    }
    // Both settings are made before any transaction is open, as SQLite doesn't change the
    // synchronous mode inside one.
    Exec(db, "PRAGMA journal_mode = OFF");
    Exec(db, "PRAGMA synchronous = OFF");
    return db;
}

void PeerInsert(sqlite3* db, const BObj::CArray<CInvertedLshIndexItem>& items, const char* prefix)
{
    // Outside a transaction SQLite would commit every single INSERT on its own, and that cost
    // would dominate the measurement.
    Exec(db, "BEGIN TRANSACTION");
    for(int t = 0; t < Tables; t++) {
        const std::string table = prefix + std::to_string(t);
        Exec(db, "CREATE TABLE " + table + " (hashKey INT, id INT, aux INT)");
        sqlite3_stmt* insert = nullptr;
        // Compiled once per table and run again with new values for each item, which spares
        // parsing the SQL for every posting.
        sqlite3_prepare_v2(db, ("INSERT INTO " + table + " VALUES (?1, ?2, ?3)").c_str(), -1, &insert, nullptr);
        for(const CInvertedLshIndexItem& item : items) {
            // A statement that has been stepped must be reset before new values can be bound; on
            // the first pass this does nothing.
            sqlite3_reset(insert);
            sqlite3_bind_int(insert, 1, static_cast<int>(item.HashKeys[t]));
            sqlite3_bind_int64(insert, 2, item.Id);
            sqlite3_bind_int(insert, 3, static_cast<int>(item.AuxData));
            if(sqlite3_step(insert) != SQLITE_DONE) {
                throw std::runtime_error("peer insert failed");
            }
        }
        // Every statement has to be finalised before the connection closes, or sqlite3_close
        // refuses with a busy error.
        sqlite3_finalize(insert);
    }
    Exec(db, "COMMIT");
}

void PeerSort(sqlite3* db, const char* prefix)
{
    for(int t = 0; t < Tables; t++) {
        const std::string table = prefix + std::to_string(t);
        // The copy receives its rows in key order, so postings with equal keys lie next to each
        // other in the new table. Dropping the source frees its name, so PeerInsert can create a
        // table with the same prefix again.
        Exec(db, "CREATE TABLE Sorted" + table + " AS SELECT * FROM " + table + " ORDER BY hashKey");
        Exec(db, "DROP TABLE " + table);
    }
}

// Needs the sorted tables of both the collection and the query. Each join appends one row per
// common key, so a pair that meets in three tables has three rows and is reduced to one by the
// grouping below.
int64_t PeerMatch(sqlite3* db)
{
    Exec(db, "CREATE TEMP TABLE Pairs (thisPointId INT, otherPointId INT, weight INT)");
    for(int t = 0; t < Tables; t++) {
        const std::string n = std::to_string(t);
        Exec(db, "INSERT INTO Pairs SELECT c.id, q.id, 100 FROM SortedKeys" + n + " c JOIN SortedQuery" + n +
                     " q ON c.hashKey = q.hashKey");
    }
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM (SELECT min(weight) FROM Pairs GROUP BY thisPointId, otherPointId)",
                       -1, &count, nullptr);
    // An aggregate without GROUP BY yields exactly one row, even for no pairs, so a single step is
    // enough.
    sqlite3_step(count);
    const int64_t pairs = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
    // The next call creates the table again on the same connection, which would fail if it were
    // still there.
    Exec(db, "DROP TABLE Pairs");
    return pairs;
}

// ---- workloads ----

void SetPostingsRate(benchmark::State& state, int64_t postings)
{
    // The value given is the work of one iteration; the library multiplies it by the iterations
    // and divides by the time. One million postings in 2 seconds per iteration show as 500,000 per
    // second.
    state.counters["postings/s"] =
        benchmark::Counter(static_cast<double>(postings), benchmark::Counter::kIsIterationInvariantRate);
}

void AddOurs(benchmark::State& state, int64_t postings, bool sort)
{
    const auto& items = Collection(postings);
    CScratch scratch;
    for(auto _ : state) {
        state.PauseTiming();
        // Each iteration starts from an empty folder, and the deletion is kept out of the time.
        scratch.Clear();
        state.ResumeTiming();
        const auto index = NewIndex(scratch.Folder());
        index->Add(items, nullptr);
        if(sort) {
            index->SortTables(nullptr);
        }
        // Closing is inside the timing, as sqlite3_close is on the peer's side, so work put off
        // until then is counted for both.
        index->Close();
    }
    SetPostingsRate(state, static_cast<int64_t>(items.Size()) * Tables);
}

void AddPeer(benchmark::State& state, int64_t postings, bool sort)
{
    const auto& items = Collection(postings);
    CScratch scratch;
    for(auto _ : state) {
        state.PauseTiming();
        scratch.Clear();
        state.ResumeTiming();
        sqlite3* db = OpenPeer(scratch.File("peer.dat"));
        PeerInsert(db, items, "Keys");
        if(sort) {
            PeerSort(db, "Keys");
        }
        sqlite3_close(db);
    }
    SetPostingsRate(state, static_cast<int64_t>(items.Size()) * Tables);
}

// A query that repeats a third of the collection's first image.
BObj::CArray<CInvertedLshIndexItem> MakeQuery(const BObj::CArray<CInvertedLshIndexItem>& collection)
{
    // Image number 2^20 lies far above those of the collection, which start at 0, so query ids
    // never equal stored ids.
    BObj::CArray<CInvertedLshIndexItem> query = MakeItems(1, QueryPoints, 1 << 20, 99);
    // Takes over the keys and aux data of points 0, 3, 6 and so on, 100 in all. The query has more
    // points than an image, so the index wraps: query point 252 copies stored point 2.
    for(int point = 0; point < QueryPoints; point += 3) {
        query[point].HashKeys = collection[point % PointsPerImage].HashKeys;
        query[point].AuxData = collection[point % PointsPerImage].AuxData;
    }
    return query;
}

// Accepts every pair whose keys agree, because the peer's joins compare keys only; a stricter
// matcher would make the two pair counts differ.
class CEveryAux : public IAuxDataMatcherForInvertedLshIndex {
public:
    bool AreMatching(const int64_t&, const int64_t&) override { return true; }
};

void MatchQueryOurs(benchmark::State& state, int64_t postings)
{
    const auto& items = Collection(postings);
    // Declared before the index, so it is destroyed after it and the folder is still there while
    // the index goes away.
    CScratch scratch;
    const auto index = NewIndex(scratch.Folder());
    index->Add(items, nullptr);
    index->SortTables(nullptr);
    const BObj::CArray<CInvertedLshIndexItem> query = MakeQuery(items);
    CEveryAux matcher;
    int64_t pairs = 0;
    for(auto _ : state) {
        // The query's index is built and sorted within the timing, and the peer likewise inserts
        // and sorts its query tables there; the collection is prepared once before the loop.
        const auto queryIndex = NewIndex({});
        queryIndex->Add(query, nullptr);
        queryIndex->SortTables(nullptr);
        pairs = index->Match(queryIndex.Ptr(), &matcher, nullptr, nullptr)->GetPairsCount();
    }
    state.counters["pairs"] = static_cast<double>(pairs);
}

void MatchQueryPeer(benchmark::State& state, int64_t postings)
{
    const auto& items = Collection(postings);
    CScratch scratch;
    sqlite3* db = OpenPeer(scratch.File("peer.dat"));
    PeerInsert(db, items, "Keys");
    PeerSort(db, "Keys");
    const BObj::CArray<CInvertedLshIndexItem> query = MakeQuery(items);
    int64_t pairs = 0;
    for(auto _ : state) {
        PeerInsert(db, query, "Query");
        PeerSort(db, "Query");
        pairs = PeerMatch(db);
        // PeerSort has already dropped the unsorted query tables. The sorted ones must go as well,
        // or the next iteration couldn't create them.
        for(int t = 0; t < Tables; t++) {
            Exec(db, "DROP TABLE SortedQuery" + std::to_string(t));
        }
    }
    sqlite3_close(db);
    state.counters["pairs"] = static_cast<double>(pairs);
}

// The variable exists only for its initialiser, which registers the benchmarks before main runs;
// the attribute silences the warning about its never being read.
[[maybe_unused]] const bool registered = [] {
    constexpr int64_t million = 1000000;
    benchmark::RegisterBenchmark("BTreesAdd_1000000/ours", AddOurs, million, false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BTreesAdd_1000000/peer", AddPeer, million, false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BTreesAddAndSort_1000000/ours", AddOurs, million, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BTreesAddAndSort_1000000/peer", AddPeer, million, true)
        ->Unit(benchmark::kMillisecond);
    for(const int64_t postings : {int64_t{100000}, million}) {
        const std::string name = "BTreesMatchQuery_" + std::to_string(postings);
        benchmark::RegisterBenchmark((name + "/ours").c_str(), MatchQueryOurs, postings)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/peer").c_str(), MatchQueryPeer, postings)->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
