#include "brioobj/Dll.h"
#include "brioobj/FileSystem.h"
#include "brioobj/Trace.h"
#include "brioobj/UnicodeString.h"
#include <dlfcn.h>
#include <utility>

namespace BObj {

BOBJ_ERROR(ERR_DLL_LOAD_FAILED, u"Cannot load the library '%1': %2");

namespace {

// The loader's text of its last failure, or a generic one.
CUnicodeString LoaderError()
{
    const char* text = ::dlerror();
    return FileSystem::FromSystemPath(text != nullptr ? text : "unknown loader error");
}

} // namespace

CDll::CDll(const CUnicodeString& libraryPath)
{
    Load(libraryPath);
}

CDll::~CDll()
{
    Free();
}

CDll::CDll(CDll&& other) noexcept :
    handle(std::exchange(other.handle, nullptr)), path(std::move(other.path)), errorText(std::move(other.errorText))
{
}

CDll& CDll::operator=(CDll&& other) noexcept
{
    if(this != &other) {
        Free();
        handle = std::exchange(other.handle, nullptr);
        path = std::move(other.path);
        errorText = std::move(other.errorText);
    }
    return *this;
}

void CDll::Load(const CUnicodeString& libraryPath, TDllBinding binding)
{
    if(!TryLoad(libraryPath, binding)) {
        GenerateCheck(ERR_DLL_LOAD_FAILED, libraryPath, errorText);
    }
}

bool CDll::TryLoad(const CUnicodeString& libraryPath, TDllBinding binding)
{
    BObjAssert(!IsLoaded());
    errorText.Empty();
    path = libraryPath;
    if(libraryPath.IsEmpty() || libraryPath.Str().find(u'\0') != std::u16string::npos) {
        errorText = u"bad library name";
        return false;
    }
    ::dlerror(); // forget an earlier failure
    handle = ::dlopen(FileSystem::ToSystemPath(libraryPath).c_str(), (binding == DB_Lazy ? RTLD_LAZY : RTLD_NOW) | RTLD_LOCAL);
    if(handle == nullptr) {
        errorText = LoaderError();
        return false;
    }
    return true;
}

void* CDll::GetProcAddress(const char* name) const
{
    BObjAssert(IsLoaded() && name != nullptr);
    return ::dlsym(handle, name);
}

void* CDll::GetRequiredProcAddress(const char* name) const
{
    void* address = GetProcAddress(name);
    if(address == nullptr) {
        GenerateCheck(ERR_DLL_LOAD_FAILED, path, CUnicodeString(u"no function ") + CUnicodeString(Utf8ToUtf16(name)));
    }
    return address;
}

void CDll::Detach() noexcept
{
    handle = nullptr;
}

void CDll::Free() noexcept
{
    if(handle == nullptr) {
        return;
    }
    if(::dlclose(std::exchange(handle, nullptr)) != 0) {
        try {
            Trace("WARNING: cannot unload the library '%ls': %ls", path.Ptr(), LoaderError().Ptr());
        } catch(...) {
        }
    }
}

} // namespace BObj
