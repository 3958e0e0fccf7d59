// The rows of the on-disk LSH index's tables and the cached readers and
// writers that move them between SQLite and memory in batches.
//
// Tables (every column INT):
//   key table          hashKey, id, aux           (CKeyIdAndAux)
//   pairs table        thisPointId, otherPointId, weight (CTwoIdsAndWeight)
//   image-pairs table  imageIds, pointIds, weight (CPackedIdsAndWeight)
// Keys, ids and packed ids order as signed 64-bit integers, which is also
// SQLite's order; weights are 100 times the match weight, rounded.
//
// A reader steps its SELECT up to 512,000 rows per refill and hands them out
// from memory; a writer collects up to 204,800 rows and binds and steps them
// in Flush. Their buffers grow with the rows they hold, up to those sizes.
#pragma once
#include "lsh/InvertedLshMatchIndex.h"
#include "lsh/SQLiteDatabase.h"
#include "brioobj/Errors.h"
#include "frame/SourceAssert.h"
#include <algorithm>
#include <cstdint>
#include <exception>
#include <vector>

namespace Image {

// The internal errors of the key tables, their rows and the cached readers
// and writers name this source, under which their callers know them.
constexpr const char* LshIndexWithSQLiteSource = "LshIndexWithSQLite";

inline constexpr int SQLiteReaderBatchRows = 512000;
inline constexpr int SQLiteWriterBatchRows = 204800;

// One posting of a key table.
struct CKeyIdAndAux {
    int64_t HashKey = 0;
    int64_t Id = 0;
    int64_t AuxData = 0;

    bool operator==(const CKeyIdAndAux&) const = default;
};

// One matched pair of a pairs table.
struct CTwoIdsAndWeight {
    int64_t ThisId = 0;
    int64_t OtherId = 0;
    int32_t Weight = 0;

    bool operator==(const CTwoIdsAndWeight&) const = default;
};

// One matched pair repacked so that the order of (ImageIds, PointIds) groups
// the pairs by image pair: the other item's half high, this item's half low.
struct CPackedIdsAndWeight {
    int64_t ImageIds = 0;
    int64_t PointIds = 0;
    int32_t Weight = 0;

    bool operator==(const CPackedIdsAndWeight&) const = default;
};

// The stored weight of a match weight: 100 times it in single precision,
// widened, moved away from zero by 0.5 and truncated. Internal error when the
// result does not fit 32 bits (or the weight is not a number).
int32_t StoredMatchWeight(float weight);
CPackedIdsAndWeight PackMatchedPair(int64_t otherItemId, int64_t thisItemId, float weight);

// The sort keys: HashKey alone; (ThisId, OtherId); (ImageIds, PointIds).
inline bool IsSortedBefore(const CKeyIdAndAux& a, const CKeyIdAndAux& b)
{
    return a.HashKey < b.HashKey;
}
inline bool IsSortedBefore(const CTwoIdsAndWeight& a, const CTwoIdsAndWeight& b)
{
    return a.ThisId < b.ThisId || (a.ThisId == b.ThisId && a.OtherId < b.OtherId);
}
inline bool IsSortedBefore(const CPackedIdsAndWeight& a, const CPackedIdsAndWeight& b)
{
    return a.ImageIds < b.ImageIds || (a.ImageIds == b.ImageIds && a.PointIds < b.PointIds);
}
inline bool HaveEqualSortKeys(const CKeyIdAndAux& a, const CKeyIdAndAux& b)
{
    return a.HashKey == b.HashKey;
}
inline bool HaveEqualSortKeys(const CTwoIdsAndWeight& a, const CTwoIdsAndWeight& b)
{
    return a.ThisId == b.ThisId && a.OtherId == b.OtherId;
}
inline bool HaveEqualSortKeys(const CPackedIdsAndWeight& a, const CPackedIdsAndWeight& b)
{
    return a.ImageIds == b.ImageIds && a.PointIds == b.PointIds;
}

// The storage widths of a key table's key and aux columns: 32 bits for up to
// 32 bits of the index parameters, 64 bits above. A 32-bit value is bound as
// its low 32 bits (a signed int) and read back sign-extended, so the 32-bit
// key 4,294,967,280 is stored as -16 and sorts before 0.
struct CKeyTableWidths {
    bool IsKey64 = false;
    bool IsAux64 = false;

    static CKeyTableWidths Of(const IInvertedLshMatchIndexParams& params)
    {
        return {params.GetKeyBits() > 32, params.GetAuxDataBits() > 32};
    }
    // The hash key and the aux data a value read back stands for (a 32-bit
    // value zero-extended again), as the index was given them.
    uint64_t HashKeyOf(int64_t storedKey) const { return original(storedKey, IsKey64); }
    int64_t AuxDataOf(int64_t storedAux) const { return static_cast<int64_t>(original(storedAux, IsAux64)); }
    // The value a key or aux column reads back for a value bound with
    // BindSQLiteValue (a 32-bit value sign-extended).
    static int64_t StoredValue(int64_t value, bool is64)
    {
        return is64 ? value : static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(value)));
    }

private:
    static uint64_t original(int64_t value, bool is64)
    {
        return is64 ? static_cast<uint64_t>(value) : static_cast<uint64_t>(static_cast<uint32_t>(value));
    }
};

