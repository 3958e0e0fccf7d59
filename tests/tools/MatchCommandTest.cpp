// The host's match command on saved images of a textured scene: the scene
// and its copy under a known projective transform give that transform, an
// unrelated scene or a blank image no verified match; bad inputs give one line.
#include "HostRun.h"
#include "TexturedScene.h"
#include "ViewpointScenes.h"
#include "support/TempFolder.h"
#include "support/TestImages.h"
#include "math/LinearAlgebra.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

using HostTest::CRun;
using HostTest::ExpectOneErrorLine;
using HostTest::RunHost;
using TestSupport::CScenePoint;

constexpr int Width = 320;
constexpr int Height = 240;
// From the first image to the second.
constexpr double Warp[9] = {0.92, 0.1, 18, -0.07, 0.97, 12, 0.00015, -0.0001, 1};
// The verified model is refitted to all the matches it carries: the image
// corners come within a pixel or two.
constexpr double CornerTolerance = 2.0;

using TestSupport::Through;

// The scene, its warped copy and an unrelated scene, saved as PNG files.
class CScenes {
public:
    CScenes() : temp("match")
    {
        const TestSupport::CTexturedScene scene(21, Width, Height, 160);
        const auto identity = [](double x, double y) { return CScenePoint{x, y}; };
        save(TestSupport::RenderScene(scene, Width, Height, identity), "scene.png");
        const std::array<double, 9> back = Image::LinearAlgebra::Invert3x3(Warp);
        save(TestSupport::RenderScene(scene, Width, Height,
                                      [&](double x, double y) { return Through(back.data(), x, y); }),
             "warped.png");
        const TestSupport::CTexturedScene other(22, Width, Height, 160);
        save(TestSupport::RenderScene(other, Width, Height, identity), "unrelated.png");
        save(TestSupport::MakeGrayImage(Width, Height, [](int, int) { return 0; }), "blank.png");
        temp.Write("broken.png", "no image");
    }

    // The quoted path of a file of the folder.
    std::string operator[](const char* name) const { return "'" + temp.Path(name) + "'"; }

private:
    TestSupport::CTempFolder temp;

    void save(const BObj::CPtr<Image::IImage>& image, const char* name) const
    {
        BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices")->SaveImage(*image, temp.UPath(name));
    }
};

const CScenes& Scenes()
{
    static const CScenes scenes;
    return scenes;
}

TEST(MatchCommand, TheWarpedCopyGivesTheKnownTransform)
{
    const CRun run = RunHost("match " + Scenes()["scene.png"] + " " + Scenes()["warped.png"]);
    ASSERT_EQ(run.Status, 0) << run.Errors;
    EXPECT_EQ(run.Errors, "");
    int matches = 0;
    int inliers = 0;
    double h[9] = {};
    ASSERT_EQ(std::sscanf(run.Output.c_str(), "%d matches\n%d inliers\n%lf %lf %lf\n%lf %lf %lf\n%lf %lf %lf\n",
                          &matches, &inliers, &h[0], &h[1], &h[2], &h[3], &h[4], &h[5], &h[6], &h[7], &h[8]),
              11)
        << run.Output;
    EXPECT_EQ(HostTest::LinesOf(run.Output), 5) << run.Output;
    EXPECT_GE(matches, inliers);
    EXPECT_GE(inliers, 8);
    for(const auto& [x, y] :
        {std::pair{0.0, 0.0}, {1.0 * Width, 0.0}, {1.0 * Width, 1.0 * Height}, {0.0, 1.0 * Height}}) {
        const CScenePoint expected = Through(Warp, x, y);
        const CScenePoint found = Through(h, x, y);
        EXPECT_NEAR(found.X, expected.X, CornerTolerance) << x << ", " << y << "\n" << run.Output;
        EXPECT_NEAR(found.Y, expected.Y, CornerTolerance) << x << ", " << y << "\n" << run.Output;
    }
}

