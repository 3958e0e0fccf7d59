// The module glue: the exported marker, the start-up hook, the resource
// module and the version check. Compiled into the module only.
//
// The ELF loader runs a module's initialisers in this order: constructors of
// priority 101 first, then every unit's static initialisers in link order. So
// the start-up hook below opens the static part before any unit registers;
// this unit is linked after the analysis units and before the core units, and
// the entry routine (ModuleEntry) is linked last of all.
//
// Unload runs the handlers of __cxa_atexit in reverse order of registration.
// The start-up hook registers the closing of the static part first, so it
// runs after every static destructor of the module.
#include "frame/ModuleInstance.h"
#include "brioobj/Errors.h"
#include "brioobj/Module.h"
#include "brioobj/Trace.h"

// The marker the foundation layer looks for in every client module. No code
// reads or writes it.
extern "C" {
__attribute__((visibility("default"))) int __BrioObjUsed = 0;
}

extern "C" {
extern void* __dso_handle;
int __cxa_atexit(void (*function)(void*), void* argument, void* dsoHandle);
}

namespace {

constexpr const char* GlueSource = "BrioObjStatic";
constexpr int SecondInstanceLine = 28;
constexpr int WrongVersionLine = 225;
// The foundation layer's version the module is built for.
constexpr int ExpectedBrioObjectsVersion = 12014;

void CloseStaticPart(void*)
{
    BObj::EndStaticPart();
}

// The raw start-up hook: records the module handle and opens the static part.
__attribute__((constructor(101))) void OnRawAttach()
{
    using namespace Image::ModuleInstanceDetail;
    const BObj::HINSTANCE instance = HandleOf(&__BrioObjUsed);
    const BObj::HINSTANCE previous = RecordModuleInstance(instance);
    if(previous != nullptr && previous != instance) {
        try {
            BObj::GenerateInternalError(GlueSource, SecondInstanceLine);
        } catch(const std::exception& e) {
            // Reported, and the load goes on with the new handle.
            BObj::Trace("ERROR: %s", e.what());
        }
    }
    const bool closeRegistered = __cxa_atexit(&CloseStaticPart, nullptr, &__dso_handle) == 0;
    BObj::BeginStaticPart();
    if(!closeRegistered) {
        try {
            BObj::ThrowMemoryException();
        } catch(const std::exception& e) {
            BObj::RecordStaticPartError(e);
        }
    }
}

// The module is a resource module that is not to be unloaded while it is loaded.
class CResourceModuleRegistration {
public:
    CResourceModuleRegistration() noexcept
    {
        try {
            const BObj::HINSTANCE handle = GetModuleInstanceChecked();
            BObj::AddNotUnloadingResourceModule(handle);
            instance = handle;
        } catch(const std::exception& e) {
            BObj::RecordStaticPartError(e);
        }
    }
    ~CResourceModuleRegistration()
    {
        if(instance != nullptr) {
            try {
                BObj::RemoveResourceModule(instance);
            } catch(const std::exception& e) {
                BObj::TraceDestructorException("CResourceModuleRegistration", e);
            }
        }
    }
    CResourceModuleRegistration(const CResourceModuleRegistration&) = delete;
    CResourceModuleRegistration& operator=(const CResourceModuleRegistration&) = delete;

private:
    BObj::HINSTANCE instance = nullptr;
};

const CResourceModuleRegistration resourceModule;

// Any other foundation layer version fails the load.
const bool isVersionChecked = [] {
    try {
        if(BObj::GetBrioObjectsVersion() != ExpectedBrioObjectsVersion) {
            BObj::GenerateInternalError(GlueSource, WrongVersionLine);
        }
    } catch(const std::exception& e) {
        BObj::RecordStaticPartError(e);
    }
    return true;
}();

} // namespace
