// The host's crop-document command: its arguments, one card on a white
// page, one photographed on a textured table (the image tests' photos), two
// touching cards cut apart by the several-cards crop over the test models
// made by the identity-document tests, a passport spread found or
// answered by the keypoint crop's fallback (the passport crop tests' fixed
// keypoint networks), the straightened crops it writes, models found through
// relative folders, an image without a card as an answer, and the failures
// of missing models and crops.
#include "HostFiles.h"
#include "HostRun.h"
#include "PassportSpreads.h"
#include "iddocs/QuintavalCropModels.h"
#include "image/DocumentPhotos.h"
#include "image/GeometryTestSupport.h"
#include "support/SharedRoots.h"
#include "support/TempFolder.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using HostTest::CRun;
using HostTest::ExpectOneErrorLine;
using HostTest::RunHost;
using HostTest::SaveImageFile;

struct CQuadrangleLine {
    int Number = 0;
    std::vector<BObj::CPoint> Corners;
};

// The "quadrangle N X,Y X,Y X,Y X,Y" lines; a test failure for any other line.
std::vector<CQuadrangleLine> QuadrangleLines(const std::string& output)
{
    std::vector<CQuadrangleLine> result;
    std::istringstream lines(output);
    for(std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string key;
        CQuadrangleLine parsed;
        words >> key >> parsed.Number;
        EXPECT_EQ("quadrangle", key) << line;
        for(int i = 0; i < 4; ++i) {
            BObj::CPoint corner;
            char comma = 0;
            words >> corner.x >> comma >> corner.y;
            EXPECT_EQ(',', comma) << line;
            parsed.Corners.push_back(corner);
        }
        EXPECT_TRUE(words.eof() || (words >> std::ws).eof()) << line;
        result.push_back(parsed);
    }
    return result;
}

// The corners lie within the tolerance of the rectangle's corners, in the
// order top-left, top-right, bottom-right, bottom-left.
void ExpectCorners(const CQuadrangleLine& line, const BObj::CRect& rect, int tolerance)
{
    const BObj::CPoint expected[4] = {{rect.left, rect.top}, {rect.right, rect.top}, {rect.right, rect.bottom},
        {rect.left, rect.bottom}};
    ASSERT_EQ(4u, line.Corners.size());
    for(int i = 0; i < 4; ++i) {
        EXPECT_NEAR(expected[i].x, line.Corners[static_cast<std::size_t>(i)].x, tolerance) << i;
        EXPECT_NEAR(expected[i].y, line.Corners[static_cast<std::size_t>(i)].y, tolerance) << i;
    }
}

BObj::CSize ImageSize(const std::string& path)
{
    BObj::CPtr<Image::IImage> image;
    BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices")
        ->LoadImage(image, BObj::CUnicodeString(BObj::Utf8ToUtf16(path)));
    const BObj::CPtr<Image::IImageInfo> info = image->GetInfo();
    return BObj::CSize(info->GetWidth(), info->GetHeight());
}

const QuintavalTest::CCardPair TouchingCards{BObj::CRect(30, 40, 230, 190), BObj::CRect(230, 60, 390, 180)};

TEST(DocumentCropCommand, BadArgumentsGiveTheUsage)
{
    const TestSupport::CTempFolder temp("crop-document-arguments");
    temp.Write("file.txt", "text");
    for(const char* arguments : {"crop-document", "crop-document a.png b.png", "crop-document a.png --kind round",
             "crop-document a.png --kind", "crop-document a.png --out"}) {
        SCOPED_TRACE(arguments);
        ExpectOneErrorLine(RunHost(arguments), 2, "usage: imganalysis crop-document IMAGE");
    }
    ExpectOneErrorLine(RunHost("crop-document a.png --out '" + temp.Path("file.txt") + "'"), 1, "is not a folder");
    ExpectOneErrorLine(RunHost("crop-document a.png --out '" + temp.Path("missing") + "'"), 1,
        "the output folder '" + temp.Path("missing") + "' does not exist");
    for(const char* kind : {"", " --kind card", " --kind multi"}) {
        SCOPED_TRACE(kind);
        ExpectOneErrorLine(RunHost(std::string("crop-document a.png --strict") + kind), 2, "--kind passport only");
    }
    ExpectOneErrorLine(RunHost("crop-document a.png --models '" + temp.Path("file.txt") + "'"), 1, "is not a folder");
}

