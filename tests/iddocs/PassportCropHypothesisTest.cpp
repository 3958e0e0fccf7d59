/*
 * Checks how a passport spread keeps two page crops, cuts them out of an image, moves their
 * corners and survives storing. The cutting tests draw two dark rectangles of different size, set
 * them as pages and compare the size, darkness and kind of the cut, then send points back through
 * the converter to the source. The corner tests build a new spread for each case, because turning,
 * scaling and renumbering change the stored pages in place. The archive tests put byte sequences
 * together by hand, so they depend on the order in which a spread is stored: version, page count,
 * then the pages.
 */
#include "iddocs/PassportCropHypothesis.h"
#include "ModelArchive.h"
#include "PassportSpreads.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>

namespace {

using Image::CPassportCropHypothesis;
using namespace PassportTest;

// The object is made by its registered name, as client code would make it, and then cast to the
// concrete class that the tests work on.
BObj::CPtr<CPassportCropHypothesis> newSpread()
{
    return BObj::CheckedCast<CPassportCropHypothesis>(
        BObj::CreateObject<Image::IPassportCropHypothesis>(u"Image.Analysis.PassportCropHypothesis"));
}

// The pages made here are temporary. That is enough because SetPageCrop stores a duplicate, which
// the first test below checks.
BObj::CPtr<CPassportCropHypothesis> spreadOf(const TCorners& page0, double confidence0, const TCorners& page1,
    double confidence1)
{
    const BObj::CPtr<CPassportCropHypothesis> spread = newSpread();
    spread->SetPageCrop(0, MakePage(page0, confidence0).Ptr());
    spread->SetPageCrop(1, MakePage(page1, confidence1).Ptr());
    return spread;
}

TCorners pageCorners(const CPassportCropHypothesis& spread, int page)
{
    return CornersOf(*spread.GetPageCrop(page));
}

// Covers ownership in both directions: a page that is handed in is duplicated, while a page that
// is read is the stored object itself, the same one through the const and the modifiable access.
TEST(PassportCropHypothesisTest, PagesAreHeldAsDuplicatesAndReadAsOneObject)
{
    const BObj::CPtr<CPassportCropHypothesis> spread = newSpread();
    EXPECT_EQ(spread->GetPageCount(), 2);
    const Image::CPassportCropHypothesis& constSpread = *spread;
    for(int page = 0; page < 2; ++page) {
        ASSERT_NE(spread->GetPageCrop(page), nullptr);
        EXPECT_EQ(constSpread.GetPageCrop(page).Ptr(), spread->GetPageCrop(page).Ptr());
    }

    const BObj::CPtr<Image::ICropHypothesis> given = MakePage(RectCorners(1, 2, 30, 40), 0.75);
    spread->SetPageCrop(1, given.Ptr());
    // The caller's page is changed after it was handed over. If the spread had kept the pointer,
    // page 1 would now show the corner (9, 9) and the confidence 0.1.
    given->SetCorner(0, BObj::CPoint(9, 9));
    given->SetConfidence(0.1);
    EXPECT_EQ(pageCorners(*spread, 1), RectCorners(1, 2, 30, 40));
    EXPECT_EQ(spread->GetPageCrop(1)->GetConfidence(), 0.75);
    EXPECT_NE(spread->GetPageCrop(1).Ptr(), given.Ptr());

    // A modifiable page changes the stored one.
    spread->GetPageCrop(1)->SetCorner(2, BObj::CPoint(31, 41));
    EXPECT_EQ(constSpread.GetPageCrop(1)->GetCorner(2), BObj::CPoint(31, 41));
}

TEST(PassportCropHypothesisTest, RefusesPageIndexesOutsideItsPages)
{
    const BObj::CPtr<CPassportCropHypothesis> spread = newSpread();
    const BObj::CPtr<Image::IImage> image = DrawPages(BObj::CSize(40, 30), {});
    const BObj::CPtr<Image::ICropHypothesis> page = MakePage(RectCorners(0, 0, 10, 10), 1.0);
    // The nearest indexes on either side of the valid range 0 to 1.
    for(const int index : {-1, 2}) {
        const Image::CPassportCropHypothesis& constSpread = *spread;
        EXPECT_NE(TestSupport::InternalErrorSource([&] { constSpread.GetPageCrop(index); }), "") << index;
        EXPECT_NE(TestSupport::InternalErrorSource([&] { spread->GetPageCrop(index); }), "") << index;
        EXPECT_NE(TestSupport::InternalErrorSource([&] { spread->SetPageCrop(index, page.Ptr()); }), "") << index;
        EXPECT_NE(TestSupport::InternalErrorSource([&] { spread->CutPage(image.Ptr(), index, nullptr); }), "") << index;
    }
    // Index 0 is a valid page, so these two refusals are not about the index.
    EXPECT_NE(TestSupport::InternalErrorSource([&] { spread->CutPage(nullptr, 0, nullptr); }), "");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { spread->ConvertPageCrop(nullptr, 0); }), "");
}

