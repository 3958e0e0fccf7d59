#include "ModuleHost.h"
#include "brioobj/FileSystem.h"
#include "brioobj/Module.h"
#include "vexml/BlasStart.h"
#include <dlfcn.h>

namespace Host {

BOBJ_ERROR(ERR_HOST_NOT_A_MODULE, u"The library '%1' is not a module of the toolkit.");
BOBJ_ERROR(ERR_HOST_MODULE_START_FAILED, u"The module '%1' failed to start.");

namespace {

// The marker every module of the toolkit exports.
constexpr const char* ModuleMarker = "__BrioObjUsed";

BObj::HINSTANCE HandleOf(const void* address)
{
    Dl_info info;
    return ::dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

} // namespace

void CLoadedModule::Load(const BObj::CUnicodeString& path, bool isMarkerRequired)
{
    BObjAssert(!IsLoaded());
    // The modules and the libraries they bring are linked against each other
    // (every reference resolved at link time), so their functions are bound
    // at their first call: most of them are never called by one command, and
    // binding them all at once was most of the start-up.
    library.Load(path, BObj::DB_Lazy);
    const void* marker = library.GetProcAddress(ModuleMarker);
    if(marker == nullptr && !isMarkerRequired) {
        return;
    }
    instance = marker != nullptr ? HandleOf(marker) : nullptr;
    if(instance == nullptr) {
        Unload();
        BObj::GenerateCheck(ERR_HOST_NOT_A_MODULE, path);
    }
    if(!BObj::IsModuleRegistered(instance)) {
        Unload();
        BObj::GenerateCheck(ERR_HOST_MODULE_START_FAILED, path);
    }
}

void CLoadedModule::Unload() noexcept
{
    library.Free();
    instance = nullptr;
}

void CModuleSet::Load(const BObj::CUnicodeString& path, bool isMarkerRequired)
{
    if(modules.empty()) {
        // The modules bring the BLAS, which reads its start settings as it
        // loads: it is loaded first, with them.
        VexML::StartBlas();
    }
    auto module = std::make_unique<CLoadedModule>();
    module->Load(path, isMarkerRequired);
    modules.push_back(std::move(module));
}

void CModuleSet::UnloadAll() noexcept
{
    while(!modules.empty()) {
        modules.back()->Unload();
        modules.pop_back();
    }
}

BObj::CUnicodeString ProgramFolder()
{
    return BObj::FileSystem::GetDrivePath(BObj::FileSystem::GetModuleFileNameW(nullptr));
}

void LoadSiblingModules(CModuleSet& modules, const BObj::CUnicodeString& folder)
{
    static const char16_t* const siblings[] = {u"libimage.so", u"libcnnservices.so"};
    for(const char16_t* sibling : siblings) {
        const BObj::CUnicodeString path = BObj::FileSystem::MergePath(folder, sibling);
        if(BObj::FileSystem::AccessFile(path)) {
            modules.Load(path, false);
        }
    }
}

} // namespace Host