TEST(DocumentCropCommand, TouchingCardsAreCutApartAndWritten)
{
    const TestSupport::CModelFolder models("crop-document-models");
    QuintavalTest::SaveModels(models);
    const TestSupport::CTempFolder temp("crop-document-multi");
    temp.MakeFolder("out");
    const std::string image = SaveImageFile(temp, *TouchingCards.Render(), "cards.png");
    // No roots in the environment: only --models leads to the models.
    const TestSupport::CSharedRoots noRoots("");
    ExpectOneErrorLine(RunHost("crop-document " + image + " --kind multi"), 1, "QuintavalIDSegmentation.cnnmodel");
    const CRun run = RunHost("crop-document " + image + " --kind multi --models '" + models.Root() + "' --out '" +
                             temp.Path("out") + "'");
    ASSERT_EQ(run.Status, 0) << run.Errors;
    const std::vector<CQuadrangleLine> lines = QuadrangleLines(run.Output);
    ASSERT_EQ(2u, lines.size()) << run.Output;
    const bool aFirst = lines[0].Corners[0].x < lines[1].Corners[0].x;
    const CQuadrangleLine& a = lines[aFirst ? 0 : 1];
    const CQuadrangleLine& b = lines[aFirst ? 1 : 0];
    ExpectCorners(a, TouchingCards.A, 6);
    ExpectCorners(b, TouchingCards.B, 6);
    for(const CQuadrangleLine& line : lines) {
        EXPECT_EQ(&line == &lines[0] ? 1 : 2, line.Number);
    }
    // The straightened crops have about the cards' sizes.
    const BObj::CSize first = ImageSize(temp.Path("out/crop-" + std::to_string(aFirst ? 1 : 2) + ".png"));
    EXPECT_NEAR(TouchingCards.A.Width(), first.cx, 8);
    EXPECT_NEAR(TouchingCards.A.Height(), first.cy, 8);
    const BObj::CSize second = ImageSize(temp.Path("out/crop-" + std::to_string(aFirst ? 2 : 1) + ".png"));
    EXPECT_NEAR(TouchingCards.B.Width(), second.cx, 8);
    EXPECT_NEAR(TouchingCards.B.Height(), second.cy, 8);
}

TEST(DocumentCropCommand, OneCardThroughTheGenericCrop)
{
    // A card of the identity-card aspect on a white page; the default kind.
    const QuintavalTest::CCardPair card{BObj::CRect(60, 50, 377, 250), BObj::CRect(0, 0, 0, 0)};
    const TestSupport::CTempFolder temp("crop-document-card");
    temp.MakeFolder("out");
    const std::string image = SaveImageFile(temp, *card.Render(440, 300), "card.png");
    const CRun run = RunHost("crop-document " + image + " --out '" + temp.Path("out") + "'");
    ASSERT_EQ(run.Status, 0) << run.Errors;
    const std::vector<CQuadrangleLine> lines = QuadrangleLines(run.Output);
    ASSERT_EQ(1u, lines.size()) << run.Output;
    ExpectCorners(lines[0], card.A, 6);
    const BObj::CSize crop = ImageSize(temp.Path("out/crop-1.png"));
    EXPECT_NEAR(card.A.Width(), crop.cx, 10);
    EXPECT_NEAR(card.A.Height(), crop.cy, 10);
}

