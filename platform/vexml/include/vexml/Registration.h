// Static registration of layer and model classes: one registrar per class
// registers it while its unit is initialised and unregisters it when the unit
// is destroyed. As with the object factory's registrars, an error is recorded
// for the module's static part instead of escaping a static initialiser.
#pragma once
#include <vexml/Registry.h>
#include <brioobj/Module.h>

namespace VexML {

template<class T>
class CLayerClassRegistrar {
public:
    CLayerClassRegistrar(const char* name, TCreateLayerFunction create) noexcept
    {
        try {
            RegisterLayerClass(name, nullptr, typeid(T), create);
            registered = true;
        } catch(const std::exception& e) {
            BObj::RecordStaticPartError(e);
        }
    }
    ~CLayerClassRegistrar()
    {
        if(registered) {
            try {
                UnregisterLayerClass(typeid(T));
            } catch(const std::exception& e) {
                BObj::TraceDestructorException("CLayerClassRegistrar", e);
            }
        }
    }
    CLayerClassRegistrar(const CLayerClassRegistrar&) = delete;
    CLayerClassRegistrar& operator=(const CLayerClassRegistrar&) = delete;

private:
    bool registered = false;
};

template<class T>
class CModelNameRegistrar {
public:
    CModelNameRegistrar(const char* name, TCreateModelFunction create) noexcept
    {
        try {
            RegisterModelName(name, typeid(T), create);
            registered = true;
        } catch(const std::exception& e) {
            BObj::RecordStaticPartError(e);
        }
    }
    ~CModelNameRegistrar()
    {
        if(registered) {
            try {
                UnregisterModelName(typeid(T));
            } catch(const std::exception& e) {
                BObj::TraceDestructorException("CModelNameRegistrar", e);
            }
        }
    }
    CModelNameRegistrar(const CModelNameRegistrar&) = delete;
    CModelNameRegistrar& operator=(const CModelNameRegistrar&) = delete;

private:
    bool registered = false;
};

} // namespace VexML

#define VEXML_REGISTRAR_CONCAT2(a, b) a##b
#define VEXML_REGISTRAR_CONCAT(a, b) VEXML_REGISTRAR_CONCAT2(a, b)
// Registers the layer class `Class` under the 8-bit literal `name` for the
// lifetime of this unit; `create` takes the math engine.
#define VEXML_REGISTER_LAYER(Class, name, create) \
    static const ::VexML::CLayerClassRegistrar<Class> VEXML_REGISTRAR_CONCAT(vexmlLayerRegistrar, __LINE__){name, create}
// Registers the model class `Class` under the 8-bit literal `name`.
#define VEXML_REGISTER_MODEL(Class, name, create) \
    static const ::VexML::CModelNameRegistrar<Class> VEXML_REGISTRAR_CONCAT(vexmlModelRegistrar, __LINE__){name, create}
