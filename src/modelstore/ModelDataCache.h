// The model data cache: loads each model at most once, per process (shared
// store) or per thread (each thread's own store), and hands the loaded
// object to every caller that names it again. Objects nobody else holds are
// dropped only by ReleaseUnused.
#pragma once
#include "modelstore/ModelDataLocator.h"
#include "brioobj/Memory.h"
#include <functional>
#include <thread>
#include <unordered_map>

namespace Zentrope {

class CModelDataCache {
public:
    // Flags of GetOrLoad; any combination.
    enum TFlags {
        // No effect; every caller of the patterns manager sets it.
        MDC_Default = 1,
        // The calling thread's own store: no lock, no named mutex.
        MDC_PerThread = 2,
        // Look up, but never store: an absent name is loaded on every call.
        MDC_NoCache = 4,
        // Retention -DBL_MAX instead of the argument.
        MDC_LowestRetention = 8,
        // The loader runs with the memory manager that was current when the
        // cache was built instead of the cache's heap.
        MDC_ConstructionMemoryManager = 16,
        // A null result is returned as null instead of raising the file exception.
        MDC_AllowNull = 32,
    };

    // Loads the model of the name, normally through cache.Locate(name); null when there is none.
    using TLoader = std::function<BObj::CPtr<BObj::IObject>(CModelDataCache& cache, const BObj::CUnicodeString& name)>;

    CModelDataCache();
    virtual ~CModelDataCache();
    CModelDataCache(const CModelDataCache&) = delete;
    CModelDataCache& operator=(const CModelDataCache&) = delete;

    // The cached object of the name, loading it first when the chosen store
    // lacks it. A missing object (also one whose load failed earlier) raises
    // the file exception FE_NotFound with the name, unless MDC_AllowNull.
    // Names are compared exactly; spelling one file two ways (letter case,
    // '\' against '/') in one store is an internal error.
    // Loaders may ask for other models. A request that could only wait for
    // itself raises ERR_ZR_MODELDATA_LOAD_CYCLE instead: a thread asking for
    // a model it is loading (directly or through other loads), or a shared
    // load whose lock is held by a thread that waits, through other loads,
    // for the calling thread. Exactly the request that closes such a cycle
    // fails; the other loads go on once its locks are released. Like any
    // loader exception, the error stores nothing, so a later request loads
    // the model again (only a null result is remembered as a failure).
    BObj::CPtr<const BObj::IObject> GetOrLoad(const BObj::CUnicodeString& name, int flags, const TLoader& loader,
        double retention);
    // The location of the name in the packages, or null.
    BObj::CPtr<CModelDataLocator::ILocation> Locate(const BObj::CUnicodeString& name);
    // The locator, built and filled (InitializeLocator) on first use.
    BObj::CPtr<CModelDataLocator> GetLocator();
    // Drops what only the cache holds: the calling thread's records and
    // store, then the shared store; repeated until nothing more goes, so an
    // object holding another cached object frees both.
    void ReleaseUnused();

protected:
    // Called once, under the cache's lock, with the new locator: adds its packages.
    virtual void InitializeLocator(CModelDataLocator& locator);

private:
    class CSharedGuard;
    class CSharedHeap;
    struct CStore;
    struct CThreadData;
    struct CThreadTable;
    friend struct CThreadData;

    BObj::IMemoryManager* const memoryManager;
    BObj::CPtr<CSharedGuard> guard;
    BObj::CPtr<CModelDataLocator> locator;
    std::unique_ptr<CStore> sharedStore;
    std::unordered_map<std::thread::id, CThreadData*> threadRegistry;

    // The calling thread's entries of all caches.
    static CThreadTable& threadTable();
    CThreadData& getThreadData();
    static void retain(CThreadData& entry, const BObj::CPtr<const BObj::IObject>& object, double retention);
    void initThreadData(CThreadData& entry);
    bool findInStore(CStore& store, const BObj::CUnicodeString& name, BObj::CPtr<const BObj::IObject>& result);
    void storeOrAdopt(CStore& store, const BObj::CUnicodeString& name, BObj::CPtr<const BObj::IObject>& result);
    BObj::CPtr<const BObj::IObject> runLoader(const BObj::CUnicodeString& name, const TLoader& loader,
        BObj::IMemoryManager* manager);
    BObj::IMemoryManager* loaderManager(int flags, CStore& store) const;
    void purgeStore(CStore& store);
    BObj::CUnicodeString mutexName(const BObj::CUnicodeString& name) const;
};

} // namespace Zentrope
