// Setup options: a named setting with a default value.
//
// An option is identified by its section and key; the setup type and the
// registry view say where a platform with a settings store would look. This
// layer has no settings store, so every option reads as its default value.
#pragma once
#include "brioobj/UnicodeString.h"

namespace BObj {

template<class T>
class CCacheSetup {
public:
    CCacheSetup(const CUnicodeString& section, const CUnicodeString& key, T defaultValue, int setupType = 1,
        int registryView = 0) :
        section(section), key(key), defaultValue(defaultValue), setupType(setupType), registryView(registryView)
    {
    }

    // The option's value.
    T Get() const { return defaultValue; }
    operator T() const { return Get(); }

    const CUnicodeString& Section() const { return section; }
    const CUnicodeString& Key() const { return key; }
    T DefaultValue() const { return defaultValue; }
    int SetupType() const { return setupType; }
    int RegistryView() const { return registryView; }

private:
    CUnicodeString section;
    CUnicodeString key;
    T defaultValue;
    int setupType;
    int registryView;
};

} // namespace BObj
