// One LSH table of the in-memory index: a hash map from a key to the list of
// postings of the items with that key. IInvertedIndexTable is the table over
// postings of type T (int64 ids or CIdAndAuxData); CInvertedIndexTable keeps
// its keys in the narrowest unsigned type K that holds the index's key bits
// (KeyTypeBits tells which).
#pragma once
#include "lsh/FlatHashIndex.h"
#include "lsh/InvertedLshMatchIndex.h"
#include "brioobj/Array.h"
#include "brioobj/FastArray.h"
#include <cstdint>

namespace Image {

template<class T>
using CPostingList = BObj::CFastArray<T, 1>;

template<class T>
class IInvertedIndexTable : public virtual BObj::IObject {
public:
    // Appends the posting to the key's list, creating the key when it is new.
    virtual void Add(uint64_t key, const T& posting) = 0;
    virtual bool Has(uint64_t key) const = 0;
    // The key's postings in the order of their Add calls; an absent key is an
    // internal error.
    virtual const CPostingList<T>& Get(uint64_t key) const = 0;
    virtual int GetKeysCount() const = 0;
    // The walk over the keys: every key once, in no particular order. A
    // position is valid until the table changes; -1 ends the walk.
    virtual int GetFirstPosition(uint64_t& key) const = 0;
    virtual int GetNextPosition(int position, uint64_t& key) const = 0;
    // The width in bits of the stored key type.
    virtual int KeyTypeBits() const = 0;
};

template<class K, class T>
class CInvertedIndexTable : public IInvertedIndexTable<T> {
public:
    void Add(uint64_t key, const T& posting) override
    {
        const K storedKey = static_cast<K>(key);
        const int slot = slots.Insert(storedKey, entries.Size());
        if(slot == entries.Size()) {
            entries.SetSize(entries.Size() + 1);
            entries.Last().Key = storedKey;
        }
        entries[slot].Postings.Add(posting);
    }
    bool Has(uint64_t key) const override { return slots.Has(static_cast<K>(key)); }
    const CPostingList<T>& Get(uint64_t key) const override
    {
        const int slot = slots.Find(static_cast<K>(key));
        BObjAssert(slot >= 0);
        return entries[slot].Postings;
    }
    int GetKeysCount() const override { return entries.Size(); }
    int GetFirstPosition(uint64_t& key) const override { return positionOf(0, key); }
    int GetNextPosition(int position, uint64_t& key) const override
    {
        BObjAssert(position >= 0);
        return positionOf(position + 1, key);
    }
    int KeyTypeBits() const override { return static_cast<int>(sizeof(K) * 8); }

private:
    struct CEntry {
        K Key = 0;
        CPostingList<T> Postings;
    };
    // Key -> index of its entry; the entries in the order the keys came.
    CFlatHashIndex<K> slots;
    BObj::CArray<CEntry> entries;

    int positionOf(int position, uint64_t& key) const
    {
        if(position >= entries.Size()) {
            return -1;
        }
        key = entries[position].Key;
        return position;
    }
};

} // namespace Image
