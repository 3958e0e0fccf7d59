// Loads the installed module and prints every registered class name, one a line.
#include "brioobj/Factory.h"
#include "brioobj/Module.h"
#include "brioobj/String.h"
#include <cstdio>
#include <dlfcn.h>

int main()
{
    void* module = ::dlopen(IA_MODULE_PATH, RTLD_NOW);
    if(module == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", IA_MODULE_PATH, ::dlerror());
        return 1;
    }
    // dladdr turns the address of a symbol inside the module into the module's base address, by
    // which the registration is looked up. It fills info only when it succeeds, so the lookup has
    // to stand behind the &&.
    Dl_info info;
    const bool registered = ::dladdr(::dlsym(module, "__BrioObjUsed"), &info) != 0
        && BObj::IsModuleRegistered(info.dli_fbase);
    // The names are read before dlclose, while the module is still loaded.
    if(registered) {
        for(const BObj::CUnicodeString& name : BObj::GetRegisteredClassNames()) {
            std::printf("%s\n", name.CreateString().Ptr());
        }
    }
    ::dlclose(module);
    return registered ? 0 : 1;
}
