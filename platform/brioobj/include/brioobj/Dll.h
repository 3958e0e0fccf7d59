// A dynamic library loaded at run time (dlopen, dlsym, dlclose).
#pragma once
#include "brioobj/Errors.h"
#include <atomic>
#include <mutex>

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
    // Gives the library up without unloading it: it stays loaded for the
    // rest of the process, and this object is empty.
    void Detach() noexcept;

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

// A library loaded at its first use and kept for the rest of the process,
// with the entry points its callers need resolved once: for a library that
// most runs never call, so that neither it nor what it brings is loaded at
// start. It is never unloaded, not even at exit or when the module holding
// this object unloads: what it made may be released as late as that, and
// threads it started would be left running in unmapped code. `TEntries`
// holds the entry points; `resolve` fills them from the loaded library
// (ResolveDllFunction) and may set the library up. One object per library,
// a function's static:
//
//     static CLibraryOnFirstUse<CEntries> library("libx.so.1", resolve);
template<class TEntries>
class CLibraryOnFirstUse {
public:
    using TResolve = void (*)(const CDll& library, TEntries& entries);

    CLibraryOnFirstUse(const char* fileName, TResolve resolve) : fileName(fileName), resolve(resolve) {}
    ~CLibraryOnFirstUse() { library.Detach(); }
    CLibraryOnFirstUse(const CLibraryOnFirstUse&) = delete;
    CLibraryOnFirstUse& operator=(const CLibraryOnFirstUse&) = delete;

    // The entry points, the library loaded by the first call. Raises
    // ERR_DLL_LOAD_FAILED (the library, and the function when one is
    // missing) when it cannot be loaded or set up; a later call tries again.
    const TEntries& Get()
    {
        if(isReady.load(std::memory_order_acquire)) {
            return entries;
        }
        const std::lock_guard<std::mutex> guard(lock);
        if(!isReady.load(std::memory_order_relaxed)) {
            if(!library.IsLoaded()) {
                library.Load(CUnicodeString(Utf8ToUtf16(fileName)));
            }
            TEntries loaded{};
            resolve(library, loaded);
            entries = loaded;
            isReady.store(true, std::memory_order_release);
        }
        return entries;
    }
    // Whether a call of Get has loaded the library and resolved its entry points.
    bool IsReady() const { return isReady.load(std::memory_order_acquire); }

private:
    const char* const fileName;
    const TResolve resolve;
    std::mutex lock;
    CDll library;
    TEntries entries{};
    std::atomic<bool> isReady = false;
};

} // namespace BObj
