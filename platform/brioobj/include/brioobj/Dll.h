// A dynamic library loaded at run time (dlopen, dlsym, dlclose).
#pragma once
#include "brioobj/Errors.h"

namespace BObj {

// The library could not be loaded: parameter 1 is its path, parameter 2 the
// loader's reason.
BOBJ_EXPORT extern const CError ERR_DLL_LOAD_FAILED;

// When the loader resolves a library's function references: all of them as
// it loads (a missing function fails the load), or each at its first call
// (a faster load; a missing function ends the process when it is called).
// References to data are resolved as the library loads either way.
enum TDllBinding {
    DB_Immediate,
    DB_Lazy
};

class BOBJ_EXPORT CDll {
public:
    CDll() = default;
    // Loads the library at once (as Load).
    explicit CDll(const CUnicodeString& path);
    ~CDll();
    CDll(const CDll&) = delete;
    CDll& operator=(const CDll&) = delete;
    CDll(CDll&& other) noexcept;
    CDll& operator=(CDll&& other) noexcept;

    // Loads the library, resolving its symbols as `binding` says and keeping
    // them to itself. A path without a separator is searched for as the
    // loader searches libraries. Raises ERR_DLL_LOAD_FAILED (path, reason)
    // when the library cannot be loaded. Loading into a loaded object is an
    // internal error.
    void Load(const CUnicodeString& path, TDllBinding binding = DB_Immediate);
    // The same, returning false on failure; ErrorText then tells why.
    bool TryLoad(const CUnicodeString& path, TDllBinding binding = DB_Immediate);
    bool IsLoaded() const { return handle != nullptr; }
    // The address of an exported symbol, or null when the library has none
    // of that name. Internal error when nothing is loaded.
    void* GetProcAddress(const char* name) const;
    // The same for a symbol the library must have: raises
    // ERR_DLL_LOAD_FAILED (path, "no function NAME") when it has none.
    void* GetRequiredProcAddress(const char* name) const;
    // Unloads the library; nothing happens when nothing is loaded.
    void Free() noexcept;

    // The dlopen handle (null when nothing is loaded): a module handle for
    // FileSystem::GetModuleFileNameW.
    HINSTANCE Handle() const { return handle; }
    const CUnicodeString& Path() const { return path; }
    // Why the last load failed; empty after a successful one.
    const CUnicodeString& ErrorText() const { return errorText; }

private:
    void* handle = nullptr;
    CUnicodeString path;
    CUnicodeString errorText;
};

// The library's function `name` as the pointer type of `function`, which
// the library must have (ERR_DLL_LOAD_FAILED otherwise): for the entry points
// of a library loaded on first use.
template<class TFunction>
void ResolveDllFunction(const CDll& library, const char* name, TFunction& function)
{
    function = reinterpret_cast<TFunction>(library.GetRequiredProcAddress(name));
}

} // namespace BObj
