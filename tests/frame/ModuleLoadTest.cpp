// The module as a host sees it: loaded by dlopen, its protocol with the
// foundation layer, what it registers and what it leaves behind. This program
// links none of the module's units, only the foundation and ML layers.
#include "ModuleHost.h"
#include "frame/AllRegisteredNames.h"
#include "brioobj/Factory.h"
#include "brioobj/FileSystem.h"
#include "brioobj/Module.h"
#include "brioobj/String.h"
#include "brioobj/Trace.h"
#include "vexml/Registry.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace Image::RegisteredNames;

namespace {

const BObj::CUnicodeString ModulePath = BObj::CString(IA_MODULE_PATH).CreateUnicodeString();

// The sibling modules, loaded for the whole program as a host loads them
// before the analysis module: what their own starts register is then part of
// every "before".
class CSiblingModules : public testing::Environment {
public:
    void SetUp() override { Host::LoadSiblingModules(siblings, BObj::FileSystem::GetDrivePath(ModulePath)); }
    void TearDown() override { siblings.UnloadAll(); }

private:
    Host::CModuleSet siblings;
};

testing::Environment* const siblingModules = testing::AddGlobalTestEnvironment(new CSiblingModules);

// The names registered in the process, by registry.
struct CRegisteredNames {
    std::set<std::string> Classes;
    std::set<std::string> Layers;
    std::set<std::string> Models;

    static CRegisteredNames Now()
    {
        CRegisteredNames names;
        for(const BObj::CUnicodeString& name : BObj::GetRegisteredClassNames()) {
            names.Classes.insert(name.CreateString().Str());
        }
        for(const std::string& name : VexML::GetRegisteredLayerNames()) {
            names.Layers.insert(name);
        }
        for(const std::string& name : VexML::GetRegisteredModelNames()) {
            names.Models.insert(name);
        }
        return names;
    }
    bool operator==(const CRegisteredNames&) const = default;
};

std::set<std::string> Added(const std::set<std::string>& before, const std::set<std::string>& after)
{
    std::set<std::string> added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::inserter(added, added.end()));
    return added;
}

// The protocol calls made while it lives, with each run of class, layer
// and model (un)registrations shown as one "register" ("unregister") step.
class CProtocolRecorder {
public:
    CProtocolRecorder()
    {
        BObj::Testing::SetProtocolObserver([this](const char* call) { calls.emplace_back(call); });
    }
    ~CProtocolRecorder() { BObj::Testing::SetProtocolObserver(nullptr); }

    std::vector<std::string> Steps() const
    {
        std::vector<std::string> steps;
        for(const std::string& call : calls) {
            std::string step = call;
            if(call == "RegisterCreateObjectFunction" || call == "RegisterLayerClass" || call == "RegisterModelName") {
                step = "register";
            } else if(call == "UnregisterCreateObjectFunction" || call == "UnregisterLayerClass"
                || call == "UnregisterModelName") {
                step = "unregister";
            }
            if(steps.empty() || steps.back() != step || (step != "register" && step != "unregister")) {
                steps.push_back(step);
            }
        }
        return steps;
    }
    void Clear() { calls.clear(); }

private:
    std::vector<std::string> calls;
};

