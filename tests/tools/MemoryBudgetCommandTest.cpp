// The memory budget of the host's jobs on an image, with the host run under
// an allocation limit of the budget and a fifth (the sanitizer's resident
// memory limit, or the address space without the sanitizer): a blank
// 10000 x 10000 photo through match, features, find-text and detect-text
// never passes it; a photo matched within a budget it does not fit in is
// matched on a reduced copy and still gives the transform in its own pixels;
// a job that cannot fit is refused with one line naming the need and the
// budget; the option's bad values are usage errors.
#include "HostRun.h"
#include "ViewpointScenes.h"
#include "TexturedScene.h"
#include "support/TempFolder.h"
#include "support/TestImages.h"
#include "textdetect/BothDetectorNetworks.h"
#include "pageclass/LanguageGroupTestNetworks.h"
#include "math/LinearAlgebra.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <array>
#include <cstdio>
#include <string>

namespace {

using HostTest::CRun;
using HostTest::ExpectOneErrorLine;
using HostTest::RunHost;
using TestSupport::CScenePoint;

constexpr int BlankSide = 10000;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool UnderSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool UnderSanitizer = true;
#else
constexpr bool UnderSanitizer = false;
#endif
#else
constexpr bool UnderSanitizer = false;
#endif

// The shell words that run the host within the budget and a fifth. Under the
// sanitizer its resident memory limit ends the run when passed, and one
// allocation beyond the budget fails; its quarantine of freed blocks is kept
// small, being the sanitizer's own memory. Without it the address space is
// limited, with 512 MiB for what the libraries reserve unused, once the C
// library's per-thread heaps and the BLAS threads (reserved, mostly unused)
// are one each.
std::string WithinBudget(int budgetMebibytes)
{
    const int limit = budgetMebibytes + budgetMebibytes / 5;
    if(UnderSanitizer) {
        return "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}hard_rss_limit_mb=" + std::to_string(limit) +
               ":max_allocation_size_mb=" + std::to_string(budgetMebibytes) +
               ":allocator_may_return_null=1:quarantine_size_mb=16\" ";
    }
    return "ulimit -v " + std::to_string((limit + 512) * 1024) + "; MALLOC_ARENA_MAX=1 OPENBLAS_NUM_THREADS=1 ";
}

CRun RunWithin(int budgetMebibytes, const std::string& arguments)
{
    return RunHost("--memory-budget " + std::to_string(budgetMebibytes) + " " + arguments, IA_HOST_PATH,
                   WithinBudget(budgetMebibytes));
}

void Save(const BObj::CPtr<Image::IImage>& image, const TestSupport::CTempFolder& folder, const char* name)
{
    BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices")->SaveImage(*image, folder.UPath(name));
}

// The blank photo: 10000 x 10000 gray pixels of one value, a PNG of about
// 100 KB.
class CBlankPhoto {
public:
    CBlankPhoto() : temp("budget-blank")
    {
        Save(TestSupport::MakeGrayImage(BlankSide, BlankSide, [](int, int) { return 200; }), temp, "blank.png");
    }
    std::string Path() const { return "'" + temp.Path("blank.png") + "'"; }

private:
    TestSupport::CTempFolder temp;
};

const CBlankPhoto& Blank()
{
    static const CBlankPhoto photo;
    return photo;
}

constexpr int DefaultBudget = 2048;

TEST(MemoryBudgetCommand, TheBlankPhotoIsMatchedOnAReducedCopyWithinTheBudget)
{
    for(const char* kind : {"sift", "akaze", "kaze"}) {
        SCOPED_TRACE(kind);
        const CRun run = RunWithin(DefaultBudget, "match --kind " + std::string(kind) + " " + Blank().Path() + " " +
                                                      Blank().Path());
        ASSERT_EQ(run.Status, 0) << run.Errors;
        EXPECT_EQ(run.Output, "0 matches\n0 inliers\nno verified match\n");
        EXPECT_EQ(run.Errors, "");
    }
}

// The limit the runs are held to is real: with a budget far beyond it, SIFT
// on the blank photo as it is passes it and the run fails.
TEST(MemoryBudgetCommand, WithoutTheBudgetTheLimitEndsAMatchOfTheBlankPhoto)
{
    const CRun run = RunHost("--memory-budget 1048576 match " + Blank().Path() + " " + Blank().Path(), IA_HOST_PATH,
                             WithinBudget(DefaultBudget));
    EXPECT_NE(run.Status, 0);
    EXPECT_EQ(run.Output, "");
}

// An allocation the extractor cannot make (SIFT's doubled base image of the
// blank photo, 1.6e9 bytes, beyond one allocation of the limit) is the
// memory failure in one line, never an internal error.
TEST(MemoryBudgetCommand, AnAllocationTheExtractorCannotMakeIsOneLineOfMemory)
{
    // The sanitizer warns of the allocation it refused on a line of its own.
    const CRun run = RunHost("--memory-budget 1048576 features --kind sift " + Blank().Path(), IA_HOST_PATH,
                             WithinBudget(1024));
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Output, "");
    const std::string last = "imganalysis: Not enough memory.\n";
    ASSERT_GE(run.Errors.size(), last.size()) << run.Errors;
    EXPECT_EQ(run.Errors.substr(run.Errors.size() - last.size()), last) << run.Errors;
    EXPECT_EQ(run.Errors.find("Internal program error"), std::string::npos) << run.Errors;
}

