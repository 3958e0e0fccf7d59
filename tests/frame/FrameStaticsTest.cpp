// The frame's static objects, constant tables, checklist and module handle.
#include "frame/ModuleCallbacks.h"
#include "frame/ModuleInstance.h"
#include "frame/StaticObjects.h"
#include "brioobj/Errors.h"
#include "brioobj/String.h"
#include <gtest/gtest.h>
#include <cmath>
#include <dlfcn.h>
#include <map>
#include <set>
#include <string>

using namespace Image;

namespace {

// Serves only as an address known to lie in the test program, from which dladdr can tell where the
// executable is loaded.
void ProgramFunction() {}

} // namespace

TEST(FrameStatics, EveryIdentifierHasAnOwnTextWithItsParameters)
{
    // Parameters is the highest placeholder number the text uses, so 3 stands for a text with %1,
    // %2 and %3, and 0 for one with none of them.
    struct CCase {
        const char* Identifier;
        int Parameters;
    };
    const CCase cases[] = {
        {Zentrope::MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION.Identifier(), 0},
        {Zentrope::MSG_ZR_SEH_EXCEPTION_GENERIC_DESCRIPTION.Identifier(), 1},
        {Zentrope::MSG_ZR_SEH_EXCEPTION_GENERIC_ADDRESS.Identifier(), 1},
        {Zentrope::MSG_ZR_SEH_EXCEPTION_ACCESS_VIOLATION_WITH_PARAMS.Identifier(), 3},
        {Zentrope::MSG_ZR_SEH_EXCEPTION_IN_PAGE_ERROR_WITH_PARAMS.Identifier(), 3},
        {Zentrope::MSG_ZR_SEH_EXCEPTION_EXCEPTION_WITH_STACK.Identifier(), 0},
    };
    for(const CCase& c : cases) {
        const std::string text = BObj::GetMessageText(c.Identifier).CreateString().Str();
        // An identifier that merely comes back as its own text fails here.
        EXPECT_NE(text, c.Identifier);
        for(int p = 1; p <= 3; p++) {
            // The check works both ways: with Parameters 1, %1 must occur while %2 and %3 must
            // not.
            EXPECT_EQ(text.find("%" + std::to_string(p)) != std::string::npos, p <= c.Parameters) << c.Identifier;
        }
    }
}

TEST(FrameStatics, SetupOptionsLiveInTheAnalysisSection)
{
    struct CCase {
        const BObj::CUnicodeString& Key;
        const BObj::CUnicodeString& Section;
        int Default;
    };
    // The last row reads Get() where the others read DefaultValue(), so its -1 is checked on what
    // reading the option yields.
    const CCase cases[] = {
        {AreLogsEnabledSetup.Key(), AreLogsEnabledSetup.Section(), AreLogsEnabledSetup.DefaultValue()},
        {EnableHashTableVerificationSetup.Key(), EnableHashTableVerificationSetup.Section(),
            EnableHashTableVerificationSetup.DefaultValue()},
        {StopListSizeBlobPtWhileMatchingTarfsSetup.Key(), StopListSizeBlobPtWhileMatchingTarfsSetup.Section(),
            StopListSizeBlobPtWhileMatchingTarfsSetup.DefaultValue()},
        {StopListSizeCornerPtWhileMatchingTarfsSetup.Key(), StopListSizeCornerPtWhileMatchingTarfsSetup.Section(),
            StopListSizeCornerPtWhileMatchingTarfsSetup.Get()},
    };
    // Matched to the rows above by index, so a row added or moved there needs the same change
    // here.
    const int expectedDefaults[] = {0, 0, -1, -1};
    for(std::size_t i = 0; i < std::size(cases); i++) {
        // The doubled backslash is an escape; the section name holds a single one.
        EXPECT_EQ(cases[i].Section, BObj::CUnicodeString(u"Image\\Analysis"));
        EXPECT_EQ(cases[i].Default, expectedDefaults[i]) << cases[i].Key.CreateString().Ptr();
    }
    EXPECT_EQ(DisableGeometricVerificationSetup.SetupType(), 1);
    EXPECT_EQ(DisableGeometricVerificationSetup.RegistryView(), 0);
    EXPECT_EQ(DisableStopListWhileBuildingTarfIndexSetup.Key(),
        BObj::CUnicodeString(u"Duplicates.DisableStopListWhileBuildingTarfIndex"));
}

TEST(FrameStatics, WithoutAStartUpHookTheModuleIsTheExecutable)
{
    // The frame is linked into this test program, so no start-up hook ran.
    const BObj::HINSTANCE instance = GetModuleInstanceChecked();
    Dl_info program;
    // dladdr returns 0 on failure and program would then hold nothing usable, so the test stops
    // here instead of comparing dli_fbase.
    ASSERT_NE(::dladdr(reinterpret_cast<const void*>(&ProgramFunction), &program), 0);
    EXPECT_EQ(instance, program.dli_fbase);
    EXPECT_EQ(GetModuleInstance(), instance);
    const BObj::CUnicodeString folder = GetModuleFolder();
    EXPECT_FALSE(folder.IsEmpty());
    // The folder ends with its separator, so a file name can be appended directly.
    EXPECT_EQ(folder[folder.Length() - 1], u'/');
}

TEST(FrameStatics, ThePatternsManagerReleaseIsCalledOnlyWhenInstalled)
{
    // Static storage lets the lambda below count without capturing anything.
    static int releases = 0;
    // Of the three calls, the first comes before a function is installed and the last after it is
    // replaced by null. Only the middle one may count, which gives 1, and the final null leaves no
    // callback behind for other tests.
    ReleasePatternsManager();
    SetPatternsManagerRelease([] { releases++; });
    ReleasePatternsManager();
    SetPatternsManagerRelease(nullptr);
    ReleasePatternsManager();
    EXPECT_EQ(releases, 1);
}
