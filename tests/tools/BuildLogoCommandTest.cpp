// The host's build-logo command on saved samples of a textured logo at
// several transforms and one picture of another logo: the pattern file it
// writes is found by find-logo in a new scene, the other picture is named as
// rejected; a photograph of a box with the logo's region makes the pattern
// of the logo alone, found on a cluttered shelf at the logo's corners; bad
// command lines and samples without a common point give one line and no file.
#include "HostFiles.h"
#include "HostRun.h"
#include "SyntheticLogos.h"
#include "support/TempFolder.h"
#include "support/TestImages.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

using HostTest::CRun;
using HostTest::ExpectOneErrorLine;
using HostTest::RunHost;

constexpr int SampleWidth = 900;
constexpr int SampleHeight = 700;

const TestSupport::CLogoPlacement ScenePlacement = TestSupport::CentredPlacement(25, 0.7, 500, 380);

// The box of the sample photograph on a cluttered shelf: smaller, turned,
// tilted, lit differently, blurred, noised and JPEG compressed.
const TestSupport::CBoxView ShelfView{0.6, 20, 0.15, 700, 480};

TestSupport::CPhotoFaults ShelfFaults()
{
    TestSupport::CPhotoFaults faults;
    faults.Gain = 0.85;
    faults.Offset = 20;
    faults.Gradient = 25;
    faults.BlurSigma = 0.8;
    faults.NoiseSigma = 3;
    faults.Jpeg = true;
    return faults;
}

// The four corners "x,y" after the pattern's number and its one-word name.
BObj::CFastArray<CFPoint, 4> PrintedCorners(const std::string& line)
{
    std::istringstream words(line);
    int id = 0;
    std::string name;
    words >> id >> name;
    BObj::CFastArray<CFPoint, 4> corners;
    for(int i = 0; i < 4; ++i) {
        double x = 0, y = 0;
        char comma = 0;
        words >> x >> comma >> y;
        corners.Add(CFPoint(x, y));
    }
    return corners;
}

class CSampleFiles {
public:
    CSampleFiles() : temp("build-logo")
    {
        const double degrees[] = {0, 7, -9};
        const double scales[] = {1.0, 0.85, 1.15};
        for(int i = 0; i < 3; ++i) {
            save(TestSupport::MakeLogoScene(SampleWidth, SampleHeight, 41 + i,
                                            {TestSupport::CentredPlacement(degrees[i], scales[i], SampleWidth / 2.0,
                                                                           SampleHeight / 2.0)}),
                 ("sample" + std::to_string(i) + ".png").c_str());
        }
        save(TestSupport::MakeLogoScene(SampleWidth, SampleHeight, 45,
                                        {TestSupport::CentredPlacement(0, 1, SampleWidth / 2.0, SampleHeight / 2.0, 77)}),
             "other.png");
        save(TestSupport::MakeLogoScene(1000, 760, 46, {ScenePlacement}), "scene.png");
        save(TestSupport::PhotographBoxSample(47), "box.png");
        save(TestSupport::PhotographBox(1280, 960, ShelfView, ShelfFaults(), 48, true), "shelf.jpg");
        const BObj::CPtr<Image::IImage> flat = TestSupport::MakeGrayImage(300, 200, [](int, int) { return 40; });
        save(flat, "flat1.png");
        save(flat, "flat2.png");
    }

    std::string operator[](const std::string& name) const { return "'" + temp.Path(name) + "'"; }
    std::string Path(const std::string& name) const { return temp.Path(name); }

private:
    TestSupport::CTempFolder temp;

    void save(const BObj::CPtr<Image::IImage>& image, const char* name) const
    {
        HostTest::SaveImageFile(temp, *image, name);
    }
};

const CSampleFiles& Files()
{
    static const CSampleFiles files;
    return files;
}

TEST(BuildLogoCommand, WritesAPatternThatFindLogoFindsAndNamesTheRejectedSample)
{
    const std::string samples =
        Files()["sample0.png"] + " " + Files()["other.png"] + " " + Files()["sample1.png"] + " " + Files()["sample2.png"];
    const CRun built = RunHost("build-logo " + samples + " --name 'my logo' --out " + Files()["logo.pattern"]);
    ASSERT_EQ(built.Status, 0) << built.Errors;
    std::istringstream lines(built.Output);
    int points = 0;
    std::string word;
    lines >> points >> word;
    EXPECT_GT(points, 20) << built.Output;
    EXPECT_EQ(word, "points");
    std::string rejected, path;
    lines >> rejected;
    std::getline(lines >> std::ws, path);
    EXPECT_EQ(rejected, "rejected");
    EXPECT_EQ(path, Files().Path("other.png"));
    EXPECT_EQ(HostTest::LinesOf(built.Output), 2) << built.Output;

    const CRun found = RunHost("find-logo " + Files()["scene.png"] + " --pattern " + Files()["logo.pattern"]);
    ASSERT_EQ(found.Status, 0) << found.Errors;
    ASSERT_EQ(HostTest::LinesOf(found.Output), 1) << found.Output;
    EXPECT_EQ(found.Output.rfind("0 my logo ", 0), 0u) << found.Output;
}

