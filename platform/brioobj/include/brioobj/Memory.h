// The foundation allocator and its per-thread memory managers.
#pragma once
#include "brioobj/Types.h"
#include <atomic>
#include <cstddef>
#include <mutex>

namespace BObj {

// A source of memory blocks. Alloc raises the memory exception when it cannot serve.
class BOBJ_EXPORT IMemoryManager {
public:
    virtual ~IMemoryManager() = default;
    virtual void* Alloc(std::size_t size) = 0;
    virtual void Free(void* block) noexcept = 0;
};

// The process default manager (the C heap).
BOBJ_EXPORT IMemoryManager& DefaultMemoryManager();
// The calling thread's current manager.
BOBJ_EXPORT IMemoryManager& CurrentMemoryManager();

// Allocates from the calling thread's current manager; the memory exception
// when exhausted. Each block remembers its manager, so doFree returns it there
// whatever manager is current when it is freed.
BOBJ_EXPORT void* doAlloc(std::size_t size);
// Frees a block of doAlloc; null is ignored.
BOBJ_EXPORT void doFree(void* block) noexcept;

// Replaces the calling thread's current manager for its lifetime.
class BOBJ_EXPORT CMemoryManagerSwitcher {
public:
    explicit CMemoryManagerSwitcher(IMemoryManager* manager);
    ~CMemoryManagerSwitcher();
    CMemoryManagerSwitcher(const CMemoryManagerSwitcher&) = delete;
    CMemoryManagerSwitcher& operator=(const CMemoryManagerSwitcher&) = delete;
    static IMemoryManager* CurrentManager() { return &CurrentMemoryManager(); }
private:
    IMemoryManager* previous;
};

// A manager with a heap of its own: counts its blocks and bytes so that a
// user can see what a load left behind. Thread-safe.
class BOBJ_EXPORT CHeapManager : public IMemoryManager {
public:
    CHeapManager() = default;
    ~CHeapManager() override = default;
    // Prepares the heap; `initialSize` is a hint (0: grow as needed).
    void Create(std::size_t initialSize);
    bool IsCreated() const { return created; }
    void* Alloc(std::size_t size) override;
    void Free(void* block) noexcept override;
    long long BlocksCount() const { return blocks.load(); }
    long long BytesAllocated() const { return bytes.load(); }
private:
    bool created = false;
    std::atomic<long long> blocks{0};
    std::atomic<long long> bytes{0};
};

} // namespace BObj
