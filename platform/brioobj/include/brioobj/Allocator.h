// A standard-library allocator over the foundation allocator, so that the
// nodes of library containers come from the thread's current memory manager
// (each block returns to its own manager when freed).
#pragma once
#include "brioobj/Errors.h"
#include "brioobj/Memory.h"
#include <cstddef>
#include <limits>

namespace BObj {

template<class T>
struct CFoundationAllocator {
    using value_type = T;

    CFoundationAllocator() noexcept = default;
    template<class U>
    CFoundationAllocator(const CFoundationAllocator<U>&) noexcept {}

    T* allocate(std::size_t count)
    {
        if(count > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
            GenerateInternalError(__FILE__, __LINE__);
        }
        return static_cast<T*>(doAlloc(count * sizeof(T)));
    }
    void deallocate(T* block, std::size_t) noexcept { doFree(block); }

    template<class U>
    friend bool operator==(const CFoundationAllocator&, const CFoundationAllocator<U>&) noexcept { return true; }
};

} // namespace BObj
