// The common body of CMap and CHashTable: entries in a list kept in insertion
// order (so iteration is the same from run to run, whatever the hash values,
// and entries keep their addresses), found through a hash index of their keys.
// Memory comes from the foundation allocator.
#pragma once
#include "brioobj/Allocator.h"
#include "brioobj/HashKey.h"
#include <list>
#include <unordered_map>
#include <utility>

namespace BObj::HashDetail {

// KeyOf::Get(entry) gives the entry's key.
template<class TEntry, class TKey, class KeyOf, class Hash>
class CHashedList {
    using TList = std::list<TEntry, CFoundationAllocator<TEntry>>;
    using TPosition = typename TList::iterator;
    struct CKeyHash {
        std::size_t operator()(const TKey* key) const { return static_cast<DWORD>(Hash::HashKey(*key)); }
    };
    struct CKeyEqual {
        bool operator()(const TKey* a, const TKey* b) const { return Hash::IsEqual(*a, *b); }
    };
    using TIndex = std::unordered_map<const TKey*, TPosition, CKeyHash, CKeyEqual,
        CFoundationAllocator<std::pair<const TKey* const, TPosition>>>;

public:
    CHashedList() = default;
    CHashedList(const CHashedList& other) { copyFrom(other); }
    CHashedList(CHashedList&&) noexcept = default;
    CHashedList& operator=(const CHashedList& other)
    {
        if(this != &other) {
            CHashedList copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    CHashedList& operator=(CHashedList&&) noexcept = default;

    int Size() const noexcept { return static_cast<int>(entries.size()); }
    bool IsEmpty() const noexcept { return entries.empty(); }
    // Prepares the index for about `size` entries (a hint).
    void SetHashTableSize(int size)
    {
        BObjAssert(size >= 0);
        index.reserve(static_cast<std::size_t>(size));
    }

    TEntry* Find(const TKey& key) const
    {
        const auto found = index.find(&key);
        return found == index.end() ? nullptr : &*found->second;
    }
    // Appends a new entry made from `args` unless the key is present; gives
    // the entry with the key and whether it is new.
    template<class... Args>
    std::pair<TEntry*, bool> Insert(const TKey& key, Args&&... args)
    {
        if(TEntry* present = Find(key)) {
            return {present, false};
        }
        entries.emplace_back(std::forward<Args>(args)...);
        try {
            const TPosition position = std::prev(entries.end());
            index.emplace(&KeyOf::Get(*position), position);
        } catch(...) {
            entries.pop_back();
            throw;
        }
        return {&entries.back(), true};
    }
    bool Erase(const TKey& key)
    {
        const auto found = index.find(&key);
        if(found == index.end()) {
            return false;
        }
        const TPosition position = found->second;
        index.erase(found);
        entries.erase(position);
        return true;
    }
    void Clear() noexcept
    {
        index.clear();
        entries.clear();
    }

    auto begin() noexcept { return entries.begin(); }
    auto end() noexcept { return entries.end(); }
    auto begin() const noexcept { return entries.cbegin(); }
    auto end() const noexcept { return entries.cend(); }

private:
    TList entries;
    TIndex index;

    void copyFrom(const CHashedList& other)
    {
        index.reserve(other.index.size());
        for(const TEntry& entry : other.entries) {
            Insert(KeyOf::Get(entry), entry);
        }
    }
};

} // namespace BObj::HashDetail
