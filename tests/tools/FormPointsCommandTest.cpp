// The host's form-points command: its arguments and a run on a saved image
// of a ruled form.
#include "HostRun.h"
#include "support/TempFolder.h"
#include "support/TestImages.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using HostTest::ExpectOneErrorLine;
using HostTest::RunHost;

// The page's width plus height is the extractor's working size, so the
// rulings keep their width there.
constexpr int Width = 1400;
constexpr int Height = 1350;
// The same positions serve as x for the vertical rulings and as y for the horizontal ones, so the
// 3 by 3 rulings cross at 9 points, from (100, 100) to (1200, 1200).
constexpr int Rulings[] = {100, 650, 1200};

// Three vertical and three horizontal ruling lines 3 pixels wide, from 100
// to 1200, saved as a PNG file.
std::string SaveForm(const TestSupport::CTempFolder& folder)
{
    const auto image = TestSupport::MakeGrayImage(Width, Height, [](int x, int y) {
        // A ruling at 100 covers pixels 99 to 101, so the bounds 98 and 1202 let each line run one
        // pixel past the outer rulings and end there, well inside the page.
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
    // No image, one image too many and an unknown option. The arguments alone must decide the
    // refusal, so a.png and b.png are never created.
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
    // One line for the count and one for each of the 9 crossings. The check is fatal because
    // lines[0] is read next.
    ASSERT_EQ(lines.size(), 10u) << run.Output;
    EXPECT_EQ(lines[0], "9 crossings");
    for(std::size_t i = 1; i < lines.size(); ++i) {
        int x = 0;
        int y = 0;
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "%d %d", &x, &y), 2) << lines[i];
        // One list serves both coordinates because the rulings stand at the same positions in both
        // directions. For 650 the values 648 to 652 pass.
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

TEST(FormPointsCommand, PrintsEveryCrossingOfATurnedHardEdgedForm)
{
    // A black-and-white scan of a form turned by 3 degrees: 5 vertical and
    // 4 horizontal rulings 3 pixels wide, hard-edged, on a page smaller than
    // the extractor's working size. All 20 crossings, each within 3 pixels.
    constexpr double Turn = 3.0 * 3.14159265358979323846 / 180;
    // Turns a point about the page's centre (550, 400). The corner (100, 100) has dx -450 and dy
    // -300 and lands near (116.3, 76.9). The drawing and the expected crossings both go through
    // this function, so they can't drift apart.
    const auto place = [](double x, double y) {
        const double dx = x - 550;
        const double dy = y - 400;
        return std::pair{550 + std::cos(Turn) * dx - std::sin(Turn) * dy, 400 + std::sin(Turn) * dx + std::cos(Turn) * dy};
    };
    const double xs[] = {100, 325, 550, 775, 1000};
    const double ys[] = {100, 300, 500, 700};
    std::vector<std::pair<std::pair<double, double>, std::pair<double, double>>> rulings;
    // Each ruling is a segment that ends on the outermost rulings across it, so the form's corners
    // and edge junctions count among the 5 by 4 = 20 crossings.
    for(double x : xs) {
        rulings.emplace_back(place(x, ys[0]), place(x, ys[3]));
    }
    for(double y : ys) {
        rulings.emplace_back(place(xs[0], y), place(xs[4], y));
    }
    const auto image = TestSupport::MakeGrayImage(1100, 800, [&rulings](int x, int y) {
        for(const auto& [a, b] : rulings) {
            const double dx = b.first - a.first;
            const double dy = b.second - a.second;
            // t is the place along the segment nearest to the pixel. Without the clamp to 0..1 the
            // rulings would run on past the frame to the page's border. The divisor can't be zero,
            // as the segments are 600 or 900 pixels long.
            const double t = std::clamp(((x - a.first) * dx + (y - a.second) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            // A distance of up to 1.5 on either side gives the 3 pixel width. A pixel is either
            // 255 or 0, with no grey between, which makes the slanted edges step.
            if(std::hypot(x - (a.first + t * dx), y - (a.second + t * dy)) <= 1.5) {
                return 255;
            }
        }
        return 0;
    });
    const TestSupport::CTempFolder temp("form-points-turned");
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    services->SaveImage(*image, temp.UPath("turned.png"));
    const auto run = RunHost("form-points '" + temp.Path("turned.png") + "'");
    ASSERT_EQ(run.Status, 0) << run.Errors;
    std::istringstream output(run.Output);
    std::string line;
    std::getline(output, line);
    // Not fatal, so that with a wrong count the loops below still tell which crossings were
    // missed.
    EXPECT_EQ(line, "20 crossings");
    std::vector<std::pair<double, double>> found;
    for(; std::getline(output, line);) {
        int x = 0;
        int y = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d %d", &x, &y), 2) << line;
        found.emplace_back(x, y);
    }
    // The search goes from each true crossing to the nearest printed point, so a failure names the
    // missed crossing. Neighbouring crossings are at least 200 pixels apart, so no printed point
    // can serve two of them. With nothing printed, best stays at 1e9 and the check fails.
    for(double x : xs) {
        for(double y : ys) {
            const auto [cx, cy] = place(x, y);
            double best = 1e9;
            for(const auto& [fx, fy] : found) {
                best = std::min(best, std::hypot(fx - cx, fy - cy));
            }
            EXPECT_LE(best, 3.0) << cx << " " << cy;
        }
    }
}

} // namespace
