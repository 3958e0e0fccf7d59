/*
 * Exercises CModelDataCache with loader callbacks that build small test models, so that no real
 * model file is needed. Loaders count their calls and models count themselves, which lets a test
 * tell a cached answer from a new load, and a freed object from one that merely left the cache.
 * Rules that hold for both the shared and the per-thread mode are checked in a loop over the two.
 * Tests of simultaneous use start their threads behind one gate, and the cycle test runs its body
 * under a watchdog.
 */
#include "modelstore/ModelDataCache.h"
#include "support/TempFolder.h"
#include "brioobj/File.h"
#include "support/ErrorChecks.h"
#include "Watchdog.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Zentrope;
using BObj::CPtr;
using BObj::CUnicodeString;
using BObj::IObject;

namespace {

// Counts the CTestModel objects in the whole process, from whatever thread makes or destroys them.
// Tests compare it with the value read at their start, not with zero.
std::atomic<int> modelsAlive{0};

// A model may hold another one in "inner" and so keeps it alive: the inner object can be freed
// only after the outer one has let go of it.
class CTestModel : public IObject {
public:
    // The payload repeats the value 1000 times, so its first and last elements are equal as long
    // as its memory is intact; ValueOf relies on this.
    explicit CTestModel(int modelValue) : value(modelValue), payload(1000, modelValue) { modelsAlive++; }
    ~CTestModel() override { modelsAlive--; }
    const int value;
    const std::vector<int> payload; // allocations of the model live on the cache's heap
    CPtr<const IObject> inner;
};

// Returns the model's value by a route that also reads both ends of the payload: for a model of 7
// this is 7 + 7 - 7 = 7. Reading the payload makes the tests touch the heap memory behind the
// object, not just the object. An object of another type records a failure and gives -1.
int ValueOf(const CPtr<const IObject>& object)
{
    const auto* model = dynamic_cast<const CTestModel*>(object.Ptr());
    EXPECT_NE(model, nullptr);
    return model == nullptr ? -1 : model->value + model->payload.back() - model->payload.front();
}

// A loader that counts its calls and makes a model of the given value (or none).
struct CCountingLoader {
    // Shared with the loaders made by operator(), which copy the pointer, so calls from several
    // threads and from separately made loaders add up in one counter.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    int value = 1;
    bool fails = false;
    std::chrono::milliseconds delay{0};

    // Value, failure flag and delay are copied into the loader when it is made, so changing the
    // fields later affects just the loaders made afterwards.
    CModelDataCache::TLoader operator()() const
    {
        return [calls = calls, value = value, fails = fails, delay = delay](CModelDataCache&, const CUnicodeString&) {
            ++*calls;
            std::this_thread::sleep_for(delay);
            // A null result is how a loader says that there is no such model; throwing is a
            // different outcome, with its own test below.
            return fails ? CPtr<IObject>() : CPtr<IObject>(new CTestModel(value));
        };
    }
    int Calls() const { return calls->load(); }
};

constexpr int Shared = CModelDataCache::MDC_Default;
constexpr int PerThread = CModelDataCache::MDC_Default | CModelDataCache::MDC_PerThread;

// Starts the threads together and joins them.
template<class TBody>
void RunThreads(int count, TBody body)
{
    // The lambdas refer to these locals by reference, which is valid because the function joins
    // the threads before it returns. The index is captured by value, since the loop goes on
    // changing it.
    std::mutex lock;
    std::condition_variable started;
    bool go = false;
    std::vector<std::thread> threads;
    for(int i = 0; i < count; i++) {
        threads.emplace_back([&, i] {
            {
                std::unique_lock<std::mutex> wait(lock);
                // The predicate covers a thread that gets here after notify_all: it finds "go"
                // already true and does not sleep.
                started.wait(wait, [&] { return go; });
            }
            // Called after the inner scope has released the lock; otherwise the bodies would run
            // one after another and test nothing about simultaneous calls.
            body(i);
        });
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        go = true;
    }
    started.notify_all();
    for(std::thread& thread : threads) {
        thread.join();
    }
}

} // namespace

