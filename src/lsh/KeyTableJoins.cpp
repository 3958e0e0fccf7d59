/*
 * Joins run as a merge over rows in key order: a cursor cuts a table into groups of one hash key,
 * the groups are paired posting by posting, and accepted pairs go through a buffered writer into a
 * newly created pairs table. The self join walks one cursor; the two-table join moves whichever
 * side has the smaller key and pairs groups when the keys meet. Counts go to the statistics of the
 * first table, which are reset at the start and also drive the progress reports. The output must
 * be finished at the end of a join, since that flushes the buffered pairs.
 */
#include "lsh/KeyTableJoins.h"
#include "brioobj/Errors.h"
#include "brioobj/Trace.h"
#include <memory>

namespace Image {

namespace {

constexpr int64_t ProgressStep = 100000;

// This table read in key order, group by group: from the rows it keeps in
// memory when it keeps them (sorted), else through SQLite.
class CKeyOrderCursor {
public:
    explicit CKeyOrderCursor(CKeyIdAndAuxTable& table) : rows(table.RowsInMemory())
    {
        if(rows == nullptr) {
            statement.Prepare(table.Database().Handle(), selectInKeyOrder(table));
            reader = std::make_unique<CKeyIdAndAuxCachedReader>(statement.Handle(), table.Widths());
        } else {
            // Rows in memory stand in the table's own order, which is key order only for a sorted
            // table; unsorted rows would split one key into several groups.
            BObjAssert(table.IsSorted());
        }
    }
    // The reader works on the statement's handle, so it goes before the statement does.
    ~CKeyOrderCursor() { reader.reset(); }
    CKeyOrderCursor(const CKeyOrderCursor&) = delete;
    CKeyOrderCursor& operator=(const CKeyOrderCursor&) = delete;

    // The next group (empty at the end); false once the rows have ended.
    bool ReadNext(CKeyPostings& postings)
    {
        if(reader != nullptr) {
            return ReadNextKeyPostings(*reader, postings, lookAhead);
        }
        return ReadNextKeyPostings(
            [&](CKeyIdAndAux& row) {
                // The position stays at the end, so further calls keep answering false.
                if(next == rows->size()) {
                    return false;
                }
                row = (*rows)[next++];
                return true;
            },
            postings, lookAhead);
    }

private:
    // Shared ownership keeps these rows alive for the whole join, even if the table drops its own
    // reference.
    std::shared_ptr<const std::vector<CKeyIdAndAux>> rows;
    std::size_t next = 0;
    CSQLiteStatement statement;
    std::unique_ptr<CKeyIdAndAuxCachedReader> reader;
    // Must live as long as the cursor: the row that ended one group is the first row of the next.
    CKeyPostingsLookAhead lookAhead;

    static BObj::CUnicodeString selectInKeyOrder(const CKeyIdAndAuxTable& table)
    {
        // No ORDER BY here: a sorted table is taken to give its rows back in key order.
        if(table.IsSorted()) {
            return FormatSQLiteCommand(u"SELECT * FROM %s", table.Name());
        }
        BObjAssert(table.IsIndexBuilt());
        return FormatSQLiteCommand(u"SELECT * FROM %s ORDER BY hashkey", table.Name());
    }
};

// The pairs table with its INSERT and the writer on it.
class CPairsOutput {
public:
    CPairsOutput(const BObj::CUnicodeString& pairsTable, CSQLiteDatabase& database)
    {
        // The table has to exist before the INSERT is prepared, because SQLite resolves table
        // names when it compiles a statement.
        CreatePairsTable(pairsTable, database);
        insert.Prepare(database.Handle(), FormatSQLiteCommand(u"INSERT INTO %s VALUES (?1, ?2, ?3)", pairsTable));
        writer = std::make_unique<CTwoIdsAndWeightCachedWriter>(insert.Handle());
    }

    CTwoIdsAndWeightCachedWriter& Writer() { return *writer; }