// A 800 x 800 source with page 0 of 400 x 282 (dark 200) and page 1 of 600 x
// 423 (dark 80), both at the pages' aspect ratio 1.42, so that the perspective
// remover gives each its own size.
const BObj::CRect Page0Rect(100, 20, 500, 302);
// The pages do not touch: source rows 302 to 339 lie between them and belong to neither, so a
// joined cut has to leave them out.
const BObj::CRect Page1Rect(100, 340, 700, 763);

BObj::CPtr<Image::IImage> drawnSpread()
{
    return DrawPages(BObj::CSize(800, 800), {{Page0Rect, 200}, {Page1Rect, 80}});
}

// Corner 0 is the top-left and corner 2 the bottom-right. The right and bottom edges are taken as
// they stand, one past the last pixel, so page 0 comes out 500 - 100 = 400 wide.
TCorners cornersOf(const BObj::CRect& rect)
{
    return RectCorners(rect.left, rect.top, rect.right, rect.bottom);
}

// ConvertFloatPointBack overwrites its arguments with the source point. Taking x and y by value
// lets callers pass plain numbers. The tolerance of 1.5 pixels leaves room for the cut's
// resampling and for points slightly off a page edge.
void expectMapsBackTo(Image::ICoordinatesConverter& converter, double x, double y, double sourceX, double sourceY)
{
    converter.ConvertFloatPointBack(x, y);
    EXPECT_NEAR(x, sourceX, 1.5);
    EXPECT_NEAR(y, sourceY, 1.5);
}