TEST(ModelDataCache, SharedLoadRunsOnceForThreadsAskingAtOnce)
{
    CModelDataCache cache;
    CCountingLoader loader;
    // Keeps the first load running long enough for the other threads to ask for the same name
    // before it ends.
    loader.delay = std::chrono::milliseconds(30);
    std::vector<const IObject*> seen(8);
    RunThreads(8, [&](int i) {
        // Each thread writes its own element, so the vector needs no lock. Raw pointers suffice
        // because the cache itself still holds the object when they are compared.
        seen[static_cast<std::size_t>(i)] = cache.GetOrLoad(u"shared.bin", Shared, loader(), 0.0).Ptr();
    });
    EXPECT_EQ(loader.Calls(), 1);
    for(const IObject* object : seen) {
        EXPECT_EQ(object, seen[0]);
    }
    EXPECT_EQ(cache.GetOrLoad(u"shared.bin", Shared, loader(), 0.0).Ptr(), seen[0]);
}

TEST(ModelDataCache, PerThreadModeGivesEachThreadItsOwnObject)
{
    CModelDataCache cache;
    CCountingLoader loader;
    // Holding the objects past the end of their threads keeps them alive together, so different
    // addresses really mean different objects and not reused memory.
    std::vector<CPtr<const IObject>> held(4);
    RunThreads(4, [&](int i) {
        const CPtr<const IObject> first = cache.GetOrLoad(u"net.bin", PerThread, loader(), 0.0);
        EXPECT_EQ(cache.GetOrLoad(u"net.bin", PerThread, loader(), 0.0), first);
        held[static_cast<std::size_t>(i)] = first;
    });
    // Eight requests, two from each thread, but one load per thread.
    EXPECT_EQ(loader.Calls(), 4);
    for(std::size_t i = 1; i < held.size(); i++) {
        EXPECT_NE(held[i], held[0]);
        EXPECT_EQ(ValueOf(held[i]), 1); // the thread's entries are gone, the objects stay valid
    }
}

TEST(ModelDataCache, FailedLoadIsRememberedUntilReleaseUnused)
{
    for(int mode : {Shared, PerThread}) {
        SCOPED_TRACE(mode);
        CModelDataCache cache;
        CCountingLoader loader;
        loader.fails = true;
        // The first attempt runs the loader; the second gets the same exception from the
        // remembered failure, so the count stays at 1.
        for(int attempt = 0; attempt < 2; attempt++) {
            try {
                cache.GetOrLoad(u"absent.bin", mode, loader(), 0.0);
                ADD_FAILURE() << "no exception";
            } catch(const BObj::CFileException& e) {
                EXPECT_EQ(e.Type(), BObj::FE_NotFound);
                EXPECT_EQ(e.FileName(), CUnicodeString(u"absent.bin"));
            }
        }
        EXPECT_EQ(loader.Calls(), 1);
        // This flag changes how the remembered failure is reported, null instead of an exception,
        // and does not cause a new load.
        const int allowNull = mode | CModelDataCache::MDC_AllowNull;
        EXPECT_TRUE(cache.GetOrLoad(u"absent.bin", allowNull, loader(), 0.0).IsNull());
        EXPECT_EQ(loader.Calls(), 1);

        // Drops the remembered failure too, so the next request runs the loader a second time.
        cache.ReleaseUnused();
        EXPECT_TRUE(cache.GetOrLoad(u"absent.bin", allowNull, loader(), 0.0).IsNull());
        EXPECT_EQ(loader.Calls(), 2);
    }
}

