// The common body of CArray and CFastArray: a growable array of T with a
// signed 32-bit count and capacity, elements in a block of the foundation
// allocator, and the first InlineCount elements kept inside the object.
//
// Growth: whenever room for `needed` elements exceeds the capacity, the new
// capacity is capacity + max(needed - capacity, max(capacity / 2, MinStep)),
// at most INT_MAX; the elements move to the new block. Elements keep their
// order in every operation. Index and range errors are internal errors.
#pragma once
#include "brioobj/ArrayElements.h"
#include <functional>
#include <initializer_list>

namespace BObj {

// The index answered by Find when the value is absent.
constexpr int NotFound = -1;

namespace ArrayDetail {

template<class T, int N>
struct CInlineElements {
    alignas(T) unsigned char bytes[N * sizeof(T)];
    T* Ptr() noexcept { return reinterpret_cast<T*>(bytes); }
};

template<class T>
struct CInlineElements<T, 0> {
    T* Ptr() noexcept { return nullptr; }
};

template<class T, int InlineCount, int MinStep>
class CArrayCore {
    static_assert(InlineCount >= 0 && MinStep >= 1);
public:
    using TElement = T;

    CArrayCore() noexcept : data(inlinePtr()), size(0), capacity(InlineCount) {}
    CArrayCore(std::initializer_list<T> items) : CArrayCore() { Add(items.begin(), static_cast<int>(items.size())); }
    CArrayCore(const CArrayCore& other) : CArrayCore() { Add(other.data, other.size); }
    CArrayCore(CArrayCore&& other) noexcept : CArrayCore() { takeFrom(other); }
    ~CArrayCore() { FreeBuffer(); }