// How rows of one kind are bound (?1, ?2, ?3, or the three parameters from
// `first` on) and read (columns 0, 1, 2). Key rows are written with 64-bit
// binds; their reading depends on the widths.
void BindSQLiteRow(sqlite3_stmt* statement, const CKeyIdAndAux& row, int first = 1);
void BindSQLiteRow(sqlite3_stmt* statement, const CTwoIdsAndWeight& row, int first = 1);
void BindSQLiteRow(sqlite3_stmt* statement, const CPackedIdsAndWeight& row, int first = 1);
void ReadSQLiteRow(sqlite3_stmt* statement, CKeyIdAndAux& row, CKeyTableWidths widths);
void ReadSQLiteRow(sqlite3_stmt* statement, CTwoIdsAndWeight& row, CKeyTableWidths unused = {});
void ReadSQLiteRow(sqlite3_stmt* statement, CPackedIdsAndWeight& row, CKeyTableWidths unused = {});
// The 32-bit or 64-bit bind of a key or aux value (?index).
void BindSQLiteValue(sqlite3_stmt* statement, int index, int64_t value, bool is64);

// The class name a writer's destructor names in its warning.
const char* CachedWriterName(const CKeyIdAndAux*);
const char* CachedWriterName(const CTwoIdsAndWeight*);
const char* CachedWriterName(const CPackedIdsAndWeight*);

// Grows a buffer by about half for one more element, never beyond the limit.
template<class T>
void ReserveOneMore(std::vector<T>& buffer, std::size_t limit)
{
    if(buffer.size() == buffer.capacity() && buffer.capacity() < limit) {
        const std::size_t grown = buffer.capacity() + std::max<std::size_t>(buffer.capacity() / 2, 1024);
        buffer.reserve(std::min(grown, limit));
    }
}

// A writer of rows through a prepared INSERT (borrowed). Rows reach SQLite in
// Flush: explicit, when the buffer is full, or in the destructor (which never
// throws, and which discards its rows while an exception unwinds, since the
// table being written is abandoned then). Opens no transaction. An INSERT of
// the form "... VALUES (?1, ?2, ?3)" is also made into one of 64 rows, by
// which the rows go in the same order at a third of the cost.
template<class TRow>
class CSQLiteCachedWriter {
public:
    explicit CSQLiteCachedWriter(sqlite3_stmt* insertStatement) : statement(insertStatement)
    {
        AssertInSource(statement != nullptr, LshIndexWithSQLiteSource);
    }
    ~CSQLiteCachedWriter();
    CSQLiteCachedWriter(const CSQLiteCachedWriter&) = delete;
    CSQLiteCachedWriter& operator=(const CSQLiteCachedWriter&) = delete;

    void Add(const TRow& row);
    void Flush();

private:
    sqlite3_stmt* statement;
    CSQLiteStatement manyRows;
    bool isManyRowsTried = false;
    std::vector<TRow> rows;
    int uncaughtAtStart = std::uncaught_exceptions();

    bool prepareManyRows();
};

// A reader of rows through a prepared SELECT (borrowed); not rewound.
template<class TRow>
class CSQLiteCachedReader {
public:
    explicit CSQLiteCachedReader(sqlite3_stmt* selectStatement) : CSQLiteCachedReader(selectStatement, {}) {}
    CSQLiteCachedReader(const CSQLiteCachedReader&) = delete;
    CSQLiteCachedReader& operator=(const CSQLiteCachedReader&) = delete;

    // The next row; false at the end of the rows (and at every call after).
    bool ReadNext(TRow& row);

protected:
    // The widths count for key rows only.
    CSQLiteCachedReader(sqlite3_stmt* selectStatement, CKeyTableWidths keyWidths)
        : statement(selectStatement), widths(keyWidths)
    {
        AssertInSource(statement != nullptr, LshIndexWithSQLiteSource);
    }

private:
    sqlite3_stmt* statement;
    CKeyTableWidths widths;
    bool isAtEnd = false;
    std::vector<TRow> rows;
    std::size_t position = 0;

    void refill();
};

// The key reader reads hashKey and aux by the table's widths, id as 64 bits.
class CKeyIdAndAuxCachedReader : public CSQLiteCachedReader<CKeyIdAndAux> {
public:
    CKeyIdAndAuxCachedReader(sqlite3_stmt* selectStatement, CKeyTableWidths widths)
        : CSQLiteCachedReader(selectStatement, widths)
    {
    }
};

using CKeyIdAndAuxCachedWriter = CSQLiteCachedWriter<CKeyIdAndAux>;
using CTwoIdsAndWeightCachedWriter = CSQLiteCachedWriter<CTwoIdsAndWeight>;
using CPackedIdsAndWeightCachedWriter = CSQLiteCachedWriter<CPackedIdsAndWeight>;
using CTwoIdsAndWeightCachedReader = CSQLiteCachedReader<CTwoIdsAndWeight>;
using CPackedIdsAndWeightCachedReader = CSQLiteCachedReader<CPackedIdsAndWeight>;

extern template class CSQLiteCachedWriter<CKeyIdAndAux>;
extern template class CSQLiteCachedWriter<CTwoIdsAndWeight>;
extern template class CSQLiteCachedWriter<CPackedIdsAndWeight>;
extern template class CSQLiteCachedReader<CKeyIdAndAux>;
extern template class CSQLiteCachedReader<CTwoIdsAndWeight>;
extern template class CSQLiteCachedReader<CPackedIdsAndWeight>;

} // namespace Image
