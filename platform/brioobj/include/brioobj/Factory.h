// The process-wide object factory: classes registered by name, created by name.
#pragma once
#include "brioobj/Ptr.h"
#include "brioobj/UnicodeString.h"
#include <source_location>
#include <typeinfo>
#include <vector>

namespace BObj {

using TCreateFunction = CPtr<IObject> (*)();
using TModuleInstanceGetter = HINSTANCE (*)();

// Registers a create function under a name for a class. A name or a class
// registered twice is an internal error (raised inside a static part it fails
// the module's load).
BOBJ_EXPORT void RegisterCreateObjectFunction(TCreateFunction create, const std::type_info& type,
    const CUnicodeString& name);
// Removes the registration of the class; unknown classes are ignored.
BOBJ_EXPORT void UnregisterCreateObjectFunction(const std::type_info& type);

// A new object of the class registered under the name, or null for an unknown name.
BOBJ_EXPORT CPtr<IObject> DoCreateObject(const CUnicodeString& name, TModuleInstanceGetter moduleGetter = nullptr);
// The name registered for a class, or an empty string.
BOBJ_EXPORT CUnicodeString GetRegisteredClassName(const std::type_info& type);
BOBJ_EXPORT bool IsClassRegistered(const CUnicodeString& name);
// Every registered name, sorted.
BOBJ_EXPORT std::vector<CUnicodeString> GetRegisteredClassNames();

// Creates by name and casts: null for an unknown name, an internal error
// naming the caller when the object is not a T.
template<class T>
CPtr<T> CreateObject(const CUnicodeString& name, std::source_location where = std::source_location::current())
{
    return CheckedCast<T>(DoCreateObject(name), where);
}

// A copy of an object made by storing it and loading a new object of the
// same registered class (defined with the archive).
BOBJ_EXPORT CPtr<IObject> DuplicateObject(const IObject& object);
template<class T>
CPtr<T> DuplicateObject(const CPtr<T>& object, std::source_location where = std::source_location::current())
{
    if(object.IsNull()) {
        return nullptr;
    }
    return CheckedCast<T>(DuplicateObject(static_cast<const IObject&>(*object)), where);
}

} // namespace BObj
