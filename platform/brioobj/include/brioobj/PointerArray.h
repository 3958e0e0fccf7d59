// CPointerArray: an array of pointers that owns the objects it points to.
// Removing an element (DeleteAt, DeleteAll, shrinking SetSize, ReplaceAt, the
// destructor) deletes its object; DetachAt hands an object back to the caller.
// Elements may be null.
#pragma once
#include "brioobj/Array.h"

namespace BObj {

template<class T>
class CPointerArray {
public:
    CPointerArray() noexcept = default;
    CPointerArray(const CPointerArray&) = delete;
    CPointerArray& operator=(const CPointerArray&) = delete;
    CPointerArray(CPointerArray&& other) noexcept : items(std::move(other.items)) {}
    CPointerArray& operator=(CPointerArray&& other) noexcept
    {
        if(this != &other) {
            DeleteAll();
            items = std::move(other.items);
        }
        return *this;
    }
    ~CPointerArray() { FreeBuffer(); }

    int Size() const noexcept { return items.Size(); }
    bool IsEmpty() const noexcept { return items.IsEmpty(); }
    int GetBufferSize() const noexcept { return items.GetBufferSize(); }
    T* operator[](int index) const { return items[index]; }
    T* First() const { return items.First(); }
    T* Last() const { return items.Last(); }
    T* const* begin() const noexcept { return items.begin(); }
    T* const* end() const noexcept { return items.end(); }

    // Takes ownership of the object (also when adding fails: it is deleted).
    void Add(T* object) { InsertAt(object, Size()); }
    void InsertAt(T* object, int index)
    {
        try {
            items.InsertAt(object, index);
        } catch(...) {
            delete object;
            throw;
        }
    }
    // Deletes the object at the index and takes the new one in its place.
    void ReplaceAt(T* object, int index)
    {
        T*& slot = slotAt(index, object);
        if(slot != object) {
            delete std::exchange(slot, object);
        }
    }
    // Removes the element without deleting its object; the caller owns it.
    T* DetachAt(int index)
    {
        T* object = items[index];
        items.DeleteAt(index);
        return object;
    }
    // Deletes `count` objects from the index, the last first, and closes the gap.
    void DeleteAt(int index, int count = 1)
    {
        deleteObjects(index, static_cast<long long>(index) + count);
        items.DeleteAt(index, count);
    }
    // Deletes every object, the last first; the buffer stays.
    void DeleteAll() noexcept
    {
        for(int i = items.Size() - 1; i >= 0; --i) {
            delete items[i];
        }
        items.DeleteAll();
    }
    void FreeBuffer() noexcept
    {
        DeleteAll();
        items.FreeBuffer();
    }
    // Grows with null elements or deletes the objects beyond the new count.
    void SetSize(int newSize)
    {
        if(newSize < Size()) {
            DeleteAt(newSize, Size() - newSize);
        } else {
            items.SetSize(newSize);
        }
    }
    void SetBufferSize(int capacity) { items.SetBufferSize(capacity); }
    int Find(const T* object, int from = 0) const { return items.Find(const_cast<T*>(object), from); }

private:
    CArray<T*> items;

    // The checked slot; the incoming object is deleted when the index is bad.
    T*& slotAt(int index, T* incoming)
    {
        if(index < 0 || index >= items.Size()) {
            delete incoming;
        }
        return items[index];
    }
    void deleteObjects(long long from, long long to)
    {
        BObjAssert(from >= 0 && to >= from && to <= items.Size());
        for(long long i = to - 1; i >= from; --i) {
            delete items[static_cast<int>(i)];
            items[static_cast<int>(i)] = nullptr;
        }
    }
};

} // namespace BObj