TEST(ModelDataCache, ReleaseUnusedKeepsHeldObjectsAndFreesNestedOnesInOneCall)
{
    CModelDataCache cache;
    const int before = modelsAlive.load();
    CCountingLoader innerLoader;
    innerLoader.value = 2;
    // Asks the cache passed to it for the inner model, so that model is a cache entry of its own
    // as well as being held by the outer one.
    const CModelDataCache::TLoader outerLoader = [&](CModelDataCache& owner, const CUnicodeString&) {
        CPtr<CTestModel> outer = new CTestModel(1);
        outer->inner = owner.GetOrLoad(u"inner.bin", Shared, innerLoader(), 0.0);
        return CPtr<IObject>(outer.Ptr());
    };
    CPtr<const IObject> held = cache.GetOrLoad(u"outer.bin", Shared, outerLoader, 0.0);
    EXPECT_EQ(modelsAlive.load(), before + 2);

    // Neither object may go: the test holds the outer one, and the outer one holds the inner one.
    cache.ReleaseUnused();
    EXPECT_EQ(modelsAlive.load(), before + 2);
    EXPECT_EQ(cache.GetOrLoad(u"outer.bin", Shared, outerLoader, 0.0), held); // still cached, not loaded again
    EXPECT_EQ(innerLoader.Calls(), 1);

    // Now the cache alone holds the outer model. The inner one becomes unused only when the outer
    // is destroyed, so a single pass over the entries would leave it behind.
    held = nullptr;
    cache.ReleaseUnused();
    EXPECT_EQ(modelsAlive.load(), before); // outer, then inner in the next pass
}

TEST(ModelDataCache, OneFileSpelledTwoWaysIsRefusedAndTheStoreStaysUsable)
{
    for(int mode : {Shared, PerThread}) {
        SCOPED_TRACE(mode);
        CModelDataCache cache;
        CCountingLoader loader;
        const CPtr<const IObject> first = cache.GetOrLoad(u"Models/a.bin", mode, loader(), 0.0);
        // This spelling differs from the first in letter case and in the separator, yet names the
        // same file. The calls after it check that the refusal leaves the first entry in place and
        // the store open to other names.
        EXPECT_THROW(cache.GetOrLoad(u"models\\A.BIN", mode, loader(), 0.0), BObj::CInternalError);
        EXPECT_EQ(cache.GetOrLoad(u"Models/a.bin", mode, loader(), 0.0), first);
        EXPECT_FALSE(cache.GetOrLoad(u"b.bin", mode, loader(), 0.0).IsNull());
        EXPECT_NO_THROW(cache.ReleaseUnused());
        EXPECT_EQ(cache.GetOrLoad(u"Models/a.bin", mode, loader(), 0.0), first);
    }
}

TEST(ModelDataCache, NoCacheLoadsOnEveryCallAndLoaderErrorsStoreNothing)
{
    CModelDataCache cache;
    CCountingLoader loader;
    const int noCache = Shared | CModelDataCache::MDC_NoCache;
    // Both temporaries live until the comparison is done, so two live objects are compared.
    EXPECT_NE(cache.GetOrLoad(u"x.bin", noCache, loader(), 0.0), cache.GetOrLoad(u"x.bin", noCache, loader(), 0.0));
    EXPECT_EQ(loader.Calls(), 2);

    // Remembered to check that a load ending in an exception leaves the thread with the memory
    // manager it had before.
    BObj::IMemoryManager* manager = BObj::CMemoryManagerSwitcher::CurrentManager();
    int throwingCalls = 0;
    // The return type must be spelled out: the body has no return statement, so it would be
    // deduced as void and not fit TLoader.
    const CModelDataCache::TLoader throwing = [&](CModelDataCache&, const CUnicodeString& name) -> CPtr<IObject> {
        throwingCalls++;
        BObj::ThrowFileException(BObj::FE_Generic, name);
    };
    for(int mode : {Shared, PerThread}) {
        EXPECT_THROW(cache.GetOrLoad(u"bad.bin", mode, throwing, 0.0), BObj::CFileException);
        EXPECT_THROW(cache.GetOrLoad(u"bad.bin", mode, throwing, 0.0), BObj::CFileException);
        EXPECT_EQ(BObj::CMemoryManagerSwitcher::CurrentManager(), manager);
    }
    // Two modes with two calls each: unlike a null result, an exception is not remembered, and the
    // loader runs again.
    EXPECT_EQ(throwingCalls, 4);
    EXPECT_THROW(cache.GetOrLoad(u"y.bin", Shared, CModelDataCache::TLoader(), 0.0), BObj::CInternalError);
}

