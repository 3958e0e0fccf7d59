// The matching of the in-memory index: pairs the postings of the walked
// tables (those of the other index, or this index's own) with the postings of
// this index's tables under the same key, keeps one record per ordered pair
// of item ids with the smallest key weight met over all tables, and returns
// the records in a new in-memory pair store.
#pragma once
#include "lsh/InvertedIndexTable.h"
#include "lsh/InvertedLshMatchIndexWithHashTables.h"
#include "lsh/MatchedItemsPairsInMemory.h"
#include "lsh/FlatHashIndex.h"
#include <type_traits>
#include <utility>

namespace Image {

// Which pairs of a key's postings count: all (between two indexes), those of
// different groups (within an index without aux data: both orders), or those
// whose first posting has the smaller group (within an index with aux data).
enum class TPairsFilter { None, DifferentGroups, SmallerGroupFirst };

// The group of an item id: its high 32 bits as a signed integer.
constexpr int32_t GroupOfItem(int64_t itemId) noexcept
{
    return static_cast<int32_t>(static_cast<uint64_t>(itemId) >> 32);
}

constexpr bool IsPairInFilter(TPairsFilter filter, int64_t firstId, int64_t secondId) noexcept
{
    switch(filter) {
        case TPairsFilter::DifferentGroups:
            return GroupOfItem(firstId) != GroupOfItem(secondId);
        case TPairsFilter::SmallerGroupFirst:
            return GroupOfItem(firstId) < GroupOfItem(secondId);
        case TPairsFilter::None:
            break;
    }
    return true;
}

// An ordered pair of item ids: the key of the pair accumulator.
struct CIdPair {
    int64_t First = 0;
    int64_t Second = 0;
    bool operator==(const CIdPair&) const = default;
};

inline uint64_t HashOf(const CIdPair& pair) noexcept
{
    return MixHashBits(static_cast<uint64_t>(pair.First) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(pair.Second));
}

struct CMatchSides {
    const CInvertedLshMatchIndexWithHashTables& This;
    const CInvertedLshMatchIndexWithHashTables& Walked;
    TPairsFilter Filter;
};

template<class T>
class CHashTablesMatching {
public:
    using CTables = BObj::CArray<BObj::CPtr<IInvertedIndexTable<T>>>;

    // Null matcher: every pair counts; null calculator: every key weighs 1.
    CHashTablesMatching(const CTables& thisTables, const CTables& walkedTables,
                        IAuxDataMatcherForInvertedLshIndex* auxMatcher, IIdfCalculatorForInvertedLshIndex* idfCalculator,
                        IInvertedLshMatchIndexCallback* progressCallback) :
        thisSide(thisTables), walkedSide(walkedTables), matcher(auxMatcher), idf(idfCalculator),
        callback(progressCallback)
    {
    }

    BObj::CPtr<IMatchedItemsPairs> Run(const CMatchSides& sides)
    {
        totalKeys = 0;
        for(const auto& table : walkedSide) {
            totalKeys += table->GetKeysCount();
        }
        for(int t = 0; t < walkedSide.Size(); t++) {
            matchTable(t, sides);
        }
        return result();
    }

private:
    const CTables& thisSide;
    const CTables& walkedSide;
    IAuxDataMatcherForInvertedLshIndex* matcher;
    IIdfCalculatorForInvertedLshIndex* idf;
    IInvertedLshMatchIndexCallback* callback;
    int64_t totalKeys = 0;
    int64_t visitedKeys = 0;
    // Pair -> position of its record.
    CFlatHashIndex<CIdPair> accumulator;
    BObj::CArray<CMatchedItemsPair> records;

    static int64_t idOf(int64_t posting) { return posting; }
    static int64_t idOf(const CIdAndAuxData& posting) { return posting.Id; }

    void matchTable(int t, const CMatchSides& sides)
    {
        if(idf != nullptr) {
            idf->SelectTable(t);
        }
        const IInvertedIndexTable<T>& walked = *walkedSide[t];
        const IInvertedIndexTable<T>& own = *thisSide[t];
        BObj::CArray<uint64_t> probes;
        uint64_t key = 0;
        for(int position = walked.GetFirstPosition(key); position != -1; position = walked.GetNextPosition(position, key)) {
            reportProgress();
            float weight = 1.0f;
            if(idf != nullptr) {
                if(idf->IsStopKey(key)) {
                    continue;
                }
                weight = idf->GetIdf(key);
            }
            const CPostingList<T>& first = walked.Get(key);
            sides.This.KeysToProbe(key, probes);
            for(const uint64_t probe : probes) {
                if(own.Has(probe)) {
                    pairLists(first, own.Get(probe), weight, sides.Filter);
                }
            }
        }
    }

    void reportProgress()
    {
        visitedKeys++;
        if(callback != nullptr && visitedKeys % 1000 == 0) {
            callback->OnProgress(100.0 * static_cast<double>(visitedKeys) / static_cast<double>(totalKeys), {});
        }
    }

    void pairLists(const CPostingList<T>& first, const CPostingList<T>& second, float weight, TPairsFilter filter)
    {
        for(const T& a : first) {
            for(const T& b : second) {
                if(!IsPairInFilter(filter, idOf(a), idOf(b)) || !auxDataAgree(a, b)) {
                    continue;
                }
                addPair({idOf(a), idOf(b)}, weight);
            }
        }
    }

    bool auxDataAgree(const T& a, const T& b) const
    {
        if constexpr(std::is_same_v<T, CIdAndAuxData>) {
            return matcher == nullptr || matcher->AreMatching(a.AuxData, b.AuxData);
        } else {
            (void)a;
            (void)b;
            return true;
        }
    }

    void addPair(const CIdPair& pair, float weight)
    {
        const int position = accumulator.Insert(pair, records.Size());
        if(position == records.Size()) {
            records.Add(CMatchedItemsPair{pair.First, pair.Second, weight});
        } else if(records[position].Weight > weight) {
            records[position].Weight = weight;
        }
    }

    BObj::CPtr<IMatchedItemsPairs> result()
    {
        BObj::CPtr<CMatchedItemsPairsInMemory> store(new CMatchedItemsPairsInMemory());
        store->SetPairs(std::move(records));
        return BObj::CPtr<IMatchedItemsPairs>(store.Ptr());
    }
};

} // namespace Image
