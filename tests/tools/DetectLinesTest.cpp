// The host's detect-lines command: its arguments, its errors and a run on a
// synthetic page with the SegLinks detector's small test network.
#include "HostRun.h"
#include "support/TempFolder.h"
#include "textdetect/SegLinksTestNetwork.h"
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

// A 256 x 160 page with two dark lines, saved as a PNG file in the folder.
const std::vector<BObj::CRect> Lines = {{20, 20, 180, 50}, {60, 100, 236, 130}};

std::string SavePage(const TestSupport::CTempFolder& folder)
{
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    services->SaveImage(*TextDetectTest::TextBarsImage(256, 160, Lines), folder.UPath("page.png"));
    return folder.Path("page.png");
}

// The same page at other horizontal and vertical resolutions.
std::string SavePage(const TestSupport::CTempFolder& folder, int xResolution, int yResolution)
{
    const BObj::CPtr<Image::IImage> bars = TextDetectTest::TextBarsImage(256, 160, Lines);
    const BObj::CPtr<Image::IGrayImageReader> reader = BObj::CheckedCast<Image::IGrayImageReader>(bars->GetReader());
    const BObj::CPtr<Image::IImage> page = TestSupport::MakeGrayImage(
        256, 160,
        [&](int x, int y) {
            const int value = reader->GetLine(y)[x];
            reader->ReleaseLine(y);
            return value;
        },
        xResolution, yResolution);
    const std::string name = "page-" + std::to_string(xResolution) + "x" + std::to_string(yResolution) + ".png";
    BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices")->SaveImage(*page, folder.UPath(name));
    return folder.Path(name);
}

TEST(DetectLines, BadArgumentsGiveOneLineAndTheUsageStatus)
{
    const char* const cases[] = {"detect-lines", "detect-lines a.png b.png", "detect-lines --model SegLinksFast a.png",
        "detect-lines a.png --model", "detect-lines --quick a.png"};
    for(const char* arguments : cases) {
        SCOPED_TRACE(arguments);
        ExpectOneErrorLine(RunHost(arguments), 2, "usage: imganalysis detect-lines IMAGE [--model NAME]");
    }
    ExpectOneErrorLine(RunHost("detect-lines --model SegLinksFast a.png"), 2, "SegLinksFast not in {");
}

TEST(DetectLines, AnImageThatCannotBeReadGivesOneLine)
{
    const TestSupport::CTempFolder temp("detect-lines-images");
    temp.Write("broken.png", "no image");
    for(const char* file : {"missing.png", "broken.png"}) {
        SCOPED_TRACE(file);
        ExpectOneErrorLine(RunHost("detect-lines '" + temp.Path(file) + "'"), 1, file);
    }
}

TEST(DetectLines, AMissingModelGivesOneLineNamingTheFile)
{
    // A folder with another model only.
    const TextDetectTest::CDetectorModelFolder models;
    SegLinksTest::SaveNetwork(models, 7);
    const TestSupport::CTempFolder temp("detect-lines");
    const std::string page = SavePage(temp);
    ExpectOneErrorLine(RunHost("detect-lines '" + page + "'"), 1, "'SegLinksFastMnv2.cnnmodel' is not in");
    ExpectOneErrorLine(RunHost("detect-lines --model SegLinksVgg '" + page + "'"), 1, "'SegLinksVgg.cnnmodel' is not in");
}

// Each row: four corners "x,y", then the class probabilities.
struct CRow {
    std::vector<double> Xs;
    std::vector<double> Ys;
    std::vector<double> Probabilities;
};

std::vector<CRow> ParseRows(const std::string& output)
{
    std::vector<CRow> rows;
    std::istringstream in(output);
    for(std::string text; std::getline(in, text);) {
        std::istringstream words(text);
        CRow row;
        for(int i = 0; i < 4; ++i) {
            double x = 0;
            double y = 0;
            char comma = 0;
            words >> x >> comma >> y;
            EXPECT_EQ(comma, ',') << text;
            row.Xs.push_back(x);
            row.Ys.push_back(y);
        }
        for(double p = 0; words >> p;) {
            row.Probabilities.push_back(p);
        }
        EXPECT_TRUE(words.eof()) << text;
        rows.push_back(row);
    }
    return rows;
}

