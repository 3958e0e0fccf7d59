/*
 * Keeps a process-wide table that turns class names into objects and types back into names.
 * Registration fills two maps, name to create function and type to name, and removal clears the
 * class from both, so they describe the same set of classes. Creation looks up the function by
 * name and runs it. One mutex guards both maps in every function that touches them.
 */
#include "brioobj/Factory.h"
#include "brioobj/Module.h"
#include <algorithm>
#include <map>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace BObj {

namespace {

struct CFactory {
    std::mutex lock;
    std::unordered_map<std::u16string, TCreateFunction> byName;
    std::unordered_map<std::type_index, std::u16string> nameByType;
};

// One per process: the layer is a shared library that every module links.
CFactory& Factory()
{
    static CFactory* factory = new CFactory; // outlives every module's static destruction
    return *factory;
}

} // namespace

void RegisterCreateObjectFunction(TCreateFunction create, const std::type_info& type, const CUnicodeString& name)
{
    Testing::NotifyProtocolCall("RegisterCreateObjectFunction");
    BObjAssert(create != nullptr && !name.IsEmpty());
    CFactory& factory = Factory();
    std::lock_guard<std::mutex> guard(factory.lock);
    // Name and type must both be new. A second type under a taken name, or one type under two
    // names, would break the one-to-one pairing that removal by type relies on.
    BObjAssert(factory.byName.count(name.Str()) == 0);
    BObjAssert(factory.nameByType.count(std::type_index(type)) == 0);
    factory.byName.emplace(name.Str(), create);
    factory.nameByType.emplace(std::type_index(type), name.Str());
}

void UnregisterCreateObjectFunction(const std::type_info& type)
{
    Testing::NotifyProtocolCall("UnregisterCreateObjectFunction");
    CFactory& factory = Factory();
    std::lock_guard<std::mutex> guard(factory.lock);
    const auto found = factory.nameByType.find(std::type_index(type));
    if(found == factory.nameByType.end()) {
        return;
    }
    // The type's entry holds the name, so the name map has to be cleaned before that entry is
    // erased.
    factory.byName.erase(found->second);
    factory.nameByType.erase(found);
}

CPtr<IObject> DoCreateObject(const CUnicodeString& name, TModuleInstanceGetter)
{
    TCreateFunction create = nullptr;
    {
        CFactory& factory = Factory();
        std::lock_guard<std::mutex> guard(factory.lock);
        const auto found = factory.byName.find(name.Str());
        if(found == factory.byName.end()) {
            return nullptr;
        }
        create = found->second;
    }
    // Runs after the lock is released: the mutex is not recursive, so a create function that
    // creates or looks up another registered class would otherwise block on itself.
    return create();
}

CUnicodeString GetRegisteredClassName(const std::type_info& type)
{
    CFactory& factory = Factory();
    std::lock_guard<std::mutex> guard(factory.lock);
    const auto found = factory.nameByType.find(std::type_index(type));
    return found == factory.nameByType.end() ? CUnicodeString() : CUnicodeString(found->second);
}

bool IsClassRegistered(const CUnicodeString& name)
{
    CFactory& factory = Factory();
    std::lock_guard<std::mutex> guard(factory.lock);
    return factory.byName.count(name.Str()) != 0;
}

std::vector<CUnicodeString> GetRegisteredClassNames()
{
    std::vector<CUnicodeString> names;
    {
        CFactory& factory = Factory();
        std::lock_guard<std::mutex> guard(factory.lock);
        for(const auto& entry : factory.byName) {
            names.emplace_back(entry.first);
        }
    }
    // The hash map has no defined order; sorting gives callers a repeatable list.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace BObj
