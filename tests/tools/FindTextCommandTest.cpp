// The host's find-text command on the shipped photo of a scene, with the
// shipped letter classifier: the words one a line with the text size, and
// nothing but the text size on a photo without contrast.
#include "HostRun.h"
#include "support/TempFolder.h"
#include "support/TestImages.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using HostTest::CRun;
using HostTest::ExpectOneErrorLine;
using HostTest::RunHost;

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for(std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(FindTextCommand, BadArgumentsGiveOneLineAndTheUsageStatus)
{
    for(const char* arguments : {"find-text", "find-text a.png b.png", "find-text --zoom 2 a.png"}) {
        SCOPED_TRACE(arguments);
        ExpectOneErrorLine(RunHost(arguments), 2, "usage: imganalysis find-text IMAGE");
    }
}

TEST(FindTextCommand, PrintsTheWordsOfTheSamplePhoto)
{
    const CRun run = RunHost(std::string("find-text '") + IA_SCENE_PHOTO_PATH + "'");
    ASSERT_EQ(run.Status, 0) << run.Errors;
    const std::vector<std::string> lines = Lines(run.Output);
    // "Garden", "Fresh", "bread", "daily", "OPEN" on its plate and "Market".
    ASSERT_EQ(lines.size(), 7u) << run.Output;
    int inverted = 0;
    for(size_t i = 0; i + 1 < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        double x[4];
        double y[4];
        double height = 0.0;
        char flag[16] = {};
        const int read = std::sscanf(lines[i].c_str(), "%lf,%lf %lf,%lf %lf,%lf %lf,%lf height %lf %15s", &x[0], &y[0],
            &x[1], &y[1], &x[2], &y[2], &x[3], &y[3], &height, flag);
        ASSERT_GE(read, 9);
        for(int k = 0; k < 4; ++k) {
            EXPECT_TRUE(x[k] >= 0 && x[k] < 640 && y[k] >= 0 && y[k] < 480);
        }
        EXPECT_GT(height, 12.0);
        EXPECT_LT(height, 40.0);
        inverted += read == 10 && std::string(flag) == "inverted" ? 1 : 0;
    }
    EXPECT_EQ(inverted, 1);
    EXPECT_EQ(lines.back(), "text size normal");
}

TEST(FindTextCommand, APhotoWithoutContrastHasNoWords)
{
    const TestSupport::CTempFolder temp("find-text");
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    services->SaveImage(*TestSupport::MakeGrayImage(200, 150, [](int x, int) { return 100 + x / 20; }),
        temp.UPath("flat.png"));
    const CRun run = RunHost("find-text '" + temp.Path("flat.png") + "'");
    EXPECT_EQ(run.Status, 0) << run.Errors;
    EXPECT_EQ(run.Output, "text size unknown\n");
}

} // namespace
