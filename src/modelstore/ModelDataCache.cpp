#include "modelstore/ModelDataCache.h"
#include "modelstore/Mutex.h"
#include "brioobj/CriticalSection.h"
#include "brioobj/Trace.h"
#include <algorithm>
#include <cfloat>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace Zentrope {

using BObj::CPtr;
using BObj::CUnicodeString;
using BObj::IObject;

namespace {

// A load that the calling thread runs now: the key of its store and name,
// and the model's name.
struct CLoadInProgress {
    std::u16string key;
    CUnicodeString name;
};

// The calling thread's loads, the innermost last.
std::vector<CLoadInProgress>& LoadsInProgress()
{
    static thread_local std::vector<CLoadInProgress> loads;
    return loads;
}

// Raises the cycle error for a request of the name, made by the calling
// thread's innermost load, that could only wait for itself.
[[noreturn]] void GenerateLoadCycle(const CUnicodeString& name)
{
    const std::vector<CLoadInProgress>& loads = LoadsInProgress();
    BObj::GenerateCheck(ERR_ZR_MODELDATA_LOAD_CYCLE, name, loads.empty() ? name : loads.back().name);
}

// Which thread holds which shared-load lock and which lock each blocked
// thread waits for, over all caches of the process. A thread about to wait
// follows lock -> holder -> the lock that holder waits for ...; reaching
// itself means the loads wait for each other and would wait forever. A
// thread records its hold before it can wait for anything else, and checks
// and records a wait in one step, so the wait that closes a cycle always
// sees the whole cycle.
class CLoadWaitGraph {
public:
    // Records that the calling thread waits for the lock; false, with
    // nothing recorded, when the lock's holders wait for this thread.
    bool BeginWait(const std::u16string& key)
    {
        const std::thread::id self = std::this_thread::get_id();
        std::lock_guard<std::mutex> guard(lock);
        if(leadsTo(key, self)) {
            return false;
        }
        waits[self] = key;
        return true;
    }
    // The calling thread's wait for the lock has ended: it holds the lock.
    void Acquired(const std::u16string& key)
    {
        const std::thread::id self = std::this_thread::get_id();
        std::lock_guard<std::mutex> guard(lock);
        holders[key] = self;
        waits.erase(self);
    }
    // The calling thread neither waits for nor holds the lock any more.
    void Forget(const std::u16string& key)
    {
        const std::thread::id self = std::this_thread::get_id();
        std::lock_guard<std::mutex> guard(lock);
        const auto held = holders.find(key);
        if(held != holders.end() && held->second == self) {
            holders.erase(held);
        }
        const auto waiting = waits.find(self);
        if(waiting != waits.end() && waiting->second == key) {
            waits.erase(waiting);
        }
    }

private:
    std::mutex lock;
    std::unordered_map<std::u16string, std::thread::id> holders;
    std::unordered_map<std::thread::id, std::u16string> waits;

