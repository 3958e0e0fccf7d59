// The host's find-logo command on a saved scene that shows a textured logo at
// a known transform, with the logo's pattern stored as an archive file: one
// line with the transformed corners; another texture gives no line; the
// least correlation comes from the command line; bad inputs give one line.
#include "HostFiles.h"
#include "HostRun.h"
#include "SyntheticLogos.h"
#include "logos/LogoFeatures.h"
#include "support/TempFolder.h"
#include "support/TestImages.h"
#include "image/ImageServices.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/File.h"
#include <gtest/gtest.h>
#include <cmath>
#include <sstream>
#include <string>

namespace {

using HostTest::CRun;
using HostTest::ExpectOneErrorLine;
using HostTest::RunHost;

// Shared by the scene, which is drawn with it, and by the test that compares the printed corners.
// The point 500, 380 is the middle of the 1000 by 760 scene.
const TestSupport::CLogoPlacement Placement = TestSupport::CentredPlacement(30, 0.7, 500, 380);

// Writes all input files once in its constructor; afterwards the tests only ask it for paths.
class CLogoFiles {
public:
    CLogoFiles() : temp("find-logo")
    {
        const BObj::CPtr<Image::IImage> logo = TestSupport::MakeLogoImage();
        // The temporary smart pointer lives until the end of the full statement, so the raw
        // pointer stays valid while store writes the object.
        store(TestSupport::MakeLogoPattern(logo.Ptr(), Image::LogoFeatureTypeBrisk, u"textured logo").Ptr(),
              "logo.pattern");
        // A well-formed archive that holds an object of another class, unlike broken.pattern,
        // which is plain text. The two reach different failures when read as a pattern.
        store(BObj::CreateObject<BObj::IObject>(u"Image.Analysis.SIFTDetectorParams").Ptr(), "region.pattern");
        save(TestSupport::MakeLogoScene(1000, 760, 31, {Placement}), "scene.png");
        // The empty list places no logo, so a search in this scene has nothing to find.
        save(TestSupport::MakeLogoScene(1000, 760, 32, {}), "other.png");
        temp.Write("broken.pattern", "no archive");
    }

    // Returns the path quoted for the command line. It doesn't check that the file exists, and
    // BadInputsGiveOneLine relies on this to name missing files.
    std::string operator[](const char* name) const { return "'" + temp.Path(name) + "'"; }

private:
    TestSupport::CTempFolder temp;

    void save(const BObj::CPtr<Image::IImage>& image, const char* name) const
    {
        HostTest::SaveImageFile(temp, *image, name);
    }

