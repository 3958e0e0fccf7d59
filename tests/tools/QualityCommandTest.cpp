// The host's quality command: its arguments, a missing estimator, and the
// block map file it refuses.
#include "HostRun.h"
#include "support/ModelFolder.h"
#include "support/TempFolder.h"
#include "support/TestImages.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <string>

namespace {

using HostTest::ExpectOneErrorLine;
using HostTest::RunHost;

std::string SavePage(const TestSupport::CTempFolder& folder)
{
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    const BObj::CPtr<Image::IImage> page =
        TestSupport::MakeGrayImage(300, 200, [](int x, int y) { return (x / 10 + y / 10) % 2 == 0 ? 255 : 0; });
    services->SaveImage(*page, folder.UPath("page.png"));
    return folder.Path("page.png");
}

TEST(QualityCommand, BadArgumentsGiveOneLineAndTheUsageStatus)
{
    for(const char* arguments : {"quality", "quality a.png b.png", "quality --map", "quality --all a.png"}) {
        SCOPED_TRACE(arguments);
        ExpectOneErrorLine(RunHost(arguments), 2, "usage: imganalysis quality IMAGE [--map FILE]");
    }
}

TEST(QualityCommand, WithoutTrainedEstimatorsFailsWithOneLineNamingTheFileAndWritesNoMap)
{
    const TestSupport::CModelFolder models("quality-models");
    const TestSupport::CTempFolder temp("quality-command");
    const std::string page = SavePage(temp);
    ExpectOneErrorLine(RunHost("quality '" + page + "'"), 1,
                       "'DIQClassifier.imodel' is not in the shared-files folders");
    ExpectOneErrorLine(RunHost("quality '" + page + "' --map '" + temp.Path("map.png") + "'"), 1,
                       "'DIQClassifier.imodel'");
    EXPECT_FALSE(std::filesystem::exists(temp.Path("map.png")));
}

TEST(QualityCommand, BlockMapMustBeAPngFile)
{
    const TestSupport::CTempFolder temp("quality-command");
    ExpectOneErrorLine(RunHost("quality '" + SavePage(temp) + "' --map '" + temp.Path("map.jpg") + "'"), 1,
                       "does not end in .png");
}

} // namespace