    bool leadsTo(const std::u16string& key, std::thread::id thread) const
    {
        const std::u16string* current = &key;
        // Each step passes one waiting thread; no chain is longer than all of them.
        for(std::size_t step = 0; step <= waits.size(); step++) {
            const auto held = holders.find(*current);
            if(held == holders.end()) {
                return false;
            }
            if(held->second == thread) {
                return true;
            }
            const auto waiting = waits.find(held->second);
            if(waiting == waits.end()) {
                return false;
            }
            current = &waiting->second;
        }
        return false;
    }
};

CLoadWaitGraph& LoadWaitGraph()
{
    static CLoadWaitGraph* graph = new CLoadWaitGraph; // never destroyed: used until the last thread ends
    return *graph;
}

// Marks a load of a per-thread store or of an uncached model as the calling
// thread's for its lifetime. Raises the cycle error when the thread is
// already running that load, which would otherwise start over and over.
class CThreadLoad {
public:
    CThreadLoad(std::u16string key, const CUnicodeString& name)
    {
        std::vector<CLoadInProgress>& loads = LoadsInProgress();
        for(const CLoadInProgress& load : loads) {
            if(load.key == key) {
                GenerateLoadCycle(name);
            }
        }
        loads.push_back({std::move(key), name});
    }
    ~CThreadLoad() { LoadsInProgress().pop_back(); }
    CThreadLoad(const CThreadLoad&) = delete;
    CThreadLoad& operator=(const CThreadLoad&) = delete;
};

// Holds the named lock of a shared load for its lifetime, known to the wait
// graph, and marks the load as the calling thread's. Raises the cycle error,
// with nothing locked or recorded, instead of waiting for a lock whose
// holder waits for this thread (the thread itself included).
class CSharedLoadLock {
public:
    CSharedLoadLock(CMutex& mutex, const CUnicodeString& name) : key(mutex.Name().Str())
    {
        CLoadWaitGraph& graph = LoadWaitGraph();
        if(!graph.BeginWait(key)) {
            GenerateLoadCycle(name);
        }
        try {
            lock.emplace(mutex);
            graph.Acquired(key);
            LoadsInProgress().push_back({key, name});
        } catch(...) {
            graph.Forget(key);
            lock.reset();
            throw;
        }
    }
    ~CSharedLoadLock()
    {
        LoadsInProgress().pop_back();
        LoadWaitGraph().Forget(key);
        lock.reset();
    }
    CSharedLoadLock(const CSharedLoadLock&) = delete;
    CSharedLoadLock& operator=(const CSharedLoadLock&) = delete;

private:
    const std::u16string key;
    std::optional<CMutexLock> lock;
};

// The key of a load into a store other than the shared one (the store tells
// the cache and the thread).
std::u16string ThreadLoadKey(const void* store, const CUnicodeString& name)
{
    return BObj::Sprintf(u"%p.%ls", store, name.Ptr()).Str();
}

} // namespace

// The lock of the shared structures; shared with every thread entry, so an
// entry can still lock after its cache is gone.
class CModelDataCache::CSharedGuard : public BObj::CCriticalSection, public virtual IObject {};

// The heap of loaded models. Every block counts as a reference to the heap,
// so the heap lives as long as the last object allocated on it, whoever
// holds that object and whenever the cache goes.
class CModelDataCache::CSharedHeap : public BObj::CHeapManager, public virtual IObject {
public:
    void* Alloc(std::size_t size) override
    {
        void* block = CHeapManager::Alloc(size);
        AddRef();
        return block;
    }
    void Free(void* block) noexcept override
    {
        if(block != nullptr) {
            CHeapManager::Free(block);
            Release(); // last: may destroy this heap
        }
    }
};

struct CModelDataCache::CStore {
    CPtr<CSharedHeap> heap;
    // Exact names to objects; a null object is a remembered failure.
    BObj::CMap<CUnicodeString, CPtr<const IObject>> objects;
    // The same names compared as file names.
    BObj::CHashTable<CUnicodeString, CFileNameHash> names;

    void Clear()
    {
        names.DeleteAll();
        objects.DeleteAll();
    }
};

struct CModelDataCache::CThreadData {
    CModelDataCache* owner = nullptr;
    CPtr<CSharedGuard> guard;
    CStore store;
    // Every object this thread obtained, with its least retention value.
    BObj::CMap<CPtr<const IObject>, double> retained;

    CThreadData() = default;
    CThreadData(const CThreadData&) = delete;
    CThreadData& operator=(const CThreadData&) = delete;
    ~CThreadData()
    {
        try {
            if(!guard.IsNull()) {
                BObj::CCriticalSectionLock lock(*guard);
                if(owner != nullptr) {
                    owner->threadRegistry.erase(std::this_thread::get_id());
                }
            }
            retained.DeleteAll();
            store.Clear();
            store.heap = nullptr;
            guard = nullptr;
        } catch(const std::exception& e) {
            BObj::TraceDestructorException("CThreadData", e);
        }
    }
};

// The calling thread's entries, by cache. Entries keep their addresses while
// they exist (the caches' registries point to them); the table and its
// entries go when the thread ends.
struct CModelDataCache::CThreadTable {
    std::unordered_map<const CModelDataCache*, CThreadData> entries;
};

CModelDataCache::CThreadTable& CModelDataCache::threadTable()
{
    static thread_local CThreadTable table;
    return table;
}