    void store(BObj::IObject* object, const char* name) const
    {
        // The file is declared before the archive that refers to it, so it is destroyed after it.
        // The archive is closed explicitly while the file is still open.
        BObj::CFile file(temp.UPath(name), BObj::CFile::ModeWrite | BObj::CFile::ModeCreate);
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        archive.WriteObject(object);
        archive.Close();
    }
};

const CLogoFiles& Files()
{
    // Built at the first call, from inside a test, when Placement is already initialized. All
    // later calls share the same files, so no test may change them.
    static const CLogoFiles files;
    return files;
}

TEST(FindLogoCommand, PrintsTheFoundLogoWithItsCorners)
{
    const CRun run = RunHost("find-logo " + Files()["scene.png"] + " --pattern " + Files()["logo.pattern"]);
    ASSERT_EQ(run.Status, 0) << run.Errors;
    EXPECT_EQ(run.Errors, "");
    ASSERT_EQ(HostTest::LinesOf(run.Output), 1) << run.Output;
    std::istringstream line(run.Output);
    int id = -1;
    std::string first, second;
    // The pattern's name has two words and >> stops at a space, so it takes two reads. A name with
    // another number of words would shift every field after it.
    line >> id >> first >> second;
    EXPECT_EQ(id, 0);
    EXPECT_EQ(first + " " + second, "textured logo");
    // The corners are compared index by index, so their printed order matters as well as their
    // places.
    const BObj::CFastArray<CFPoint, 4> expected = Placement.Corners();
    for(int i = 0; i < 4; ++i) {
        double x = 0, y = 0;
        char comma = 0;
        line >> x >> comma >> y;
        EXPECT_EQ(comma, ',');
        // The limit is a distance, not a limit for each axis: an error of 2 and 2 gives 2.83 and
        // passes, 3 and 1 gives 3.16 and fails.
        EXPECT_LE(std::hypot(x - expected[i].x, y - expected[i].y), 3.0) << run.Output;
    }
    std::string word;
    int matches = 0;
    double correlation = 0;
    line >> word >> matches;
    EXPECT_EQ(word, "matches");
    EXPECT_GE(matches, 4);
    line >> word >> correlation;
    EXPECT_EQ(word, "correlation");
    EXPECT_GE(correlation, 0.85);

    // Finding nothing is no error: the status stays 0 and only the empty output tells it.
    const CRun none = RunHost("find-logo " + Files()["other.png"] + " --pattern " + Files()["logo.pattern"]);
    EXPECT_EQ(none.Status, 0) << none.Errors;
    EXPECT_EQ(none.Output, "");
}

// The least correlation is the host's to set: 0 turns the test off (the
// correlation printed is then -1), 1 keeps only a perfect likeness, which a
// resampled scene never reaches.
TEST(FindLogoCommand, TheLeastCorrelationIsSetByTheCommandLine)
{
    struct CCase {
        const char* Value;
        int Lines;
        const char* Correlation;
    };
    // An empty Correlation switches the check of the ending off, since every output ends with an
    // empty string.
    for(const CCase& c : {CCase{"0", 1, "correlation -1.000\n"}, CCase{"0.5", 1, ""}, CCase{"1", 0, ""}}) {
        SCOPED_TRACE(c.Value);
        const CRun run = RunHost("find-logo " + Files()["scene.png"] + " --pattern " + Files()["logo.pattern"] +
                                 " --min-correlation " + c.Value);
        ASSERT_EQ(run.Status, 0) << run.Errors;
        EXPECT_EQ(HostTest::LinesOf(run.Output), c.Lines) << run.Output;
        const std::string ending = c.Correlation;
        // The size is compared first because the subtraction is unsigned: for an empty output and
        // an ending of 19 characters it would wrap, and compare would throw for a position past
        // the end.
        EXPECT_TRUE(run.Output.size() >= ending.size() &&
                    run.Output.compare(run.Output.size() - ending.size(), ending.size(), ending) == 0)
            << run.Output;
    }
    // Values just outside each end of the range and one that is no number. The ends 0 and 1
    // themselves are accepted above.
    for(const char* value : {"-0.1", "1.01", "high"}) {
        SCOPED_TRACE(value);
        ExpectOneErrorLine(RunHost("find-logo " + Files()["scene.png"] + " --pattern " + Files()["logo.pattern"] +
                                   " --min-correlation " + value),
                           2, "--min-correlation");
    }
}

TEST(FindLogoCommand, BadInputsGiveOneLine)
{
    // The scene exists, so the missing option is the only error. It gives status 2, while the
    // unusable files below give 1.
    ExpectOneErrorLine(RunHost("find-logo " + Files()["scene.png"]), 2, "--pattern");
    struct CCase {
        const char* Image;
        const char* Pattern;
        const char* Named;
    };
    // Each case has exactly one bad file, and the error line has to name that one.
    for(const CCase& c : {CCase{"scene.png", "missing.pattern", "missing.pattern"},
                          CCase{"scene.png", "broken.pattern", "broken.pattern"},
                          CCase{"scene.png", "region.pattern", "region.pattern"},
                          CCase{"missing.png", "logo.pattern", "missing.png"}}) {
        // The pattern alone identifies the case, as no two cases share one.
        SCOPED_TRACE(c.Pattern);
        ExpectOneErrorLine(RunHost("find-logo " + Files()[c.Image] + " --pattern " + Files()[c.Pattern]), 1, c.Named);
    }
}

} // namespace
