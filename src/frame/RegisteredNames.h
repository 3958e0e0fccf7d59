// The checklist of the names the module registers: every class with the
// object factory, every layer class and model name with the ML layer, by the
// subsystem that implements it. Each subsystem keeps its own list beside its
// registrations, in src/<name>/RegisteredNames.h, as an array named
// <name>Names; the build collects the lists into frame/AllRegisteredNames.h
// (RegisteredNames::BySubsystem). Tests compare what a loaded module
// registers with the lists.
#pragma once

namespace Image::RegisteredNames {

enum class TRegistry {
    ObjectFactory,
    LayerClass,
    ModelName,
};

struct CName {
    const char* Subsystem;
    TRegistry Registry;
    const char* Name;
};

constexpr TRegistry F = TRegistry::ObjectFactory;
constexpr TRegistry L = TRegistry::LayerClass;
constexpr TRegistry M = TRegistry::ModelName;

} // namespace Image::RegisteredNames
