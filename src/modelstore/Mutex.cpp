/*
 * Keeps one recursive mutex per name in a process-wide table of weak references; each CMutex
 * shares ownership of its name's mutex, and CMutexLock locks and unlocks it.
 */
#include "modelstore/Mutex.h"
#include "brioobj/Errors.h"
#include <string>
#include <unordered_map>

namespace Zentrope {

namespace {

// The named locks that exist: a name lives while a CMutex of it does.
struct CNamedLocks {
    std::mutex lock;
    std::unordered_map<std::u16string, std::weak_ptr<std::recursive_mutex>> byName;
};

CNamedLocks& NamedLocks()
{
    static CNamedLocks* locks = new CNamedLocks; // never destroyed: used until the last thread ends
    return *locks;
}

} // namespace

CMutex::CMutex(const BObj::CUnicodeString& mutexName) : name(mutexName)
{
    CNamedLocks& locks = NamedLocks();
    std::lock_guard<std::mutex> guard(locks.lock);
    std::weak_ptr<std::recursive_mutex>& slot = locks.byName[name.Str()];
    handle = slot.lock();
    if(handle == nullptr) {
        handle = std::make_shared<std::recursive_mutex>();
        slot = handle;
    }
}

CMutex::~CMutex()
{
    CNamedLocks& locks = NamedLocks();
    std::lock_guard<std::mutex> guard(locks.lock);
    // Gives up this object's share first, under the table's lock, so expired() below is true
    // exactly when no other CMutex of the name remains.
    handle.reset();
    const auto found = locks.byName.find(name.Str());
    if(found != locks.byName.end() && found->second.expired()) {
        locks.byName.erase(found);
    }
}

CMutexLock::CMutexLock(CMutex& lockedMutex) : mutex(lockedMutex)
{
    BObjAssert(mutex.handle != nullptr);
    mutex.handle->lock();
    held = true;
}

void CMutexLock::Unlock()
{
    // Makes Unlock harmless to repeat, as the destructor calls it again after an explicit call.
    if(held) {
        mutex.handle->unlock();
        held = false;
    }
}

} // namespace Zentrope