// Both pages are brought to one size before they are stacked. Page 0 grows by 600 / 400 = 1.5 to
// 600 x 423, while page 1 already has that size, so the join lies at row 423.
TEST(PassportCropHypothesisTest, CutsBothPagesAtACommonSizeOneAboveTheOther)
{
    const BObj::CPtr<Image::IImage> gray = drawnSpread();
    const auto spread = spreadOf(cornersOf(Page0Rect), 0.9, cornersOf(Page1Rect), 0.8);
    // Width max(400, 600); height 2 * R((282 * 600 / 400 + 423 * 600 / 600) / 2) = 2 * 423.
    const BObj::CSize spreadSize(600, 846);
    for(const int kind : {Image::IK_BlackWhite, Image::IK_Gray, Image::IK_Color}) {
        const BObj::CPtr<Image::IImage> source = InKind(*gray, kind);
        const auto converter = BObj::CreateObject<Image::ICompoundCoordinatesConverter>(
            u"Image.CompoundCoordinatesConverter");
        const BObj::CPtr<Image::IImage> cut = spread->CutSpread(source.Ptr(), converter.Ptr());
        ASSERT_NE(cut, nullptr);
        EXPECT_EQ(cut->GetKind(), kind);
        EXPECT_EQ(SizeOf(*cut), spreadSize) << kind;
        // Row 211 is the middle of the upper half and 423 + 211 = 634 the middle of the lower one,
        // both far from the edges where resampling mixes values.
        const int upper = DarknessAt(*cut, 300, 211);
        const int lower = DarknessAt(*cut, 300, 423 + 211);
        // In black and white the darkness 200 becomes 255 and 80 becomes 0, so the two halves can
        // still be told apart and a swapped order would show.
        if(kind == Image::IK_BlackWhite) {
            EXPECT_EQ(upper, 255);
            EXPECT_EQ(lower, 0);
        } else {
            EXPECT_NEAR(upper, 200, 2) << kind;
            EXPECT_NEAR(lower, 80, 2) << kind;
        }
        EXPECT_EQ(converter->GetSourceSize(), SizeOf(*source));
        EXPECT_EQ(converter->GetResultSize(), spreadSize);
        // The four points test each half with its own mapping. Rows 422.9 and 423.5 lie on either
        // side of the join: the first goes back to 20 + 422.9 / 1.5 = 301.9 at the bottom of page
        // 0, the second to 340 + 0.5 = 340.5 at the top of page 1. One mapping for the whole cut
        // could not jump over the gap between the pages.
        expectMapsBackTo(*converter, 0, 0, 100, 20);
        expectMapsBackTo(*converter, 600, 422.9, 500, 302);
        expectMapsBackTo(*converter, 0, 423.5, 100, 340);
        expectMapsBackTo(*converter, 600, 846, 700, 763);
    }
    // Without a converter the cut is the same.
    EXPECT_EQ(SizeOf(*spread->CutSpread(gray.Ptr(), nullptr)), spreadSize);
}

// A page takes part when its confidence is above zero and its outline is convex. With one such
// page the cut is that page at its own size, and with none the source comes back.
TEST(PassportCropHypothesisTest, CutsOnlyConfidentConvexPages)
{
    const BObj::CPtr<Image::IImage> source = drawnSpread();
    // The corners of Page0Rect in the order top-left, bottom-right, top-right, bottom-left, so
    // that the two diagonals become sides and cross.
    const TCorners bowTie = {BObj::CPoint(100, 20), BObj::CPoint(500, 302), BObj::CPoint(500, 20),
        BObj::CPoint(100, 302)};
    struct CCase {
        const char* Name;
        double Confidence0;
        double Confidence1;
        // Page 1 keeps the outline Page1Rect in every case; its confidence alone varies.
        TCorners Page0;
        BObj::CSize Size; // (0, 0): the source itself
        int Darkness;
    };
    // The darkness tells which page was cut, 200 for page 0 and 80 for page 1. In the last case
    // page 0 has the confidence 0.9, so its outline alone must rule it out.
    const CCase cases[] = {
        {"no confidence", 0.0, 0.0, cornersOf(Page0Rect), BObj::CSize(0, 0), 0},
        {"negative confidence", -0.5, 0.0, cornersOf(Page0Rect), BObj::CSize(0, 0), 0},
        {"only page 1 confident", 0.0, 0.7, cornersOf(Page0Rect), BObj::CSize(600, 423), 80},
        {"only page 0 confident", 0.7, 0.0, cornersOf(Page0Rect), BObj::CSize(400, 282), 200},
        {"page 0 self-intersecting", 0.9, 0.9, bowTie, BObj::CSize(600, 423), 80},
    };
    for(const CCase& c : cases) {
        const auto spread = spreadOf(c.Page0, c.Confidence0, cornersOf(Page1Rect), c.Confidence1);
        const BObj::CPtr<Image::IImage> cut = spread->CutSpread(source.Ptr(), nullptr);
        if(c.Size == BObj::CSize(0, 0)) {
            // The pointers are compared: the source object itself is returned, not a copy of it.
            EXPECT_EQ(cut.Ptr(), source.Ptr()) << c.Name;
            continue;
        }
        EXPECT_EQ(SizeOf(*cut), c.Size) << c.Name;
        EXPECT_NEAR(DarknessAt(*cut, c.Size.cx / 2, c.Size.cy / 2), c.Darkness, 2) << c.Name;
    }
    // One page of a black-and-white source is cut black and white too.
    const auto onePage = spreadOf(cornersOf(Page0Rect), 0.7, cornersOf(Page1Rect), 0.0);
    const BObj::CPtr<Image::IImage> blackWhite = InKind(*source, Image::IK_BlackWhite);
    const BObj::CPtr<Image::IImage> cut = onePage->CutSpread(blackWhite.Ptr(), nullptr);
    EXPECT_EQ(cut->GetKind(), Image::IK_BlackWhite);
    EXPECT_EQ(SizeOf(*cut), BObj::CSize(400, 282));
    EXPECT_EQ(DarknessAt(*cut, 200, 141), 255);
}