TEST(ModelDataCache, HeldObjectsOutliveTheCacheInEveryMode)
{
    const int before = modelsAlive.load();
    for(int mode : {Shared, PerThread, Shared | CModelDataCache::MDC_ConstructionMemoryManager,
            PerThread | CModelDataCache::MDC_ConstructionMemoryManager}) {
        SCOPED_TRACE(mode);
        CPtr<const IObject> held;
        {
            // Destroyed at the end of this block while "held" still refers to the object; ValueOf
            // then reads memory that was allocated during the load.
            auto cache = std::make_unique<CModelDataCache>();
            CCountingLoader loader;
            loader.value = 7;
            held = cache->GetOrLoad(u"kept.bin", mode, loader(), 0.0);
        }
        EXPECT_EQ(ValueOf(held), 7);
    }
    EXPECT_EQ(modelsAlive.load(), before);

    // A cache destroyed while another thread still has its entry: that
    // thread's object stays valid until the thread is done with it.
    auto cache = std::make_unique<CModelDataCache>();
    std::mutex lock;
    std::condition_variable changed;
    // Guarded by the lock: 0 at the start, 1 when the other thread has its object, 2 when the
    // cache is gone.
    int stage = 0;
    std::thread other([&] {
        CCountingLoader loader;
        loader.value = 9;
        const CPtr<const IObject> mine = cache->GetOrLoad(u"net.bin", PerThread, loader(), 0.0);
        {
            std::unique_lock<std::mutex> wait(lock);
            stage = 1;
            changed.notify_all();
            changed.wait(wait, [&] { return stage == 2; });
        }
        EXPECT_EQ(ValueOf(mine), 9);
    });
    {
        std::unique_lock<std::mutex> wait(lock);
        changed.wait(wait, [&] { return stage == 1; });
        // The other thread is waiting for stage 2 and no longer uses the cache pointer, so
        // resetting it here does not race with its request.
        cache.reset();
        stage = 2;
        changed.notify_all();
    }
    // The count is read after the join because the other thread's reference lasts until its
    // function ends.
    other.join();
    EXPECT_EQ(modelsAlive.load(), before);
}

namespace {

class CFolderCache : public CModelDataCache {
public:
    explicit CFolderCache(CUnicodeString packageFolder) : folder(std::move(packageFolder)) {}
    // Atomic because any of the threads that call Locate may be the one that triggers the
    // initialization.
    std::atomic<int> initializations{0};
protected:
    void InitializeLocator(CModelDataLocator& locator) override
    {
        initializations++;
        locator.AddPackage(folder, u"");
    }
private:
    CUnicodeString folder;
};

} // namespace

TEST(ModelDataCache, LocatorIsBuiltOnceOnFirstUse)
{
    TestSupport::CTempFolder tree{"modelstore"};
    tree.Write("pkg/model.bin", "bytes");
    CFolderCache cache(tree.UPath("pkg"));
    EXPECT_EQ(cache.initializations.load(), 0);
    // Eight lookups from four threads, of present and absent names, must share one initialization.
    RunThreads(4, [&](int) {
        EXPECT_FALSE(cache.Locate(u"model.bin").IsNull());
        EXPECT_TRUE(cache.Locate(u"other.bin").IsNull());
    });
    EXPECT_EQ(cache.initializations.load(), 1);
    EXPECT_EQ(cache.GetLocator(), cache.GetLocator());
}

namespace {

// Loads models whose loading asks for another model: links[name] gives the
// model asked for and the flags of that request.
struct CLinkedLoader {
    std::map<std::u16string, std::pair<std::u16string, int>> links;
    int calls = 0;

