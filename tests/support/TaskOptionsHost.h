// A host's task options for tests: while an object of CRegisteredTaskOptions
// lives, a host class is registered under the given name ("Pf.TaskOptionsHost"
// or "Pf.TaskProcessorHost") whose task options answer the values set here.
#pragma once
#include "frame/TaskOptions.h"
#include "brioobj/Factory.h"
#include <map>
#include <string>

namespace TestSupport {

class CTestTaskOptions : public Pf::ITaskOptions {
public:
    BObj::CUnicodeString GetOption(const BObj::CUnicodeString& name) const override
    {
        const auto found = Values().find(BObj::Utf16ToUtf8(std::u16string_view(name.Ptr(), name.Length())));
        return found == Values().end() ? BObj::CUnicodeString() : BObj::CUnicodeString(BObj::Utf8ToUtf16(found->second));
    }
    static std::map<std::string, std::string>& Values()
    {
        static std::map<std::string, std::string> values;
        return values;
    }
};

class CTestTaskOptionsHost : public Pf::ITaskOptionsHost {
public:
    BObj::CPtr<Pf::ITaskOptions> GetTaskOptions() const override { return new CTestTaskOptions; }
    static BObj::CPtr<BObj::IObject> Create() { return new CTestTaskOptionsHost; }
};

class CRegisteredTaskOptions {
public:
    explicit CRegisteredTaskOptions(const char16_t* hostName = Pf::TaskOptionsHostClassName)
    {
        CTestTaskOptions::Values().clear();
        BObj::RegisterCreateObjectFunction(&CTestTaskOptionsHost::Create, typeid(CTestTaskOptionsHost), hostName);
    }
    ~CRegisteredTaskOptions()
    {
        BObj::UnregisterCreateObjectFunction(typeid(CTestTaskOptionsHost));
        CTestTaskOptions::Values().clear();
    }
    CRegisteredTaskOptions(const CRegisteredTaskOptions&) = delete;
    CRegisteredTaskOptions& operator=(const CRegisteredTaskOptions&) = delete;

    void Set(const std::string& name, const std::string& value) const { CTestTaskOptions::Values()[name] = value; }
};

} // namespace TestSupport