// With both confidences at 0, CutSpread would hand back the source. CutPage is asked for a
// particular page and cuts it all the same, at its own 400 x 282 rather than at the common size.
TEST(PassportCropHypothesisTest, CutsOnePageWhateverItsConfidence)
{
    const BObj::CPtr<Image::IImage> gray = drawnSpread();
    const auto spread = spreadOf(cornersOf(Page0Rect), 0.0, cornersOf(Page1Rect), 0.0);
    for(const int kind : {Image::IK_BlackWhite, Image::IK_Gray, Image::IK_Color}) {
        const BObj::CPtr<Image::IImage> source = InKind(*gray, kind);
        const auto converter = BObj::CreateObject<Image::ICompoundCoordinatesConverter>(
            u"Image.CompoundCoordinatesConverter");
        const BObj::CPtr<Image::IImage> page = spread->CutPage(source.Ptr(), 0, converter.Ptr());
        EXPECT_EQ(page->GetKind(), kind);
        EXPECT_EQ(SizeOf(*page), BObj::CSize(400, 282));
        EXPECT_NEAR(DarknessAt(*page, 200, 141), kind == Image::IK_BlackWhite ? 255 : 200, 2) << kind;
        expectMapsBackTo(*converter, 0, 0, 100, 20);
        expectMapsBackTo(*converter, 400, 282, 500, 302);
    }
}

// The converter leads from source to result, so going back undoes the last step first: a result
// point is halved, then moved by the window's origin. Page 1's corner (0, 40) becomes (0 / 2 + 10,
// 40 / 2 + 5) = (10, 25), and (100, 80) becomes (60, 45).
TEST(PassportCropHypothesisTest, ConvertsPageCornersFromTheResultBackToTheSource)
{
    const auto creator =
        BObj::CreateObject<Image::ICoordinatesConvertersCreator>(u"Image.CoordinatesConvertersCreator");
    // The window (10, 5) - (60, 45) of a 100 x 80 image, doubled.
    const auto converter =
        BObj::CreateObject<Image::ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
    // The steps are appended in source-to-result order, and the 50 x 40 size of the window is the
    // source size of the scaling step.
    converter->AppendStep(creator->CreateWindowConverter(BObj::CSize(100, 80), BObj::CRect(10, 5, 60, 45)).Ptr());
    converter->AppendStep(creator->CreateScaleConverter(BObj::CSize(50, 40), BObj::CSize(100, 80)).Ptr());
    const auto spread = spreadOf(RectCorners(0, 0, 100, 40), 1.0, RectCorners(0, 40, 100, 80), 1.0);
    spread->ConvertPageCrop(converter.Ptr(), 1);
    EXPECT_EQ(pageCorners(*spread, 1), RectCorners(10, 25, 60, 45));
    // Page 0 keeps its result coordinates: the call converts the one page it is given.
    EXPECT_EQ(pageCorners(*spread, 0), RectCorners(0, 0, 100, 40));
}

