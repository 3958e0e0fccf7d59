// The identity-document preprocessor: its rules as tables (the crop that
// needs no crop, the quarter turn, the perspective modes and corners, the
// choice of the answer, the ID-1 resolutions) and its runs on synthetic
// cards photographed on a texture, upright and turned, with the SegLinks test
// network under the identity documents' model name.
#include "CardImages.h"
#include "CardScene.h"
#include "SyntheticCard.h"
#include "iddocs/IdentityDocumentPreprocessor.h"
#include "support/ErrorChecks.h"
#include "support/FreeTypeFont.h"
#include "support/TestImages.h"
#include "CardNetworks.h"
#include "textdetect/SegLinksTestNetwork.h"
#include "brioobj/Factory.h"
#include "brioobj/Trace.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace Image::IDReader;
using IDDocsTests::CCardScene;
using IDDocsTests::CSyntheticCard;

TEST(IdentityDocumentPreprocessorRules, ACropCloseToTheImageCornersIsNotNeeded)
{
    // 300 x 150: the margins are 300 / 15 + 1 = 21 and 150 / 15 + 1 = 11.
    const BObj::CSize size(300, 150);
    const BObj::CPoint atLimits[4] = {{21, 11}, {279, 11}, {279, 139}, {21, 139}};
    EXPECT_TRUE(CropCornersFillImage(atLimits, size));
    const BObj::CPoint wholeImage[4] = {{0, 0}, {300, 0}, {300, 150}, {0, 150}};
    EXPECT_TRUE(CropCornersFillImage(wholeImage, size));
    // One coordinate a pixel further in fails.
    struct CCase {
        int Corner;
        BObj::CPoint Shift;
    };
    const CCase cases[] = {{0, {1, 0}},  {0, {0, 1}},  {1, {-1, 0}}, {1, {0, 1}},
                           {2, {-1, 0}}, {2, {0, -1}}, {3, {1, 0}},  {3, {0, -1}}};
    for(const CCase& c : cases) {
        BObj::CPoint corners[4] = {atLimits[0], atLimits[1], atLimits[2], atLimits[3]};
        corners[c.Corner].x += c.Shift.x;
        corners[c.Corner].y += c.Shift.y;
        EXPECT_FALSE(CropCornersFillImage(corners, size)) << c.Corner << " " << c.Shift.x << "," << c.Shift.y;
    }
}

Image::CSegLinksDetectedLine lineFrom(const CFPoint& first, const CFPoint& second)
{
    Image::CSegLinksDetectedLine line;
    line.Quadrangle = {first, second, CFPoint(second.x + 5, second.y + 5), CFPoint(first.x + 5, first.y + 5)};
    return line;
}

TEST(IdentityDocumentPreprocessorRules, MoreVerticalThanHorizontalLinesMeanAQuarterTurn)
{
    const Image::CSegLinksDetectedLine horizontal = lineFrom(CFPoint(10, 10), CFPoint(60, 20));
    const Image::CSegLinksDetectedLine vertical = lineFrom(CFPoint(10, 10), CFPoint(20, 60));
    const Image::CSegLinksDetectedLine upwards = lineFrom(CFPoint(10, 60), CFPoint(20, 10));
    // A first edge as long down as across counts as vertical.
    const Image::CSegLinksDetectedLine diagonal = lineFrom(CFPoint(10, 10), CFPoint(40, 40));
    EXPECT_FALSE(IsVerticalTextLine(horizontal.Quadrangle));
    EXPECT_TRUE(IsVerticalTextLine(vertical.Quadrangle));
    EXPECT_TRUE(IsVerticalTextLine(upwards.Quadrangle));
    EXPECT_TRUE(IsVerticalTextLine(diagonal.Quadrangle));
    struct CCase {
        const char* What;
        BObj::CArray<Image::CSegLinksDetectedLine> Lines;
        bool Turned;
    };
    const CCase cases[] = {
        {"no lines", {}, false},
        {"as many of each", {horizontal, vertical, horizontal, upwards}, false},
        {"one vertical more", {vertical, horizontal, upwards}, true},
        {"one horizontal more", {horizontal, vertical, horizontal}, false},
    };
    for(const CCase& c : cases) {
        EXPECT_EQ(IsTurnedByAQuarter(c.Lines), c.Turned) << c.What;
    }
}

