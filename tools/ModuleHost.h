// Loading modules the way a host of the toolkit does.
//
// A module of the toolkit is a shared library that exports the marker
// "__BrioObjUsed". While the loader initialises it, the module registers its
// classes and then itself with the foundation layer (BObj::RegisterModule,
// under its handle: the base address of the loaded library). A module whose
// start fails undoes its registrations and stays unregistered; the host then
// unloads it and reports the failure.
#pragma once
#include "brioobj/Dll.h"
#include "brioobj/Errors.h"
#include <memory>
#include <vector>

namespace Host {

// The library is not a module of the toolkit (no marker): %1 its path.
extern const BObj::CError ERR_HOST_NOT_A_MODULE;
// The module's start failed (the trace tells why): %1 its path.
extern const BObj::CError ERR_HOST_MODULE_START_FAILED;

class CLoadedModule {
public:
    CLoadedModule() = default;
    ~CLoadedModule() { Unload(); }
    CLoadedModule(const CLoadedModule&) = delete;
    CLoadedModule& operator=(const CLoadedModule&) = delete;

    // Loads the module (its functions bound at their first call) and checks
    // that it started. Raises ERR_DLL_LOAD_FAILED
    // when the library cannot be loaded, ERR_HOST_NOT_A_MODULE when it has no
    // marker (unless `isMarkerRequired` is false: a library that is not a
    // client of the foundation layer then stays loaded as it is) and
    // ERR_HOST_MODULE_START_FAILED when its start failed; nothing stays loaded
    // after an error. Loading into a loaded object is an internal error.
    void Load(const BObj::CUnicodeString& path, bool isMarkerRequired = true);
    // Unloads the module; nothing happens when nothing is loaded.
    void Unload() noexcept;

    bool IsLoaded() const { return library.IsLoaded(); }
    // The module's handle as the module registered itself (null for a library
    // without the marker).
    BObj::HINSTANCE Instance() const { return instance; }
    const BObj::CUnicodeString& Path() const { return library.Path(); }

private:
    BObj::CDll library;
    BObj::HINSTANCE instance = nullptr;
};

// The modules of a host: loaded in order, unloaded in reverse order.
class CModuleSet {
public:
    CModuleSet() = default;
    ~CModuleSet() { UnloadAll(); }
    CModuleSet(const CModuleSet&) = delete;
    CModuleSet& operator=(const CModuleSet&) = delete;

    // CLoadedModule::Load of a new module of the set. Before the first, the
    // BLAS is loaded with its start settings (VexML::StartBlas).
    void Load(const BObj::CUnicodeString& path, bool isMarkerRequired = true);
    void UnloadAll() noexcept;
    int Count() const { return static_cast<int>(modules.size()); }

private:
    std::vector<std::unique_ptr<CLoadedModule>> modules;
};

// The folder of the running program, with its trailing separator.
BObj::CUnicodeString ProgramFolder();

// Loads the sibling modules the analysis module creates objects of by name
// (the image module, the CNN services), those of them that exist in the
// folder, before the analysis module itself, as a toolkit host does.
void LoadSiblingModules(CModuleSet& modules, const BObj::CUnicodeString& folder);

} // namespace Host