TEST(PassportCropHypothesisTest, TurnsScalesAndRenumbersCorners)
{
    // The pages share an edge: corners 3 and 2 of page 0 are corners 0 and 1 of page 1.
    const TCorners page0 = {BObj::CPoint(0, 0), BObj::CPoint(30, 1), BObj::CPoint(29, 20), BObj::CPoint(2, 19)};
    const TCorners page1 = {BObj::CPoint(2, 19), BObj::CPoint(29, 20), BObj::CPoint(31, 39), BObj::CPoint(1, 40)};
    const BObj::CSize map(32, 41);

    struct CTurn {
        int Turns;
        BObj::CPoint Corner0; // where page 0's corner 0, (0, 0), goes
        BObj::CPoint Corner1; // and its corner 1, (30, 1)
    };
    // One clockwise quarter turn of a 32 x 41 map: (x, y) to (41 - y, x); a
    // second turns the 41 x 32 map: to (32 - y, x).
    const CTurn turns[] = {
        {0, {0, 0}, {30, 1}},
        {-3, {0, 0}, {30, 1}},
        {1, {41, 0}, {40, 30}},
        {2, {32, 41}, {2, 40}},
        {4, {0, 0}, {30, 1}},
    };
    // A negative number of turns leaves the corners alone and is not taken modulo 4, so -3 differs
    // from 1. Two turns need the map's sides swapped in between: (30, 1) goes to (40, 30), then to
    // (32 - 30, 40) = (2, 40).
    for(const CTurn& t : turns) {
        const auto spread = spreadOf(page0, 1.0, page1, 1.0);
        spread->RotateQuarterTurns(map, t.Turns);
        EXPECT_EQ(spread->GetPageCrop(0)->GetCorner(0), t.Corner0) << t.Turns;
        EXPECT_EQ(spread->GetPageCrop(0)->GetCorner(1), t.Corner1) << t.Turns;
    }
    auto spread = spreadOf(page0, 1.0, page1, 1.0);
    spread->RotateQuarterTurns(map, 1);
    // Page 1 turns about the same map as page 0: (1, 40) goes to (41 - 40, 1).
    EXPECT_EQ(spread->GetPageCrop(1)->GetCorner(3), BObj::CPoint(1, 1));

    // Renumbering moves no point. Old corner k becomes corner (k + Count) % 4, so with a count of
    // 1 the old corner 3 becomes corner 0, and 5 does the same as 1. Negative counts change
    // nothing.
    struct CShift {
        int Count;
        int From; // the old corner that becomes corner 0
    };
    for(const CShift s : {CShift{0, 0}, CShift{4, 0}, CShift{-1, 0}, CShift{-5, 0}, CShift{1, 3}, CShift{5, 3},
             CShift{2, 2}, CShift{3, 1}}) {
        spread = spreadOf(page0, 1.0, page1, 1.0);
        spread->ShiftCornerLabels(s.Count);
        for(int c = 0; c < 4; ++c) {
            const std::size_t old = static_cast<std::size_t>((s.From + c) % 4);
            EXPECT_EQ(spread->GetPageCrop(0)->GetCorner(c), page0[old]) << s.Count;
            EXPECT_EQ(spread->GetPageCrop(1)->GetCorner(c), page1[old]) << s.Count;
        }
    }

    // Halves round away from zero.
    spread = spreadOf(RectCorners(3, 5, 1, 7), 1.0, RectCorners(-3, -5, 9, 1), 1.0);
    spread->ScaleCorners(1.5, 0.5);
    // x is scaled by 1.5 and y by 0.5, so (3, 5) gives (4.5, 2.5) and then (5, 3). Rounding halves
    // to even would give 2 for the 2.5. On page 1, -4.5 must become -5, where adding a half and
    // taking the floor would give -4.
    EXPECT_EQ(spread->GetPageCrop(0)->GetCorner(0), BObj::CPoint(5, 3));
    EXPECT_EQ(spread->GetPageCrop(0)->GetCorner(2), BObj::CPoint(2, 4));
    EXPECT_EQ(spread->GetPageCrop(1)->GetCorner(0), BObj::CPoint(-5, -3));
}

