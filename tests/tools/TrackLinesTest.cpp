// The host's track-lines command: its arguments, its errors and a run on a
// synthetic page with the FAST text detector's small test network.
#include "HostRun.h"
#include "support/TempFolder.h"
#include "textdetect/BothDetectorNetworks.h"
#include "textdetect/TextBarsImage.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using HostTest::CRun;
using HostTest::ExpectOneErrorLine;
using HostTest::RunHost;

// Two rows of two bars each.
const std::vector<BObj::CRect> Bars = {BObj::CRect(20, 30, 110, 44), BObj::CRect(130, 30, 220, 44),
                                       BObj::CRect(40, 100, 140, 114), BObj::CRect(160, 100, 280, 114)};

// The page is 320 by 160 pixels, which holds every rectangle of Bars: the largest right edge is
// 280 and the largest bottom 114. The path comes back as a plain string because the callers put it
// into a command line.
std::string SavePage(const TestSupport::CTempFolder& folder)
{
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    services->SaveImage(*TextDetectTest::TextBarsImage(320, 160, Bars), folder.UPath("page.png"));
    return folder.Path("page.png");
}

// Gives one inner vector for each output line, so "0 1\n2 3\n" becomes {0, 1} and {2, 3}. A blank
// line becomes an empty vector, which still counts as a line.
std::vector<std::vector<int>> ParseLines(const std::string& output)
{
    std::vector<std::vector<int>> lines;
    std::istringstream in(output);
    for(std::string text; std::getline(in, text);) {
        std::istringstream words(text);
        std::vector<int> line;
        for(int position = 0; words >> position;) {
            line.push_back(position);
        }
        // Reading stops at the end of the text or at a word that is no number. Only the first sets
        // eof, so "0 x" fails here instead of passing as {0}.
        EXPECT_TRUE(words.eof()) << text;
        lines.push_back(line);
    }
    return lines;
}

} // namespace

TEST(TrackLines, BadArgumentsGiveOneLineAndTheUsageStatus)
{
    // No image, one image too many, and an unknown option.
    for(const char* arguments : {"track-lines", "track-lines a.png b.png", "track-lines --quick a.png"}) {
        SCOPED_TRACE(arguments);
        ExpectOneErrorLine(RunHost(arguments), 2, "usage: imganalysis track-lines IMAGE");
    }
}

TEST(TrackLines, AnImageThatCannotBeReadGivesOneLine)
{
    const TestSupport::CTempFolder temp("track-lines");
    temp.Write("broken.png", "no image");
    // The first file is never written and the second exists but holds text, so both a failed open
    // and a failed decode must end with status 1, not the usage status 2.
    for(const char* file : {"missing.png", "broken.png"}) {
        SCOPED_TRACE(file);
        ExpectOneErrorLine(RunHost("track-lines '" + temp.Path(file) + "'"), 1, file);
    }
}

TEST(TrackLines, PrintsTheObjectsOfEachTextLine)
{
    const TextDetectTest::CBothDetectorNetworks networks;
    const TestSupport::CTempFolder temp("track-lines");
    const std::string page = SavePage(temp);
    const CRun detected = RunHost("detect-text '" + page + "'");
    ASSERT_EQ(detected.Status, 0) << detected.Errors;
    // The objects in detect-text's order, by the row of their top corner.
    std::vector<int> rowOf;
    std::istringstream in(detected.Output);
    for(std::string text; std::getline(in, text);) {
        std::istringstream words(text);
        std::string kind;
        int x = 0;
        int y = 0;
        char comma = 0;
        words >> kind >> x >> comma >> y;
        // The bars' tops are at 30 and 100, so a split at 70 leaves room for a detected corner to
        // be some pixels off.
        rowOf.push_back(y < 70 ? 0 : 1);
    }
    // The positions that track-lines prints are used as indexes into rowOf, which works only with
    // one detected object per bar.
    ASSERT_EQ(rowOf.size(), Bars.size()) << detected.Output;

    const CRun run = RunHost("track-lines '" + page + "'");
    ASSERT_EQ(run.Status, 0) << run.Errors;
    EXPECT_EQ(run.Errors, "");
    std::vector<std::vector<int>> lines = ParseLines(run.Output);
    ASSERT_EQ(lines.size(), 2u) << run.Output;
    std::vector<int> seen;
    for(std::vector<int>& line : lines) {
        for(const int position : line) {
            // These checks must stop the test before rowOf is indexed. They cover line[0] too, as
            // it is the first position the loop visits.
            ASSERT_GE(position, 0);
            ASSERT_LT(position, static_cast<int>(rowOf.size()));
            EXPECT_EQ(rowOf[position], rowOf[line[0]]) << run.Output;
            seen.push_back(position);
        }
    }
    // Sorting drops the order within and between the lines. The comparison then fails on an object
    // that is missing or printed twice.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3})) << run.Output;
}
