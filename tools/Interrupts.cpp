#include "Interrupts.h"
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <set>
#include <system_error>
#include <thread>

namespace Host {

namespace {

std::mutex& FoldersLock()
{
    static std::mutex lock;
    return lock;
}

std::set<std::filesystem::path>& Folders()
{
    static std::set<std::filesystem::path> folders;
    return folders;
}

sigset_t InterruptSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

[[noreturn]] void TakeInterrupts(sigset_t signals)
{
    int signal = 0;
    while(sigwait(&signals, &signal) != 0) {
    }
    {
        const std::lock_guard<std::mutex> hold(FoldersLock());
        for(const std::filesystem::path& folder : Folders()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
        Folders().clear();
        // The lock stays held: no folder is registered after the cleanup.
        std::signal(signal, SIG_DFL);
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        raise(signal);
    }
    std::_Exit(128 + signal);
}

} // namespace

void StartInterruptCleanup()
{
    const sigset_t signals = InterruptSignals();
    if(pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) {
        return;
    }
    std::thread(TakeInterrupts, signals).detach();
}

std::unique_lock<std::mutex> HoldInterrupts()
{
    return std::unique_lock<std::mutex>(FoldersLock());
}

void RemoveOnInterrupt(const std::filesystem::path& folder)
{
    const std::lock_guard<std::mutex> hold(FoldersLock());
    Folders().insert(folder);
}

void KeepOnInterrupt(const std::filesystem::path& folder)
{
    const std::lock_guard<std::mutex> hold(FoldersLock());
    Folders().erase(folder);
}

} // namespace Host