TEST(IdentityDocumentPreprocessorRules, TheHorizontalKindGivesThePerspectiveMode)
{
    const std::pair<int, int> kindToMode[] = {{Image::VPK_Disagreeing, 0},     {Image::VPK_NoLines, 3},
                                              {Image::VPK_WeaklySupported, 2}, {Image::VPK_Found, 1},
                                              {Image::VPK_Parallel, 1},        {17, 1}};
    for(const auto& [kind, mode] : kindToMode) {
        EXPECT_EQ(PerspectiveModeOfKind(kind), mode) << kind;
    }
}

TEST(IdentityDocumentPreprocessorRules, PerspectiveCornersTurnTheEdgesTowardsTheVanishingPoints)
{
    const BObj::CSize size(400, 200);
    auto points = [](int horizontalKind, CFPoint horizontal, int verticalKind, CFPoint vertical) {
        Image::CVanishPoints result;
        result.HorizontalKind = horizontalKind;
        result.HorizontalPoint = horizontal;
        result.VerticalKind = verticalKind;
        result.VerticalPoint = vertical;
        return result;
    };
    const CFPoint right(2000, 100);
    const CFPoint above(200, -3000);
    using Image::VPK_Found;
    using Image::VPK_NoLines;
    using Image::VPK_Parallel;
    using Image::VPK_WeaklySupported;
    struct CCase {
        const char* What;
        Image::CVanishPoints Points;
        bool Valid;
        BObj::CPoint Corners[4];
    };
    // Top and bottom through (200, 0) and (200, 200) towards (2000, 100):
    // y = -11.1 and 211.1 at x = 0, 11.1 and 188.9 at x = 400. Left and right
    // through (0, 100) and (400, 100) towards (200, -3000): x = 6.5 and 393.5
    // at y = 0, -6.5 and 406.5 at y = 200.
    const CCase cases[] = {
        {"no points", points(VPK_NoLines, right, VPK_NoLines, above), true, {{0, 0}, {400, 0}, {400, 200}, {0, 200}}},
        {"parallel kinds keep the rectangle",
         points(VPK_Parallel, right, VPK_Parallel, above),
         true,
         {{0, 0}, {400, 0}, {400, 200}, {0, 200}}},
        {"horizontal found",
         points(VPK_Found, right, VPK_NoLines, above),
         true,
         {{0, -11}, {400, 11}, {400, 189}, {0, 211}}},
        {"horizontal weakly supported",
         points(VPK_WeaklySupported, right, VPK_NoLines, above),
         true,
         {{0, -11}, {400, 11}, {400, 189}, {0, 211}}},
        {"vertical found",
         points(VPK_NoLines, right, VPK_Found, above),
         true,
         {{6, 0}, {394, 0}, {406, 200}, {-6, 200}}},
        // The top and bottom lines through (200, 50) are vertical, parallel to the left edge.
        {"parallel lines",
         points(VPK_Found, CFPoint(200, 50), VPK_NoLines, above),
         false,
         {{0, 0}, {400, 0}, {400, 200}, {0, 200}}},
    };
    for(const CCase& c : cases) {
        BObj::CPoint corners[4];
        EXPECT_EQ(PerspectiveCorners(size, c.Points, corners), c.Valid) << c.What;
        for(int i = 0; i < 4; ++i) {
            EXPECT_EQ(corners[i], c.Corners[i]) << c.What << " corner " << i;
        }
    }
}

TEST(IdentityDocumentPreprocessorRules, TheCropStateAndThePerspectiveModeChooseTheCorners)
{
    constexpr TDocumentCornersChoice C = DCC_Crop;
    constexpr TDocumentCornersChoice P = DCC_Perspective;
    constexpr TDocumentCornersChoice W = DCC_WholeImage;
    struct CRow {
        int State;
        int Mode;
        TDocumentCornersChoice WithoutPerspective;
        TDocumentCornersChoice WithPerspective;
    };
    const CRow rows[] = {
        {DCS_Found, 0, C, C},     {DCS_Found, 3, C, C},     {DCS_Found, 1, C, P},     {DCS_Found, 2, C, C},
        {DCS_NotNeeded, 0, C, C}, {DCS_NotNeeded, 3, C, C}, {DCS_NotNeeded, 1, C, P}, {DCS_NotNeeded, 2, P, P},
        {DCS_Unusable, 0, W, W},  {DCS_Unusable, 3, W, W},  {DCS_Unusable, 1, P, P},  {DCS_Unusable, 2, W, W},
    };
    for(const CRow& row : rows) {
        EXPECT_EQ(ChooseDocumentCorners(row.State, row.Mode, false), row.WithoutPerspective) << row.State << row.Mode;
        EXPECT_EQ(ChooseDocumentCorners(row.State, row.Mode, true), row.WithPerspective) << row.State << row.Mode;
    }
}