TEST(MemoryBudgetCommand, FeaturesOfTheBlankPhotoAreFoundWithinTheBudgetOrRefusedInOneLine)
{
    // FAST works on a reduced copy of its own, ORB and BRISK fit as they are.
    for(const char* kind : {"fast", "orb", "brisk"}) {
        SCOPED_TRACE(kind);
        const CRun run = RunWithin(DefaultBudget, "features --kind " + std::string(kind) + " " + Blank().Path());
        ASSERT_EQ(run.Status, 0) << run.Errors;
        EXPECT_EQ(run.Output, "0 points\n");
    }
    // SIFT on 10^8 pixels needs the program's 48 MiB, the extraction's 16 MiB
    // and 1 + 260 bytes a pixel: 64 + 24891 MiB (261e8 / 2^20 = 24890.9).
    const struct {
        const char* Kind;
        const char* Part;
    } refused[] = {
        {"sift", "SIFT on 10000 x 10000 pixels needs about 24955 MiB of memory, more than the memory budget of "
                 "2048 MiB."},
        {"kaze", "KAZE on 10000 x 10000 pixels needs about"},
        {"akaze", "AKAZE on 10000 x 10000 pixels needs about"},
    };
    for(const auto& c : refused) {
        SCOPED_TRACE(c.Kind);
        ExpectOneErrorLine(RunWithin(DefaultBudget, "features --kind " + std::string(c.Kind) + " " + Blank().Path()),
                           1, c.Part);
    }
}

TEST(MemoryBudgetCommand, FindTextOnTheBlankPhotoStaysWithinTheBudget)
{
    const CRun run = RunWithin(DefaultBudget, "find-text " + Blank().Path());
    ASSERT_EQ(run.Status, 0) << run.Errors;
    EXPECT_EQ(run.Output, "text size unknown\n");
}

TEST(MemoryBudgetCommand, DetectTextOnTheBlankPhotoStaysWithinTheBudget)
{
    const TextDetectTest::CBothDetectorNetworks networks;
    for(const char* detector : {"fast", "craft"}) {
        SCOPED_TRACE(detector);
        const CRun run = RunWithin(DefaultBudget, "detect-text --detector " + std::string(detector) + " " +
                                                      Blank().Path());
        ASSERT_EQ(run.Status, 0) << run.Errors;
        EXPECT_EQ(run.Output, "");
    }
}

// The other jobs on one image work at working sizes of their own. The small
// test networks of the language groups cannot read the feature maps of a
// page this large: that one line, and no failure of memory.
TEST(MemoryBudgetCommand, OtherJobsOnTheBlankPhotoStayWithinTheBudget)
{
    for(const char* command : {"crop-document", "form-points"}) {
        SCOPED_TRACE(command);
        const CRun run = RunWithin(DefaultBudget, std::string(command) + " " + Blank().Path());
        EXPECT_EQ(run.Status, 0) << run.Errors;
    }
    const LanguageGroupTest::CModelFolder models;
    models.SaveDesktopNetworks();
    ExpectOneErrorLine(RunWithin(DefaultBudget, "language-groups " + Blank().Path()), 1,
                       "the language-group networks cannot classify the page");
}

// A textured photo of 3200 x 2400 pixels and its copy under a known
// projective transform.
constexpr int PhotoWidth = 3200;
constexpr int PhotoHeight = 2400;
constexpr double Warp[9] = {0.92, 0.1, 140, -0.07, 0.97, 90, 0.00002, -0.000013, 1};

