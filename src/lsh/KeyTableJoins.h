// The joins of the on-disk LSH index: pairs of postings that share a hash key
// and whose auxiliary data agree, written with the key's weight into a pairs
// table (thisPointId, otherPointId, weight). MatchAllPairsInTable pairs the
// postings of different images inside one key table, MatchTables the
// postings of this table with those of another table under equal keys (a
// merge join over both tables read in key order).
//
// A key's weight is 100 times its IDF rounded half away from zero, or 100
// without an IDF calculator; a stop key pairs nothing. The joins open no
// transaction of their own and count their work in this table's statistics.
#pragma once
#include "lsh/InvertedLshMatchIndex.h"
#include "lsh/KeyIdAndAuxTable.h"
#include "lsh/SQLiteCachedRows.h"
#include "lsh/SQLiteDatabase.h"

namespace Image {

// Creates the pairs table in the database.
void CreatePairsTable(const BObj::CUnicodeString& pairsTable, CSQLiteDatabase& database);

// Scores one group of this table against itself: every ordered pair of
// postings of different images that the matcher accepts. An empty group is
// an internal error.
void MatchPostingsWithItself(CKeyIdAndAuxTable& table, const CKeyPostings& postings,
                             IAuxDataMatcherForInvertedLshIndex& matcher, IIdfCalculatorForInvertedLshIndex* idf,
                             CTwoIdsAndWeightCachedWriter& writer);
// Scores a group of this table against the group of the other table with the
// same key (internal error for an empty group or different keys).
void MatchPostings(CKeyIdAndAuxTable& table, const CKeyPostings& thisPostings, const CKeyPostings& otherPostings,
                   IAuxDataMatcherForInvertedLshIndex& matcher, IIdfCalculatorForInvertedLshIndex* idf,
                   CTwoIdsAndWeightCachedWriter& writer);

void MatchAllPairsInTable(CKeyIdAndAuxTable& table, IAuxDataMatcherForInvertedLshIndex& matcher,
                          IIdfCalculatorForInvertedLshIndex* idf, const BObj::CUnicodeString& pairsTable,
                          CSQLiteDatabase& pairsDatabase, IInvertedLshMatchIndexWithSQLiteCallback* callback);

void MatchTables(CKeyIdAndAuxTable& table, CKeyIdAndAuxTable& otherTable, IAuxDataMatcherForInvertedLshIndex& matcher,
                 IIdfCalculatorForInvertedLshIndex* idf, const BObj::CUnicodeString& pairsTable,
                 CSQLiteDatabase& pairsDatabase, IInvertedLshMatchIndexWithSQLiteCallback* callback);

} // namespace Image