// With the logo's region the pattern is the logo alone: find-logo prints the
// logo plate's corners on the shelf, not those of the whole sample photograph.
TEST(BuildLogoCommand, TheRegionMakesThePatternOfTheLogoAlone)
{
    const BObj::CRect logo = TestSupport::BoxSampleLogoRegion();
    const std::string region = std::to_string(logo.left) + "," + std::to_string(logo.top) + "," +
                               std::to_string(logo.Width()) + "," + std::to_string(logo.Height());
    const CRun built = RunHost("build-logo " + Files()["box.png"] + " --region " + region +
                               " --name box --out " + Files()["box.pattern"]);
    ASSERT_EQ(built.Status, 0) << built.Errors;
    EXPECT_EQ(HostTest::LinesOf(built.Output), 1) << built.Output;

    const CRun found = RunHost("find-logo " + Files()["shelf.jpg"] + " --pattern " + Files()["box.pattern"]);
    ASSERT_EQ(found.Status, 0) << found.Errors;
    ASSERT_EQ(HostTest::LinesOf(found.Output), 1) << found.Output;
    EXPECT_LE(TestSupport::WorstCornerDistance(PrintedCorners(found.Output), ShelfView.LogoCorners()), 10.0)
        << found.Output;
}

TEST(BuildLogoCommand, BadInputsGiveOneLineAndNoFile)
{
    for(const char* arguments : {"build-logo", "build-logo s.png --name n", "build-logo s.png --out p",
                                 "build-logo --name n --out p"}) {
        SCOPED_TRACE(arguments);
        ExpectOneErrorLine(RunHost(arguments), 2,
                           "usage: imganalysis build-logo SAMPLE... --name NAME --out FILE [--region X,Y,W,H]");
    }
    // A region that is no rectangle is a bad command line; one outside the
    // first sample (1000 x 750) is a bad input.
    for(const char* region : {"1,2,3", "1,2,3,4,5", "a,2,3,4", "-1,2,3,4", "1,2,0,4", "1,2,3,", "1,,3,4"}) {
        SCOPED_TRACE(region);
        ExpectOneErrorLine(RunHost("build-logo " + Files()["box.png"] + " --region " + region +
                                   " --name n --out " + Files()["none.pattern"]),
                           2, "--region");
    }
    for(const char* region : {"900,0,101,10", "0,700,10,51", "1000,0,1,1"}) {
        SCOPED_TRACE(region);
        ExpectOneErrorLine(RunHost("build-logo " + Files()["box.png"] + " --region " + region +
                                   " --name n --out " + Files()["none.pattern"]),
                           1, "does not lie inside");
        EXPECT_FALSE(std::filesystem::exists(Files().Path("none.pattern")));
    }
    struct CCase {
        std::string Samples;
        std::string Name;
        std::string Named;
    };
    for(const CCase& c : {CCase{Files()["missing.png"], "n", "missing.png"},
                          CCase{Files()["flat1.png"] + " " + Files()["flat2.png"], "n", "no pattern written"},
                          CCase{Files()["sample0.png"], "''", "name"}}) {
        SCOPED_TRACE(c.Named);
        ExpectOneErrorLine(RunHost("build-logo " + c.Samples + " --name " + c.Name + " --out " + Files()["none.pattern"]),
                           1, c.Named);
        EXPECT_FALSE(std::filesystem::exists(Files().Path("none.pattern")));
    }
    // A sample of unequal resolutions (a fax page), which the builder cannot
    // work with: one line naming it.
    BObj::CPtr<Image::IImage> stretched;
    BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices")->CreateColorImage(stretched, 420, 240, 300, 150);
    const TestSupport::CTempFolder temp("build-logo-unequal");
    const std::string unequal = HostTest::SaveImageFile(temp, *stretched, "unequal.png");
    ExpectOneErrorLine(RunHost("build-logo " + unequal + " --name n --out " + Files()["none.pattern"]), 1,
                       "the sample '" + temp.Path("unequal.png") + "' has unequal horizontal and vertical resolutions (300 and 150 dpi)");
    EXPECT_FALSE(std::filesystem::exists(Files().Path("none.pattern")));
}

} // namespace
