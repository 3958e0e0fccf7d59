// The host's detect-text command: its arguments, its errors and a run on a
// synthetic page with the detectors' small test networks.
#include "HostRun.h"
#include "support/SharedRoots.h"
#include "support/TempFolder.h"
#include "textdetect/BothDetectorNetworks.h"
#include "textdetect/TextBarsImage.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using HostTest::CRun;
using HostTest::ExpectOneErrorLine;
using HostTest::RunHost;

// The synthetic page of two bars saved as a PNG file in the folder.
std::string SavePage(const TestSupport::CTempFolder& folder)
{
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    services->SaveImage(*TextDetectTest::TextBarsImage(), folder.UPath("page.png"));
    return folder.Path("page.png");
}

// The test creates no a.png: status 2, not 1, means the arguments are refused before the image
// matters.
TEST(DetectText, BadArgumentsGiveOneLineAndTheUsageStatus)
{
    const char* const cases[] = {"detect-text", "detect-text a.png b.png", "detect-text --detector slow a.png",
        "detect-text a.png --detector", "detect-text --text-height 0 a.png", "detect-text --text-height x a.png",
        "detect-text --text-height", "detect-text --quick a.png"};
    for(const char* arguments : cases) {
        SCOPED_TRACE(arguments);
        ExpectOneErrorLine(RunHost(arguments), 2, "usage: imganalysis detect-text IMAGE");
    }
}

TEST(DetectText, AnUnknownDetectorGivesOneLineNamingTheDetectors)
{
    // This command line is also among the bad arguments above, so its error has to carry both the
    // usage and the list of detectors.
    ExpectOneErrorLine(RunHost("detect-text --detector slow a.png"), 2, "slow not in {fast,craft}");
}

TEST(DetectText, AMissingModelGivesOneLineNamingTheFile)
{
    const TestSupport::CTempFolder temp("detect-text");
    // The root has its Image.Patterns folder but no model in it, so the runs fail on the model
    // file. The roots object has to outlive both runs.
    temp.MakeFolder("roots/Image.Patterns");
    const TestSupport::CSharedRoots roots(temp.Path("roots"));
    // A readable page keeps an image error from hiding the model error.
    const std::string page = SavePage(temp);
    ExpectOneErrorLine(RunHost("detect-text '" + page + "'"), 1, "'Image.FASTTextDetector.cnnmodel'");
    ExpectOneErrorLine(RunHost("detect-text --detector craft '" + page + "'"), 1, "'CRAFTdistilated.cnnmodel'");
}

// Each line: kind, four corners "x,y", confidence.
struct CLine {
    std::string Kind;
    std::vector<BObj::CPoint> Corners;
    double Confidence = 0;
};

// The checks in here don't stop the parsing: a malformed line is reported and still added, so the
// caller's count stays the number of printed lines. Empty output gives an empty vector.
std::vector<CLine> ParseLines(const std::string& output)
{
    std::vector<CLine> lines;
    std::istringstream in(output);
    for(std::string text; std::getline(in, text);) {
        std::istringstream words(text);
        CLine line;
        words >> line.Kind;
        for(int i = 0; i < 4; ++i) {
            BObj::CPoint corner;
            // Reset for each corner, so that a failed read can't pass with the comma of the corner
            // before.
            char comma = 0;
            words >> corner.x >> comma >> corner.y;
            EXPECT_EQ(comma, ',') << text;
            line.Corners.push_back(corner);
        }
        words >> line.Confidence;
        // Both halves are needed: text after the confidence leaves eof unset, while a missing
        // confidence reaches eof but sets fail.
        EXPECT_TRUE(words.eof() && !words.fail()) << text;
        lines.push_back(line);
    }
    return lines;
}

TEST(DetectText, PrintsEachObjectOfASyntheticPage)
{
    const TextDetectTest::CBothDetectorNetworks networks;
    const TestSupport::CTempFolder temp("detect-text");
    const std::string page = SavePage(temp);
    struct CCase {
        const char* options;
        const char* kind;
    };
    // The empty options check that FAST is the default. Other options end with a space because the
    // quoted path follows directly.
    for(const CCase c : {CCase{"", "FAST"}, CCase{"--detector craft --text-height 14 ", "CRAFT"}}) {
        SCOPED_TRACE(c.kind);
        const CRun run = RunHost(std::string("detect-text ") + c.options + "'" + page + "'");
        ASSERT_EQ(run.Status, 0) << run.Errors;
        EXPECT_EQ(run.Errors, "");
        const std::vector<CLine> lines = ParseLines(run.Output);
        // Stops here on a wrong count, with the whole output in the message.
        ASSERT_EQ(lines.size(), 2u) << run.Output;
        for(const CLine& line : lines) {
            EXPECT_EQ(line.Kind, c.kind);
            EXPECT_GT(line.Confidence, 0.0);
            // Corners 0 and 2 are opposite ones and name pixels inside the quadrangle; the added 1
            // makes the right and bottom edges exclusive. Corners at x 10 and 19 give 10 to 20, a
            // width of 10.
            const BObj::CRect box(line.Corners[0].x, line.Corners[0].y, line.Corners[2].x + 1, line.Corners[2].y + 1);
            // The order of the printed objects is left open: each may lie around either bar.
            const bool nearBar = TextDetectTest::EnclosesWithin(box, TextDetectTest::TextBars()[0], 4)
                || TextDetectTest::EnclosesWithin(box, TextDetectTest::TextBars()[1], 4);
            EXPECT_TRUE(nearBar) << run.Output;
        }
    }
}

} // namespace
