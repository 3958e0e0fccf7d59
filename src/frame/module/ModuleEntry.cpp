// The module's entry routine: the last static object of the module. Its
// constructor is the attach step (after every unit has initialised), its
// destructor the detach step (before any unit is destroyed).
//
// The ELF loader takes no answer from initialisers, so a failed start cannot
// make dlopen return null. Instead the attach step undoes the load at once:
// it reopens the static part, unregisters the module and runs every static
// destructor of the module right away (__cxa_finalize of this module, which
// the loader would call at dlclose, and which then finds nothing left to do),
// so no class stays registered and the static part is closed. The module is
// then loaded but not registered with the foundation layer: a host tells a
// failed start by BObj::IsModuleRegistered of the module handle and unloads it.
#include "frame/ModuleCallbacks.h"
#include "frame/ModuleInstance.h"
#include "brioobj/Errors.h"
#include "brioobj/Module.h"

extern "C" {
extern void* __dso_handle;
void __cxa_finalize(void* dsoHandle);
}

namespace {

// The first callback: the module has nothing to refresh.
void RefreshNothing() {}

class CModuleEntry {
public:
    CModuleEntry() noexcept;
    ~CModuleEntry();
    CModuleEntry(const CModuleEntry&) = delete;
    CModuleEntry& operator=(const CModuleEntry&) = delete;

private:
    BObj::HINSTANCE instance = nullptr;
    bool isRunning = false;

    void Detach() noexcept;
};

CModuleEntry::CModuleEntry() noexcept
{
    try {
        instance = GetModuleInstanceChecked();
        BObj::RegisterModule(instance, &RefreshNothing, &Image::ReleasePatternsManager);
    } catch(const std::exception& e) {
        BObj::RecordStaticPartError(e);
    }
    BObj::EndStaticPart();
    if(!BObj::HasStaticPartError()) {
        isRunning = true;
        return;
    }
    // A failed start: the unload sequence runs now.
    Detach();
    __cxa_finalize(&__dso_handle);
}

CModuleEntry::~CModuleEntry()
{
    if(isRunning) {
        Detach();
    }
}

void CModuleEntry::Detach() noexcept
{
    BObj::BeginStaticPart();
    try {
        if(instance != nullptr) {
            BObj::UnregisterModule(instance);
        }
    } catch(const std::exception& e) {
        BObj::TraceDestructorException("CModuleEntry", e);
    }
}

const CModuleEntry moduleEntry;

} // namespace
