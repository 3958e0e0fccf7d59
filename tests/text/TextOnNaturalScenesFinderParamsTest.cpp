// The scene-text finder's parameters: defaults, the stored form of the
// current version, older forms read with their defaults, and stored data
// that is refused.
#include "text/TextOnNaturalScenesFinderParams.h"
#include "toolset/ImageHelpers.h"
#include "support/ErrorChecks.h"
#include "support/StoredBytes.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>
#include <string>

using namespace Image;
using TestSupport::DoubleBytes;
using TestSupport::IntBytes;
using TestSupport::Joined;
using TestSupport::TBytes;

namespace {

BObj::CPtr<ITextOnNaturalScenesFinderParams> NewParams()
{
    auto params = BObj::CreateObject<ITextOnNaturalScenesFinderParams>(TextOnNaturalScenesFinderParamsClassName);
    EXPECT_NE(nullptr, params);
    return params;
}

TBytes StoredBytes(ITextOnNaturalScenesFinderParams& params)
{
    BObj::CMemoryFile file;
    {
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        params.Serialize(archive);
        archive.Close();
    }
    return TBytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

void Load(ITextOnNaturalScenesFinderParams& params, const TBytes& bytes)
{
    BObj::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
    file.SetFileName(u"finder.params");
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    params.Serialize(archive);
}

// Every setting away from its default.
void SetOthers(ITextOnNaturalScenesFinderParams& params)
{
    params.SetLetterCandidatesMethod(0);
    params.SetPolarityMode(300);
    params.SetAllowVerticalText(true);
    params.SetMaxCandidatesCount(80);
    params.SetGeometryOnly(true);
    params.SetHorizontalTextOnly(true);
    params.SetBuildTextLines(true);
    params.SetCentralAreaScale(0.25);
    params.SetZoomOutFactor(3);
    params.SetUseRegionsClassifier(true);
}

struct CExpected {
    bool AllowVertical = false;
    int MaxCandidates = -1;
    bool GeometryOnly = false;
    bool HorizontalOnly = false;
    double Scale = 0.6;
    bool BuildLines = false;
    int Zoom = 1;
    bool RegionsClassifier = false;
};

void ExpectSettings(const ITextOnNaturalScenesFinderParams& params, int method, int polarity, const CExpected& e)
{
    EXPECT_EQ(method, params.GetLetterCandidatesMethod());
    EXPECT_EQ(polarity, params.GetPolarityMode());
    EXPECT_EQ(e.AllowVertical, params.GetAllowVerticalText());
    EXPECT_EQ(e.MaxCandidates, params.GetMaxCandidatesCount());
    EXPECT_EQ(e.GeometryOnly, params.GetGeometryOnly());
    EXPECT_EQ(e.HorizontalOnly, params.GetHorizontalTextOnly());
    EXPECT_EQ(e.Scale, params.GetCentralAreaScale());
    EXPECT_EQ(e.BuildLines, params.GetBuildTextLines());
    EXPECT_EQ(e.Zoom, params.GetZoomOutFactor());
    EXPECT_EQ(e.RegionsClassifier, params.GetUseRegionsClassifier());
}

// A version 11 form with a null region: version, method 0, polarity 1, then
// the settings in stored order.
TBytes CurrentForm(BObj::BYTE geometryOnly, int zoom)
{
    return Joined({{11, 0, 1, 1}, IntBytes({80}), {geometryOnly, 0}, DoubleBytes(0.5), {0, 1}, IntBytes({zoom}), {0}});
}

} // namespace

TEST(TextOnNaturalScenesFinderParamsTest, CreatedByNameWithDefaults)
{
    const auto params = NewParams();
    CExpected defaults;
    defaults.Scale = 1.0;
    ExpectSettings(*params, 1, 2, defaults);
    EXPECT_EQ(nullptr, params->GetSearchRegion());
    EXPECT_EQ(Joined({{11, 1, 2, 0}, IntBytes({-1}), {0, 0}, DoubleBytes(1.0), {0, 0}, IntBytes({1}), {0}}),
              StoredBytes(*params));
}

TEST(TextOnNaturalScenesFinderParamsTest, SettersRefuseOutOfRangeValues)
{
    const auto params = NewParams();
    params->SetCentralAreaScale(0.0);
    EXPECT_EQ(0.0, params->GetCentralAreaScale());
    params->SetCentralAreaScale(1.0);
    EXPECT_EQ(1.0, params->GetCentralAreaScale());
    EXPECT_THROW(params->SetCentralAreaScale(1.0001), BObj::CInternalError);
    EXPECT_THROW(params->SetCentralAreaScale(-0.0001), BObj::CInternalError);
    EXPECT_THROW(params->SetZoomOutFactor(0), BObj::CInternalError);
    EXPECT_EQ(1.0, params->GetCentralAreaScale());
    EXPECT_EQ(1, params->GetZoomOutFactor());
}

TEST(TextOnNaturalScenesFinderParamsTest, CurrentFormRoundTripsEverySetting)
{
    const auto params = NewParams();
    SetOthers(*params);
    const BObj::CPtr<IRegion> region = CreateRegion();
    region->SetRect(BObj::CRect(3, 4, 20, 9));
    params->SetSearchRegion(region);
    const TBytes bytes = StoredBytes(*params);
    // Version 11 and the two compact integers lead the form.
    ASSERT_GE(bytes.size(), 7U);
    EXPECT_EQ((TBytes{11, 0, 0xFE, 0x2C, 0x01, 0, 0}), TBytes(bytes.begin(), bytes.begin() + 7));

    const auto loaded = NewParams();
    Load(*loaded, bytes);
    ExpectSettings(*loaded, 0, 300, {true, 80, true, true, 0.25, true, 3, true});
    ASSERT_NE(nullptr, loaded->GetSearchRegion());
    EXPECT_TRUE(loaded->GetSearchRegion()->IsEqual(*region));

    // A null region stores as the null marker and loads as none.
    params->SetSearchRegion(nullptr);
    Load(*loaded, StoredBytes(*params));
    EXPECT_EQ(nullptr, loaded->GetSearchRegion());
    EXPECT_EQ(StoredBytes(*params), StoredBytes(*loaded));
}

TEST(TextOnNaturalScenesFinderParamsTest, CurrentFormIsReadInItsOrder)
{
    const auto params = NewParams();
    Load(*params, CurrentForm(1, 2));
    ExpectSettings(*params, 0, 1, {true, 80, true, false, 0.5, true, 2, false});
    EXPECT_EQ(CurrentForm(1, 2), StoredBytes(*params));
}

// Older forms: what each version carries, and the defaults of what it lacks.
TEST(TextOnNaturalScenesFinderParamsTest, OlderVersionsLoadWithDefaults)
{
    struct CCase {
        const char* Name;
        TBytes Bytes;
        CExpected Expected;
    };
    const CCase cases[] = {
        // Method, polarity, the obsolete small integer.
        {"version 1", {1, 0, 1, 200}, {}},
        // Method, polarity, the obsolete small integer and the obsolete bool.
        {"version 2", {2, 0, 1, 7, 1}, {}},
        // Method, polarity, the obsolete bool.
        {"version 3", {3, 0, 1, 1}, {}},
        {"version 5", Joined({{5, 0, 1, 1, 1}, IntBytes({40})}), {true, 40}},
        {"version 8",
         Joined({{8, 0, 1, 1}, IntBytes({40}), {1, 1}, DoubleBytes(0.75), {0}}),
         {true, 40, true, true, 0.75}},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto params = NewParams();
        SetOthers(*params);
        params->SetSearchRegion(CreateRegion());
        Load(*params, c.Bytes);
        ExpectSettings(*params, 0, 1, c.Expected);
        EXPECT_EQ(nullptr, params->GetSearchRegion());
    }
}

// The stream must end exactly where the form ends: an older form read with
// one item too many or too few fails.
TEST(TextOnNaturalScenesFinderParamsTest, OlderVersionsConsumeExactlyTheirItems)
{
    const auto params = NewParams();
    // Version 1 without its obsolete integer, version 3 without its bool.
    EXPECT_EQ("ERR_BAD_ARCHIVE", TestSupport::CheckErrorId([&] { Load(*params, {1, 0, 1}); }));
    EXPECT_EQ("ERR_BAD_ARCHIVE", TestSupport::CheckErrorId([&] { Load(*params, {3, 0, 1}); }));
}

TEST(TextOnNaturalScenesFinderParamsTest, BadStoredValuesAreRefused)
{
    TBytes badScale = CurrentForm(0, 1);
    const TBytes scale = DoubleBytes(0.5);
    const TBytes tooLarge = DoubleBytes(1.5);
    std::copy(tooLarge.begin(), tooLarge.end(),
              badScale.begin() + static_cast<long>(TestSupport::OffsetsOf(badScale, scale).front()));
    const TBytes cases[] = {CurrentForm(0, 0), CurrentForm(0, -3), CurrentForm(2, 1), badScale, {12, 0, 1}};
    for(const TBytes& bytes : cases) {
        const auto params = NewParams();
        SetOthers(*params);
        const BObj::CCheckError error = TestSupport::CheckErrorOf([&] { Load(*params, bytes); });
        EXPECT_STREQ("ERR_BAD_ARCHIVE", error.Error().Identifier());
        EXPECT_TRUE(error.Param(1) == u"finder.params");
        // A refused archive leaves the settings as they were.
        ExpectSettings(*params, 0, 300, {true, 80, true, true, 0.25, true, 3, true});
    }
}

// The stored search region must be a region: another registered class is
// refused by its name, before anything of its body is read.
TEST(TextOnNaturalScenesFinderParamsTest, StoredSearchRegionMustBeARegion)
{
    const std::string name = "Image.TextOnNaturalScenesFinderParams";
    TBytes other = Joined({{11, 0, 1, 1},
                           IntBytes({80}),
                           {0, 0},
                           DoubleBytes(0.5),
                           {static_cast<BObj::BYTE>(name.size())},
                           TBytes(name.begin(), name.end())});
    const auto params = NewParams();
    EXPECT_EQ("ERR_BAD_ARCHIVE", TestSupport::CheckErrorId([&] { Load(*params, other); }));
    EXPECT_EQ(nullptr, params->GetSearchRegion());
}
