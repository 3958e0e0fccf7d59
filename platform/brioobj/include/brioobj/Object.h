// IObject, the virtual base of every interface, and CFastObject.
#pragma once
#include "brioobj/Errors.h"
#include <atomic>
#include <cstddef>

namespace BObj {

class CArchive;

// Reference-counted base of every interface. The count changes atomically;
// objects start with a count of zero and are held by CPtr. Copying an object
// never copies its count.
class BOBJ_EXPORT IObject {
public:
    IObject() noexcept : refCount(0) {}
    IObject(const IObject&) noexcept : refCount(0) {}
    IObject& operator=(const IObject&) noexcept { return *this; }
    // First operation: stores or loads the object. The base has no stored
    // form: storing is an internal error, loading raises ERR_BAD_ARCHIVE.
    virtual void Serialize(CArchive& archive);
    // Second operation: destruction.
    virtual ~IObject();

    void AddRef() const noexcept { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release() const noexcept
    {
        if(refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
        }
    }
    int RefCount() const noexcept { return refCount.load(std::memory_order_relaxed); }

    // Objects are allocated with the foundation allocator (the memory manager
    // switched in on the allocating thread); the block remembers its manager.
    static void* operator new(std::size_t size);
    static void operator delete(void* block) noexcept;

private:
    mutable std::atomic<int> refCount;
};

// A reference-counted object with a plain (non-atomic) count: for objects
// that stay on one thread.
class BOBJ_EXPORT CFastObject {
public:
    CFastObject() noexcept = default;
    CFastObject(const CFastObject&) noexcept {}
    CFastObject& operator=(const CFastObject&) noexcept { return *this; }
    virtual ~CFastObject() = default;

    void AddRef() const noexcept { ++refCount; }
    void Release() const noexcept { if(--refCount == 0) delete this; }
    int RefCount() const noexcept { return refCount; }

    static void* operator new(std::size_t size);
    static void operator delete(void* block) noexcept;

private:
    mutable int refCount = 0;
};

} // namespace BObj