TEST(PassportCropHypothesisTest, StoresItsPagesAndRefusesDamagedArchives)
{
    // Both confidences are exact in binary, so they can be compared for equality after loading.
    const auto spread = spreadOf(RectCorners(1, 2, 30, 40), 0.625, RectCorners(1, 40, 31, 80), 0.25);
    const TestSupport::TBytes bytes = IDDocsTests::StoreObject(spread.Ptr());
    const auto loaded = BObj::CheckedCast<CPassportCropHypothesis>(IDDocsTests::LoadObject(bytes));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetPageCount(), 2);
    EXPECT_EQ(pageCorners(*loaded, 0), RectCorners(1, 2, 30, 40));
    EXPECT_EQ(pageCorners(*loaded, 1), RectCorners(1, 40, 31, 80));
    EXPECT_EQ(loaded->GetPageCrop(0)->GetConfidence(), 0.625);
    EXPECT_EQ(loaded->GetPageCrop(1)->GetConfidence(), 0.25);

    using TestSupport::IntBytes;
    using TestSupport::Joined;
    const TestSupport::TBytes header = IDDocsTests::ObjectHeader("Image.Analysis.PassportCropHypothesis");
    const TestSupport::TBytes storedPage = IDDocsTests::StoreObject(MakePage(RectCorners(4, 5, 6, 7), 0.5).Ptr());
    // A well-formed object of another class, to show that a page's type is checked as well as its
    // bytes.
    const TestSupport::TBytes otherObject =
        IDDocsTests::StoreObject(BObj::CreateObject<BObj::IObject>(u"Image.CropParams").Ptr());

    // One stored page and a null one load as they were.
    const auto partial = BObj::CheckedCast<CPassportCropHypothesis>(
        IDDocsTests::LoadObject(Joined({header, IntBytes({2}), storedPage, IDDocsTests::NullObject})));
    ASSERT_EQ(partial->GetPageCount(), 2);
    EXPECT_EQ(pageCorners(*partial, 0), RectCorners(4, 5, 6, 7));
    // A null page is a legal stored value and keeps its place, so code that loads a spread can
    // meet a null page crop.
    EXPECT_EQ(partial->GetPageCrop(1), nullptr);

    struct CCase {
        const char* Name;
        TestSupport::TBytes Bytes;
    };
    // Each case must end in the same archive error. The huge count matters most: it has to fail
    // because the pages run out, not through an attempt to make room for 0x7FFFFFFF of them.
    const CCase cases[] = {
        {"negative count", Joined({header, IntBytes({-1})})},
        {"not a crop hypothesis", Joined({header, IntBytes({2}), storedPage, otherObject})},
        {"more pages than stored", Joined({header, IntBytes({3}), storedPage, storedPage})},
        {"huge count", Joined({header, IntBytes({0x7FFFFFFF}), storedPage})},
        {"cut short", TestSupport::TBytes(bytes.begin(), bytes.end() - 3)},
    };
    for(const CCase& c : cases) {
        const BObj::CCheckError error = TestSupport::CheckErrorOf([&] { IDDocsTests::LoadObject(c.Bytes); });
        EXPECT_EQ(error.Error().Identifier(), std::string("ERR_BAD_ARCHIVE")) << c.Name;
    }
}

// Serialize is called on a spread that already has pages, so the bytes start at the version
// record, without the class name that LoadObject needs.
TEST(PassportCropHypothesisTest, KeepsItsPagesWhenALoadFails)
{
    const auto spread = spreadOf(RectCorners(1, 2, 30, 40), 0.5, RectCorners(1, 40, 31, 80), 0.5);
    // The version record, two pages, only one stored.
    TestSupport::TBytes body{0};
    const TestSupport::TBytes count = TestSupport::IntBytes({2});
    body.insert(body.end(), count.begin(), count.end());
    // This zero byte is a null object, read as page 0. The archive then ends where page 1 should
    // begin.
    body.push_back(0);
    BObj::CMemoryFile file(body.data(), static_cast<int>(body.size()));
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    EXPECT_EQ(TestSupport::CheckErrorId([&] { spread->Serialize(archive); }), "ERR_BAD_ARCHIVE");
    EXPECT_EQ(pageCorners(*spread, 1), RectCorners(1, 40, 31, 80));
}

} // namespace