    CArrayCore& operator=(const CArrayCore& other)
    {
        if(this != &other) {
            CArrayCore copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    CArrayCore& operator=(CArrayCore&& other) noexcept
    {
        if(this != &other) {
            FreeBuffer();
            takeFrom(other);
        }
        return *this;
    }

    int Size() const noexcept { return size; }
    int GetBufferSize() const noexcept { return capacity; }
    bool IsEmpty() const noexcept { return size == 0; }
    T* GetPtr() noexcept { return size == 0 ? nullptr : data; }
    const T* GetPtr() const noexcept { return size == 0 ? nullptr : data; }

    T& operator[](int index) { checkIndex(index); return data[index]; }
    const T& operator[](int index) const { checkIndex(index); return data[index]; }
    T& First() { checkIndex(0); return data[0]; }
    const T& First() const { checkIndex(0); return data[0]; }
    T& Last() { checkIndex(size - 1); return data[size - 1]; }
    const T& Last() const { checkIndex(size - 1); return data[size - 1]; }

    T* begin() noexcept { return data; }
    T* end() noexcept { return data + size; }
    const T* begin() const noexcept { return data; }
    const T* end() const noexcept { return data + size; }

    // Appends one element.
    void Add(const T& value)
    {
        if(size < capacity) {
            ::new(static_cast<void*>(data + size)) T(value);
            ++size;
        } else {
            T copy(value); // `value` may live in the block that growing frees
            Add(std::move(copy));
        }
    }
    void Add(T&& value)
    {
        if(size == capacity) {
            T moved(std::move(value));
            Grow(checkedSum(size, 1));
            ::new(static_cast<void*>(data + size)) T(std::move(moved));
        } else {
            ::new(static_cast<void*>(data + size)) T(std::move(value));
        }
        ++size;
    }
    // Appends `count` copies of the value.
    void Add(const T& value, int count) { InsertAt(value, size, count); }
    // Appends `count` elements copied from `items`.
    void Add(const T* items, int count) { InsertItemsAt(size, items, count); }
    void Add(const CArrayCore& other) { InsertArrayAt(size, other); }

    // Inserts `count` copies of the value before the element at `index`
    // (0 <= index <= Size()); nothing for count <= 0.
    void InsertAt(const T& value, int index, int count = 1)
    {
        checkInsertIndex(index);
        if(count <= 0) {
            return;
        }
        T copy(value);
        InsertSpace(index, count);
        fillGap(index, count, [&](T* gap) { FillCopies(gap, count, copy); });
    }
    void InsertAt(T&& value, int index)
    {
        checkInsertIndex(index);
        T moved(std::move(value));
        InsertSpace(index, 1);
        ::new(static_cast<void*>(data + index)) T(std::move(moved));
        ++size;
    }
    // Inserts `count` elements copied from `items` before `index`.
    void InsertItemsAt(int index, const T* items, int count)
    {
        checkInsertIndex(index);
        BObjAssert(count >= 0 && (count == 0 || items != nullptr));
        if(count == 0) {
            return;
        }
        if(isInside(items)) {
            CArrayCore copy;
            copy.Add(items, count);
            InsertItemsAt(index, copy.data, count);
            return;
        }
        InsertSpace(index, count);
        fillGap(index, count, [&](T* gap) { CopyConstruct(gap, items, count); });
    }
    // Inserts every element of another array before `index`.
    void InsertArrayAt(int index, const CArrayCore& other) { InsertItemsAt(index, other.data, other.size); }

    // Removes `count` elements from `index`: they are destroyed last first,
    // then the tail moves down. Nothing for count 0.
    void DeleteAt(int index, int count = 1)
    {
        checkRange(index, static_cast<long long>(index) + count);
        if(count == 0) {
            return;
        }
        DestroyBackward(data + index, count);
        Relocate(data + index, data + index + count, size - index - count);
        size -= count;
    }
    void DeleteLast() { DeleteAt(size - 1); }
    // Destroys every element, the last first; the count becomes 0 and the
    // block stays.
    void DeleteAll() noexcept
    {
        DestroyBackward(data, size);
        size = 0;
    }
    // Destroys every element and frees the block: count and capacity 0 (the
    // inline capacity for a fast array).
    void FreeBuffer() noexcept
    {
        DeleteAll();
        if(data != inlinePtr()) {
            FreeElements(data);
        }
        data = inlinePtr();
        capacity = InlineCount;
    }
    // Resets the elements at [from, to) to their empty value (null pointers,
    // empty strings, freed inner arrays), the last first; the count stays.
    void DestroyElements(int from, int to)
    {
        checkRange(from, to);
        for(int i = to - 1; i >= from; --i) {
            data[i] = T();
        }
    }
    // Releases the elements at to-1 down to from (null pointers remain); the
    // count stays. Nothing when to <= from.
    void ReleaseRange(int from, int to)
    {
        if(to > from) {
            DestroyElements(from, to);
        }
    }

    // Grows with value-initialised elements (zero, empty) or destroys the
    // elements beyond the new count, the last first.
    void SetSize(int newSize)
    {
        BObjAssert(newSize >= 0);
        if(newSize > size) {
            Grow(newSize);
            ValueInitialize(data + size, newSize - size);
        } else {
            DestroyBackward(data + newSize, size - newSize);
        }
        size = newSize;
    }
    // Reallocates to exactly `newCapacity` elements (not below the count),
    // keeping the elements; a capacity within the inline part returns to it.
    void SetBufferSize(int newCapacity)
    {
        BObjAssert(newCapacity >= size);
        reallocate(newCapacity);
    }
    // Makes room for `needed` elements by the growth rule.
    void Grow(int needed)
    {
        BObjAssert(needed >= 0);
        if(needed > capacity) {
            reallocate(GrownCapacity(capacity, needed, MinStep));
        }
    }

    // The index of the first element equal to the value at or after `from`, or NotFound.
    int Find(const T& value, int from = 0) const
    {
        for(int i = std::max(from, 0); i < size; ++i) {
            if(data[i] == value) {
                return i;
            }
        }
        return NotFound;
    }
    bool Has(const T& value) const { return Find(value) != NotFound; }

    void CopyTo(CArrayCore& dest) const { if(&dest != this) dest = *this; }
    void MoveTo(CArrayCore& dest) noexcept { if(&dest != this) dest = std::move(*this); }
    void Swap(CArrayCore& other) noexcept
    {
        CArrayCore held(std::move(other));
        other = std::move(*this);
        *this = std::move(held);
    }

    friend bool operator==(const CArrayCore& a, const CArrayCore& b)
    {
        if(a.size != b.size) {
            return false;
        }
        for(int i = 0; i < a.size; ++i) {
            if(!(a.data[i] == b.data[i])) {
                return false;
            }
        }
        return true;
    }

private:
    T* data;
    int size;
    int capacity;
    [[no_unique_address]] CInlineElements<T, InlineCount> inlineElements;

    T* inlinePtr() noexcept { return inlineElements.Ptr(); }

    static int checkedSum(int a, int b)
    {
        const long long sum = static_cast<long long>(a) + b;
        if(sum > INT_MAX) {
            GenerateInternalError(__FILE__, __LINE__);
        }
        return static_cast<int>(sum);
    }
    void checkIndex(int index) const
    {
        if(index < 0 || index >= size) {
            GenerateInternalError(__FILE__, __LINE__);
        }
    }
    void checkInsertIndex(int index) const
    {
        if(index < 0 || index > size) {
            GenerateInternalError(__FILE__, __LINE__);
        }
    }
    void checkRange(long long from, long long to) const
    {
        if(from < 0 || to < from || to > size) {
            GenerateInternalError(__FILE__, __LINE__);
        }
    }
    bool isInside(const T* p) const noexcept
    {
        return std::less_equal<const T*>()(data, p) && std::less<const T*>()(p, data + size);
    }

    // Makes room for `count` elements at `index` and moves the tail up; the
    // count is unchanged until the caller fills the gap.
    void InsertSpace(int index, int count)
    {
        Grow(checkedSum(size, count));
        Relocate(data + index + count, data + index, size - index);
    }
    // Fills the gap made by InsertSpace and counts its elements; when filling
    // throws, the tail moves back and the array is as before.
    template<class Fill>
    void fillGap(int index, int count, Fill&& fill)
    {
        try {
            fill(data + index);
        } catch(...) {
            Relocate(data + index, data + index + count, size - index);
            throw;
        }
        size += count;
    }

    void reallocate(int newCapacity)
    {
        T* target = newCapacity <= InlineCount ? inlinePtr() : AllocateElements<T>(newCapacity);
        if(target != data) {
            Relocate(target, data, size);
            if(data != inlinePtr()) {
                FreeElements(data);
            }
            data = target;
        }
        capacity = newCapacity <= InlineCount ? InlineCount : newCapacity;
    }

    // Takes the elements of `other` (which must hold none of ours); `other` is left empty.
    void takeFrom(CArrayCore& other) noexcept
    {
        if(other.data == other.inlinePtr()) {
            if(other.size > 0) {
                Relocate(inlinePtr(), other.data, other.size);
            }
            data = inlinePtr();
            capacity = InlineCount;
        } else {
            data = other.data;
            capacity = other.capacity;
        }
        size = other.size;
        other.data = other.inlinePtr();
        other.size = 0;
        other.capacity = InlineCount;
    }
};

} // namespace ArrayDetail
} // namespace BObj