TEST(IdentityDocumentPreprocessorRules, TheSizeOfAnIdOneCardGivesItsResolution)
{
    struct CCase {
        BObj::CSize Size;
        double Horizontal;
        double Vertical;
    };
    const CCase cases[] = {{{1000, 630}, 296.73, 296.44},
                           {{630, 1000}, 296.44, 296.73},
                           // A square counts as portrait.
                           {{500, 500}, 235.27, 148.37}};
    for(const CCase& c : cases) {
        Image::CIdentityDocumentLocation location;
        location.Size = c.Size;
        SetCardResolution(location);
        EXPECT_NEAR(location.HorizontalResolution, c.Horizontal, 0.01) << c.Size.cx << "x" << c.Size.cy;
        EXPECT_NEAR(location.VerticalResolution, c.Vertical, 0.01) << c.Size.cx << "x" << c.Size.cy;
    }
}

// The trace lines written while the object lives.
class CTraceLines {
public:
    CTraceLines()
    {
        previous =
            BObj::SetTraceSink([this](const BObj::CUnicodeString& text) { lines += BObj::Utf16ToUtf8(text.Str()); });
    }
    ~CTraceLines() { BObj::SetTraceSink(previous); }
    const std::string& Text() const { return lines; }

private:
    BObj::TTraceSink previous;
    std::string lines;
};

constexpr const char* CropNotNeeded = "ID preprocessing: crop not need\n";
constexpr const char* FindTextFailed = "ID preprocessing: find text failed\n";

class IdentityDocumentPreprocessorTest : public testing::Test {
protected:
    void SetUp() override
    {
        font = TestSupport::FindDejaVuFont();
        if(font.empty()) {
            GTEST_SKIP() << "no DejaVu font";
        }
        IDDocsTests::SaveCardSegLinksNetworks(folder, {7});
    }

    static BObj::CPtr<Image::IIdentityDocumentPreprocessor> create()
    {
        return BObj::CreateObject<Image::IIdentityDocumentPreprocessor>(u"Image.Analysis.IdentityDocumentPreprocessor");
    }

    TextDetectTest::CDetectorModelFolder folder;
    std::string font;
};

// The crop's corners lie within this many pixels of the card's.
constexpr double CornerTolerance = 3.0;

void expectCardCorners(const Image::CIdentityDocumentLocation& location, const CCardScene& scene)
{
    for(int i = 0; i < 4; ++i) {
        EXPECT_NEAR(location.Corners[i].x, scene.CardCorners[static_cast<std::size_t>(i)].x, CornerTolerance) << i;
        EXPECT_NEAR(location.Corners[i].y, scene.CardCorners[static_cast<std::size_t>(i)].y, CornerTolerance) << i;
    }
}

// Mean darkness of the rectangle of the image.
double meanDarkness(Image::IImage& image, const BObj::CRect& rect)
{
    const BObj::CPtr<Image::IGrayImageReader> reader = BObj::CheckedCast<Image::IGrayImageReader>(image.GetReader());
    double sum = 0;
    for(int y = rect.top; y < rect.bottom; ++y) {
        const BObj::BYTE* line = reader->GetLine(y);
        for(int x = rect.left; x < rect.right; ++x) {
            sum += line[x];
        }
        reader->ReleaseLine(y);
    }
    return sum / (static_cast<double>(rect.Width()) * rect.Height());
}

