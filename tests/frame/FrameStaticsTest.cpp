// The frame's static objects, constant tables, checklist and module handle.
#include <frame/ModuleCallbacks.h>
#include <frame/ModuleConstants.h>
#include <frame/ModuleInstance.h>
#include <frame/RegisteredNames.h>
#include <frame/StaticObjects.h>
#include <brioobj/Errors.h>
#include <brioobj/String.h>
#include <gtest/gtest.h>
#include <cmath>
#include <dlfcn.h>
#include <map>
#include <set>
#include <string>

using namespace Image;

namespace {

void ProgramFunction() {}

} // namespace

TEST(FrameStatics, TheChecklistHoldsEveryNameOnceWithItsRegistry)
{
    std::set<std::string> names;
    std::map<RegisteredNames::TRegistry, int> perRegistry;
    std::map<int, int> perSubsystem;
    for(const RegisteredNames::CName& name : RegisteredNames::All) {
        EXPECT_TRUE(names.insert(name.Name).second) << name.Name;
        perRegistry[name.Registry]++;
        perSubsystem[name.Subsystem]++;
    }
    EXPECT_EQ(perRegistry[RegisteredNames::TRegistry::ObjectFactory], 140);
    EXPECT_EQ(perRegistry[RegisteredNames::TRegistry::LayerClass], 6);
    EXPECT_EQ(perRegistry[RegisteredNames::TRegistry::ModelName], 2);
    const std::map<int, int> expected = {{1, 2}, {4, 21}, {5, 10}, {6, 2}, {7, 30}, {8, 18}, {9, 2}, {10, 10},
        {11, 24}, {12, 6}, {13, 15}, {14, 8}};
    EXPECT_EQ(perSubsystem, expected);
}

TEST(FrameStatics, EveryIdentifierHasAnOwnTextWithItsParameters)
{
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
        {BICYCLE_GAN_ERROR_NOISE_DIMENSION_REQUIRED.Identifier(), 0},
        {ERR_IMAGE_BLOBFILLER_WRONG_CONFIGURATION.Identifier(), 1},
        {ERR_IMAGE_ANALYSIS_STASM_NOT_FOUND.Identifier(), 0},
    };
    for(const CCase& c : cases) {
        const std::string text = BObj::GetMessageText(c.Identifier).CreateString().Str();
        EXPECT_NE(text, c.Identifier);
        for(int p = 1; p <= 3; p++) {
            EXPECT_EQ(text.find("%" + std::to_string(p)) != std::string::npos, p <= c.Parameters) << c.Identifier;
        }
    }
    try {
        BObj::GenerateCheck(ERR_IMAGE_BLOBFILLER_WRONG_CONFIGURATION, u"conv1");
        FAIL() << "no error";
    } catch(const BObj::CCheckError& e) {
        EXPECT_NE(e.MessageText().Str().find(u"'conv1'"), std::u16string::npos);
    }
}

TEST(FrameStatics, SetupOptionsLiveInTheAnalysisSection)
{
    struct CCase {
        const BObj::CUnicodeString& Key;
        const BObj::CUnicodeString& Section;
        int Default;
    };
    const CCase cases[] = {
        {AreLogsEnabledSetup.Key(), AreLogsEnabledSetup.Section(), AreLogsEnabledSetup.DefaultValue()},
        {EnableHashTableVerificationSetup.Key(), EnableHashTableVerificationSetup.Section(),
            EnableHashTableVerificationSetup.DefaultValue()},
        {StopListSizeBlobPtWhileMatchingTarfsSetup.Key(), StopListSizeBlobPtWhileMatchingTarfsSetup.Section(),
            StopListSizeBlobPtWhileMatchingTarfsSetup.DefaultValue()},
        {StopListSizeCornerPtWhileMatchingTarfsSetup.Key(), StopListSizeCornerPtWhileMatchingTarfsSetup.Section(),
            StopListSizeCornerPtWhileMatchingTarfsSetup.Get()},
    };
    const int expectedDefaults[] = {0, 0, -1, -1};
    for(std::size_t i = 0; i < std::size(cases); i++) {
        EXPECT_EQ(cases[i].Section, BObj::CUnicodeString(u"Image\\Analysis"));
        EXPECT_EQ(cases[i].Default, expectedDefaults[i]) << cases[i].Key.CreateString().Ptr();
    }
    EXPECT_EQ(DisableGeometricVerificationSetup.SetupType(), 1);
    EXPECT_EQ(DisableGeometricVerificationSetup.RegistryView(), 0);
    EXPECT_EQ(DisableStopListWhileBuildingTarfIndexSetup.Key(),
        BObj::CUnicodeString(u"Duplicates.DisableStopListWhileBuildingTarfIndex"));
}

TEST(FrameStatics, ConstantTables)
{
    // Kinds in stored order, ending with a null name.
    const int kinds[] = {0, 2, 1, 3, 4};
    for(int i = 0; i < 5; i++) {
        EXPECT_EQ(CnnBackboneKindNames[i].Value, kinds[i]);
        EXPECT_NE(CnnBackboneKindNames[i].Name, nullptr);
    }
    EXPECT_EQ(CnnBackboneKindNames[5].Name, nullptr);
    EXPECT_EQ(std::u16string(CnnBackboneKindNames[2].Name), u"ResNet 50 compressed");
    EXPECT_EQ(ExifNumericTags.front().Tag, 37386);
    EXPECT_EQ(std::string(ExifNumericTags.back().Name), "ExposureMode");
    EXPECT_EQ(ExifCategoryTags[2].Tag, 271);
    EXPECT_TRUE(ValueSetHas(ImageContentClassValues, 11));
    EXPECT_FALSE(ValueSetHas(ImageContentClassValues, 12));
    EXPECT_TRUE(ValueSetHas(WritingTypeClassValues, 9));
    EXPECT_FALSE(ValueSetHas(WritingTypeClassValues, 10));
    EXPECT_FALSE(ValueSetHas(WritingTypeClassValues, -1));
    EXPECT_EQ(MaxDetectionImageSide, std::sqrt(4194304.0));
    EXPECT_DOUBLE_EQ(CosQuarterPi, std::cos(M_PI / 4));
    EXPECT_DOUBLE_EQ(CosSixthPi, std::cos(M_PI / 6));
}

TEST(FrameStatics, WithoutAStartUpHookTheModuleIsTheExecutable)
{
    // The frame is linked into this test program, so no start-up hook ran.
    const BObj::HINSTANCE instance = GetModuleInstanceChecked();
    Dl_info program;
    ASSERT_NE(::dladdr(reinterpret_cast<const void*>(&ProgramFunction), &program), 0);
    EXPECT_EQ(instance, program.dli_fbase);
    EXPECT_EQ(GetModuleInstance(), instance);
    const BObj::CUnicodeString folder = GetModuleFolder();
    EXPECT_FALSE(folder.IsEmpty());
    EXPECT_EQ(folder[folder.Length() - 1], u'/');
}

TEST(FrameStatics, ThePatternsManagerReleaseIsCalledOnlyWhenInstalled)
{
    static int releases = 0;
    ReleasePatternsManager();
    SetPatternsManagerRelease([] { releases++; });
    ReleasePatternsManager();
    SetPatternsManagerRelease(nullptr);
    ReleasePatternsManager();
    EXPECT_EQ(releases, 1);
}
