// Static registration of layer and model classes: one registrar per class
// registers it while its unit is initialised and unregisters it when the unit
// is destroyed, with the object factory's registration mechanism.
#pragma once
#include "vexml/Registry.h"
#include "brioobj/Registration.h"

namespace VexML {

template<class T>
class CLayerClassRegistrar : private BObj::CStaticRegistration {
public:
    CLayerClassRegistrar(const char* name, TCreateLayerFunction create) noexcept :
        CStaticRegistration(
            "CLayerClassRegistrar", [&] { RegisterLayerClass(name, nullptr, typeid(T), create); },
            [] { UnregisterLayerClass(typeid(T)); })
    {
    }
};

template<class T>
class CModelNameRegistrar : private BObj::CStaticRegistration {
public:
    CModelNameRegistrar(const char* name, TCreateModelFunction create) noexcept :
        CStaticRegistration(
            "CModelNameRegistrar", [&] { RegisterModelName(name, typeid(T), create); },
            [] { UnregisterModelName(typeid(T)); })
    {
    }
};

} // namespace VexML

// Registers the layer class `Class` under the 8-bit literal `name` for the
// lifetime of this unit; `create` takes the math engine.
#define VEXML_REGISTER_LAYER(Class, name, create) \
    static const ::VexML::CLayerClassRegistrar<Class> BOBJ_REGISTRAR_CONCAT(vexmlLayerRegistrar, __LINE__){name, create}
// Registers the model class `Class` under the 8-bit literal `name`.
#define VEXML_REGISTER_MODEL(Class, name, create) \
    static const ::VexML::CModelNameRegistrar<Class> BOBJ_REGISTRAR_CONCAT(vexmlModelRegistrar, __LINE__){name, create}
