// Registries of layer classes and model names.
//
// A stored network names its layers and a stored classic model names its
// class; the reader creates each by the registered name. A module registers
// its own layer and model classes while it loads and unregisters them (by
// type) when it unloads.
#pragma once
#include "vexml/Export.h"
#include "vexml/Forward.h"
#include "brioobj/Ptr.h"
#include <string>
#include <typeinfo>
#include <vector>

namespace VexML {

using TCreateLayerFunction = BObj::CPtr<CBaseLayer> (*)(IMathEngine& mathEngine);
using TCreateModelFunction = BObj::CPtr<BObj::IObject> (*)();

// Registers a layer class under a name (and an optional second name that
// stored networks may use as well; null for none). A name or a class
// registered twice, an empty name or a null create function is an internal
// error.
VEXML_EXPORT void RegisterLayerClass(const char* name, const char* secondName, const std::type_info& type,
    TCreateLayerFunction create);
// Removes the registration of the class with all its names; unknown classes are ignored.
VEXML_EXPORT void UnregisterLayerClass(const std::type_info& type);
// The create function registered under the name (either name), or null.
VEXML_EXPORT TCreateLayerFunction GetLayerCreateFunction(const char* name);
VEXML_EXPORT bool IsRegisteredLayerName(const char* name);
// The (first) name registered for a layer class, or an empty string.
VEXML_EXPORT std::string GetLayerClassName(const std::type_info& type);
// Every registered layer name (second names included), sorted.
VEXML_EXPORT std::vector<std::string> GetRegisteredLayerNames();

// Registers a model class under a name; the same rules as for layers.
VEXML_EXPORT void RegisterModelName(const char* name, const std::type_info& type, TCreateModelFunction create);
VEXML_EXPORT void UnregisterModelName(const std::type_info& type);
VEXML_EXPORT TCreateModelFunction GetModelCreateFunction(const char* name);
VEXML_EXPORT bool IsRegisteredModelName(const char* name);
VEXML_EXPORT std::string GetModelName(const std::type_info& type);
// A new model of the class registered under the name, or null for an unknown name.
VEXML_EXPORT BObj::CPtr<BObj::IObject> CreateModel(const char* name);
VEXML_EXPORT std::vector<std::string> GetRegisteredModelNames();

} // namespace VexML