// A blank image has no points at all: nothing to match, no error.
TEST(MatchCommand, AnUnrelatedOrBlankImageGivesNoVerifiedMatch)
{
    for(const char* other : {"unrelated.png", "blank.png"}) {
        SCOPED_TRACE(other);
        const CRun run = RunHost("match " + Scenes()["scene.png"] + " " + Scenes()[other]);
        ASSERT_EQ(run.Status, 0) << run.Errors;
        EXPECT_EQ(run.Errors, "");
        int matches = 0;
        int inliers = 0;
        char rest[32] = {};
        ASSERT_EQ(std::sscanf(run.Output.c_str(), "%d matches\n%d inliers\n%31[^\n]", &matches, &inliers, rest), 3)
            << run.Output;
        EXPECT_LT(inliers, 8);
        EXPECT_EQ(std::string(rest), "no verified match");
        EXPECT_EQ(HostTest::LinesOf(run.Output), 3) << run.Output;
    }
    EXPECT_EQ(RunHost("match " + Scenes()["blank.png"] + " " + Scenes()["scene.png"]).Output,
              "0 matches\n0 inliers\nno verified match\n");
}

TEST(MatchCommand, BadInputsGiveOneLine)
{
    const std::string usage = "usage: imganalysis match IMAGE1 IMAGE2 [--kind NAME]";
    struct CCase {
        std::string Arguments;
        int Status;
        std::string Part;
    };
    const std::string scene = Scenes()["scene.png"];
    const CCase cases[] = {
        {"match " + Scenes()["missing.png"] + " " + scene, 1, "missing.png"},
        {"match " + scene + " " + Scenes()["missing.png"], 1, "missing.png"},
        {"match " + scene + " " + Scenes()["broken.png"], 1, "broken.png"},
        {"match " + scene + " " + scene + " --kind slow", 2, "slow not in {akaze,kaze,orb,sift,brisk}"},
        {"match " + scene + " " + scene + " --kind fast", 2, "fast not in {akaze,kaze,orb,sift,brisk}"},
        {"match " + scene + " " + scene + " --kind", 2, usage},
        {"match " + scene, 2, usage},
        {"match", 2, usage},
        {"match " + scene + " " + scene + " " + scene, 2, usage},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Arguments);
        ExpectOneErrorLine(RunHost(c.Arguments), c.Status, c.Part);
    }
}

TEST(MatchCommand, HelpDescribesTheOutput)
{
    const CRun command = RunHost("match --help");
    EXPECT_EQ(command.Status, 0) << command.Errors;
    EXPECT_EQ(command.Output.rfind("usage: imganalysis match IMAGE1 IMAGE2 [--kind NAME]\n", 0), 0u) << command.Output;
    EXPECT_NE(command.Output.find("\"no verified match\""), std::string::npos) << command.Output;
    const CRun program = RunHost("--help");
    EXPECT_NE(program.Output.find("  match        matches the feature points of two images"), std::string::npos)
        << program.Output;
}

// The transform the host printed, false when it printed none.
bool ReadTransform(const CRun& run, double* h, int& inliers)
{
    int matches = 0;
    return std::sscanf(run.Output.c_str(), "%d matches\n%d inliers\n%lf %lf %lf\n%lf %lf %lf\n%lf %lf %lf\n",
                       &matches, &inliers, &h[0], &h[1], &h[2], &h[3], &h[4], &h[5], &h[6], &h[7], &h[8]) == 11;
}

// Pixel (x, y) shows the scene at (x + 0.5, y + 0.5), where the extractors
// put the point (x, y): the transform between point positions.
CScenePoint TruePosition(const TestSupport::TTransform& transform, double x, double y)
{
    const CScenePoint p = TestSupport::Through(transform.data(), x + 0.5, y + 0.5);
    return {p.X - 0.5, p.Y - 0.5};
}

// The largest distance at the corners of a width x height image between the
// printed transform and the true one.
double CornerError(const double* h, const TestSupport::TTransform& transform, int width, int height)
{
    double worst = 0;
    for(const auto& [x, y] : {std::pair{0.0, 0.0}, {width - 1.0, 0.0}, {width - 1.0, height - 1.0}, {0.0, height - 1.0}}) {
        const CScenePoint expected = TruePosition(transform, x, y);
        const CScenePoint found = Through(h, x, y);
        worst = std::max(worst, std::hypot(found.X - expected.X, found.Y - expected.Y));
    }
    return worst;
}

struct CKindLimit {
    const char* Kind;
    double Limit;
};

// Every kind but orb within 2 pixels, orb within 5.
const CKindLimit KindLimits[] = {{"sift", 2}, {"kaze", 2}, {"akaze", 2}, {"brisk", 2}, {"orb", 5}};

