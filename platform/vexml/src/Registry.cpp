/*
 * Keeps two process-wide tables, one for layers and one for models, that map class names to create
 * functions and class types back to names. Registration fills both directions; loading code looks
 * up by name to create an object, and storing code looks up by type to get the name to write. Each
 * table guards its maps with its own mutex, and the free functions pick a table and forward to it.
 */
#include "vexml/Registry.h"
#include "brioobj/Errors.h"
#include "brioobj/Module.h"
#include <algorithm>
#include <map>
#include <mutex>
#include <typeindex>

namespace VexML {

namespace {

// Names of classes and their create functions; a class may have more than
// one name (layers keep an optional second name).
template<class TCreate>
class CNameRegistry {
public:
    void Register(const std::vector<std::string>& names, const std::type_info& type, TCreate create)
    {
        std::lock_guard<std::mutex> guard(lock);
        // A null create function is refused because Find returns null to mean an unknown name.
        BObjAssert(create != nullptr && !names.empty());
        BObjAssert(namesByType.count(std::type_index(type)) == 0);
        // All names are checked before the first is added, so a clash on the second name does not
        // leave the first one registered alone.
        for(const std::string& name : names) {
            BObjAssert(!name.empty() && byName.count(name) == 0);
        }
        for(const std::string& name : names) {
            byName.emplace(name, create);
        }
        namesByType.emplace(std::type_index(type), names);
    }

    // Removes each name the type was registered under. A type that is not in the table is ignored.
    void Unregister(const std::type_info& type)
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto found = namesByType.find(std::type_index(type));
        if(found == namesByType.end()) {
            return;
        }
        for(const std::string& name : found->second) {
            byName.erase(name);
        }
        namesByType.erase(found);
    }

    TCreate Find(const char* name)
    {
        // Tested first, since the map lookup would build a std::string from the pointer, which
        // null does not allow.
        if(name == nullptr) {
            return nullptr;
        }
        std::lock_guard<std::mutex> guard(lock);
        const auto found = byName.find(name);
        return found == byName.end() ? nullptr : found->second;
    }

    // Matches the exact type and not its bases, so an unregistered class derived from a registered
    // one yields an empty string. For a class with two names the first one is returned.
    std::string NameOf(const std::type_info& type)
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto found = namesByType.find(std::type_index(type));
        return found == namesByType.end() ? std::string() : found->second.front();
    }

    std::vector<std::string> Names()
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<std::string> names;
        for(const auto& entry : byName) {
            names.push_back(entry.first);
        }
        return names; // the map keeps them sorted
    }

private:
    // This mutex is not recursive, so a method holding it must not call another method of the same
    // table.
    std::mutex lock;
    std::map<std::string, TCreate> byName;
    // Names stay in registration order. Unregister needs the whole list to clear byName, and
    // NameOf needs the first entry.
    std::map<std::type_index, std::vector<std::string>> namesByType;
};

// One per process. Built on first use, so every registrar that registers
// through a table is destroyed (and unregisters) before the table, also at
// process exit; no table is left behind when the layer itself is unloaded.
CNameRegistry<TCreateLayerFunction>& Layers()
{
    static CNameRegistry<TCreateLayerFunction> layers;
    return layers;
}

CNameRegistry<TCreateModelFunction>& Models()
{
    static CNameRegistry<TCreateModelFunction> models;
    return models;
}

std::vector<std::string> NamesOf(const char* name, const char* secondName)
{
    BObjAssert(name != nullptr);
    std::vector<std::string> names{name};
    if(secondName != nullptr) {
        // A repeated name has to be caught here, because Register compares names only with those
        // already in the table.
        BObjAssert(names.front() != secondName);
        names.emplace_back(secondName);
    }
    return names;
}

} // namespace

void RegisterLayerClass(const char* name, const char* secondName, const std::type_info& type,
    TCreateLayerFunction create)
{
    BObj::Testing::NotifyProtocolCall("RegisterLayerClass");
    Layers().Register(NamesOf(name, secondName), type, create);
}

void UnregisterLayerClass(const std::type_info& type)
{
    BObj::Testing::NotifyProtocolCall("UnregisterLayerClass");
    Layers().Unregister(type);
}

TCreateLayerFunction GetLayerCreateFunction(const char* name)
{
    return Layers().Find(name);
}

bool IsRegisteredLayerName(const char* name)
{
    return Layers().Find(name) != nullptr;
}

std::string GetLayerClassName(const std::type_info& type)
{
    return Layers().NameOf(type);
}

std::vector<std::string> GetRegisteredLayerNames()
{
    return Layers().Names();
}

void RegisterModelName(const char* name, const std::type_info& type, TCreateModelFunction create)
{
    BObj::Testing::NotifyProtocolCall("RegisterModelName");
    Models().Register(NamesOf(name, nullptr), type, create);
}

void UnregisterModelName(const std::type_info& type)
{
    BObj::Testing::NotifyProtocolCall("UnregisterModelName");
    Models().Unregister(type);
}

TCreateModelFunction GetModelCreateFunction(const char* name)
{
    return Models().Find(name);
}

bool IsRegisteredModelName(const char* name)
{
    return Models().Find(name) != nullptr;
}

std::string GetModelName(const std::type_info& type)
{
    return Models().NameOf(type);
}

// Find has released the lock by the time create runs, so a create function can use the registry
// itself. An unknown or null name gives null.
BObj::CPtr<BObj::IObject> CreateModel(const char* name)
{
    const TCreateModelFunction create = Models().Find(name);
    return create != nullptr ? create() : nullptr;
}

std::vector<std::string> GetRegisteredModelNames()
{
    return Models().Names();
}

} // namespace VexML
