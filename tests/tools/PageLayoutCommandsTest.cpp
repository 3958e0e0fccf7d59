// The host's train-layout and classify-layout commands: their arguments,
// their errors, and a layout classifier trained on saved pages of four
// drawn layouts, links in its folders that lead nowhere, and two runs
// writing one pattern file at once.
#include "HostRun.h"
#include "ThumbnailTestPages.h"
#include "support/TempFolder.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <thread>

namespace {

using HostTest::ExpectOneErrorLine;
using HostTest::RunHost;

// Each test builds a small tree in its own temporary folder, runs the host on it, and checks the
// status, the output and the files left behind. A training folder holds one subfolder per class
// with its page images; train-layout turns it into a pattern file and prints a line per class, and
// classify-layout reads that file to name the class number of one page. Class numbers are expected
// in the alphabetical order of the folder names. The later tests share a helper that draws such
// trees.
TEST(PageLayoutCommands, BadArgumentsGiveOneLineAndTheUsageStatus)
{
    for(const char* arguments : {"train-layout", "train-layout pages", "train-layout pages --out"}) {
        SCOPED_TRACE(arguments);
        ExpectOneErrorLine(RunHost(arguments), 2, "usage: imganalysis train-layout FOLDER --out FILE");
    }
    for(const char* arguments : {"classify-layout", "classify-layout a.png", "classify-layout a.png --pattern"}) {
        SCOPED_TRACE(arguments);
        ExpectOneErrorLine(RunHost(arguments), 2, "usage: imganalysis classify-layout IMAGE --pattern FILE");
    }
    const TestSupport::CTempFolder temp("layout-inputs");
    ExpectOneErrorLine(RunHost("train-layout '" + temp.Path("missing") + "' --out p"), 1, "missing");
    // Both inputs are bad here: the page holds no image and the pattern does not exist. The single
    // error line has to name the pattern.
    temp.Write("page.png", "no image");
    ExpectOneErrorLine(RunHost("classify-layout '" + temp.Path("page.png") + "' --pattern '" + temp.Path("none") + "'"),
        1, "none");
}

TEST(PageLayoutCommands, TrainsOnClassFoldersAndClassifiesAHeldOutPage)
{
    const TestSupport::CTempFolder temp("layout-pages");
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    // Indexed by TLayout, so there must be a name for each value below L_Count. The names sort in
    // the same order as the layouts, which makes a layout's value its expected class number.
    const char* const names[] = {"a-letter", "b-columns", "c-table", "d-invoice"};
    for(int layout = 0; layout < ThumbnailTests::L_Count; ++layout) {
        const std::string folder = std::string("pages/") + names[layout];
        temp.MakeFolder(folder);
        for(int sample = 1; sample <= 3; ++sample) {
            services->SaveImage(*ThumbnailTests::LayoutPage(static_cast<ThumbnailTests::TLayout>(layout), sample),
                temp.UPath(folder + "/" + std::to_string(sample) + ".png"));
        }
    }
    const std::string pattern = "'" + temp.Path("layouts.pattern") + "'";
    const auto trained = RunHost("train-layout '" + temp.Path("pages") + "' --out " + pattern);
    ASSERT_EQ(trained.Status, 0) << trained.Errors;
    EXPECT_EQ(trained.Output, "class 0 a-letter 3\nclass 1 b-columns 3\nclass 2 c-table 3\nclass 3 d-invoice 3\n");
    // Training used samples 1 to 3 of each layout, so sample 7 of the table is a page the
    // classifier has not seen.
    services->SaveImage(*ThumbnailTests::LayoutPage(ThumbnailTests::L_Table, 7), temp.UPath("query.png"));
    const auto classified = RunHost("classify-layout '" + temp.Path("query.png") + "' --pattern " + pattern);
    ASSERT_EQ(classified.Status, 0) << classified.Errors;
    int best = -1;
    int confidence = 0;
    ASSERT_EQ(std::sscanf(classified.Output.c_str(), "class %d %d", &best, &confidence), 2) << classified.Output;
    // Class 2 is c-table in the training output above. The confidence is only parsed, with no
    // bound on its value.
    EXPECT_EQ(best, 2) << classified.Output;
}

// Indexed by layout number, so SaveLayoutPages can be asked for at most four layouts.
const char* const LayoutNames[] = {"a-letter", "b-columns", "c-table", "d-invoice"};

// Pages 1 to `samples` of the first `layouts` layouts, a class folder each.
void SaveLayoutPages(const TestSupport::CTempFolder& temp, const std::string& folder, int layouts, int samples)
{
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    for(int layout = 0; layout < layouts; ++layout) {
        const std::string classFolder = folder + "/" + LayoutNames[layout];
        // The parent folder is not made beforehand, so MakeFolder has to create the whole path.
        // With folder "two", 2 layouts and 2 samples, the result is 1.png and 2.png in
        // two/a-letter and in two/b-columns.
        temp.MakeFolder(classFolder);
        for(int sample = 1; sample <= samples; ++sample) {
            services->SaveImage(*ThumbnailTests::LayoutPage(static_cast<ThumbnailTests::TLayout>(layout), sample),
                temp.UPath(classFolder + "/" + std::to_string(sample) + ".png"));
        }
    }
}

TEST(PageLayoutCommands, LinkLoopsAndLinksToNothingAreSkippedWithOneLineEach)
{
    const TestSupport::CTempFolder temp("layout-links");
    SaveLayoutPages(temp, "pages", 2, 2);
    namespace fs = std::filesystem;
    // A loop among the classes, a class linked from elsewhere, and in a class
    // a loop and a page that is gone.
    fs::create_symlink("loop", temp.Path("pages/loop"));
    // Three layouts are needed to get c-table, the third; the other two folders in elsewhere stay
    // unused.
    SaveLayoutPages(temp, "elsewhere", 3, 2);
    fs::create_symlink(temp.Path("elsewhere/c-table"), temp.Path("pages/c-linked"));
    // A relative target is resolved from the folder that holds the link, so this link points to
    // itself, as pages/loop does.
    fs::create_symlink("3.png", temp.Path("pages/a-letter/3.png"));
    fs::create_symlink(temp.Path("gone.png"), temp.Path("pages/b-columns/4.png"));
    const auto run = RunHost("train-layout '" + temp.Path("pages") + "' --out '" + temp.Path("layouts.pattern") + "'");
    ASSERT_EQ(run.Status, 0) << run.Errors;
    // The linked class is followed and takes the name of the link, not of its target. The broken
    // links add nothing to the counts, and the loop folder uses up no class number.
    EXPECT_EQ(run.Output, "class 0 a-letter 2\nclass 1 b-columns 2\nclass 2 c-linked 2\n");
    // The system's own text for ELOOP is looked up, as its wording depends on the platform.
    const std::string loop = std::generic_category().message(ELOOP);
    for(const std::string& line : {"skipped: loop: " + loop, "skipped: a-letter/3.png: " + loop,
                                  std::string("skipped: b-columns/4.png: a link to nothing")}) {
        // The lines may come in any order. The added newline makes sure that nothing follows the
        // expected text on its line.
        EXPECT_NE(run.Errors.find(line + "\n"), std::string::npos) << line << "\n" << run.Errors;
    }
}

TEST(PageLayoutCommands, TwoRunsWritingOnePatternLeaveOneWholeResult)
{
    const TestSupport::CTempFolder temp("layout-two-runs");
    SaveLayoutPages(temp, "two", 2, 2);
    SaveLayoutPages(temp, "four", 4, 2);
    const auto train = [&](const std::string& folder, const std::string& out) {
        return RunHost("train-layout '" + temp.Path(folder) + "' --out '" + temp.Path(out) + "'");
    };
    // Each training alone, for what a whole result holds.
    ASSERT_EQ(train("two", "alone-two.pattern").Status, 0);
    ASSERT_EQ(train("four", "alone-four.pattern").Status, 0);
    const std::string two = temp.Read("alone-two.pattern");
    const std::string four = temp.Read("alone-four.pattern");
    // The check in the rounds compares bytes, so it can tell the two results apart only if they
    // differ. It also relies on a training giving the same bytes each time.
    ASSERT_NE(two, four);
    // The letter is class 0 in both trainings, so the answer expected below holds whichever run's
    // file remains.
    BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices")->SaveImage(*ThumbnailTests::LayoutPage(ThumbnailTests::L_Letter, 7), temp.UPath("query.png"));
    // How far the two runs overlap is up to the scheduler, hence several rounds. From the second
    // round on, shared.pattern already exists and has to be replaced.
    for(int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        HostTest::CRun first;
        HostTest::CRun second;
        // The thread writes only to second and this thread only to first. Both are declared before
        // the thread starts, and second must not be read until the join.
        std::thread other([&] { second = train("four", "shared.pattern"); });
        first = train("two", "shared.pattern");
        other.join();
        EXPECT_EQ(first.Status, 0) << first.Errors;
        EXPECT_EQ(second.Status, 0) << second.Errors;
        const std::string shared = temp.Read("shared.pattern");
        // Either run may win, but a file mixed from both or cut short equals neither result.
        EXPECT_TRUE(shared == two || shared == four) << shared.size() << " bytes";
        const auto classified =
            RunHost("classify-layout '" + temp.Path("query.png") + "' --pattern '" + temp.Path("shared.pattern") + "'");
        EXPECT_EQ(classified.Status, 0) << classified.Errors;
        // A search with rfind from position 0 can match only at the start, so this tests the
        // beginning of the output.
        EXPECT_EQ(classified.Output.rfind("class 0 ", 0), 0u) << classified.Output;
        // No file of a run is left behind.
        std::set<std::string> names;
        // Only the top level is listed, which is where the pattern is written. The exact
        // comparison fails on an extra name, such as a leftover temporary file, as well as on a
        // missing one.
        for(const auto& entry : std::filesystem::directory_iterator(temp.Path())) {
            names.insert(entry.path().filename().string());
        }
        EXPECT_EQ(names, (std::set<std::string>{"alone-four.pattern", "alone-two.pattern", "four", "query.png",
                                                "shared.pattern", "two"}));
    }
}

} // namespace