// Photograph-like files: a textured plane seen head-on (PNG) and after the
// camera turned by 40 degrees (JPEG, slightly blurred, unevenly lit, noisy);
// a textured box (PNG) and a JPEG of it turned, shrunk and tilted in a scene
// cluttered with shapes of the same kind.
class CPhotos {
public:
    static constexpr int ViewWidth = 560;
    static constexpr int ViewHeight = 448;
    static constexpr int BoxWidth = 300;
    static constexpr int BoxHeight = 225;
    static constexpr int ClutterWidth = 720;
    static constexpr int ClutterHeight = 540;

    CPhotos() : temp("match-photos")
    {
        const TestSupport::CTexturedScene scene(27, ViewWidth, ViewHeight, ViewWidth * ViewHeight / 280);
        const TestSupport::CViewpointPair view = TestSupport::MakeViewpointPair(
            scene, ViewWidth, ViewHeight, 40, TestSupport::CPhotoLook{3, 0.85, 12, 0.3, 4, 7});
        ViewTransform = view.Transform;
        save(view.First, "plane.png");
        save(view.Second, "turned.jpg");
        // Turned by 25 degrees, shrunk to 3/4 and tilted away.
        const TestSupport::TTransform place = {0.68, -0.317, 240, 0.317, 0.68, 130, 0.0006, -0.0003, 1};
        const TestSupport::CViewpointPair box = TestSupport::MakeBoxInClutter(
            BoxWidth, BoxHeight, ClutterWidth, ClutterHeight, place, TestSupport::CPhotoLook{3, 0.85, 10, 0.3, 5, 9});
        BoxTransform = box.Transform;
        save(box.First, "box.png");
        save(box.Second, "clutter.jpg");
    }

    std::string operator[](const char* name) const { return "'" + temp.Path(name) + "'"; }

    TestSupport::TTransform ViewTransform{};
    TestSupport::TTransform BoxTransform{};

private:
    TestSupport::CTempFolder temp;

    void save(const BObj::CPtr<Image::IImage>& image, const char* name) const
    {
        BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices")->SaveImage(*image, temp.UPath(name));
    }
};

const CPhotos& Photos()
{
    static const CPhotos photos;
    return photos;
}

TEST(MatchCommand, EveryKindGivesTheTurnedPlanesTransformWithinAFewPixelsAtTheCorners)
{
    for(const CKindLimit& c : KindLimits) {
        SCOPED_TRACE(c.Kind);
        const CRun run = RunHost("match " + Photos()["plane.png"] + " " + Photos()["turned.jpg"] + " --kind " + c.Kind);
        ASSERT_EQ(run.Status, 0) << run.Errors;
        double h[9] = {};
        int inliers = 0;
        ASSERT_TRUE(ReadTransform(run, h, inliers)) << run.Output;
        EXPECT_GE(inliers, 8);
        const double error = CornerError(h, Photos().ViewTransform, CPhotos::ViewWidth, CPhotos::ViewHeight);
        RecordProperty(std::string(c.Kind) + "_corner_error", std::to_string(error));
        EXPECT_LT(error, c.Limit) << run.Output;
    }
}

// The box's own corners land where the scene has them: within 8 pixels of a
// box some 200 pixels across, from the few matches of the binary kinds.
TEST(MatchCommand, EveryKindVerifiesTheBoxInAClutteredScene)
{
    for(const CKindLimit& c : KindLimits) {
        SCOPED_TRACE(c.Kind);
        const CRun run = RunHost("match " + Photos()["box.png"] + " " + Photos()["clutter.jpg"] + " --kind " + c.Kind);
        ASSERT_EQ(run.Status, 0) << run.Errors;
        double h[9] = {};
        int inliers = 0;
        ASSERT_TRUE(ReadTransform(run, h, inliers)) << run.Output;
        EXPECT_GE(inliers, 8);
        const double error = CornerError(h, Photos().BoxTransform, CPhotos::BoxWidth, CPhotos::BoxHeight);
        RecordProperty(std::string(c.Kind) + "_box_corner_error", std::to_string(error) + ", " +
                                                                      std::to_string(inliers) + " inliers");
        EXPECT_LT(error, 8.0) << run.Output;
    }
}

// The same files give the same output, byte for byte.
TEST(MatchCommand, OutputIsTheSameOnEveryRun)
{
    for(const char* kind : {"sift", "akaze"}) {
        const std::string arguments = "match " + Photos()["box.png"] + " " + Photos()["clutter.jpg"] + " --kind " + kind;
        const CRun first = RunHost(arguments);
        EXPECT_EQ(first.Status, 0);
        EXPECT_EQ(RunHost(arguments).Output, first.Output) << kind;
    }
}

} // namespace
