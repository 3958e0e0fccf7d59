// The host's form-points command: its arguments and a run on a saved image
// of a ruled form.
#include "HostRun.h"
#include "support/TempFolder.h"
#include "support/TestImages.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using HostTest::ExpectOneErrorLine;
using HostTest::RunHost;

// The page's width plus height is the extractor's working size, so the
// rulings keep their width there.
constexpr int Width = 1400;
constexpr int Height = 1350;
constexpr int Rulings[] = {100, 650, 1200};

// Three vertical and three horizontal ruling lines 3 pixels wide, from 100
// to 1200, saved as a PNG file.
std::string SaveForm(const TestSupport::CTempFolder& folder)
{
    const auto image = TestSupport::MakeGrayImage(Width, Height, [](int x, int y) {
        const bool within = x >= 98 && x <= 1202 && y >= 98 && y <= 1202;
        for(int r : Rulings) {
            if(within && (std::abs(x - r) <= 1 || std::abs(y - r) <= 1)) {
                return 255;
            }
        }
        return 0;
    });
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    services->SaveImage(*image, folder.UPath("form.png"));
    return folder.Path("form.png");
}

TEST(FormPointsCommand, BadArgumentsGiveOneLineAndTheUsageStatus)
{
    for(const char* arguments : {"form-points", "form-points a.png b.png", "form-points --quick a.png"}) {
        SCOPED_TRACE(arguments);
        ExpectOneErrorLine(RunHost(arguments), 2, "usage: imganalysis form-points IMAGE");
    }
}

TEST(FormPointsCommand, PrintsTheCrossingsOfTheRulings)
{
    const TestSupport::CTempFolder temp("form-points");
    const auto run = RunHost("form-points '" + SaveForm(temp) + "'");
    ASSERT_EQ(run.Status, 0) << run.Errors;
    std::vector<std::string> lines;
    std::istringstream output(run.Output);
    for(std::string line; std::getline(output, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 10u) << run.Output;
    EXPECT_EQ(lines[0], "9 crossings");
    for(std::size_t i = 1; i < lines.size(); ++i) {
        int x = 0;
        int y = 0;
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "%d %d", &x, &y), 2) << lines[i];
        const auto nearRuling = [](int v) {
            for(int r : Rulings) {
                if(std::abs(v - r) <= 2) {
                    return true;
                }
            }
            return false;
        };
        EXPECT_TRUE(nearRuling(x) && nearRuling(y)) << lines[i];
    }
}

} // namespace
