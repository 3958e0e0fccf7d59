// CHashTable: a hash set of values. Values are iterated in the order in which
// they were added. Hashing and equality come from the hash class (HashKey.h).
#pragma once
#include "brioobj/HashedList.h"

namespace BObj {

template<class T, class Hash = CDefaultHash<T>>
class CHashTable {
public:
    CHashTable() = default;
    // `hashSize` prepares the index (a hint, such as 31).
    explicit CHashTable(int hashSize) { SetHashTableSize(hashSize); }

    int Size() const noexcept { return values.Size(); }
    bool IsEmpty() const noexcept { return values.IsEmpty(); }
    void SetHashTableSize(int size) { values.SetHashTableSize(size); }

    // Adds the value; false (the set unchanged) when an equal value is present.
    bool Add(const T& value) { return values.Insert(value, value).second; }
    bool Has(const T& value) const { return values.Find(value) != nullptr; }
    // The stored value equal to the given one, or null.
    const T* Lookup(const T& value) const { return values.Find(value); }
    // Removes the value; false when absent.
    bool Delete(const T& value) { return values.Erase(value); }
    void DeleteAll() noexcept { values.Clear(); }

    auto begin() const noexcept { return values.begin(); }
    auto end() const noexcept { return values.end(); }

private:
    struct CKeyOf {
        static const T& Get(const T& value) noexcept { return value; }
    };
    HashDetail::CHashedList<T, T, CKeyOf, Hash> values;
};

} // namespace BObj
