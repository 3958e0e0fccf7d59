// Element handling shared by the growable arrays: allocation with the
// foundation allocator, the growth rule, and construction, destruction and
// relocation of element ranges in raw storage.
#pragma once
#include "brioobj/Errors.h"
#include "brioobj/Memory.h"
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace BObj::ArrayDetail {

// The capacity that holds `needed` elements: capacity + max(needed - capacity,
// max(capacity / 2, minStep)), limited to INT_MAX. Callers ask only when
// needed > capacity.
constexpr int GrownCapacity(int capacity, int needed, int minStep) noexcept
{
    const long long step = std::max<long long>(static_cast<long long>(needed) - capacity,
        std::max(capacity / 2, minStep));
    return static_cast<int>(std::min<long long>(capacity + step, INT_MAX));
}

// A block for `capacity` elements; a byte size beyond the addressable range is
// an internal error.
template<class T>
T* AllocateElements(int capacity)
{
    static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned array elements");
    if(capacity < 0 || static_cast<std::size_t>(capacity) > PTRDIFF_MAX / sizeof(T)) {
        GenerateInternalError(__FILE__, __LINE__);
    }
    if(capacity == 0) {
        return nullptr;
    }
    return static_cast<T*>(doAlloc(static_cast<std::size_t>(capacity) * sizeof(T)));
}

template<class T>
void FreeElements(T* block) noexcept
{
    doFree(block);
}

// Destroys `count` elements, the last first.
template<class T>
void DestroyBackward(T* first, int count) noexcept
{
    if constexpr(!std::is_trivially_destructible_v<T>) {
        for(int i = count - 1; i >= 0; --i) {
            first[i].~T();
        }
    }
}

// Moves `count` live elements from `src` to raw storage at `dst`, leaving the
// source storage raw; the ranges may overlap.
template<class T>
void Relocate(T* dst, T* src, int count) noexcept
{
    if(count <= 0 || dst == src) {
        return;
    }
    if constexpr(std::is_trivially_copyable_v<T>) {
        std::memmove(static_cast<void*>(dst), static_cast<const void*>(src), static_cast<std::size_t>(count) * sizeof(T));
    } else if(dst < src) {
        for(int i = 0; i < count; ++i) {
            ::new(static_cast<void*>(dst + i)) T(std::move(src[i]));
            src[i].~T();
        }
    } else {
        for(int i = count - 1; i >= 0; --i) {
            ::new(static_cast<void*>(dst + i)) T(std::move(src[i]));
            src[i].~T();
        }
    }
}

// Constructs elements at [first, first + count) with make(place, i); when one
// construction throws, the ones made are destroyed and the exception passes on.
template<class T, class Make>
void ConstructRange(T* first, int count, Make&& make)
{
    int made = 0;
    try {
        for(; made < count; ++made) {
            make(static_cast<void*>(first + made), made);
        }
    } catch(...) {
        DestroyBackward(first, made);
        throw;
    }
}

// Value-initialised elements: zero for arithmetic types and points, empty for
// strings, pointers and arrays.
template<class T>
void ValueInitialize(T* first, int count)
{
    if constexpr(std::is_trivially_default_constructible_v<T> && std::is_trivially_copyable_v<T>) {
        if(count > 0) {
            std::memset(static_cast<void*>(first), 0, static_cast<std::size_t>(count) * sizeof(T));
        }
    } else {
        ConstructRange(first, count, [](void* place, int) { ::new(place) T(); });
    }
}

template<class T>
void FillCopies(T* first, int count, const T& value)
{
    ConstructRange(first, count, [&value](void* place, int) { ::new(place) T(value); });
}

template<class T>
void CopyConstruct(T* first, const T* source, int count)
{
    if constexpr(std::is_trivially_copyable_v<T>) {
        if(count > 0) {
            std::memcpy(static_cast<void*>(first), static_cast<const void*>(source), static_cast<std::size_t>(count) * sizeof(T));
        }
    } else {
        ConstructRange(first, count, [source](void* place, int i) { ::new(place) T(source[i]); });
    }
}

} // namespace BObj::ArrayDetail