// A phone's photo, stored as a JPEG file, of a card lying on a stone table
// by its edge, with its shadow and under glare: every corner the command
// prints lies within 1% of the card's longer side of the card's corner.
TEST(DocumentCropCommand, ACardPhotographedOnATexturedTable)
{
    const DocumentPhotos::CScene scenes[] = {
        {"by the edge", true, {2592, 1944}, -15, 25, 0.35, {-0.1, 0.2}, DocumentPhotos::B_Speckled, 0.5, 5, 1.8, true,
            33, true, 0.008, 40, true},
    };
    const TestSupport::CTempFolder temp("crop-document-photo");
    for(const DocumentPhotos::CScene& scene : scenes) {
        SCOPED_TRACE(scene.Name);
        const DocumentPhotos::CPhoto photo = DocumentPhotos::TakePhoto(scene);
        const std::string image = SaveImageFile(temp, *ImageTest::ColorFromMat(photo.Bgr), "photo.jpg");
        const CRun run = RunHost("crop-document " + image + " --kind card");
        ASSERT_EQ(run.Status, 0) << run.Errors;
        const std::vector<CQuadrangleLine> lines = QuadrangleLines(run.Output);
        ASSERT_EQ(1u, lines.size()) << run.Output;
        const std::array<cv::Point2d, 4> truth = DocumentPhotos::InPlaceOrder(photo.Corners);
        const double tolerance = 0.01 * DocumentPhotos::LongerSide(photo.Corners);
        for(std::size_t i = 0; i < 4; ++i) {
            EXPECT_LT(cv::norm(cv::Point2d(lines[0].Corners[i].x, lines[0].Corners[i].y) - truth[i]), tolerance)
                << i << ": " << run.Output;
        }
    }
}

// The keypoint network answers six fixed points (x, y in [-1, 1] across the
// image); on a 200 x 100 image x goes to floor((x + 1) * 100) and y to
// floor((y + 1) * 50).
TEST(DocumentCropCommand, APassportSpreadFoundOrTheFallbackHalves)
{
    const TestSupport::CTempFolder temp("crop-document-spread");
    const std::string image = SaveImageFile(temp, *PassportTest::DrawPages(BObj::CSize(200, 100), {}), "spread.png");
    const CRun classes = RunHost("classes");
    if(classes.Output.find("Image.Analysis.PassportCrop\n") == std::string::npos) {
        GTEST_SKIP() << "the module has no passport crop";
    }
    struct CCase {
        const char* What;
        PassportTest::TKeypoints Points;
        const char* Options;
        int Status;
        // The output, or a piece of the one error line.
        std::string Expected;
    };
    // Page 0 takes keypoints 0, 5, 4, 1 and page 1 keypoints 1, 4, 3, 2.
    const PassportTest::TKeypoints upright = {-0.75f, -0.75f, -0.75f, 0.0f, -0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.0f,
        0.75f, -0.75f};
    // Page 1 folded back over page 0: its bottom corners above the shared edge.
    const PassportTest::TKeypoints oneSide = {-0.75f, -0.75f, -0.75f, 0.0f, -0.75f, -0.5f, 0.75f, -0.5f, 0.75f, 0.0f,
        0.75f, -0.75f};
    const std::string found = "quadrangle 1 25,12 175,12 175,50 25,50\nquadrangle 2 25,50 175,50 175,87 25,87\n";
    const std::string halves =
        "quadrangle 1 0,0 200,0 200,50 0,50 fallback\nquadrangle 2 0,50 200,50 200,100 0,100 fallback\n";
    const CCase cases[] = {
        {"found", upright, "", 0, found},
        {"found, strict", upright, " --strict", 0, found},
        {"no spread", oneSide, "", 0, halves},
        {"no spread, strict", oneSide, " --strict", 1, "found no spread"},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.What);
        const TestSupport::CModelFolder models("crop-document-keypoints");
        PassportTest::SaveKeypointNetwork(models, c.Points);
        const CRun run = RunHost("crop-document '" + image + "' --kind passport" + c.Options);
        if(c.Status == 0) {
            ASSERT_EQ(run.Status, 0) << run.Errors;
            EXPECT_EQ(run.Output, c.Expected);
            EXPECT_EQ(run.Errors, "");
        } else {
            ExpectOneErrorLine(run, c.Status, c.Expected);
        }
    }
}

TEST(DocumentCropCommand, APassportWithoutItsCropOrModelGivesOneLine)
{
    const TestSupport::CTempFolder temp("crop-document-passport");
    const std::string image = SaveImageFile(temp, *TouchingCards.Render(), "spread.png");
    const TestSupport::CSharedRoots noRoots("");
    const CRun classes = RunHost("classes");
    const bool hasPassportCrop = classes.Output.find("Image.Analysis.PassportCrop\n") != std::string::npos;
    ExpectOneErrorLine(RunHost("crop-document " + image + " --kind passport"), 1,
        hasPassportCrop ? "Image.PassportCrop.6Points.cnnmodel" : "Image.Analysis.PassportCrop");
}

