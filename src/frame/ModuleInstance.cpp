#include "frame/ModuleInstance.h"
#include "brioobj/Errors.h"
#include "brioobj/FileSystem.h"
#include "brioobj/SharedFiles.h"
#include <atomic>
#include <dlfcn.h>

namespace {

// The glue's source: its internal errors name it.
constexpr const char* GlueSource = "BrioObjStatic";
constexpr int NoModuleInstanceLine = 49;

// Zero until recorded; constant-initialised, so the start-up hook may write
// it before any dynamic initialisation of the module.
constinit std::atomic<BObj::HINSTANCE> moduleInstance{nullptr};

} // namespace

namespace Image::ModuleInstanceDetail {

BObj::HINSTANCE HandleOf(const void* address)
{
    Dl_info info;
    if(address == nullptr || ::dladdr(address, &info) == 0) {
        return nullptr;
    }
    return info.dli_fbase;
}

BObj::HINSTANCE RecordModuleInstance(BObj::HINSTANCE instance)
{
    return moduleInstance.exchange(instance);
}

} // namespace Image::ModuleInstanceDetail

BObj::HINSTANCE GetModuleInstance()
{
    BObj::HINSTANCE instance = moduleInstance.load();
    if(instance == nullptr) {
        // No start-up hook ran: this code is linked into the executable.
        instance = Image::ModuleInstanceDetail::HandleOf(reinterpret_cast<const void*>(&GetModuleInstance));
        BObj::HINSTANCE expected = nullptr;
        if(!moduleInstance.compare_exchange_strong(expected, instance)) {
            instance = expected;
        }
    }
    return instance;
}

BObj::HINSTANCE GetModuleInstanceChecked()
{
    const BObj::HINSTANCE instance = GetModuleInstance();
    if(instance == nullptr) {
        BObj::GenerateInternalError(GlueSource, NoModuleInstanceLine);
    }
    return instance;
}

BObj::CUnicodeString GetModuleFolder()
{
    return BObj::FileSystem::GetDrivePath(BObj::FileSystem::GetModuleFileNameW(GetModuleInstanceChecked()));
}

BObj::CUnicodeString GetModuleSharedFilesFolder(const BObj::CUnicodeString& name, const BObj::CUnicodeString& subfolder)
{
    return BObj::GetSharedFilesFolder(GetModuleFolder(), name, subfolder);
}