TEST_F(IdentityDocumentPreprocessorTest, FindsAndStraightensACardUprightOrTurned)
{
    const CSyntheticCard card = IDDocsTests::RenderSyntheticCard(4, font);
    for(const bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned" : "upright");
        const CCardScene scene = IDDocsTests::PasteCardOnTexture(card, 70, 0.03, 9, turned);
        const auto preprocessor = create();
        CTraceLines traces;
        Image::CIdentityDocumentLocation location;
        preprocessor->FindDocument(location, scene.Image.Ptr(), false);
        EXPECT_EQ(traces.Text(), "");
        EXPECT_EQ(dynamic_cast<CIdentityDocumentPreprocessor&>(*preprocessor).GetCropState(), DCS_Found);
        // The card's corners in reading order, its cut landscape at the mean
        // lengths of the card's edges in the photo.
        expectCardCorners(location, scene);
        const auto& corners = scene.CardCorners;
        auto length = [](const CFPoint& a, const CFPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); };
        const double width = (length(corners[0], corners[1]) + length(corners[3], corners[2])) / 2;
        const double height = (length(corners[0], corners[3]) + length(corners[1], corners[2])) / 2;
        EXPECT_NEAR(location.Size.cx, width, 2 * CornerTolerance);
        EXPECT_NEAR(location.Size.cy, height, 2 * CornerTolerance);
        EXPECT_NEAR(location.HorizontalResolution, location.Size.cx / CardLongSideInches, 1e-9);
        EXPECT_NEAR(location.VerticalResolution, location.Size.cy / CardShortSideInches, 1e-9);

        // The cut-out reads upright: every field's ink lies where the card has it.
        BObj::CPtr<Image::IImage> document;
        const auto converter =
            BObj::CreateObject<Image::ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
        preprocessor->Preprocess(document, scene.Image.Ptr(), false, converter.Ptr());
        ASSERT_NE(document, nullptr);
        const BObj::CPtr<Image::IImageInfo> info = document->GetInfo();
        ASSERT_EQ(BObj::CSize(info->GetWidth(), info->GetHeight()), location.Size);
        EXPECT_EQ(converter->GetResultSize(), location.Size);
        const double sx = static_cast<double>(location.Size.cx) / card.Width;
        const double sy = static_cast<double>(location.Size.cy) / card.Height;
        for(const IDDocsTests::CRenderedField& field : card.Fields) {
            const BObj::CRect box(static_cast<int>(field.InkBox.left * sx), static_cast<int>(field.InkBox.top * sy),
                                  static_cast<int>(field.InkBox.right * sx),
                                  static_cast<int>(field.InkBox.bottom * sy));
            EXPECT_GT(meanDarkness(*document, box), 40) << field.Name;
        }
        // The band between the top line and the surname holds no ink.
        EXPECT_LT(meanDarkness(*document, BObj::CRect(150, 10, 400, 30)), 10);
    }
}

TEST_F(IdentityDocumentPreprocessorTest, PerspectiveCornersComeBackToTheSourceInReadingOrder)
{
    // The text lines' vanishing points are found (mode 1), so the rebuilt
    // corners answer: mapped from the cut (and turned) card back to the
    // photo, near the card's corners. The lines' edges are as exact as the
    // test network's 8-pixel cells; one and a half of them, in card pixels,
    // bound the corners' error.
    const double tolerance = 1.5 * 8.0 * 428.0 / 304.0;
    const CSyntheticCard card = IDDocsTests::RenderSyntheticCard(4, font);
    for(const bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned" : "upright");
        const CCardScene scene = IDDocsTests::PasteCardOnTexture(card, 70, 0.03, 3, turned);
        CIdentityDocumentPreprocessor preprocessor;
        Image::CIdentityDocumentLocation location;
        preprocessor.FindDocument(location, scene.Image.Ptr(), true);
        EXPECT_EQ(preprocessor.GetCropState(), DCS_Found);
        ASSERT_EQ(preprocessor.GetPerspectiveMode(), 1);
        for(int i = 0; i < 4; ++i) {
            EXPECT_NEAR(location.Corners[i].x, scene.CardCorners[static_cast<std::size_t>(i)].x, tolerance) << i;
            EXPECT_NEAR(location.Corners[i].y, scene.CardCorners[static_cast<std::size_t>(i)].y, tolerance) << i;
        }
        // The size of the cut card, landscape.
        EXPECT_GT(location.Size.cx, location.Size.cy);
    }
}

