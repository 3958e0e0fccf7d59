/*
 * Moves index rows between memory and SQLite in batches, and holds the conversions that fit a
 * matched pair into its stored form. A writer buffers rows and sends them through a borrowed
 * INSERT; a reader fills its buffer from a borrowed SELECT and hands rows out one at a time. Both
 * templates reach a row's columns only through the overloads of BindSQLiteRow and ReadSQLiteRow,
 * so those fix the column order. A failed SQLite call surfaces as an exception from
 * CheckSQLiteResult.
 */
#include "lsh/SQLiteCachedRows.h"
#include "brioobj/String.h"
#include "brioobj/Trace.h"
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace Image {

namespace {

void checkBind(sqlite3_stmt* statement, int result)
{
    CheckSQLiteResult(statement, result, SQLITE_OK);
}

int64_t readValue(sqlite3_stmt* statement, int column, bool is64)
{
    // The 32-bit read keeps the low 32 bits of the stored integer and sign-extends them, so a key
    // bound as 64 bits with the value 4,294,967,280 comes back as -16.
    return is64 ? sqlite3_column_int64(statement, column) : static_cast<int64_t>(sqlite3_column_int(statement, column));
}

} // namespace

int32_t StoredMatchWeight(float weight)
{
    const double scaled = static_cast<double>(weight * 100.0f);
    // The cast below truncates towards zero, so the half is added on the side of the sign: 0.125
    // gives 12.5, then 13.0 and 13, while -0.125 gives -13. Zero takes the second branch and -0.5
    // truncates to 0.
    const double rounded = scaled > 0 ? scaled + 0.5 : scaled - 0.5;
    // A weight whose stored form does not fit is refused rather than wrapped.
    AssertInSource(std::isfinite(rounded) && rounded > std::numeric_limits<int32_t>::min() - 1.0 &&
                             rounded < std::numeric_limits<int32_t>::max() + 1.0, LshIndexWithSQLiteSource);
    return static_cast<int32_t>(rounded);
}

// Regroups two ids by halves: other 0x0000000200000005 and this 0x0000000300000007 give ImageIds
// 0x0000000200000003 and PointIds 0x0000000500000007. The work is done unsigned so that shifting a
// negative id brings in zeros, not copies of its sign bit, which would overwrite the other item's
// half.
CPackedIdsAndWeight PackMatchedPair(int64_t otherItemId, int64_t thisItemId, float weight)
{
    const uint64_t other = static_cast<uint64_t>(otherItemId);
    const uint64_t self = static_cast<uint64_t>(thisItemId);
    CPackedIdsAndWeight row;
    row.ImageIds = static_cast<int64_t>((other & 0xFFFFFFFF00000000u) | (self >> 32));
    row.PointIds = static_cast<int64_t>((other << 32) | (self & 0xFFFFFFFFu));
    row.Weight = StoredMatchWeight(weight);
    return row;
}

void BindSQLiteValue(sqlite3_stmt* statement, int index, int64_t value, bool is64)
{
    if(is64) {
        checkBind(statement, sqlite3_bind_int64(statement, index, value));
    } else {
        checkBind(statement, sqlite3_bind_int(statement, index, static_cast<int32_t>(static_cast<uint32_t>(value))));
    }
}

void BindSQLiteRow(sqlite3_stmt* statement, const CKeyIdAndAux& row, int first)
{
    checkBind(statement, sqlite3_bind_int64(statement, first, row.HashKey));
    checkBind(statement, sqlite3_bind_int64(statement, first + 1, row.Id));
    checkBind(statement, sqlite3_bind_int64(statement, first + 2, row.AuxData));
}

void BindSQLiteRow(sqlite3_stmt* statement, const CTwoIdsAndWeight& row, int first)
{
    checkBind(statement, sqlite3_bind_int64(statement, first, row.ThisId));
    checkBind(statement, sqlite3_bind_int64(statement, first + 1, row.OtherId));
    checkBind(statement, sqlite3_bind_int(statement, first + 2, row.Weight));
}

void BindSQLiteRow(sqlite3_stmt* statement, const CPackedIdsAndWeight& row, int first)
{
    checkBind(statement, sqlite3_bind_int64(statement, first, row.ImageIds));
    checkBind(statement, sqlite3_bind_int64(statement, first + 1, row.PointIds));
    checkBind(statement, sqlite3_bind_int(statement, first + 2, row.Weight));
}

void ReadSQLiteRow(sqlite3_stmt* statement, CKeyIdAndAux& row, CKeyTableWidths widths)
{
    row.HashKey = readValue(statement, 0, widths.IsKey64);
    row.Id = sqlite3_column_int64(statement, 1);
    row.AuxData = readValue(statement, 2, widths.IsAux64);
}

void ReadSQLiteRow(sqlite3_stmt* statement, CTwoIdsAndWeight& row, CKeyTableWidths)
{
    row.ThisId = sqlite3_column_int64(statement, 0);
    row.OtherId = sqlite3_column_int64(statement, 1);
    row.Weight = sqlite3_column_int(statement, 2);
}

void ReadSQLiteRow(sqlite3_stmt* statement, CPackedIdsAndWeight& row, CKeyTableWidths)
{
    row.ImageIds = sqlite3_column_int64(statement, 0);
    row.PointIds = sqlite3_column_int64(statement, 1);
    row.Weight = sqlite3_column_int(statement, 2);
}

const char* CachedWriterName(const CKeyIdAndAux*)
{
    return "CKeyIdAndAuxCachedWriter";
}

const char* CachedWriterName(const CTwoIdsAndWeight*)
{
    return "CTwoIdsAndWeightCachedWriter";
}

const char* CachedWriterName(const CPackedIdsAndWeight*)
{
    return "CPackedIdsAndWeightCachedWriter";
}

template<class TRow>
CSQLiteCachedWriter<TRow>::~CSQLiteCachedWriter()
{
    // The count is compared with the one taken at construction, not with zero, so a writer created
    // while another exception is already unwinding still flushes its rows.
    if(std::uncaught_exceptions() > uncaughtAtStart) {
        return;
    }
    // An exception leaving a destructor would end the program, so a failed flush is only traced
    // here. A caller that must learn of the failure calls Flush itself first.
    try {
        Flush();
    } catch(const std::exception&) {
        BObj::Trace("WARNING: exception in ~%s", CachedWriterName(static_cast<const TRow*>(nullptr)));
    }
}

template<class TRow>
void CSQLiteCachedWriter<TRow>::Add(const TRow& row)
{
    // A full buffer is flushed by the next Add, not by the one that filled it: row 204,800 waits
    // in memory until another row, a Flush or the destructor.
    if(rows.size() >= static_cast<std::size_t>(SQLiteWriterBatchRows)) {
        Flush();
        AssertInSource(rows.size() < static_cast<std::size_t>(SQLiteWriterBatchRows), LshIndexWithSQLiteSource);
    }
    ReserveOneMore(rows, SQLiteWriterBatchRows);
    rows.push_back(row);
}

namespace {

// Compared character for character with the end of the INSERT's text; different spacing or a
// trailing semicolon means the rows go one by one.
constexpr std::string_view OneRowValues = " VALUES (?1, ?2, ?3)";
constexpr int ManyRows = 64;

} // namespace

template<class TRow>
bool CSQLiteCachedWriter<TRow>::prepareManyRows()
{
    if(!isManyRowsTried) {
        // Set before the attempt, so text that doesn't match, or a failed Prepare, isn't tried
        // again at each Flush.
        isManyRowsTried = true;
        const char* text = sqlite3_sql(statement);
        const std::string_view sql = text != nullptr ? text : "";
        if(sql.ends_with(OneRowValues)) {
            std::string many(sql.substr(0, sql.size() - OneRowValues.size()));
            many += " VALUES ";
            for(int i = 0; i < ManyRows; i++) {
                // Parameters are numbered on from row to row: row 0 takes ?1 to ?3, row 1 ?4 to
                // ?6, row 63 ?190 to ?192. Flush binds from the same 3 * i + 1.
                many += (i == 0 ? "(?" : ", (?") + std::to_string(3 * i + 1) + ", ?" + std::to_string(3 * i + 2) +
                        ", ?" + std::to_string(3 * i + 3) + ")";
            }
            manyRows.Prepare(sqlite3_db_handle(statement), BObj::CString(many.c_str()).CreateUnicodeString(65001));
        }
    }
    return !manyRows.IsEmpty();
}

template<class TRow>
void CSQLiteCachedWriter<TRow>::Flush()
{
    std::size_t next = 0;
    // With 150 rows, two steps of 64 take the first 128 and the loop below sends the other 22
    // singly. Fewer than 64 rows don't prepare the wide statement at all.
    if(rows.size() >= static_cast<std::size_t>(ManyRows) && prepareManyRows()) {
        sqlite3_stmt* many = manyRows.Handle();
        for(; rows.size() - next >= static_cast<std::size_t>(ManyRows); next += ManyRows) {
            // SQLite refuses binds on a statement that has been stepped and not reset, so the
            // reset comes before the binds.
            CheckSQLiteResult(many, sqlite3_reset(many), SQLITE_OK);
            for(int i = 0; i < ManyRows; i++) {
                BindSQLiteRow(many, rows[next + static_cast<std::size_t>(i)], 3 * i + 1);
            }
            CheckSQLiteResult(many, sqlite3_step(many), SQLITE_DONE);
        }
    }
    for(; next < rows.size(); next++) {
        CheckSQLiteResult(statement, sqlite3_reset(statement), SQLITE_OK);
        BindSQLiteRow(statement, rows[next]);
        CheckSQLiteResult(statement, sqlite3_step(statement), SQLITE_DONE);
    }
    rows.clear();
}

template<class TRow>
bool CSQLiteCachedReader<TRow>::ReadNext(TRow& row)
{
    if(position >= rows.size()) {
        // Stepping a finished SELECT again could restart it from its first row, so the end is
        // remembered and the statement is left alone.
        if(isAtEnd) {
            return false;
        }
        refill();
        if(rows.empty()) {
            AssertInSource(isAtEnd, LshIndexWithSQLiteSource);
            return false;
        }
    }
    row = rows[position];
    position++;
    return true;
}

// Replaces the used-up batch. With exactly 512,000 rows the first refill stops at the limit
// without seeing the end; the second finds it at once and leaves the buffer empty, which ReadNext
// accepts only with isAtEnd set.
template<class TRow>
void CSQLiteCachedReader<TRow>::refill()
{
    rows.clear();
    position = 0;
    while(rows.size() < static_cast<std::size_t>(SQLiteReaderBatchRows)) {
        if(!StepSQLiteStatement(statement)) {
            isAtEnd = true;
            return;
        }
        ReserveOneMore(rows, SQLiteReaderBatchRows);
        rows.emplace_back();
        ReadSQLiteRow(statement, rows.back(), widths);
    }
}

// The template bodies are visible only here, so a new row type needs its instantiations in this
// list, besides its own bind, read and writer name overloads.
template class CSQLiteCachedWriter<CKeyIdAndAux>;
template class CSQLiteCachedWriter<CTwoIdsAndWeight>;
template class CSQLiteCachedWriter<CPackedIdsAndWeight>;
template class CSQLiteCachedReader<CKeyIdAndAux>;
template class CSQLiteCachedReader<CTwoIdsAndWeight>;
template class CSQLiteCachedReader<CPackedIdsAndWeight>;

} // namespace Image
