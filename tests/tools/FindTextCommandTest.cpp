// The host's find-text command on the shipped photo of a scene, with the
// shipped letter classifier: the words one a line with the text size,
// nothing but the text size on a photo without contrast, and the words'
// straightened crops written into a folder.
#include "HostRun.h"
#include "support/TempFolder.h"
#include "support/TestImages.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

// The corners of a printed word line.
struct CWordLine {
    double X[4] = {};
    double Y[4] = {};
};

std::vector<CWordLine> WordLines(const std::vector<std::string>& lines)
{
    std::vector<CWordLine> words;
    for(const std::string& line : lines) {
        CWordLine w;
        if(std::sscanf(line.c_str(), "%lf,%lf %lf,%lf %lf,%lf %lf,%lf", &w.X[0], &w.Y[0], &w.X[1], &w.Y[1], &w.X[2],
               &w.Y[2], &w.X[3], &w.Y[3]) == 8) {
            words.push_back(w);
        }
    }
    return words;
}

double SideLength(const CWordLine& w, int i)
{
    const int j = (i + 1) % 4;
    return std::hypot(w.X[j] - w.X[i], w.Y[j] - w.Y[i]);
}

std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    for(const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FindTextCommand, CropsFolderGetsEachWordStraightened)
{
    const TestSupport::CTempFolder temp("find-text-crops");
    temp.MakeFolder("crops");
    // An older crop of the same name is replaced.
    std::ofstream(temp.Path("crops/word-1.png")) << "not an image";
    const CRun run = RunHost(std::string("find-text '") + IA_SCENE_PHOTO_PATH + "' --crops '" + temp.Path("crops") + "'");
    ASSERT_EQ(run.Status, 0) << run.Errors;
    const std::vector<std::string> lines = Lines(run.Output);
    const std::vector<CWordLine> words = WordLines(lines);
    ASSERT_EQ(words.size(), 6u) << run.Output;
    // The printed lines are those of a run without crops.
    EXPECT_EQ(run.Output, RunHost(std::string("find-text '") + IA_SCENE_PHOTO_PATH + "'").Output);
    // One file per word and nothing else: no temporary file is left.
    std::vector<std::string> expected;
    for(size_t i = 1; i <= words.size(); ++i) {
        expected.push_back("word-" + std::to_string(i) + ".png");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderNames(temp.Path("crops")), expected);

    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    for(size_t i = 0; i < words.size(); ++i) {
        SCOPED_TRACE(i + 1);
        BObj::CPtr<Image::IImage> crop;
        services->LoadImage(crop, temp.UPath("crops/word-" + std::to_string(i + 1) + ".png"));
        ASSERT_NE(crop, nullptr);
        // The photo's colours, and the word's quadrilateral laid flat: as
        // long as its longer long side and as high as its higher short side
        // (corners 0-1 and 2-3 are the short sides of these level words).
        EXPECT_EQ(crop->GetKind(), Image::IK_Color);
        const double length = std::max(SideLength(words[i], 1), SideLength(words[i], 3));
        const double height = std::max(SideLength(words[i], 0), SideLength(words[i], 2));
        EXPECT_NEAR(crop->GetInfo()->GetWidth(), length, 0.1 * length + 2);
        EXPECT_NEAR(crop->GetInfo()->GetHeight(), height, 0.1 * height + 2);
    }
}

TEST(FindTextCommand, ACropsFolderThatIsMissingOrNoFolderIsRefused)
{
    const TestSupport::CTempFolder temp("find-text-crops");
    std::ofstream(temp.Path("file")) << "x";
    struct CCase {
        std::string Folder;
        const char* Message;
    };
    for(const CCase& c : {CCase{temp.Path("missing"), "' does not exist"}, CCase{temp.Path("file"), "' is not a folder"}}) {
        SCOPED_TRACE(c.Folder);
        ExpectOneErrorLine(RunHost(std::string("find-text '") + IA_SCENE_PHOTO_PATH + "' --crops '" + c.Folder + "'"),
            1, std::string("the crops folder '") + c.Folder + c.Message);
    }
    EXPECT_FALSE(std::filesystem::exists(temp.Path("missing")));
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
