// The SQLite pair stores of the on-disk LSH index. CMatchedItemsPairsWithSQLite
// is a cursor over the final pairs table of a match and owns the match
// database: releasing the store closes it and removes its file.
// CMatchedImagesPairsWithSQLite re-sorts those pairs by image pair into the
// TEMP table "MatchedImagesPairsTable" of the same connection and hands them
// out group by group. Neither is registered: the index and the retrieval
// indexes make them.
#pragma once
#include "lsh/InvertedLshMatchIndex.h"
#include "lsh/SQLiteDatabase.h"
#include "lsh/MatchedItemsPairs.h"
#include "lsh/SQLiteExternalSort.h"
#include "brioobj/Ptr.h"
#include <memory>

namespace Image {

class CMatchedItemsPairsWithSQLite : public IMatchedItemsPairs {
public:
    // Takes the database over; `databasePath` is its file (empty for a
    // private temporary database), removed when the store goes.
    CMatchedItemsPairsWithSQLite(const BObj::CUnicodeString& databasePath, const BObj::CUnicodeString& tableName,
                                 std::unique_ptr<CSQLiteDatabase> database);
    ~CMatchedItemsPairsWithSQLite() override;

    int64_t GetPairsCount() const override { return pairsCount; }
    CMatchedItemsPair GetNextPair() override;
    void Reset() override;
    // Ends the reading of the cursor (after a failure); never throws.
    void StopReading() noexcept { sqlite3_reset(cursor.Handle()); }

    CSQLiteDatabase& GetDatabase() const { return *database; }
    const BObj::CUnicodeString& GetTableName() const { return tableName; }

private:
    BObj::CUnicodeString databasePath;
    BObj::CUnicodeString tableName;
    std::unique_ptr<CSQLiteDatabase> database;
    CSQLiteStatement cursor;
    int64_t pairsCount = 0;

    void release() noexcept;
};

class CMatchedImagesPairsWithSQLite : public IMatchedItemsPairsGroupedByImage {
public:
    // The store must be a CMatchedItemsPairsWithSQLite (internal error
    // otherwise); it is rewound and read once to build the image-pairs table.
    CMatchedImagesPairsWithSQLite(IMatchedItemsPairs* itemPairs, ISortTableWithSQLiteCallback* callback);
    ~CMatchedImagesPairsWithSQLite() override;

    bool MoveToNextImagesPair() override;
    void GetImagesPair(uint32_t& thisImageId, uint32_t& otherImageId) const override;
    int GetPairsCount() const override;
    void GetPointsPairs(BObj::CArray<CMatchedPointsPair>& pairs) const override;
    void GetPointsPairsWithWeights(BObj::CArray<CWeightedMatchedPointsPair>& pairs) const override;
    void GetItemIdsPairs(BObj::CArray<CItemIdsPair>& pairs) const override;
    int64_t GetTotalPairsCount() const override { return totalPairsCount; }
    int64_t GetReadPairsCount() const override { return readPairsCount; }
    void Reset() override;

private:
    CSQLiteDatabase* database = nullptr;
    BObj::CUnicodeString tableName;
    CSQLiteStatement cursor;
    BObj::CPtr<CMatchedItemsPairsWithSQLite> itemsPairs;
    int64_t totalPairsCount = 0;
    int64_t readPairsCount = 0;
    int64_t currentImageIds = -1;
    BObj::CArray<int64_t> currentPointIds;
    BObj::CArray<double> currentWeights;
    int64_t nextImageIds = -1;
    int64_t nextPointIds = 0;
    double nextWeight = 0.0;

    bool readRow(int64_t& imageIds, int64_t& pointIds, double& weight);
    void startGroup(int64_t imageIds, int64_t pointIds, double weight);
    void checkGroup() const;
};

// Sorts the pairs of the item store by (image ids, point ids) into the TEMP
// table "MatchedImagesPairsTable" of its database; returns the pairs read,
// which must be all the store announced (internal error otherwise). A store
// of at most one chunk of pairs, a full one included, is written as that one
// table without a merge: the end of the pairs is known when the chunk is
// written. The limits are the production ones but in tests.
int64_t BuildImagesPairsTable(CMatchedItemsPairsWithSQLite& itemPairs, ISortTableWithSQLiteCallback* callback,
                              const CExternalSortLimits& limits = {});

} // namespace Image