CModelDataCache::CModelDataCache() :
    memoryManager(BObj::CMemoryManagerSwitcher::CurrentManager()),
    guard(new CSharedGuard),
    sharedStore(std::make_unique<CStore>())
{
    sharedStore->heap = new CSharedHeap;
    sharedStore->heap->Create(0);
}

CModelDataCache::~CModelDataCache()
{
    try {
        BObj::CMemoryManagerSwitcher switcher(memoryManager);
        {
            BObj::CCriticalSectionLock lock(*guard);
            if(threadRegistry.count(std::this_thread::get_id()) != 0) {
                threadTable().entries.erase(this);
            }
            for(auto& [thread, entry] : threadRegistry) {
                entry->owner = nullptr;
            }
        }
        threadRegistry.clear();
        sharedStore.reset();
        locator = nullptr;
        guard = nullptr;
    } catch(const std::exception& e) {
        BObj::TraceDestructorException("CModelDataCache", e);
    }
}

void CModelDataCache::InitializeLocator(CModelDataLocator&)
{
}

CPtr<CModelDataLocator> CModelDataCache::GetLocator()
{
    BObj::CCriticalSectionLock lock(*guard);
    if(locator.IsNull()) {
        BObj::CMemoryManagerSwitcher switcher(memoryManager);
        CPtr<CModelDataLocator> created = new CModelDataLocator;
        InitializeLocator(*created);
        locator = created;
    }
    return locator;
}

CPtr<CModelDataLocator::ILocation> CModelDataCache::Locate(const CUnicodeString& name)
{
    return GetLocator()->Locate(name);
}

CModelDataCache::CThreadData& CModelDataCache::getThreadData()
{
    auto [position, added] = threadTable().entries.try_emplace(this);
    CThreadData& entry = position->second;
    if(added || entry.owner == nullptr) {
        initThreadData(entry);
    }
    return entry;
}

void CModelDataCache::initThreadData(CThreadData& entry)
{
    entry.retained.DeleteAll();
    entry.store.Clear();
    entry.store.heap = sharedStore->heap;
    entry.guard = guard;
    entry.owner = this;
    BObj::CCriticalSectionLock lock(*guard);
    threadRegistry[std::this_thread::get_id()] = &entry;
}

void CModelDataCache::retain(CThreadData& entry, const CPtr<const IObject>& object, double retention)
{
    if(double* value = entry.retained.Lookup(object)) {
        *value = std::min(*value, retention);
    } else {
        entry.retained.Set(object, retention);
    }
}

bool CModelDataCache::findInStore(CStore& store, const CUnicodeString& name, CPtr<const IObject>& result)
{
    std::unique_lock<BObj::CCriticalSection> lock(*guard, std::defer_lock);
    if(&store == sharedStore.get()) {
        lock.lock();
    }
    const CPtr<const IObject>* found = store.objects.Lookup(name);
    if(found == nullptr) {
        return false;
    }
    result = *found;
    return true;
}

// The first stored object wins; a null result is stored too, so a failed
// load is remembered. A name that equals a stored one as a file name but not
// as a string is refused before anything changes, so the store stays usable.
void CModelDataCache::storeOrAdopt(CStore& store, const CUnicodeString& name, CPtr<const IObject>& result)
{
    std::unique_lock<BObj::CCriticalSection> lock(*guard, std::defer_lock);
    if(&store == sharedStore.get()) {
        lock.lock();
    }
    if(const CPtr<const IObject>* stored = store.objects.Lookup(name)) {
        if(!stored->IsNull()) {
            result = *stored;
        }
        return;
    }
    if(store.names.Has(name)) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    store.objects.Set(name, result);
    store.names.Add(name);
    if(store.names.Size() != store.objects.Size()) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
}

CPtr<const IObject> CModelDataCache::runLoader(const CUnicodeString& name, const TLoader& loader,
    BObj::IMemoryManager* manager)
{
    if(!loader) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    BObj::CMemoryManagerSwitcher switcher(manager);
    return loader(*this, name);
}

BObj::IMemoryManager* CModelDataCache::loaderManager(int flags, CStore& store) const
{
    return (flags & MDC_ConstructionMemoryManager) != 0 ? memoryManager : store.heap.Ptr();
}

