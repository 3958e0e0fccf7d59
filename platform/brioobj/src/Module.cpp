/*
 * Keeps the process-wide record of loaded modules, resource modules and the static initialization
 * phase. Modules register with callbacks, the second of which runs on removal or when resources
 * are released. Static parts are counted by nested begin and end calls, and an error recorded
 * meanwhile can be queried afterwards. One recursive lock guards all this state, but callbacks run
 * after the function has released it. Protocol functions first announce themselves to an optional
 * observer, which tests can set.
 */
#include "brioobj/Module.h"
#include "brioobj/Errors.h"
#include "brioobj/Trace.h"
#include <algorithm>
#include <mutex>
#include <vector>

namespace BObj {

namespace {

struct CModuleEntry {
    HINSTANCE instance;
    TModuleCallback first;
    TModuleCallback second;
};

struct CModules {
    // Recursive because RegisterModule calls IsModuleRegistered while it already holds the lock.
    std::recursive_mutex lock;
    int staticPartDepth = 0;
    bool staticPartError = false;
    std::vector<CModuleEntry> modules;
    std::vector<HINSTANCE> resourceModules;
    int reportedVersion = 0;
    std::function<void(const char*)> observer;
};

CModules& Modules()
{
    static CModules* modules = new CModules; // outlives every module's static destruction
    return *modules;
}

} // namespace

namespace Testing {

void SetReportedVersion(int version)
{
    CModules& m = Modules();
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    m.reportedVersion = version;
}

void SetProtocolObserver(std::function<void(const char* call)> observer)
{
    CModules& m = Modules();
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    m.observer = std::move(observer);
}

void NotifyProtocolCall(const char* call)
{
    CModules& m = Modules();
    std::function<void(const char*)> observer;
    {
        std::lock_guard<std::recursive_mutex> guard(m.lock);
        // Copied so that it can run without the lock and stays valid even if it is replaced during
        // the call. An empty function switches observation off.
        observer = m.observer;
    }
    if(observer) {
        observer(call);
    }
}

} // namespace Testing

void BeginStaticPart()
{
    Testing::NotifyProtocolCall("BeginStaticPart");
    CModules& m = Modules();
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    // Only the outermost begin clears the error, so a nested static part cannot hide a failure
    // recorded earlier in the enclosing one.
    if(m.staticPartDepth++ == 0) {
        m.staticPartError = false;
    }
}

void EndStaticPart()
{
    Testing::NotifyProtocolCall("EndStaticPart");
    CModules& m = Modules();
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    // An end without a begin is ignored, so the depth never drops below zero. The error flag is
    // left alone and can still be read after the last end.
    if(m.staticPartDepth > 0) {
        --m.staticPartDepth;
    }
}

bool HasStaticPartError()
{
    Testing::NotifyProtocolCall("HasStaticPartError");
    CModules& m = Modules();
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    return m.staticPartError;
}

bool IsInStaticPart()
{
    CModules& m = Modules();
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    return m.staticPartDepth > 0;
}

void RecordStaticPartError(const std::exception& e) noexcept
{
    // The function is noexcept, so an exception from tracing or locking would end the program if
    // it got out of here.
    try {
        Trace("ERROR in static part: %s", e.what());
        CModules& m = Modules();
        std::lock_guard<std::recursive_mutex> guard(m.lock);
        m.staticPartError = true;
    } catch(...) {
    }
}

void RegisterModule(HINSTANCE instance, TModuleCallback first, TModuleCallback second)
{
    Testing::NotifyProtocolCall("RegisterModule");
    CModules& m = Modules();
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    BObjAssert(instance != nullptr);
    BObjAssert(!IsModuleRegistered(instance));
    m.modules.push_back({instance, first, second});
}

// An unknown or already removed instance is ignored, so a repeated call does not run the callback
// again.
void UnregisterModule(HINSTANCE instance)
{
    Testing::NotifyProtocolCall("UnregisterModule");
    TModuleCallback second = nullptr;
    {
        CModules& m = Modules();
        std::lock_guard<std::recursive_mutex> guard(m.lock);
        const auto found = std::find_if(m.modules.begin(), m.modules.end(),
            [instance](const CModuleEntry& e) { return e.instance == instance; });
        if(found == m.modules.end()) {
            return;
        }
        second = found->second;
        // The entry is gone before the callback runs, so IsModuleRegistered already answers false
        // inside it.
        m.modules.erase(found);
    }
    if(second != nullptr) {
        second();
    }
}

bool IsModuleRegistered(HINSTANCE instance)
{
    CModules& m = Modules();
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    return std::any_of(m.modules.begin(), m.modules.end(),
        [instance](const CModuleEntry& e) { return e.instance == instance; });
}

// Runs the same second callback as UnregisterModule but leaves the modules registered. A callback
// may therefore run several times and has to cope with that.
void ReleaseModulesResources()
{
    // Collected first and called later, so a callback can register or remove modules without
    // disturbing the loop over the list.
    std::vector<TModuleCallback> callbacks;
    {
        CModules& m = Modules();
        std::lock_guard<std::recursive_mutex> guard(m.lock);
        for(const CModuleEntry& e : m.modules) {
            if(e.second != nullptr) callbacks.push_back(e.second);
        }
    }
    for(TModuleCallback cb : callbacks) {
        cb();
    }
}

void AddNotUnloadingResourceModule(HINSTANCE instance)
{
    Testing::NotifyProtocolCall("AddNotUnloadingResourceModule");
    CModules& m = Modules();
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    BObjAssert(instance != nullptr);
    // Adding an instance twice keeps one entry, so a single removal is enough.
    if(std::find(m.resourceModules.begin(), m.resourceModules.end(), instance) == m.resourceModules.end()) {
        m.resourceModules.push_back(instance);
    }
}

void RemoveResourceModule(HINSTANCE instance)
{
    Testing::NotifyProtocolCall("RemoveResourceModule");
    CModules& m = Modules();
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    m.resourceModules.erase(std::remove(m.resourceModules.begin(), m.resourceModules.end(), instance),
        m.resourceModules.end());
}

bool IsResourceModule(HINSTANCE instance)
{
    CModules& m = Modules();
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    return std::find(m.resourceModules.begin(), m.resourceModules.end(), instance) != m.resourceModules.end();
}

int GetBrioObjectsVersion()
{
    Testing::NotifyProtocolCall("GetBrioObjectsVersion");
    CModules& m = Modules();
    std::lock_guard<std::recursive_mutex> guard(m.lock);
    // Zero means no version was set for testing, and the built-in one is reported.
    return m.reportedVersion != 0 ? m.reportedVersion : BrioObjectsVersion;
}

} // namespace BObj
