// Static registration of creatable classes: one static registrar per class
// registers it while its unit is initialised and unregisters it when the unit
// is destroyed. Errors are recorded for the static part (Module.h) instead of
// escaping a static initialiser, so a failed registration fails the load.
#pragma once
#include <brioobj/Factory.h>
#include <brioobj/Module.h>
#include <typeinfo>

namespace BObj {

template<class T>
CPtr<IObject> CreateByDefault()
{
    return CPtr<IObject>(static_cast<IObject*>(new T));
}

template<class T>
class CClassRegistrar {
public:
    explicit CClassRegistrar(const char16_t* name, TCreateFunction create = &CreateByDefault<T>) noexcept
    {
        try {
            RegisterCreateObjectFunction(create, typeid(T), name);
            registered = true;
        } catch(const std::exception& e) {
            RecordStaticPartError(e);
        }
    }
    ~CClassRegistrar()
    {
        if(registered) {
            try {
                UnregisterCreateObjectFunction(typeid(T));
            } catch(const std::exception& e) {
                TraceDestructorException("CClassRegistrar", e);
            }
        }
    }
    CClassRegistrar(const CClassRegistrar&) = delete;
    CClassRegistrar& operator=(const CClassRegistrar&) = delete;

private:
    bool registered = false;
};

} // namespace BObj

#define BOBJ_REGISTRAR_CONCAT2(a, b) a##b
#define BOBJ_REGISTRAR_CONCAT(a, b) BOBJ_REGISTRAR_CONCAT2(a, b)
// Registers `Class` under the wide literal `name` for the lifetime of this unit.
#define BOBJ_REGISTER_CLASS(Class, name) \
    static const ::BObj::CClassRegistrar<Class> BOBJ_REGISTRAR_CONCAT(bobjClassRegistrar, __LINE__){name}
// The same with an explicit create function.
#define BOBJ_REGISTER_CLASS_WITH(Class, name, create) \
    static const ::BObj::CClassRegistrar<Class> BOBJ_REGISTRAR_CONCAT(bobjClassRegistrar, __LINE__){name, create}
