// The host's features command: its arguments, its errors and a FAST run on a
// saved image of drawn squares.
#include "HostRun.h"
#include "support/TempFolder.h"
#include "support/TestImages.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using HostTest::CRun;
using HostTest::LinesOf;
using HostTest::ExpectOneErrorLine;
using HostTest::RunHost;

// Two outlined squares whose vertices carry more ink than their sides
// (FAST corners at exactly the vertices), saved as a PNG file.
std::string SaveSquares(const TestSupport::CTempFolder& folder)
{
    // Ink is 0 off the outline, 200 on a side and 250 on a vertex. For the square 10, 10, 30, 40
    // the point (10, 10) gives 250, (20, 10) gives 200 and (20, 25) gives 0. The inside test is
    // needed because onX alone holds for the whole column, so (10, 55) would otherwise be inked.
    const auto inkAt = [](int x, int y, int left, int top, int right, int bottom) {
        const bool onX = x == left || x == right;
        const bool onY = y == top || y == bottom;
        const bool inside = x >= left && x <= right && y >= top && y <= bottom;
        return !inside || (!onX && !onY) ? 0 : (onX && onY ? 250 : 200);
    };
    // The two squares don't overlap, so at most one inkAt is above 0 at a point and the maximum
    // simply joins them. FastPrintsTheCountAndTheFirstPoints spells out these eight vertices, so
    // the numbers must change together.
    const auto image = TestSupport::MakeGrayImage(
        120, 60, [&](int x, int y) { return std::max(inkAt(x, y, 10, 10, 30, 40), inkAt(x, y, 60, 20, 100, 50)); });
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    services->SaveImage(*image, folder.UPath("squares.png"));
    return folder.Path("squares.png");
}

// No case creates a.png, so the usage status has to come from the arguments alone, before an image
// is needed.
TEST(FeaturesCommand, BadArgumentsGiveOneLineAndTheUsageStatus)
{
    // In order: no image, two images, an option without its value, an empty kind, a negative and a
    // non-numeric maximum, a maximum without its value and an unknown option.
    const char* const cases[] = {"features",
                                 "features a.png b.png",
                                 "features a.png --kind",
                                 "features --kind '' a.png",
                                 "features --max -1 a.png",
                                 "features --max x a.png",
                                 "features a.png --max",
                                 "features --quick a.png"};
    for(const char* arguments : cases) {
        SCOPED_TRACE(arguments);
        ExpectOneErrorLine(RunHost(arguments), 2, "usage: imganalysis features IMAGE [--kind NAME] [--max N]");
    }
}

TEST(FeaturesCommand, AnUnknownKindGivesOneLineNamingTheKinds)
{
    // The kinds are listed in a fixed order, so a new kind changes this text, the loop in
    // EveryKindRunsOnATexturedImage and the help text below.
    ExpectOneErrorLine(RunHost("features --kind slow a.png"), 2, "slow not in {fast,akaze,kaze,orb,sift,brisk}");
}

TEST(FeaturesCommand, FastPrintsTheCountAndTheFirstPoints)
{
    const TestSupport::CTempFolder temp("features");
    const std::string squares = SaveSquares(temp);
    // The quotes keep the path one argument even if the temporary folder's name holds a space.
    const CRun run = RunHost("features --kind fast '" + squares + "'");
    ASSERT_EQ(run.Status, 0) << run.Errors;
    EXPECT_EQ(run.Errors, "");
    // Two squares of four vertices give 8 points. They are expected row by row and from left to
    // right within a row: y runs 10, 20, 40, 50. The comparison is exact, so a change of order or
    // number format fails it too.
    EXPECT_EQ(run.Output, "8 points\n"
                          "10.00 10.00 31.00 -1.0000 0.0000\n"
                          "30.00 10.00 31.00 -1.0000 0.0000\n"
                          "60.00 20.00 31.00 -1.0000 0.0000\n"
                          "100.00 20.00 31.00 -1.0000 0.0000\n"
                          "10.00 40.00 31.00 -1.0000 0.0000\n"
                          "30.00 40.00 31.00 -1.0000 0.0000\n"
                          "60.00 50.00 31.00 -1.0000 0.0000\n"
                          "100.00 50.00 31.00 -1.0000 0.0000\n");
    // Leaving out --kind also checks that fast is the default. --max shortens the list but not the
    // count, which stays 8 above two lines.
    const CRun two = RunHost("features '" + squares + "' --max 2");
    EXPECT_EQ(two.Output, "8 points\n"
                          "10.00 10.00 31.00 -1.0000 0.0000\n"
                          "30.00 10.00 31.00 -1.0000 0.0000\n");
}

TEST(FeaturesCommand, EveryKindRunsOnATexturedImage)
{
    // Blocks of many tones with a little noise: every extractor finds points.
    const auto image = TestSupport::MakeGrayImage(200, 160, [](int x, int y) {
        // The integer divisions make tiles of 23 by 17 pixels. At (50, 40) the block is 2 * 7 + 2
        // * 13 = 40 and the noise 3830 % 11 = 2, so the tone is 2120 % 200 + 2 = 122. Nothing is
        // random, so each run sees the same image.
        const unsigned block = static_cast<unsigned>((x / 23) * 7 + (y / 17) * 13);
        const unsigned noise = static_cast<unsigned>(x * 31 + y * 57) % 11;
        // The largest possible sum is 199 + 10 = 209, which fits an 8-bit tone without clipping.
        return static_cast<int>((block * 53) % 200 + noise);
    });
    const TestSupport::CTempFolder temp("features");
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    services->SaveImage(*image, temp.UPath("textured.png"));
    for(const char* kind : {"fast", "akaze", "kaze", "orb", "sift", "brisk"}) {
        SCOPED_TRACE(kind);
        const CRun run =
            RunHost(std::string("features --max 3 --kind ") + kind + " '" + temp.Path("textured.png") + "'");
        // A failed ASSERT leaves the whole test, so the kinds after the failing one are not tried.
        ASSERT_EQ(run.Status, 0) << run.Errors;
        int count = 0;
        // sscanf returns the number of converted fields, so 1 means that count was really read
        // before the checks below use it.
        ASSERT_EQ(std::sscanf(run.Output.c_str(), "%d points\n", &count), 1) << run.Output;
        EXPECT_GT(count, 0);
        // One line for the count plus one for each listed point: a count of 2 gives 3 lines, a
        // count of 500 gives 4.
        EXPECT_EQ(LinesOf(run.Output), 1 + std::min(count, 3)) << run.Output;
    }
}

TEST(FeaturesCommand, HelpNamesTheKinds)
{
    const CRun program = RunHost("--help");
    EXPECT_EQ(program.Status, 0) << program.Errors;
    EXPECT_NE(program.Output.find("  features     finds the feature points"), std::string::npos) << program.Output;
    const CRun command = RunHost("features --help");
    EXPECT_EQ(command.Status, 0) << command.Errors;
    // Searching backwards from position 0 can match only at the very start, so this asks that the
    // help begins with the usage line.
    EXPECT_EQ(command.Output.rfind("usage: imganalysis features IMAGE [--kind NAME] [--max N]\n", 0), 0u)
        << command.Output;
    EXPECT_NE(command.Output.find("fast (the default), akaze, kaze, orb, sift or brisk"), std::string::npos);
}

} // namespace
