// CMap: a hash map from keys to values (unique keys). Entries are iterated in
// the order in which their keys were first added; replacing a value keeps the
// entry's place. Hashing and equality come from the hash class (HashKey.h).
#pragma once
#include "brioobj/HashedList.h"

namespace BObj {

template<class K, class V>
struct CMapEntry {
    template<class... Args>
    explicit CMapEntry(const K& key, Args&&... value) : Key(key), Value(std::forward<Args>(value)...) {}
    const K Key;
    V Value;
};

template<class K, class V, class Hash = CDefaultHash<K>>
class CMap {
public:
    using TEntry = CMapEntry<K, V>;

    CMap() = default;
    // `hashSize` prepares the index (a hint, such as 31).
    explicit CMap(int hashSize) { SetHashTableSize(hashSize); }

    int Size() const noexcept { return entries.Size(); }
    bool IsEmpty() const noexcept { return entries.IsEmpty(); }
    void SetHashTableSize(int size) { entries.SetHashTableSize(size); }

    bool Has(const K& key) const { return entries.Find(key) != nullptr; }
    // The value of the key, or null.
    V* Lookup(const K& key) { return value(entries.Find(key)); }
    const V* Lookup(const K& key) const { return value(entries.Find(key)); }
    // Copies the value of the key into `result`; false (result untouched) when absent.
    bool Lookup(const K& key, V& result) const
    {
        const V* found = Lookup(key);
        if(found != nullptr) {
            result = *found;
        }
        return found != nullptr;
    }
    // The value of a present key; an absent key is an internal error.
    V& Get(const K& key) { return checked(Lookup(key)); }
    const V& Get(const K& key) const { return checked(Lookup(key)); }
    // The value of the key, added value-initialised when absent.
    V& GetOrCreateValue(const K& key) { return entries.Insert(key, key).first->Value; }

    // Adds the entry or replaces the value of a present key.
    template<class U>
    void Set(const K& key, U&& newValue)
    {
        auto [entry, added] = entries.Insert(key, key, std::forward<U>(newValue));
        if(!added) {
            entry->Value = std::forward<U>(newValue);
        }
    }
    // Removes the key's entry; false when absent.
    bool Delete(const K& key) { return entries.Erase(key); }
    void DeleteAll() noexcept { entries.Clear(); }

    // Entries (Key, Value) in insertion order.
    auto begin() noexcept { return entries.begin(); }
    auto end() noexcept { return entries.end(); }
    auto begin() const noexcept { return entries.begin(); }
    auto end() const noexcept { return entries.end(); }

private:
    struct CKeyOf {
        static const K& Get(const TEntry& entry) noexcept { return entry.Key; }
    };
    HashDetail::CHashedList<TEntry, K, CKeyOf, Hash> entries;

    static V* value(TEntry* entry) noexcept { return entry == nullptr ? nullptr : &entry->Value; }
    template<class X>
    static X& checked(X* found)
    {
        if(found == nullptr) {
            GenerateInternalError(__FILE__, __LINE__);
        }
        return *found;
    }
};

} // namespace BObj
