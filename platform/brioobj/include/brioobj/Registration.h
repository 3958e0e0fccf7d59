// Static registration of creatable classes: one static registrar per class
// registers it while its unit is initialised and unregisters it when the unit
// is destroyed. Errors are recorded for the static part (Module.h) instead of
// escaping a static initialiser, so a failed registration fails the load.
#pragma once
#include "brioobj/Factory.h"
#include "brioobj/Module.h"
#include <typeinfo>

namespace BObj {

template<class T>
CPtr<IObject> CreateByDefault()
{
    return CPtr<IObject>(static_cast<IObject*>(new T));
}

// The mechanism of every static registrar: `doRegister` runs while the unit
// is initialised and `undo` when it is destroyed, only if the registration
// succeeded. A registration error is recorded for the static part; an error
// of the undoing is traced under `ownerName`.
class CStaticRegistration {
public:
    CStaticRegistration(const CStaticRegistration&) = delete;
    CStaticRegistration& operator=(const CStaticRegistration&) = delete;

protected:
    using TUndo = void (*)();

    template<class TRegister>
    CStaticRegistration(const char* ownerName, TRegister doRegister, TUndo undoRegistration) noexcept :
        owner(ownerName), undo(undoRegistration)
    {
        try {
            doRegister();
            registered = true;
        } catch(const std::exception& e) {
            RecordStaticPartError(e);
        }
    }
    ~CStaticRegistration()
    {
        if(registered) {
            try {
                undo();
            } catch(const std::exception& e) {
                TraceDestructorException(owner, e);
            }
        }
    }

private:
    const char* owner;
    TUndo undo;
    bool registered = false;
};

template<class T>
class CClassRegistrar : private CStaticRegistration {
public:
    explicit CClassRegistrar(const char16_t* name, TCreateFunction create = &CreateByDefault<T>) noexcept :
        CStaticRegistration(
            "CClassRegistrar", [&] { RegisterCreateObjectFunction(create, typeid(T), name); },
            [] { UnregisterCreateObjectFunction(typeid(T)); })
    {
    }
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
