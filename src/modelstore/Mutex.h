// A named lock of this process: every CMutex made with the same name locks
// the same lock. The lock is re-entrant for the thread that holds it.
#pragma once
#include "brioobj/UnicodeString.h"
#include <memory>
#include <mutex>

namespace Zentrope {

class CMutex {
public:
    explicit CMutex(const BObj::CUnicodeString& name);
    ~CMutex();
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    const BObj::CUnicodeString& Name() const { return name; }

private:
    friend class CMutexLock;
    BObj::CUnicodeString name;
    std::shared_ptr<std::recursive_mutex> handle;
};

// Holds a named lock from its construction (waiting without a time limit)
// until Unlock or its destruction.
class CMutexLock {
public:
    explicit CMutexLock(CMutex& mutex);
    ~CMutexLock() { Unlock(); }
    CMutexLock(const CMutexLock&) = delete;
    CMutexLock& operator=(const CMutexLock&) = delete;

    bool IsHeld() const { return held; }
    void Unlock();

private:
    CMutex& mutex;
    bool held = false;
};

} // namespace Zentrope
