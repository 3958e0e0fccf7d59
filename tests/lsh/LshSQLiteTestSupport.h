// Key tables, matchers and IDF calculators for the tests of the LSH indexes
// and the SQLite pieces of the on-disk one.
#pragma once
#include "lsh/InvertedLshMatchIndex.h"
#include "lsh/SQLiteDatabase.h"
#include "brioobj/Trace.h"
#include <sqlite3.h>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace LshTest {

// Auxiliary data agree when they differ by at most the tolerance (the same
// answer in both argument orders).
class CAuxWithin : public Image::IAuxDataMatcherForInvertedLshIndex {
public:
    explicit CAuxWithin(int64_t maxDistance) : tolerance(maxDistance) {}
    bool AreMatching(const int64_t& first, const int64_t& second) override
    {
        Calls++;
        Seen.insert(first);
        Seen.insert(second);
        return std::llabs(first - second) <= tolerance;
    }
    int64_t Calls = 0;
    std::set<int64_t> Seen;

private:
    int64_t tolerance;
};

// IDF of listed keys (Default for others) and stop keys, per table.
class CKeyWeights : public Image::IIdfCalculatorForInvertedLshIndex {
public:
    std::map<std::pair<int, uint64_t>, float> Idf;
    float Default = 0.5f;
    std::set<std::pair<int, uint64_t>> StopKeys;
    std::vector<int> SelectedTables;

    void SelectTable(int t) override
    {
        table = t;
        SelectedTables.push_back(t);
    }
    float GetIdf(uint64_t key) override
    {
        const auto found = Idf.find({table, key});
        return found == Idf.end() ? Default : found->second;
    }
    bool IsStopKey(uint64_t key) override { return StopKeys.count({table, key}) > 0; }

private:
    int table = 0;
};

// (this id, other id, weight) rows of a table.
using TPairRows = std::multiset<std::tuple<int64_t, int64_t, int>>;

inline TPairRows PairRows(Image::CSQLiteDatabase& database, const BObj::CUnicodeString& table)
{
    Image::CSQLiteStatement select(database.Handle(), BObj::Sprintf(u"SELECT * FROM %s", table.Ptr()));
    TPairRows rows;
    while(sqlite3_step(select.Handle()) == SQLITE_ROW) {
        rows.insert({sqlite3_column_int64(select.Handle(), 0), sqlite3_column_int64(select.Handle(), 1),
                     sqlite3_column_int(select.Handle(), 2)});
    }
    return rows;
}

} // namespace LshTest
