// The host's language-groups command: its arguments, a missing network and
// a run on a page with the detector's small test networks.
#include "HostRun.h"
#include "pageclass/LanguageGroupTestNetworks.h"
#include "support/TempFolder.h"
#include "support/TestImages.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <string>

namespace {

using HostTest::CRun;
using HostTest::ExpectOneErrorLine;
using HostTest::RunHost;

// A white page of the size with a black square in its top-left corner, as a PNG file in the folder.
std::string SavePage(const TestSupport::CTempFolder& folder, int width, int height)
{
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    const BObj::CPtr<Image::IImage> page =
        TestSupport::MakeGrayImage(width, height, [](int x, int y) { return x < 300 && y < 300 ? 255 : 0; });
    const std::string name = "page" + std::to_string(width) + ".png";
    services->SaveImage(*page, folder.UPath(name));
    return folder.Path(name);
}

TEST(LanguageGroupsCommand, BadArgumentsGiveOneLineAndTheUsageStatus)
{
    for(const char* arguments : {"language-groups", "language-groups a.png b.png", "language-groups --all a.png"}) {
        SCOPED_TRACE(arguments);
        ExpectOneErrorLine(RunHost(arguments), 2, "usage: imganalysis language-groups IMAGE");
    }
}

TEST(LanguageGroupsCommand, AMissingNetworkGivesOneLineNamingTheFile)
{
    const LanguageGroupTest::CModelFolder models;
    const TestSupport::CTempFolder temp("language-groups");
    ExpectOneErrorLine(RunHost("language-groups '" + SavePage(temp, 1000, 700) + "'"), 1,
                       "'Image.PatchLanguageGroupsClassifier.cnnmodel' is not in the shared-files folders");
    models.SavePatchNetwork();
    ExpectOneErrorLine(RunHost("language-groups '" + SavePage(temp, 1000, 700) + "'"), 1,
                       "'Image.LanguageGroupPostProcessor.cnnmodel'");
}

TEST(LanguageGroupsCommand, PrintsTheGroupsFoundWithTheirProbabilities)
{
    const LanguageGroupTest::CModelFolder models;
    models.SaveDesktopNetworks();
    const TestSupport::CTempFolder temp("language-groups");
    const CRun run = RunHost("language-groups '" + SavePage(temp, 1000, 700) + "'");
    ASSERT_EQ(run.Status, 0) << run.Errors;
    EXPECT_EQ(run.Errors, "");
    EXPECT_EQ(run.Output, "Latin 0.9000\nGreek 0.5000\nKanji 0.9900\n");

    const CRun small = RunHost("language-groups '" + SavePage(temp, 63, 500) + "'");
    EXPECT_EQ(small.Status, 0) << small.Errors;
    EXPECT_EQ(small.Output, "not detected\n");
}

// The test networks read the maps of working images up to 1440 pixels wide
// only; a blank page of 10000 x 10000 pixels has a working image of 3840 x
// 3840, whose maps their postprocessing layer cannot take.
TEST(LanguageGroupsCommand, APageTheNetworksCannotReadGivesOneLine)
{
    const LanguageGroupTest::CModelFolder models;
    models.SaveDesktopNetworks();
    const TestSupport::CTempFolder temp("language-groups-large");
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    BObj::CPtr<Image::IImage> page;
    services->CreateGrayImageWithResolution(page, 10000, 10000, 300, 300, 0, 0);
    services->SaveImage(*page, temp.UPath("large.png"));
    ExpectOneErrorLine(RunHost("language-groups '" + temp.Path("large.png") + "'"), 1,
                       "the language-group networks cannot classify the page '" + temp.Path("large.png") +
                           "' of 10000 x 10000 pixels (they fail in ");
}

} // namespace
