// Module registration and the static-part protocol.
//
// A module brackets its static initialisation and destruction with
// BeginStaticPart / EndStaticPart. Errors raised inside a static part are
// recorded (RecordStaticPartError) instead of escaping a static initialiser;
// HasStaticPartError tells the module's entry routine to fail its load.
#pragma once
#include "brioobj/Types.h"
#include <exception>
#include <functional>

namespace BObj {

BOBJ_EXPORT void BeginStaticPart();
BOBJ_EXPORT void EndStaticPart();
// True when an error was recorded since the last BeginStaticPart.
BOBJ_EXPORT bool HasStaticPartError();
BOBJ_EXPORT bool IsInStaticPart();
// Records an error raised while a static part is open (traced as well).
BOBJ_EXPORT void RecordStaticPartError(const std::exception& e) noexcept;

using TModuleCallback = void (*)();
// Registers a module with two callbacks: the first is called when the
// foundation layer asks modules to refresh (never by the module itself), the
// second when the module is unregistered or ReleaseModulesResources runs.
BOBJ_EXPORT void RegisterModule(HINSTANCE instance, TModuleCallback first, TModuleCallback second);
BOBJ_EXPORT void UnregisterModule(HINSTANCE instance);
BOBJ_EXPORT bool IsModuleRegistered(HINSTANCE instance);
// Calls every registered module's second callback.
BOBJ_EXPORT void ReleaseModulesResources();

BOBJ_EXPORT void AddNotUnloadingResourceModule(HINSTANCE instance);
BOBJ_EXPORT void RemoveResourceModule(HINSTANCE instance);
BOBJ_EXPORT bool IsResourceModule(HINSTANCE instance);

// The foundation layer's version: 12014.
BOBJ_EXPORT int GetBrioObjectsVersion();

// Hooks for tests of module protocols: the version the layer reports (0 goes
// back to the real one) and an observer of every protocol call by name
// ("BeginStaticPart", "RegisterModule", "RegisterCreateObjectFunction", ...).
namespace Testing {
BOBJ_EXPORT void SetReportedVersion(int version);
BOBJ_EXPORT void SetProtocolObserver(std::function<void(const char* call)> observer);
BOBJ_EXPORT void NotifyProtocolCall(const char* call);
} // namespace Testing

} // namespace BObj
