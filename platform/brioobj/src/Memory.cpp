/*
 * Routes allocations to a memory manager that can be swapped per thread, with the C heap as the
 * default. Each block remembers the manager it came from, so it can be freed after a switch or on
 * another thread. A separate heap class counts its live blocks and bytes. Both schemes put a
 * header before the memory they hand out.
 */
#include "brioobj/Memory.h"
#include "brioobj/Errors.h"
#include <cstdlib>
#include <limits>

namespace BObj {

namespace {

// Every block of doAlloc starts with this header, padded to keep the
// payload aligned for any fundamental type.
struct alignas(std::max_align_t) CBlockHeader {
    IMemoryManager* manager;
};

class CCHeapManager : public IMemoryManager {
public:
    void* Alloc(std::size_t size) override
    {
        // malloc(0) may return null, which would look like a failure, so at least one byte is
        // requested.
        void* block = std::malloc(size == 0 ? 1 : size);
        if(block == nullptr) {
            ThrowMemoryException();
        }
        return block;
    }
    void Free(void* block) noexcept override { std::free(block); }
};

// Null stands for the default manager. Being per thread, a switch on one thread leaves the others
// alone.
thread_local IMemoryManager* currentManager = nullptr;

} // namespace

IMemoryManager& DefaultMemoryManager()
{
    static CCHeapManager* manager = new CCHeapManager; // never destroyed: blocks may outlive statics
    return *manager;
}

IMemoryManager& CurrentMemoryManager()
{
    return currentManager != nullptr ? *currentManager : DefaultMemoryManager();
}

void* doAlloc(std::size_t size)
{
    // Adding the header to a size near the maximum would wrap around to a tiny request.
    if(size > std::numeric_limits<std::size_t>::max() - sizeof(CBlockHeader)) {
        ThrowMemoryException();
    }
    IMemoryManager& manager = CurrentMemoryManager();
    auto* header = static_cast<CBlockHeader*>(manager.Alloc(size + sizeof(CBlockHeader)));
    // Ties the block to its manager, which must therefore live until the block is freed.
    header->manager = &manager;
    return header + 1;
}

void doFree(void* block) noexcept
{
    if(block == nullptr) {
        return;
    }
    CBlockHeader* header = static_cast<CBlockHeader*>(block) - 1;
    header->manager->Free(header);
}

// Switchers nest if they are destroyed in reverse order of creation, as each puts back the manager
// it found.
CMemoryManagerSwitcher::CMemoryManagerSwitcher(IMemoryManager* manager) : previous(currentManager)
{
    currentManager = manager;
}

CMemoryManagerSwitcher::~CMemoryManagerSwitcher()
{
    currentManager = previous;
}

namespace {
struct alignas(std::max_align_t) CHeapBlockHeader {
    std::size_t size;
};
} // namespace

void CHeapManager::Create(std::size_t)
{
    created = true;
}

void* CHeapManager::Alloc(std::size_t size)
{
    if(size > std::numeric_limits<std::size_t>::max() - sizeof(CHeapBlockHeader)) {
        ThrowMemoryException();
    }
    auto* header = static_cast<CHeapBlockHeader*>(std::malloc(size + sizeof(CHeapBlockHeader)));
    if(header == nullptr) {
        ThrowMemoryException();
    }
    // Kept so that Free, which receives only the pointer, can subtract the same amount from the
    // byte count.
    header->size = size;
    blocks.fetch_add(1);
    bytes.fetch_add(static_cast<long long>(size));
    return header + 1;
}

void CHeapManager::Free(void* block) noexcept
{
    if(block == nullptr) {
        return;
    }
    CHeapBlockHeader* header = static_cast<CHeapBlockHeader*>(block) - 1;
    blocks.fetch_sub(1);
    bytes.fetch_sub(static_cast<long long>(header->size));
    std::free(header);
}

} // namespace BObj