// The current folder changed for the life of the object.
class CCurrentFolder {
public:
    explicit CCurrentFolder(const std::filesystem::path& folder) : old(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~CCurrentFolder() { std::filesystem::current_path(old); }
    CCurrentFolder(const CCurrentFolder&) = delete;
    CCurrentFolder& operator=(const CCurrentFolder&) = delete;

private:
    std::filesystem::path old;
};

TEST(DocumentCropCommand, ModelsAreFoundThroughRelativeFolders)
{
    const TestSupport::CModelFolder models("crop-document-relative");
    QuintavalTest::SaveModels(models);
    const TestSupport::CTempFolder temp("crop-document-relative-image");
    const std::string image = SaveImageFile(temp, *TouchingCards.Render(), "cards.png");
    const std::filesystem::path root(models.Root());
    // From the folder above the models' root, and from inside its
    // "Image.Patterns" folder ("..").
    struct CCase {
        const char* What;
        std::filesystem::path From;
        std::string Root;
    };
    const CCase cases[] = {
        {"a name in the current folder", root.parent_path(), root.filename().string()},
        {"a path with a dot", root.parent_path(), "./" + root.filename().string()},
        {"a path up", root / "Image.Patterns", ".."},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.What);
        const CCurrentFolder current(c.From);
        {
            const TestSupport::CSharedRoots noRoots("");
            const CRun run = RunHost("crop-document " + image + " --kind multi --models '" + c.Root + "'");
            ASSERT_EQ(run.Status, 0) << run.Errors;
            EXPECT_EQ(QuadrangleLines(run.Output).size(), 2u) << run.Output;
        }
        {
            const TestSupport::CSharedRoots relativeRoots(":" + c.Root);
            const CRun run = RunHost("crop-document " + image + " --kind multi");
            ASSERT_EQ(run.Status, 0) << run.Errors;
            EXPECT_EQ(QuadrangleLines(run.Output).size(), 2u) << run.Output;
        }
    }
}

TEST(DocumentCropCommand, SeveralCardsCropOfAnImageWithoutACardFindsNone)
{
    const TestSupport::CModelFolder models("crop-document-none");
    QuintavalTest::SaveModels(models);
    const TestSupport::CTempFolder temp("crop-document-none-image");
    temp.MakeFolder("out");
    // A blank page, and one with a card far too small to be a document.
    const QuintavalTest::CCardPair blank{BObj::CRect(0, 0, 0, 0), BObj::CRect(0, 0, 0, 0)};
    const QuintavalTest::CCardPair speck{BObj::CRect(200, 100, 212, 108), BObj::CRect(0, 0, 0, 0)};
    for(const QuintavalTest::CCardPair* page : {&blank, &speck}) {
        SCOPED_TRACE(page == &blank ? "blank" : "speck");
        const std::string image = SaveImageFile(temp, *page->Render(), "page.png");
        const CRun run = RunHost("crop-document " + image + " --kind multi --models '" + models.Root() + "' --out '" +
                                 temp.Path("out") + "'");
        EXPECT_EQ(run.Status, 0) << run.Errors;
        EXPECT_EQ(run.Output, "no document found\n");
        EXPECT_EQ(run.Errors, "");
        EXPECT_TRUE(std::filesystem::is_empty(temp.Path("out")));
    }
    // Unequal resolutions, which the crop cannot work with: one line.
    BObj::CPtr<Image::IImage> stretched;
    BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices")->CreateColorImage(stretched, 420, 240, 300, 150);
    const std::string unequal = SaveImageFile(temp, *stretched, "unequal.png");
    ExpectOneErrorLine(RunHost("crop-document " + unequal + " --kind multi --models '" + models.Root() + "'"), 1,
                       "needs an image of equal horizontal and vertical resolutions, not 300 and 150 dpi");
}

} // namespace
