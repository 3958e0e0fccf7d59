// Objects created by registered name that the caller cannot do without.
#pragma once
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"

namespace Image {

// A new object of the registered class as T; an unknown name (the class's
// module not loaded) is an internal error, as is an object of another kind.
template<class T>
BObj::CPtr<T> CreateRequiredObject(const BObj::CUnicodeString& name)
{
    BObj::CPtr<T> object = BObj::CreateObject<T>(name);
    BObjAssert(object != nullptr);
    return object;
}

} // namespace Image