    // The loader keeps a pointer to this object, not copies of its fields: the object must outlive
    // the loader, and changes to "links" show in the next load.
    CModelDataCache::TLoader operator()()
    {
        return [this](CModelDataCache& cache, const CUnicodeString& name) {
            // Counted before the nested request, so a load that ends in the cycle error counts as
            // well.
            calls++;
            CPtr<CTestModel> model = new CTestModel(calls);
            if(const auto link = links.find(name.Str()); link != links.end()) {
                // Passes the same kind of loader on, so a chain of links is followed until a name
                // without a link or a refused request.
                model->inner = cache.GetOrLoad(link->second.first, link->second.second, (*this)(), 0.0);
            }
            return CPtr<IObject>(model.Ptr());
        };
    }
};

} // namespace

// A thread asking, while loading a model, for that very model (directly or
// through other loads, in any store) gets the cycle error instead of waiting
// for itself or loading over again. The error leaves nothing behind: the
// names load anew afterwards, nested loads included.
TEST(ModelDataCache, ThreadAskingForAModelItLoadsGetsTheCycleError)
{
    constexpr int NoCache = Shared | CModelDataCache::MDC_NoCache;
    const struct {
        const char* title;
        int flags; // of the first request
        std::map<std::u16string, std::pair<std::u16string, int>> links;
        const char16_t* asking; // the model whose loading asks for "a" again
    } cases[] = {
        {"shared a, a", Shared, {{u"a", {u"a", Shared}}}, u"a"},
        {"per-thread a, a", PerThread, {{u"a", {u"a", PerThread}}}, u"a"},
        {"uncached a, a", NoCache, {{u"a", {u"a", NoCache}}}, u"a"},
        {"shared a, b, a", Shared, {{u"a", {u"b", Shared}}, {u"b", {u"a", Shared}}}, u"b"},
        {"per-thread a, b, a", PerThread, {{u"a", {u"b", PerThread}}, {u"b", {u"a", PerThread}}}, u"b"},
        {"shared a, per-thread b, shared a", Shared, {{u"a", {u"b", PerThread}}, {u"b", {u"a", Shared}}}, u"b"},
        {"per-thread a, shared b, per-thread a", PerThread, {{u"a", {u"b", Shared}}, {u"b", {u"a", PerThread}}}, u"b"},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.title);
        CModelDataCache cache;
        CLinkedLoader loader;
        loader.links = c.links;
        // A thread that waits for its own load would hang the test, hence the watchdog.
        RunWithWatchdog([&] {
            const BObj::CCheckError e = TestSupport::CheckErrorOf([&] { cache.GetOrLoad(u"a", c.flags, loader(), 0.0); });
            EXPECT_EQ(e.Error(), ERR_ZR_MODELDATA_LOAD_CYCLE);
            EXPECT_EQ(e.Param(1), CUnicodeString(u"a"));
            EXPECT_EQ(e.Param(2), CUnicodeString(c.asking));
            EXPECT_EQ(e.MessageText(),
                u"Loading the model '" + CUnicodeString(c.asking) + u"' asks for the model 'a', whose loading waits for it");
            // Each linked name starts loading once before the request that closes the circle is
            // refused: 2 calls for a, b, a and 1 for a, a.
            EXPECT_EQ(loader.calls, static_cast<int>(c.links.size()));

            // Nothing was stored or left locked: another thread loads both
            // names, and after they are dropped this thread loads "a" asking
            // for "b".
            loader.links.clear();
            int before = loader.calls;
            std::thread([&] {
                EXPECT_FALSE(cache.GetOrLoad(u"a", c.flags, loader(), 0.0).IsNull());
                EXPECT_FALSE(cache.GetOrLoad(u"b", c.flags, loader(), 0.0).IsNull());
            }).join();
            EXPECT_EQ(loader.calls, before + 2);
            cache.ReleaseUnused();
            // The same request that failed above now has a chain that ends: "a" asks for "b",
            // which has no link, so two loads follow.
            loader.links[u"a"] = {u"b", c.flags};
            before = loader.calls;
            const CPtr<const IObject> a = cache.GetOrLoad(u"a", c.flags, loader(), 0.0);
            EXPECT_FALSE(dynamic_cast<const CTestModel&>(*a).inner.IsNull());
            EXPECT_EQ(loader.calls, before + 2);
        });
    }
}
