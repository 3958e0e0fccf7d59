// A re-entrant lock of one process and its scoped holder.
#pragma once
#include <mutex>

namespace BObj {

// The thread that holds the section may enter it again; it is free when each
// Enter has been matched by a Leave. Leave by a thread that does not hold it
// is undefined, as with the mutex below it.
class CCriticalSection {
public:
    CCriticalSection() = default;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void Enter() { mutex.lock(); }
    void Leave() { mutex.unlock(); }

    // The standard lock names, for std::lock_guard and std::unique_lock.
    void lock() { Enter(); }
    void unlock() { Leave(); }

private:
    std::recursive_mutex mutex;
};

// Holds a critical section for its lifetime.
class CCriticalSectionLock {
public:
    explicit CCriticalSectionLock(CCriticalSection& section) : section(section) { section.Enter(); }
    ~CCriticalSectionLock() { section.Leave(); }
    CCriticalSectionLock(const CCriticalSectionLock&) = delete;
    CCriticalSectionLock& operator=(const CCriticalSectionLock&) = delete;

private:
    CCriticalSection& section;
};

} // namespace BObj