// Captures the trace while it lives.
class CTraceCapture {
public:
    CTraceCapture() : previous(BObj::SetTraceSink([this](const BObj::CUnicodeString& text) {
        lines.push_back(text.CreateString().Str());
    })) {}
    ~CTraceCapture() { BObj::SetTraceSink(previous); }
    bool Contains(const std::string& text) const
    {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

private:
    std::vector<std::string> lines;
    BObj::TTraceSink previous;
};

const std::vector<std::string> LoadSteps = {"BeginStaticPart", "register", "AddNotUnloadingResourceModule",
    "GetBrioObjectsVersion", "RegisterModule", "EndStaticPart", "HasStaticPartError"};
const std::vector<std::string> UnloadSteps = {"BeginStaticPart", "UnregisterModule", "RemoveResourceModule",
    "unregister", "EndStaticPart"};

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(ModuleLoad, ExportsOnlyTheMarker)
{
    const std::string command = std::string(IA_NM_PATH) + " -D --defined-only '" + IA_MODULE_PATH + "'";
    FILE* output = ::popen(command.c_str(), "r");
    ASSERT_NE(output, nullptr);
    std::vector<std::string> symbols;
    char line[1024];
    while(std::fgets(line, sizeof(line), output) != nullptr) {
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        symbols.push_back(type + " " + name);
    }
    ASSERT_EQ(::pclose(output), 0);
    // One data symbol (in the zero-initialised data), no function of its own.
    EXPECT_EQ(symbols, std::vector<std::string>{"B __BrioObjUsed"});
}

TEST(ModuleLoad, RegistersItsNamesAndUnloadRemovesThemAll)
{
    const CRegisteredNames before = CRegisteredNames::Now();
    {
        Host::CLoadedModule module;
        module.Load(ModulePath);
        EXPECT_TRUE(BObj::IsModuleRegistered(module.Instance()));
        EXPECT_TRUE(BObj::IsResourceModule(module.Instance()));
        EXPECT_FALSE(BObj::IsInStaticPart());

        // What it registers: exactly the names on its subsystems' lists.
        const CRegisteredNames loaded = CRegisteredNames::Now();
        std::set<std::string> classes;
        std::set<std::string> layers;
        std::set<std::string> models;
        for(const auto& names : BySubsystem) {
            for(const CName& name : names) {
                (name.Registry == TRegistry::ObjectFactory ? classes
                    : name.Registry == TRegistry::LayerClass ? layers : models).insert(name.Name);
            }
        }
        ASSERT_FALSE(classes.empty());
        EXPECT_EQ(Added(before.Classes, loaded.Classes), classes);
        EXPECT_EQ(Added(before.Layers, loaded.Layers), layers);
        EXPECT_EQ(Added(before.Models, loaded.Models), models);
        for(const std::string& name : classes) {
            EXPECT_FALSE(BObj::DoCreateObject(BObj::CString(name).CreateUnicodeString()).IsNull()) << name;
        }

        const BObj::HINSTANCE instance = module.Instance();
        module.Unload();
        EXPECT_FALSE(BObj::IsModuleRegistered(instance));
        EXPECT_FALSE(BObj::IsResourceModule(instance));
    }
    EXPECT_TRUE(CRegisteredNames::Now() == before);
    EXPECT_FALSE(BObj::IsInStaticPart());
}

TEST(ModuleLoad, ProtocolCallsFollowTheStartUpAndUnloadOrder)
{
    CProtocolRecorder recorder;
    Host::CLoadedModule module;
    module.Load(ModulePath);
    EXPECT_EQ(recorder.Steps(), LoadSteps);
    recorder.Clear();
    module.Unload();
    // The module is unregistered before any class, and closing the static
    // part is its last call.
    EXPECT_EQ(recorder.Steps(), UnloadSteps);
}

TEST(ModuleLoad, AnotherFoundationVersionFailsTheLoadAndLeavesNothingRegistered)
{
    const CRegisteredNames before = CRegisteredNames::Now();
    for(const int version : {12013, 12015}) {
        SCOPED_TRACE(version);
        BObj::Testing::SetReportedVersion(version);
        {
            // Right after dlopen, before anyone unloads it, the module has
            // undone its load: the unload sequence ran at once.
            CTraceCapture trace;
            CProtocolRecorder recorder;
            BObj::CDll library(ModulePath);
            EXPECT_TRUE(trace.Contains("BrioObjStatic, line 225"));
            EXPECT_EQ(recorder.Steps(), Concat(LoadSteps, UnloadSteps));
            EXPECT_TRUE(CRegisteredNames::Now() == before);
            EXPECT_FALSE(BObj::IsInStaticPart());
            // Unloading it then calls nothing more.
            recorder.Clear();
            library.Free();
            EXPECT_TRUE(recorder.Steps().empty());
        }
        // A host sees the failure and keeps nothing loaded.
        Host::CLoadedModule module;
        try {
            module.Load(ModulePath);
            ADD_FAILURE() << "the module loaded";
        } catch(const BObj::CCheckError& e) {
            EXPECT_TRUE(e.Error() == Host::ERR_HOST_MODULE_START_FAILED);
        }
        EXPECT_FALSE(module.IsLoaded());
        BObj::Testing::SetReportedVersion(0);
        EXPECT_TRUE(CRegisteredNames::Now() == before);
    }
    // A later load with the right version works.
    Host::CLoadedModule module;
    module.Load(ModulePath);
    EXPECT_FALSE(CRegisteredNames::Now() == before);
}

TEST(ModuleLoad, ReportsLibrariesThatCannotBeLoadedOrAreNoModules)
{
    Host::CLoadedModule module;
    EXPECT_THROW(module.Load(u"/nonexistent/libimageanalysis.so"), BObj::CCheckError);
    EXPECT_FALSE(module.IsLoaded());
    // The ML layer is a shared library, but no module of the toolkit.
    const BObj::CUnicodeString layer = BObj::CString(IA_VEXML_PATH).CreateUnicodeString();
    try {
        module.Load(layer);
        ADD_FAILURE() << "loaded";
    } catch(const BObj::CCheckError& e) {
        EXPECT_TRUE(e.Error() == Host::ERR_HOST_NOT_A_MODULE);
    }
    EXPECT_FALSE(module.IsLoaded());
    // As a plain sibling library it loads.
    module.Load(layer, false);
    EXPECT_TRUE(module.IsLoaded());
}

TEST(ModuleLoad, EachListNamesItsOwnSubsystemAndEveryNameOnce)
{
    std::set<std::string> seen;
    for(const auto& names : BySubsystem) {
        ASSERT_FALSE(names.empty());
        for(const CName& name : names) {
            EXPECT_STREQ(name.Subsystem, names.front().Subsystem) << name.Name;
            EXPECT_TRUE(seen.insert(name.Name).second) << name.Name;
        }
    }
}
