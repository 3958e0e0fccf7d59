// Folders a run makes for itself (a temporary index, an index being built
// beside its place) are removed when the run is interrupted (Ctrl-C,
// SIGTERM, SIGHUP) as well as when it ends: the signals are taken by a
// thread of their own, which removes the folders registered at that moment
// and then ends the process by the same signal.
#pragma once
#include <filesystem>
#include <mutex>

namespace Host {

// Blocks the signals in the calling thread (and so in every thread it
// starts later) and starts the thread that takes them. Call first in main.
void StartInterruptCleanup();

// While registered, the folder is removed on an interrupt.
void RemoveOnInterrupt(const std::filesystem::path& folder);
void KeepOnInterrupt(const std::filesystem::path& folder);

// While held, an interrupt waits (for steps that must not be cut in two,
// such as putting a folder in another's place); the registration calls
// must not be made while it is held.
std::unique_lock<std::mutex> HoldInterrupts();

} // namespace Host
