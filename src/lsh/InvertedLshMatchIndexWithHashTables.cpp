/*
 * Matches items by hash key with one in-memory hash table per LSH table, each leading from a
 * masked key to the postings stored under it. Create picks the key type and fills one of two table
 * arrays, with or without aux data, and the later calls branch on that same choice. Add checks its
 * whole array before it stores anything, then files each item under one key per table.
 * FindCandidates looks up single queries in these tables, while Match and MatchAllPairs hand them
 * to CHashTablesMatching. Apart from KeysToProbe and Open, the public operations defined here
 * other than Create and Close assert that Create has completed.
 */
#include "lsh/InvertedLshMatchIndexWithHashTables.h"
#include "lsh/HashTablesMatching.h"
#include "brioobj/Registration.h"
#include "brioobj/String.h"
#include <string>
#include <utility>

namespace Image {

BOBJ_ERROR(ERR_LSH_TOO_FEW_HASH_KEYS, u"%1 hash keys were given where the LSH index has %2 tables");

BOBJ_REGISTER_CLASS(CInvertedLshMatchIndexWithHashTables, u"Image.Analysis.InvertedLshMatchIndexWithHashTables");

namespace {

// Error parameters are passed as Unicode strings, so the number goes through its decimal digits.
BObj::CUnicodeString numberText(int value)
{
    return BObj::CString(std::to_string(value)).CreateUnicodeString();
}

} // namespace

void CInvertedLshMatchIndexWithHashTables::Create(IInvertedLshMatchIndexParams* newParams,
                                                  const BObj::CUnicodeString& folder)
{
    // The old contents go before the new parameters are checked, so a Create that fails leaves no
    // created index behind: the flag is set again only at the end.
    Close();
    BObjAssert(newParams != nullptr && folder.IsEmpty());
    params = newParams;
    const int auxBits = params->GetAuxDataBits();
    BObjAssert(auxBits >= 0 && auxBits <= 64);
    withAuxData = auxBits > 0;
    const int keyBits = params->GetKeyBits();
    BObjAssert(keyBits >= 1 && keyBits <= 64 && params->GetTablesCount() >= 1);
    // A shift by 64 is undefined for a 64-bit value, so the full width has its own case. With 12
    // key bits the mask is 0xFFF, and the keys then go into the 16-bit tables chosen below.
    keyMask = keyBits == 64 ? ~uint64_t{0} : (uint64_t{1} << keyBits) - 1;
    if(keyBits <= 8) {
        createTables<unsigned char>();
    } else if(keyBits <= 16) {
        createTables<unsigned short>();
    } else if(keyBits <= 32) {
        createTables<unsigned int>();
    } else {
        createTables<uint64_t>();
    }
    created = true;
}

// K is the narrowest of the four unsigned types that holds a masked key. Only one array is filled,
// in LSH table order, so position t in it is table t; this relies on Close having emptied both
// arrays.
template<class K>
void CInvertedLshMatchIndexWithHashTables::createTables()
{
    for(int t = 0; t < tablesCount(); t++) {
        if(withAuxData) {
            auxTables.Add(BObj::CPtr<CAuxTable>(new CInvertedIndexTable<K, CIdAndAuxData>()));
        } else {
            idTables.Add(BObj::CPtr<CIdTable>(new CInvertedIndexTable<K, int64_t>()));
        }
    }
}

bool CInvertedLshMatchIndexWithHashTables::Open(IInvertedLshMatchIndexParams*, const BObj::CUnicodeString&)
{
    BObj::GenerateInternalError(__FILE__, __LINE__);
}

void CInvertedLshMatchIndexWithHashTables::Close()
{
    // The parameters and the mask stay as they were; the next Create overwrites them, and until
    // then the created flag bars their use through checkCreated.
    idTables.DeleteAll();
    auxTables.DeleteAll();
    itemIds.Clear();
    created = false;
}

void CInvertedLshMatchIndexWithHashTables::checkCreated() const
{
    BObjAssert(created);
}

bool CInvertedLshMatchIndexWithHashTables::IsIndexBuilt() const
{
    checkCreated();
    // The hash tables can be searched as soon as Add returns, so a created index always counts as
    // built.
    return true;
}

void CInvertedLshMatchIndexWithHashTables::BuildIndex(IInvertedLshMatchIndexCallback*)
{
    checkCreated();
}

void CInvertedLshMatchIndexWithHashTables::DropIndex(IInvertedLshMatchIndexCallback*)
{
    checkCreated();
}

bool CInvertedLshMatchIndexWithHashTables::AreTablesSorted() const
{
    checkCreated();
    return false;
}

void CInvertedLshMatchIndexWithHashTables::SortTables(IInvertedLshMatchIndexCallback*)
{
    checkCreated();
}

int CInvertedLshMatchIndexWithHashTables::GetStoredKeyBits() const
{
    checkCreated();
    // All tables share one key type and Create asserts at least one table, so the first table
    // answers for all.
    return withAuxData ? auxTables[0]->KeyTypeBits() : idTables[0]->KeyTypeBits();
}

void CInvertedLshMatchIndexWithHashTables::checkKeysCount(int keysCount) const
{
    // Surplus keys are accepted and ignored, since only the first tablesCount() entries are read.
    if(keysCount < tablesCount()) {
        BObj::GenerateCheck(ERR_LSH_TOO_FEW_HASH_KEYS, numberText(keysCount), numberText(tablesCount()));
    }
}

// Every item has a key per table and a new id, so that Add either adds the
// whole array or nothing of it.
void CInvertedLshMatchIndexWithHashTables::checkNewItems(const BObj::CArray<CInvertedLshIndexItem>& items) const
{
    CFlatHashIndex<int64_t> newIds;
    for(int i = 0; i < items.Size(); i++) {
        checkKeysCount(items[i].HashKeys.Size());
        // An id must be absent from the index and from the earlier items of this array. Insert
        // gives back the position held for the id, so a repeat at position 5 of an id first seen
        // at 2 yields 2 and fails the comparison.
        BObjAssert(!itemIds.Has(items[i].Id) && newIds.Insert(items[i].Id, i) == i);
    }
}

void CInvertedLshMatchIndexWithHashTables::Add(const BObj::CArray<CInvertedLshIndexItem>& items,
                                               IIdfCalculatorForInvertedLshIndex* stopList)
{
    checkCreated();
    checkNewItems(items);
    for(const CInvertedLshIndexItem& item : items) {
        // The id is recorded even if stop keys keep the item out of every table, so it cannot be
        // added a second time. Only its presence matters, not the 0.
        itemIds.Insert(item.Id, 0);
        for(int t = 0; t < tablesCount(); t++) {
            // The stop list is asked about the masked key, the same value under which the posting
            // would be stored.
            const uint64_t key = maskedKey(item.HashKeys[t]);
            if(stopList != nullptr && stopList->IsStopKeyInTable(t, key)) {
                continue;
            }
            if(withAuxData) {
                auxTables[t]->Add(key, CIdAndAuxData{item.Id, item.AuxData});
            } else {
                idTables[t]->Add(key, item.Id);
            }
        }
    }
}

void CInvertedLshMatchIndexWithHashTables::KeysToProbe(uint64_t key, BObj::CArray<uint64_t>& keys) const
{
    // The array is emptied first, so a caller can reuse one array for many keys.
    keys.DeleteAll();
    keys.Add(key);
    if(!ProbeNeighbourKeys) {
        return;
    }
    const int keyBits = params->GetKeyBits();
    for(int i = 0; i < keyBits; i++) {
        // For key 5 with 4 key bits the probes are 5, 4, 7, 1 and 13. A key that was masked
        // beforehand gives only probes within the key bits.
        keys.Add(key ^ (uint64_t{1} << i));
    }
}

void CInvertedLshMatchIndexWithHashTables::FindCandidates(const BObj::CArray<uint64_t>& keys,
                                                          BObj::CArray<int64_t>& ids)
{
    checkCreated();
    // Plain ids are read here, so an index that stores aux data cannot be queried this way.
    BObjAssert(!withAuxData);
    checkKeysCount(keys.Size());
    CFlatHashIndex<int64_t> seen;
    BObj::CArray<int64_t> found;
    BObj::CArray<uint64_t> probes;
    for(int t = 0; t < tablesCount(); t++) {
        KeysToProbe(maskedKey(keys[t]), probes);
        for(const uint64_t probe : probes) {
            if(idTables[t]->Has(probe)) {
                for(const int64_t id : idTables[t]->Get(probe)) {
                    // An id met in several tables or probes is kept once, at its first place. If 3
                    // ids are found, a new id is stored with 3 and added, while a known one
                    // returns a smaller position and is skipped.
                    if(seen.Insert(id, found.Size()) == found.Size()) {
                        found.Add(id);
                    }
                }
            }
        }
    }
    // The result is built aside and replaces the caller's array only here, so a failed check
    // leaves that array as it was.
    ids = std::move(found);
}

BObj::CPtr<IMatchedItemsPairs> CInvertedLshMatchIndexWithHashTables::Match(IInvertedLshMatchIndex* other,
    IAuxDataMatcherForInvertedLshIndex* matcher, IIdfCalculatorForInvertedLshIndex* idf,
    IInvertedLshMatchIndexCallback* callback)
{
    checkCreated();
    // The cast gives null for a null argument or another kind of index, and the assert then stops
    // the match.
    const auto* query = dynamic_cast<const CInvertedLshMatchIndexWithHashTables*>(other);
    BObjAssert(query != nullptr && query->created);
    // Tables are paired by position and by key, which needs equal parameters on both sides.
    BObjAssert(AreEqualIndexParams(*params, *query->params));
    const CMatchSides sides{*this, *query, TPairsFilter::None};
    if(withAuxData) {
        return CHashTablesMatching<CIdAndAuxData>(auxTables, query->auxTables, matcher, idf, callback).Run(sides);
    }
    return CHashTablesMatching<int64_t>(idTables, query->idTables, nullptr, idf, callback).Run(sides);
}

BObj::CPtr<IMatchedItemsPairs> CInvertedLshMatchIndexWithHashTables::MatchAllPairs(
    IAuxDataMatcherForInvertedLshIndex* matcher, IIdfCalculatorForInvertedLshIndex* idf,
    IInvertedLshMatchIndexCallback* callback)
{
    checkCreated();
    if(withAuxData) {
        // Both sides are this same index, so a pairs filter is passed where Match passes none;
        // which one depends on whether aux data is stored.
        const CMatchSides sides{*this, *this, TPairsFilter::SmallerGroupFirst};
        return CHashTablesMatching<CIdAndAuxData>(auxTables, auxTables, matcher, idf, callback).Run(sides);
    }
    const CMatchSides sides{*this, *this, TPairsFilter::DifferentGroups};
    return CHashTablesMatching<int64_t>(idTables, idTables, nullptr, idf, callback).Run(sides);
}

} // namespace Image
