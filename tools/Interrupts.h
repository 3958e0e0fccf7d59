// Folders a run makes for itself (a temporary index, an index being built
// beside its place) are removed when the run is interrupted (Ctrl-C,
// SIGTERM, SIGHUP) as well as when it ends: the signals are taken by a
// thread of their own, which removes the folders registered at that moment
// and then ends the process by the same signal.
//
// A run killed outright (SIGKILL, a crash) cannot remove them: each run
// folder has a lock file beside it ("<folder>.lock", locked with flock(2)
// while the run lives), and a run that makes a folder of the same kind first
// removes the folders whose lock no living process holds.
#pragma once
#include <filesystem>
#include <mutex>
#include <string>

namespace Host {

// Blocks the signals in the calling thread (and so in every thread it
// starts later) and starts the thread that takes them. Call first in main.
void StartInterruptCleanup();

// While registered, the folder (or file) is removed on an interrupt.
void RemoveOnInterrupt(const std::filesystem::path& folder);
void KeepOnInterrupt(const std::filesystem::path& folder);

// While held, an interrupt waits (for steps that must not be cut in two,
// such as putting a folder in another's place); the registration calls
// must not be made while it is held.
std::unique_lock<std::mutex> HoldInterrupts();

// Removes the folders "<prefix>XXXXXX" (and "<prefix>XXXXXX.old") of dead
// runs: those whose lock file is not locked, and those without a lock file
// that are older than an hour (left by runs of versions before the locks).
void RemoveDeadRunFolders(const std::filesystem::path& prefix);

// A new folder of the run, "<prefix>XXXXXX" with its lock file held: removed
// with the object, or on an interrupt, unless the run keeps it. The dead
// runs' folders of the prefix are removed first.
class CRunFolder {
public:
    CRunFolder(const std::filesystem::path& prefix, const std::string& failure);
    ~CRunFolder();
    CRunFolder(const CRunFolder&) = delete;
    CRunFolder& operator=(const CRunFolder&) = delete;

    const std::filesystem::path& Path() const { return path; }
    // The folder stays (it was renamed into its place); the lock goes with
    // the object.
    void Keep();

private:
    std::filesystem::path path;
    std::filesystem::path lock;
    int lockFile = -1;
};

// A new folder beside a target folder (".NAME.new-XXXXXX"), where a run
// builds or extends an index before it takes the target's place; removed
// with the object unless it took that place.
class CSiblingFolder {
public:
    explicit CSiblingFolder(const std::filesystem::path& target);
    CSiblingFolder(const CSiblingFolder&) = delete;
    CSiblingFolder& operator=(const CSiblingFolder&) = delete;

    const std::filesystem::path& Path() const { return folder.Path(); }
    // Copies the target's files in (to extend them, or to keep the other
    // files of a folder an index is added to).
    void CopyTarget() const;
    // Puts the folder in the target's place: the old one is moved aside
    // first and put back when the move fails.
    void ReplaceTarget();

private:
    std::filesystem::path target;
    CRunFolder folder;
};

} // namespace Host