using TestSupport::Through;

class CPhotoPair {
public:
    CPhotoPair() : temp("budget-pair")
    {
        const TestSupport::CTexturedScene scene(31, PhotoWidth, PhotoHeight, 2500);
        Save(TestSupport::RenderScene(scene, PhotoWidth, PhotoHeight, [](double x, double y) {
                 return CScenePoint{x, y};
             }),
             temp, "photo.png");
        const std::array<double, 9> back = Image::LinearAlgebra::Invert3x3(Warp);
        Save(TestSupport::RenderScene(scene, PhotoWidth, PhotoHeight,
                                      [&](double x, double y) { return Through(back.data(), x, y); }),
             temp, "warped.png");
    }
    std::string operator[](const char* name) const { return "'" + temp.Path(name) + "'"; }

private:
    TestSupport::CTempFolder temp;
};

TEST(MemoryBudgetCommand, APhotoBeyondTheBudgetIsMatchedReducedWithTheTransformInItsOwnPixels)
{
    const CPhotoPair pair;
    // The sanitizer's own code and tables take about 150 MiB more than the
    // program's: a budget of 1 GiB leaves them room within its fifth.
    constexpr int Budget = 1024;
    // SIFT on the gray photo as it is: 48 + 16 MiB and 1 + 260 bytes a pixel
    // of 7.68e6 pixels (1911.6 MiB), 1976 MiB: refused by features.
    ExpectOneErrorLine(RunWithin(Budget, "features --kind sift " + pair["photo.png"]), 1,
                       "SIFT on 3200 x 2400 pixels needs about 1976 MiB of memory, more than the memory budget of "
                       "1024 MiB.");
    // match reduces both to sqrt(960 MiB / 2004480000 bytes) = 0.709 of
    // their sides.
    const CRun run = RunWithin(Budget, "match " + pair["photo.png"] + " " + pair["warped.png"]);
    ASSERT_EQ(run.Status, 0) << run.Errors;
    int matches = 0;
    int inliers = 0;
    double h[9] = {};
    ASSERT_EQ(std::sscanf(run.Output.c_str(), "%d matches\n%d inliers\n%lf %lf %lf\n%lf %lf %lf\n%lf %lf %lf\n",
                          &matches, &inliers, &h[0], &h[1], &h[2], &h[3], &h[4], &h[5], &h[6], &h[7], &h[8]),
              11)
        << run.Output;
    EXPECT_GE(inliers, 8);
    // A pixel of the reduced copies is 1.4 of the photo's.
    constexpr double CornerTolerance = 4.0;
    for(const auto& [x, y] : {std::pair{0.0, 0.0}, {1.0 * PhotoWidth, 0.0}, {1.0 * PhotoWidth, 1.0 * PhotoHeight},
                              {0.0, 1.0 * PhotoHeight}}) {
        const CScenePoint expected = Through(Warp, x, y);
        const CScenePoint found = Through(h, x, y);
        EXPECT_NEAR(found.X, expected.X, CornerTolerance) << x << ", " << y << "\n" << run.Output;
        EXPECT_NEAR(found.Y, expected.Y, CornerTolerance) << x << ", " << y << "\n" << run.Output;
    }
}

TEST(MemoryBudgetCommand, ABudgetTooSmallForAnyCopyIsRefusedAndBadValuesAreUsageErrors)
{
    // The program's own part and the extraction's fixed part fill 64 MiB: no
    // copy is small enough.
    ExpectOneErrorLine(RunHost("--memory-budget 64 match " + Blank().Path() + " " + Blank().Path()), 1,
                       "SIFT on 10000 x 10000 pixels needs about 24955 MiB of memory, more than the memory budget "
                       "of 64 MiB.");
    const CRun help = RunHost("--help");
    EXPECT_NE(help.Output.find("  --memory-budget MIB  (with any command)"), std::string::npos) << help.Output;
    EXPECT_NE(RunHost("match --help").Output.find("reduced to fit"), std::string::npos);
    // The option may follow the command, and a budget that fits changes nothing.
    EXPECT_EQ(RunHost("features " + Blank().Path() + " --memory-budget 4096").Output, "0 points\n");
    for(const char* value : {"0", "-1", "x", "1048577"}) {
        SCOPED_TRACE(value);
        ExpectOneErrorLine(RunHost(std::string("--memory-budget ") + value + " classes"), 2, "--memory-budget");
    }
}

} // namespace