    // Writes out the pairs still buffered; Writer() must not be used afterwards, as the writer is
    // gone.
    void Finish()
    {
        writer->Flush();
        writer.reset();
    }

private:
    CSQLiteStatement insert;
    std::unique_ptr<CTwoIdsAndWeightCachedWriter> writer;
};

// The key's weight; false for a stop key.
bool keyWeight(const CKeyIdAndAuxTable& table, int64_t key, IIdfCalculatorForInvertedLshIndex* idf, int32_t& weight)
{
    // Also the weight of every key when there is no calculator.
    weight = 100;
    if(idf == nullptr) {
        return true;
    }
    // The calculator is asked about the key as it was given (a 32-bit key is read back sign-extended).
    const uint64_t hashKey = table.Widths().HashKeyOf(key);
    if(idf->IsStopKey(hashKey)) {
        return false;
    }
    weight = StoredMatchWeight(idf->GetIdf(hashKey));
    return true;
}

// Every call counts one comparison, and then either writes the pair or counts a rejection, so
// written pairs equal compared minus rejected.
void offerPair(CKeyIdAndAuxTable& table, const CIdAndAuxData& first, const CIdAndAuxData& second, int32_t weight,
               IAuxDataMatcherForInvertedLshIndex& matcher, CTwoIdsAndWeightCachedWriter& writer)
{
    CKeyTableMatchStatistics& statistics = table.MatchStatistics();
    statistics.ComparedPostingsCount++;
    const CKeyTableWidths widths = table.Widths();
    if(matcher.AreMatching(widths.AuxDataOf(first.AuxData), widths.AuxDataOf(second.AuxData))) {
        writer.Add(CTwoIdsAndWeight{first.Id, second.Id, weight});
    } else {
        statistics.RejectedPostingsCount++;
    }
}

// Progress of this table's rows: reported at every 100,000 rows passed.
class CRowsProgress {
public:
    CRowsProgress(CKeyIdAndAuxTable& readTable, IInvertedLshMatchIndexWithSQLiteCallback* progressCallback)
        : table(readTable), callback(progressCallback)
    {
    }

    void Add(int64_t rows, bool report)
    {
        int64_t& read = table.MatchStatistics().ReadRowsCount;
        read += rows;
        // The mark starts at 0, so the first group reports at once. A group that passes several
        // marks reports the same total for each: a first group of 250,000 rows gives three calls,
        // for marks 0, 100,000 and 200,000.
        while(report && callback != nullptr && read >= mark) {
            callback->OnRecordsProcessed(read);
            mark += ProgressStep;
        }
    }

