// The host's build-document and find-document commands: their arguments,
// their errors, and a pattern learned from saved photographs of a rendered
// document and found in another one.
#include "HostFiles.h"
#include "HostRun.h"
#include "OfficialDocumentImages.h"
#include "support/TempFolder.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <string>

namespace {

using HostTest::ExpectOneErrorLine;
using HostTest::RunHost;

// The tests run the host on images rendered into a temporary folder and judge it by exit status,
// output and error line. The helper here writes one image and returns the text that the tests put
// into a command line as it stands. Argument errors are expected with status 2, unreadable pattern
// files with status 1. The last test is a chain: build-document writes a pattern file from a
// template and two photographs, and find-document then reads that same file for two different
// images.
std::string save(const TestSupport::CTempFolder& folder, const char* name, const BObj::CPtr<Image::IImage>& image)
{
    return HostTest::SaveImageFile(folder, *image, name);
}

TEST(OfficialDocumentCommands, BadArgumentsGiveOneLineAndTheUsageStatus)
{
    for(const char* arguments : {"build-document", "build-document t.png", "build-document t.png s.png",
             "build-document t.png s.png --out", "build-document --quick t.png s.png --out p"}) {
        SCOPED_TRACE(arguments);
        ExpectOneErrorLine(RunHost(arguments), 2, "usage: imganalysis build-document TEMPLATE SAMPLE... --out FILE");
    }
    // The third line has one image too many. The test creates none of the named files, so status 2
    // has to come from the arguments alone.
    for(const char* arguments : {"find-document", "find-document a.png", "find-document a.png b.png --pattern p"}) {
        SCOPED_TRACE(arguments);
        ExpectOneErrorLine(RunHost(arguments), 2, "usage: imganalysis find-document IMAGE --pattern FILE");
    }
}

TEST(OfficialDocumentCommands, PatternFilesThatCannotBeReadGiveOneLine)
{
    const TestSupport::CTempFolder temp("document-pattern");
    const std::string image = save(temp, "page.png", LogosTest::ToImage(LogosTest::RenderUnrelatedPage()));
    // The page is a real image, so the pattern is the only thing wrong, first absent and then
    // present with other content.
    ExpectOneErrorLine(RunHost("find-document " + image + " --pattern '" + temp.Path("missing.pattern") + "'"), 1,
        "missing.pattern");
    temp.Write("text.pattern", "no pattern");
    ExpectOneErrorLine(RunHost("find-document " + image + " --pattern '" + temp.Path("text.pattern") + "'"), 1,
        "text.pattern");
}

TEST(OfficialDocumentCommands, LearnsAPatternAndFindsTheDocument)
{
    const TestSupport::CTempFolder temp("documents");
    const cv::Mat page = LogosTest::RenderDocumentTemplate();
    const std::string templatePath = save(temp, "template.png", LogosTest::ToImage(page));
    const std::string first = save(temp, "first.png",
        LogosTest::PhotographDocument(page, {{{110, 90}, {980, 120}, {960, 740}, {95, 700}}}, cv::Size(1100, 850), 1.0,
            4.0, 1)
            .Image);
    const std::string second = save(temp, "second.png",
        LogosTest::PhotographDocument(page, {{{60, 150}, {900, 60}, {1010, 680}, {150, 790}}}, cv::Size(1100, 850),
            1.0, 4.0, 2)
            .Image);
    // The quotes are part of the string, so both commands below can take it unchanged.
    const std::string pattern = "'" + temp.Path("document.pattern") + "'";
    const auto built = RunHost("build-document " + templatePath + " " + first + " " + second + " --out " + pattern);
    ASSERT_EQ(built.Status, 0) << built.Errors;
    int kept = 0;
    ASSERT_EQ(std::sscanf(built.Output.c_str(), "%d points kept", &kept), 1) << built.Output;
    EXPECT_GT(kept, 30);

    // These corners serve twice, to place the page in the query and as the expected answer. They
    // differ from the corners of both samples.
    const std::array<cv::Point2d, 4> corners{{{140, 110}, {990, 70}, {1020, 690}, {120, 770}}};
    const std::string query =
        save(temp, "query.png", LogosTest::PhotographDocument(page, corners, cv::Size(1100, 850), 1.0, 4.0, 3).Image);
    const auto found = RunHost("find-document " + query + " --pattern " + pattern);
    ASSERT_EQ(found.Status, 0) << found.Errors;
    int xy[8] = {};
    ASSERT_EQ(std::sscanf(found.Output.c_str(), "%d,%d %d,%d %d,%d %d,%d", &xy[0], &xy[1], &xy[2], &xy[3], &xy[4],
                  &xy[5], &xy[6], &xy[7]),
        8)
        << found.Output;
    // Corners are compared by position in the output, starting at the top left. For the first one,
    // 140,110, a printed x of 137 to 143 passes. The right four points listed from another corner
    // would fail.
    for(int i = 0; i < 4; ++i) {
        EXPECT_NEAR(xy[2 * i], corners[static_cast<std::size_t>(i)].x, 3.0) << i;
        EXPECT_NEAR(xy[2 * i + 1], corners[static_cast<std::size_t>(i)].y, 3.0) << i;
    }
    const std::string other = save(temp, "other.png", LogosTest::ToImage(LogosTest::RenderUnrelatedPage()));
    // The same pattern file is used again, so a match here would mean the pattern accepts a page
    // it was not learned from.
    EXPECT_EQ(RunHost("find-document " + other + " --pattern " + pattern).Output, "not found\n");
}

} // namespace