CUnicodeString CModelDataCache::mutexName(const CUnicodeString& name) const
{
    CUnicodeString slashed = name;
    slashed.Replace(u"\\", u"/");
    return BObj::Sprintf(u"Kelto.Lexivane.Zentrope.ModelDataLoad.%x.%p.%ls", static_cast<unsigned>(getpid()),
        static_cast<const void*>(this), slashed.Ptr());
}

CPtr<const IObject> CModelDataCache::GetOrLoad(const CUnicodeString& name, int flags, const TLoader& loader,
    double retention)
{
    BObj::CMemoryManagerSwitcher switcher(memoryManager);
    const double r = (flags & MDC_LowestRetention) != 0 ? -DBL_MAX : retention;
    CPtr<const IObject> result;
    if((flags & MDC_NoCache) != 0) {
        CStore& store = (flags & MDC_PerThread) != 0 ? getThreadData().store : *sharedStore;
        if(!findInStore(store, name, result)) {
            const CThreadLoad loading(ThreadLoadKey(&store, name), name);
            result = runLoader(name, loader, loaderManager(flags, store));
        }
    } else if((flags & MDC_PerThread) != 0) {
        CThreadData& entry = getThreadData();
        if(!findInStore(entry.store, name, result)) {
            {
                const CThreadLoad loading(ThreadLoadKey(&entry.store, name), name);
                result = runLoader(name, loader, loaderManager(flags, entry.store));
            }
            storeOrAdopt(entry.store, name, result);
        }
        if(!result.IsNull()) {
            retain(entry, result, r);
        }
    } else {
        if(!findInStore(*sharedStore, name, result)) {
            CMutex mutex(mutexName(name));
            const CSharedLoadLock lock(mutex, name);
            if(!findInStore(*sharedStore, name, result)) {
                result = runLoader(name, loader, loaderManager(flags, *sharedStore));
                storeOrAdopt(*sharedStore, name, result);
            }
        }
        if(!result.IsNull()) {
            retain(getThreadData(), result, r);
        }
    }
    if(result.IsNull() && (flags & MDC_AllowNull) == 0) {
        BObj::ThrowFileException(BObj::FE_NotFound, name);
    }
    return result;
}

void CModelDataCache::purgeStore(CStore& store)
{
    for(;;) {
        std::vector<CPtr<const IObject>> removed;
        {
            std::unique_lock<BObj::CCriticalSection> lock(*guard, std::defer_lock);
            if(&store == sharedStore.get()) {
                lock.lock();
            }
            std::vector<CUnicodeString> unused;
            for(const auto& entry : store.objects) {
                if(entry.Value.IsNull() || entry.Value->RefCount() == 1) {
                    unused.push_back(entry.Key);
                }
            }
            for(const CUnicodeString& name : unused) {
                removed.push_back(store.objects.Get(name));
                store.objects.Delete(name);
                store.names.Delete(name);
            }
            if(store.names.Size() != store.objects.Size()) {
                BObj::GenerateInternalError(__FILE__, __LINE__);
            }
        }
        if(removed.empty()) {
            return;
        }
        while(!removed.empty()) {
            removed.pop_back();
        }
    }
}

void CModelDataCache::ReleaseUnused()
{
    BObj::CMemoryManagerSwitcher switcher(memoryManager);
    CThreadTable& table = threadTable();
    const auto found = table.entries.find(this);
    if(found != table.entries.end() && found->second.owner == this) {
        CThreadData& entry = found->second;
        std::vector<CPtr<const IObject>> dropped;
        for(const auto& record : entry.retained) {
            if(!(record.Value < -DBL_MAX)) {
                dropped.push_back(record.Key);
            }
        }
        for(const CPtr<const IObject>& object : dropped) {
            entry.retained.Delete(object);
        }
        dropped.clear();
        purgeStore(entry.store);
        if(entry.retained.IsEmpty() && entry.store.objects.IsEmpty()) {
            if(!entry.store.names.IsEmpty()) {
                BObj::GenerateInternalError(__FILE__, __LINE__);
            }
            table.entries.erase(found);
        }
    }
    purgeStore(*sharedStore);
}

} // namespace Zentrope