TEST_F(IdentityDocumentPreprocessorTest, ACardFillingThePhotoNeedsNoCrop)
{
    const CSyntheticCard card = IDDocsTests::RenderSyntheticCard(4, font);
    // The card's corners a few pixels from the photo's, within 500 / 15 + 1.
    const CCardScene scene = IDDocsTests::PasteCardOnTexture(card, 8, 0.01, 2);
    CIdentityDocumentPreprocessor preprocessor;
    CTraceLines traces;
    Image::CIdentityDocumentLocation location;
    preprocessor.FindDocument(location, scene.Image.Ptr(), false);
    EXPECT_EQ(traces.Text(), CropNotNeeded);
    EXPECT_EQ(preprocessor.GetCropState(), DCS_NotNeeded);
    // The size of the photo, the working image.
    EXPECT_EQ(location.Size, BObj::CSize(scene.Width, scene.Height));
    // Without perspective the crop's corners answer in every mode but 2 (the
    // table test covers that one), never the whole photo.
    ASSERT_NE(preprocessor.GetPerspectiveMode(), 2);
    expectCardCorners(location, scene);

    // With perspective (mode 1) the photo's own rectangle is rebuilt towards
    // the vanishing points and mapped back through the empty working
    // converter: within one and a half network cells (in card pixels) of
    // the card's corners.
    Image::CIdentityDocumentLocation rebuilt;
    preprocessor.FindDocument(rebuilt, scene.Image.Ptr(), true);
    EXPECT_EQ(preprocessor.GetCropState(), DCS_NotNeeded);
    ASSERT_EQ(preprocessor.GetPerspectiveMode(), 1);
    EXPECT_EQ(rebuilt.Size, BObj::CSize(scene.Width, scene.Height));
    for(int i = 0; i < 4; ++i) {
        EXPECT_NEAR(rebuilt.Corners[i].x, scene.CardCorners[static_cast<std::size_t>(i)].x, 17) << i;
        EXPECT_NEAR(rebuilt.Corners[i].y, scene.CardCorners[static_cast<std::size_t>(i)].y, 17) << i;
    }
}

TEST_F(IdentityDocumentPreprocessorTest, TooLittleTextOnTheCropFallsBackToTheWholePhoto)
{
    // A card of four text lines.
    const IDDocsTest::CCardPage page = IDDocsTest::RenderCardPage(
        428, 270, {{30, 60, "HARTMANN"}, {30, 110, "Anna Maria"}, {30, 160, "12.03.1985"}, {30, 230, "ID 4821937"}}, 22,
        font);
    CSyntheticCard card;
    card.Width = 428;
    card.Height = 270;
    const BObj::CPtr<Image::IGrayImageReader> reader =
        BObj::CheckedCast<Image::IGrayImageReader>(page.Image->GetReader());
    for(int y = 0; y < card.Height; ++y) {
        const BObj::BYTE* line = reader->GetLine(y);
        card.Darkness.insert(card.Darkness.end(), line, line + card.Width);
        reader->ReleaseLine(y);
    }
    // A light texture: the slivers of it along the cut's edges hold too
    // little ink for the test network.
    const CCardScene scene = IDDocsTests::PasteCardOnTexture(card, 70, 0.02, 4, false, 40);
    CIdentityDocumentPreprocessor preprocessor;
    CTraceLines traces;
    Image::CIdentityDocumentLocation location;
    preprocessor.FindDocument(location, scene.Image.Ptr(), false);
    EXPECT_EQ(traces.Text().rfind(FindTextFailed, 0), 0u) << traces.Text();
    EXPECT_EQ(preprocessor.GetCropState(), DCS_Unusable);
    // The second search ran on the photo: some of its lines lie beyond the
    // card's cut, which ends before x = 440. The answer is of the photo's
    // size, whichever corners the perspective mode chooses.
    double right = 0;
    for(const Image::CSegLinksDetectedLine& line : preprocessor.GetTextLines()) {
        for(const CFPoint& corner : line.Quadrangle) {
            right = std::max(right, corner.x);
        }
    }
    EXPECT_GT(right, 440);
    EXPECT_EQ(location.Size, BObj::CSize(scene.Width, scene.Height));
}

TEST_F(IdentityDocumentPreprocessorTest, RefusesAMissingImage)
{
    const auto preprocessor = create();
    Image::CIdentityDocumentLocation location;
    BObj::CPtr<Image::IImage> result;
    EXPECT_NE(TestSupport::InternalErrorSource([&] { preprocessor->FindDocument(location, nullptr, true); }), "");
    EXPECT_NE(
        TestSupport::InternalErrorSource([&] { preprocessor->ExtractDocument(result, nullptr, location, nullptr); }),
        "");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { preprocessor->Preprocess(result, nullptr, true, nullptr); }), "");
}

} // namespace
