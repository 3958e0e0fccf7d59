/*
 * Keeps a set of paths to delete under one mutex, and lets a detached thread delete them when
 * SIGINT, SIGTERM or SIGHUP arrives. CRunFolder makes a folder with a locked file beside it and
 * registers both; its destructor removes and unregisters them. What a killed run leaves is cleared
 * by the next CRunFolder of the same prefix, which tests whether the lock can be taken.
 * CSiblingFolder uses such a folder to swap new content into a target's place by renames, while
 * the mutex holds the signal thread back. StartInterruptCleanup has to run before other threads
 * start, since they inherit its signal mask.
 */
#include "Interrupts.h"
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <set>
#include <stdexcept>
#include <sys/file.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace Host {

namespace fs = std::filesystem;

namespace {

constexpr const char* LockSuffix = ".lock";
constexpr const char* OldSuffix = ".old";
// A run folder without a lock file is left by a run of an older version
// once it is this old.
constexpr auto UnlockedFolderAge = std::chrono::hours(1);

std::mutex& FoldersLock()
{
    static std::mutex lock;
    return lock;
}

// Sorted, so TakeInterrupts removes a folder "X" before its "X.lock".
std::set<fs::path>& Folders()
{
    static std::set<fs::path> folders;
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

// Runs as ordinary thread code with the signals blocked, as sigwait needs, so unlike a signal
// handler it may lock a mutex and allocate.
[[noreturn]] void TakeInterrupts(sigset_t signals)
{
    int signal = 0;
    while(sigwait(&signals, &signal) != 0) {
    }
    {
        const std::lock_guard<std::mutex> hold(FoldersLock());
        for(const fs::path& folder : Folders()) {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
        Folders().clear();
        // The lock stays held: no folder is registered after the cleanup.
        std::signal(signal, SIG_DFL);
        // With the default action restored, unblocking lets raise end the process, and the parent
        // sees a death by that signal. A signal still blocked would only stay pending.
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        raise(signal);
    }
    // Reached only if raise returns: SIGINT (2) gives status 130.
    std::_Exit(128 + signal);
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The run folder a name of the prefix belongs to: the name without the
// lock's or the moved-aside folder's suffix.
std::string RunName(std::string name)
{
    for(const std::string suffix : {LockSuffix, OldSuffix}) {
        if(EndsWith(name, suffix)) {
            name.resize(name.size() - suffix.size());
        }
    }
    return name;
}

void RemoveDeadRun(const fs::path& folder)
{
    const fs::path lock = folder.string() + LockSuffix;
    std::error_code error;
    if(fs::exists(lock, error)) {
        const int file = open(lock.c_str(), O_RDWR | O_CLOEXEC);
        // A lock that cannot be taken at once belongs to a living run, so its folders stay
        // untouched.
        if(file < 0 || flock(file, LOCK_EX | LOCK_NB) != 0) {
            if(file >= 0) {
                close(file);
            }
            return;
        }
        fs::remove_all(folder, error);
        fs::remove_all(folder.string() + OldSuffix, error);
        // The lock file goes after the folders: if this run is killed halfway, the next one still
        // finds the remains by their lock.
        fs::remove(lock, error);
        close(file);
        return;
    }
    for(const fs::path& left : {folder, fs::path(folder.string() + OldSuffix)}) {
        // A path that does not exist sets the error and is skipped.
        const auto written = fs::last_write_time(left, error);
        if(!error && fs::file_time_type::clock::now() - written > UnlockedFolderAge) {
            fs::remove_all(left, error);
        }
    }
}

} // namespace

void StartInterruptCleanup()
{
    const sigset_t signals = InterruptSignals();
    // Blocked before the thread starts, so that it inherits the mask. If blocking fails, no thread
    // is started and the signals act as before.
    if(pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) {
        return;
    }
    std::thread(TakeInterrupts, signals).detach();
}

std::unique_lock<std::mutex> HoldInterrupts()
{
    return std::unique_lock<std::mutex>(FoldersLock());
}

void RemoveOnInterrupt(const fs::path& folder)
{
    const std::lock_guard<std::mutex> hold(FoldersLock());
    Folders().insert(folder);
}

void KeepOnInterrupt(const fs::path& folder)
{
    const std::lock_guard<std::mutex> hold(FoldersLock());
    Folders().erase(folder);
}

void RemoveDeadRunFolders(const fs::path& prefix)
{
    const std::string start = prefix.filename().string();
    std::set<std::string> runs;
    std::error_code error;
    for(const fs::directory_entry& entry : fs::directory_iterator(prefix.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if(name.size() > start.size() && name.compare(0, start.size(), start) == 0) {
            // "X", "X.lock" and "X.old" become one entry, and nothing is deleted while the
            // directory is still being read.
            runs.insert(RunName(name));
        }
    }
    for(const std::string& run : runs) {
        RemoveDeadRun(prefix.parent_path() / run);
    }
}

CRunFolder::CRunFolder(const fs::path& prefix, const std::string& failure)
{
    RemoveDeadRunFolders(prefix);
    for(int tries = 0; tries < 100 && path.empty(); ++tries) {
        // The lock file first: a folder of a living run always has one.
        std::string name = prefix.string() + "XXXXXX" + LockSuffix;
        // Replaces the six X's before the suffix with a unique name: prefix "/d/.idx.new-" may
        // give "/d/.idx.new-a1B2c3.lock", and so the folder "/d/.idx.new-a1B2c3".
        const int file = mkostemps(name.data(), static_cast<int>(std::char_traits<char>::length(LockSuffix)), O_CLOEXEC);
        if(file < 0) {
            break;
        }
        if(flock(file, LOCK_EX | LOCK_NB) != 0) {
            close(file);
            break;
        }
        const fs::path folder = name.substr(0, name.size() - std::char_traits<char>::length(LockSuffix));
        std::error_code error;
        // False without an error when the folder already exists; the lock file is then dropped and
        // another name tried.
        if(fs::create_directory(folder, error) && !error) {
            lock = name;
            lockFile = file;
            path = folder;
            break;
        }
        fs::remove(name, error);
        close(file);
    }
    if(path.empty()) {
        throw std::runtime_error(failure);
    }
    RemoveOnInterrupt(path);
    RemoveOnInterrupt(lock);
}

CRunFolder::~CRunFolder()
{
    std::error_code ignored;
    if(!path.empty()) {
        // The path stays registered until it is gone, so an interrupt during the removal still
        // finishes it. After Keep the path is empty and only the lock file is removed.
        fs::remove_all(path, ignored);
        KeepOnInterrupt(path);
    }
    fs::remove(lock, ignored);
    KeepOnInterrupt(lock);
    close(lockFile);
}

void CRunFolder::Keep()
{
    KeepOnInterrupt(path);
    path.clear();
}

namespace {

fs::path Normalised(const fs::path& target)
{
    // A trailing slash leaves no file name: "/d/idx/" becomes "/d/idx", from which PrefixBeside
    // can take the name "idx".
    const fs::path absolute = fs::absolute(target).lexically_normal();
    return absolute.has_filename() ? absolute : absolute.parent_path();
}

// The prefix of hidden folders beside the target (its parent made when missing).
fs::path PrefixBeside(const fs::path& target)
{
    std::error_code ignored;
    fs::create_directories(target.parent_path(), ignored);
    return target.parent_path() / ("." + target.filename().string() + ".new-");
}

} // namespace

// The prefix is built from the member target, which therefore must stay declared before folder.
CSiblingFolder::CSiblingFolder(const fs::path& target)
    : target(Normalised(target)),
      folder(PrefixBeside(this->target), "cannot make a folder beside '" + this->target.string() + "'")
{
}

void CSiblingFolder::CopyTarget() const
{
    std::error_code error;
    fs::copy(target, folder.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    if(error) {
        throw std::runtime_error("cannot copy the folder '" + target.string() + "': " + error.message());
    }
}

void CSiblingFolder::ReplaceTarget()
{
    std::error_code error;
    fs::path old;
    {
        // An interrupt waits until the target is in place again.
        const std::unique_lock<std::mutex> held = HoldInterrupts();
        if(fs::exists(target, error)) {
            old = folder.Path().string() + OldSuffix;
            fs::rename(target, old, error);
            if(error) {
                throw std::runtime_error("cannot replace the folder '" + target.string() + "': " + error.message());
            }
        }
        // On failure the old folder is renamed back before the exception releases the mutex, so an
        // interrupt cannot fall between the two.
        fs::rename(folder.Path(), target, error);
        if(error) {
            std::error_code ignored;
            if(!old.empty()) {
                fs::rename(old, target, ignored);
            }
            throw std::runtime_error("cannot replace the folder '" + target.string() + "': " + error.message());
        }
    }
    // Called after the mutex is released, because KeepOnInterrupt locks the same one and would
    // deadlock. Until then the registered path names nothing, as the folder was renamed. Keep also
    // empties Path(), which the renames above still needed.
    folder.Keep();
    if(!old.empty()) {
        RemoveOnInterrupt(old);
        fs::remove_all(old, error);
        KeepOnInterrupt(old);
    }
}

} // namespace Host