// Every row's quadrangle encloses its drawn line, no farther from it than
// the margins across and along the image.
void ExpectRowsAroundTheLines(const std::vector<CRow>& rows, double marginX, double marginY, const std::string& output)
{
    ASSERT_EQ(rows.size(), Lines.size()) << output;
    for(std::size_t i = 0; i < rows.size(); ++i) {
        const CRow& row = rows[i];
        const BObj::CRect& line = Lines[i];
        const auto [left, right] = std::minmax_element(row.Xs.begin(), row.Xs.end());
        const auto [top, bottom] = std::minmax_element(row.Ys.begin(), row.Ys.end());
        EXPECT_LE(*left, line.left) << output;
        EXPECT_GE(*left, line.left - marginX) << output;
        EXPECT_GE(*right, line.right) << output;
        EXPECT_LE(*right, line.right + marginX) << output;
        EXPECT_LE(*top, line.top) << output;
        EXPECT_GE(*top, line.top - marginY) << output;
        EXPECT_GE(*bottom, line.bottom) << output;
        EXPECT_LE(*bottom, line.bottom + marginY) << output;
    }
}

TEST(DetectLines, APageOfTwoResolutionsIsSearchedWithSquarePixels)
{
    // A fax page and a page scanned at half the resolution down its length:
    // the detector takes one resolution, so the page's finer direction is
    // brought to the coarser resolution; the lines come back in the file's
    // own pixels.
    const TextDetectTest::CDetectorModelFolder models;
    SegLinksTest::SaveNetwork(models, 1);
    const TestSupport::CTempFolder temp("detect-lines-resolutions");
    struct CCase {
        int XResolution;
        int YResolution;
    };
    for(const CCase c : {CCase{204, 196}, CCase{300, 150}, CCase{150, 300}}) {
        SCOPED_TRACE(std::to_string(c.XResolution) + " x " + std::to_string(c.YResolution));
        const CRun run = RunHost("detect-lines '" + SavePage(temp, c.XResolution, c.YResolution) + "'");
        ASSERT_EQ(run.Status, 0) << run.Errors;
        EXPECT_EQ(run.Errors, "");
        // The margin of the page at one resolution (a working cell and a
        // half and more), widened by the shrink of the finer direction.
        const double coarser = std::min(c.XResolution, c.YResolution);
        ExpectRowsAroundTheLines(ParseRows(run.Output), 22.5 * c.XResolution / coarser,
            22.5 * c.YResolution / coarser, run.Output);
    }
}

TEST(DetectLines, PrintsEachLineOfASyntheticPage)
{
    const TextDetectTest::CDetectorModelFolder models;
    SegLinksTest::SaveNetwork(models, 1);
    SegLinksTest::CNetworkSettings withoutClasses;
    withoutClasses.Classes = 0;
    SegLinksTest::SaveNetwork(models, 7, withoutClasses);
    const TestSupport::CTempFolder temp("detect-lines");
    const std::string page = SavePage(temp);
    struct CCase {
        const char* options;
        std::size_t classes;
    };
    for(const CCase c : {CCase{"", 2}, CCase{"--model SegLinksIDsMnv2 ", 0}}) {
        SCOPED_TRACE(c.options);
        const CRun run = RunHost(std::string("detect-lines ") + c.options + "'" + page + "'");
        ASSERT_EQ(run.Status, 0) << run.Errors;
        EXPECT_EQ(run.Errors, "");
        const std::vector<CRow> rows = ParseRows(run.Output);
        ASSERT_EQ(rows.size(), Lines.size()) << run.Output;
        for(std::size_t i = 0; i < rows.size(); ++i) {
            const CRow& row = rows[i];
            const BObj::CRect& line = Lines[i];
            // The quadrangle encloses the drawn line, within a working cell of it.
            const auto [left, right] = std::minmax_element(row.Xs.begin(), row.Xs.end());
            const auto [top, bottom] = std::minmax_element(row.Ys.begin(), row.Ys.end());
            EXPECT_LE(*left, line.left);
            EXPECT_GE(*left, line.left - 22.5);
            EXPECT_GE(*right, line.right);
            EXPECT_LE(*right, line.right + 22.5);
            EXPECT_LE(*top, line.top);
            EXPECT_GE(*top, line.top - 22.5);
            EXPECT_GE(*bottom, line.bottom);
            EXPECT_LE(*bottom, line.bottom + 22.5);
            ASSERT_EQ(row.Probabilities.size(), c.classes) << run.Output;
            if(c.classes == 2) {
                EXPECT_NEAR(row.Probabilities[0] + row.Probabilities[1], 1.0, 2e-4);
                EXPECT_GT(row.Probabilities[0], 0.9);
            }
        }
    }
}

} // namespace
