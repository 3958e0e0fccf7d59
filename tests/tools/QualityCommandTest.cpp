// The host's quality command: its arguments, a missing estimator, the block
// map file it refuses, and the verdicts and map of a sharp and a blurred
// rendered page with estimators trained by the assessment tests' helper.
#include "HostRun.h"
#include "pagequality/QualityEstimatorTraining.h"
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

// Draws a 300 x 200 checkerboard of 10-pixel squares, so the tests need no picture from disk: at
// (0, 0) the sum 0 is even and gives 255, at (10, 0) it is 1 and gives 0. Saving takes the
// folder's UPath; the Path of the same file is returned because the command lines are built from
// std::string.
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
    // In turn: no image, two images, an option without its value, and an option the usage line
    // does not list. Status 2 stands for wrong arguments; work that fails gives 1.
    for(const char* arguments : {"quality", "quality a.png b.png", "quality --map", "quality --all a.png"}) {
        SCOPED_TRACE(arguments);
        ExpectOneErrorLine(RunHost(arguments), 2, "usage: imganalysis quality IMAGE [--map FILE]");
    }
}

TEST(QualityCommand, WithoutTrainedEstimatorsFailsWithOneLineNamingTheFileAndWritesNoMap)
{
    // Nothing is saved into this folder, unlike in the last test, so the command must fail on the
    // first estimator file it looks for.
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
    // This test sets up no estimators, and the line expected is about the map's name. The name
    // therefore has to be refused before a missing estimator is noticed.
    ExpectOneErrorLine(RunHost("quality '" + SavePage(temp) + "' --map '" + temp.Path("map.jpg") + "'"), 1,
                       "does not end in .png");
}

TEST(QualityCommand, PrintsTheVerdictAndSavesTheBlockMap)
{
    if(RegionTests::FindPageFont().empty()) {
        GTEST_SKIP() << "no DejaVu font installed";
    }
    const TestSupport::CModelFolder models("quality-models");
    // The estimators must be on disk before the first RunHost, as the host loads them from there.
    QualityTest::SaveTrainedEstimators(models);
    const TestSupport::CTempFolder temp("quality-command");
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    // The two pages differ only in the second argument, 0 against 2.5, so a changed verdict can
    // come only from the blur.
    services->SaveImage(*QualityTest::TextPage(22, 0), temp.UPath("sharp.png"));
    services->SaveImage(*QualityTest::TextPage(22, 2.5), temp.UPath("blurred.png"));

    const HostTest::CRun sharp =
        RunHost("quality '" + temp.Path("sharp.png") + "' --map '" + temp.Path("map.png") + "'");
    // Fatal, because the checks below read output and a map that a failed run would not have made.
    ASSERT_EQ(sharp.Status, 0) << sharp.Errors;
    EXPECT_EQ(sharp.Errors, "");
    // rfind with position 0 can match only at the start, so this is a starts-with test.
    EXPECT_TRUE(sharp.Output.rfind("verdict Good", 0) == 0) << sharp.Output;
    // The leading line break ties the word to the start of a line, and "0." asks for a value below
    // 1.
    EXPECT_NE(sharp.Output.find("\nquality 0."), std::string::npos) << sharp.Output;
    EXPECT_NE(sharp.Output.find("\nblocks "), std::string::npos) << sharp.Output;
    BObj::CPtr<Image::IImage> map;
    services->LoadImage(map, temp.UPath("map.png"));
    const BObj::CPtr<Image::IImageInfo> info = map->GetInfo();
    // The map has the size of the page in pixels, not one pixel for a block.
    EXPECT_EQ(QualityTest::PageWidth, info->GetWidth());
    EXPECT_EQ(QualityTest::PageHeight, info->GetHeight());

    const HostTest::CRun blurred = RunHost("quality '" + temp.Path("blurred.png") + "'");
    ASSERT_EQ(blurred.Status, 0) << blurred.Errors;
    // Passes for whatever verdict other than Good: rfind then gives npos, which is not 0.
    EXPECT_NE(blurred.Output.rfind("verdict Good", 0), 0u) << blurred.Output;
}

} // namespace