    void Finish()
    {
        if(callback != nullptr) {
            callback->OnRecordsProcessed(table.MatchStatistics().ReadRowsCount);
        }
    }

private:
    CKeyIdAndAuxTable& table;
    IInvertedLshMatchIndexWithSQLiteCallback* callback;
    int64_t mark = 0;
};

// Reads the next group and notes whether the rows ended; false for an empty group.
bool readGroup(CKeyOrderCursor& cursor, CKeyPostings& group, bool& ended)
{
    // The two answers are independent: the last group can be non-empty while the rows have already
    // ended.
    ended = !cursor.ReadNext(group);
    return !group.IsEmpty();
}

void resetStatistics(CKeyIdAndAuxTable& table)
{
    table.MatchStatistics() = CKeyTableMatchStatistics();
}

} // namespace

void CreatePairsTable(const BObj::CUnicodeString& pairsTable, CSQLiteDatabase& database)
{
    ExecuteSQLiteCommand(
        FormatSQLiteCommand(u"CREATE TABLE %s (thisPointId INT, otherPointId INT, weight INT);", pairsTable),
        database.Handle());
}

void MatchPostingsWithItself(CKeyIdAndAuxTable& table, const CKeyPostings& postings,
                             IAuxDataMatcherForInvertedLshIndex& matcher, IIdfCalculatorForInvertedLshIndex* idf,
                             CTwoIdsAndWeightCachedWriter& writer)
{
    BObjAssert(!postings.IsEmpty());
    int32_t weight = 0;
    if(!keyWeight(table, postings.GetKey(), idf, weight)) {
        return;
    }
    const auto& group = postings.GetPostings();
    // Both orders of a pair are offered. With postings of images A, A and B, the two A postings
    // are never paired with each other, which leaves four offers: each A with B, and B with each
    // A.
    for(size_t i = 0; i < group.size(); i++) {
        for(size_t j = 0; j < group.size(); j++) {
            if(i != j && ImageIdOfItem(group[i].Id) != ImageIdOfItem(group[j].Id)) {
                offerPair(table, group[i], group[j], weight, matcher, writer);
            }
        }
    }
}

void MatchPostings(CKeyIdAndAuxTable& table, const CKeyPostings& thisPostings, const CKeyPostings& otherPostings,
                   IAuxDataMatcherForInvertedLshIndex& matcher, IIdfCalculatorForInvertedLshIndex* idf,
                   CTwoIdsAndWeightCachedWriter& writer)
{
    BObjAssert(!thisPostings.IsEmpty() && !otherPostings.IsEmpty());
    BObjAssert(thisPostings.GetKey() == otherPostings.GetKey());
    int32_t weight = 0;
    if(!keyWeight(table, thisPostings.GetKey(), idf, weight)) {
        return;
    }
    for(const CIdAndAuxData& first : thisPostings.GetPostings()) {
        // Unlike in the self join, image ids are not compared here, so every combination is
        // offered: groups of 2 and 3 postings give 6 comparisons.
        for(const CIdAndAuxData& second : otherPostings.GetPostings()) {
            offerPair(table, first, second, weight, matcher, writer);
        }
    }
}

void MatchAllPairsInTable(CKeyIdAndAuxTable& table, IAuxDataMatcherForInvertedLshIndex& matcher,
                          IIdfCalculatorForInvertedLshIndex* idf, const BObj::CUnicodeString& pairsTable,
                          CSQLiteDatabase& pairsDatabase, IInvertedLshMatchIndexWithSQLiteCallback* callback)
{
    resetStatistics(table);
    CPairsOutput output(pairsTable, pairsDatabase);
    CKeyOrderCursor cursor(table);
    CRowsProgress progress(table, callback);
    CKeyPostings group;
    bool more = true;
    while(more) {
        more = cursor.ReadNext(group);
        // Tested apart from `more`, since the final call may still deliver a group along with
        // false.
        if(!group.IsEmpty()) {
            progress.Add(static_cast<int64_t>(group.GetPostings().size()), true);
            MatchPostingsWithItself(table, group, matcher, idf, output.Writer());
        }
    }
    output.Finish();
    progress.Finish();
}

void MatchTables(CKeyIdAndAuxTable& table, CKeyIdAndAuxTable& otherTable, IAuxDataMatcherForInvertedLshIndex& matcher,
                 IIdfCalculatorForInvertedLshIndex* idf, const BObj::CUnicodeString& pairsTable,
                 CSQLiteDatabase& pairsDatabase, IInvertedLshMatchIndexWithSQLiteCallback* callback)
{
    // Only this table's statistics are touched; rows read from the other table are not counted.
    resetStatistics(table);
    CPairsOutput output(pairsTable, pairsDatabase);
    CKeyOrderCursor thisCursor(table);
    CKeyOrderCursor otherCursor(otherTable);
    CRowsProgress progress(table, callback);
    CKeyPostings thisGroup;
    CKeyPostings otherGroup;
    // These flags tell which side needs a new group; a side that is not asking keeps its current
    // group for the next comparison.
    bool thisAsks = true;
    bool otherAsks = true;
    bool thisEnded = false;
    bool otherEnded = false;
    while(true) {
        if(thisAsks) {
            // An ended side is not read again: its last group has already been used when it asks
            // for another.
            if(thisEnded || !readGroup(thisCursor, thisGroup, thisEnded)) {
                break;
            }
            progress.Add(static_cast<int64_t>(thisGroup.GetPostings().size()), true);
            thisAsks = false;
        }
        if(otherAsks) {
            if(otherEnded || !readGroup(otherCursor, otherGroup, otherEnded)) {
                // The other side is used up: the rest of this table is only counted.
                while(!thisEnded) {
                    // The result can be ignored, because an empty group adds 0 rows. With keys 1,
                    // 3, 5, 7 here and 3, 4 there, the other side runs out while 5 is held, and
                    // only 7 is counted in this loop.
                    readGroup(thisCursor, thisGroup, thisEnded);
                    progress.Add(static_cast<int64_t>(thisGroup.GetPostings().size()), false);
                }
                break;
            }
            otherAsks = false;
        }
        // Keys compare as signed 64-bit values, as SQLite orders integers, so -1 comes before 0 on
        // both sides.
        if(thisGroup.GetKey() < otherGroup.GetKey()) {
            thisAsks = true;
        } else if(otherGroup.GetKey() < thisGroup.GetKey()) {
            otherAsks = true;
        } else {
            MatchPostings(table, thisGroup, otherGroup, matcher, idf, output.Writer());
            // Each group holds all rows of its key, so neither side can meet this key again and
            // both move on.
            thisAsks = true;
            otherAsks = true;
        }
    }
    progress.Finish();
    output.Finish();
}

} // namespace Image
