// The letter classifier: a classifier trained here on drawn glyphs against
// noise blobs, stored where the patterns manager looks for it, keeps glyphs
// and drops blobs; the special features, the level-spread floor, the frame
// memory and its grid.
#include "LetterClassifierTraining.h"
#include "RenderedGlyphs.h"
#include "support/ErrorChecks.h"
#include "support/SharedRoots.h"
#include "support/TempFolder.h"
#include "text/LetterClassifier.h"
#include "toolset/ImageHelpers.h"
#include "geometry/FPoint.h"
#include "image/CoordinatesConverter.h"
#include "modelstore/PatternsManager.h"
#include "vexml/GradientBoost.h"
#include "vexml/Problem.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/File.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>
#include <random>

namespace {

using BObj::CPtr;
using BObj::CRect;
using Image::CClassifierWrapper;
using Image::CFrameLetterItem;
using Image::CFrameLetterItems;
using Image::CLetterClassifier;
using Image::CTextLetter;
using Image::CTextLetters;

using TextTests::CLetterSample;
using TextTests::GlyphSamples;
using TextTests::NoiseSamples;
using TextTests::StoreClassifierWrapper;

// The fraction of the samples' letters the classifier judges letters.
double AcceptedShare(const CLetterClassifier& classifier, const std::vector<CLetterSample>& samples)
{
    // Every sample is classified alone, in a fresh letter array and with a null previous frame, so
    // the decision comes from the classifier and not from a remembered item.
    int accepted = 0;
    for(const CLetterSample& s : samples) {
        CTextLetters letters;
        letters.Add(CPtr<CTextLetter>(new CTextLetter(s.Region, 1)));
        const CRect box = s.Region->GetBoundingRect();
        Image::CSearchPolygon polygon;
        // The polygon runs from the image origin to one pixel past the region's box. A letter
        // outside the polygon would be skipped and keep state 0, and the share would then count a
        // letter that was not judged.
        Image::MakeRectPolygon(polygon, CRect(0, 0, box.right + 1, box.bottom + 1));
        CFrameLetterItems items;
        classifier.ClassifyLetters(letters, nullptr, s.Image.Ptr(), polygon, items);
        // State 2 means the classifier itself judged the letter; state 1 would mean a remembered
        // item decided. One item is expected per judged letter, rejected ones included.
        EXPECT_EQ(letters[0]->ClassificationState, 2);
        EXPECT_EQ(items.Size(), 1);
        accepted += letters[0]->Decision == CTextLetter::Letter ? 1 : 0;
    }
    // An empty list gives 0.0 instead of a division by zero. That value would satisfy an upper
    // bound such as 0.1, so the test below checks the sample counts before it compares shares.
    return samples.empty() ? 0.0 : static_cast<double>(accepted) / static_cast<double>(samples.size());
}

// Runs the full path: draw samples, train, store the wrapper, load it through the patterns
// manager, then classify samples that were not trained on. Class 0 is a letter and class 1 is not,
// both here and in the stored file.
TEST(LetterClassifier, TrainedClassifierKeepsGlyphsAndDropsNoiseBlobs)
{
    const std::string font = TextTests::FindWordFont();
    if(font.empty()) {
        GTEST_SKIP() << "no DejaVu font installed";
    }
    const int method = Image::LCM_StableRegions;
    const std::vector<CLetterSample> glyphs =
        GlyphSamples({"Text", "Hamburg", "WORLD", "kay", "Quest", "maze"}, font, true, method);
    // Two seeds are joined because one noise image has just 24 blobs, and the count check below
    // asks for more than 20 usable regions.
    std::vector<CLetterSample> noise = NoiseSamples(1, method);
    const std::vector<CLetterSample> moreNoise = NoiseSamples(2, method);
    noise.insert(noise.end(), moreNoise.begin(), moreNoise.end());
    ASSERT_GT(glyphs.size(), 20u);
    ASSERT_GT(noise.size(), 20u);
    // The order of these ids fixes the position of each value in the training vectors. The same
    // list goes into the stored wrapper, so that the model later sees the values in the positions
    // it was trained on.
    const std::vector<int>& letterFeatureIds = TextTests::LetterFeatureIds();
    VexML::CMemoryProblem problem(static_cast<int>(letterFeatureIds.size()), 2);
    TextTests::AddLetterSamples(problem, glyphs, 0);
    TextTests::AddLetterSamples(problem, noise, 1);
    VexML::CGradientBoost::CParams params;
    params.IterationsCount = 40;
    params.MaxTreeDepth = 3;
    const CPtr<VexML::IModel> model = VexML::CGradientBoost(params).Train(problem);

    TestSupport::CTempFolder tree("letter-classifier");
    tree.MakeFolder("Image.Patterns");
    // The file has to be in place under the temporary tree before the roots are switched to it and
    // the classifier is requested.
    StoreClassifierWrapper(tree.Path("Image.Patterns/TextOnScenesConnectedComponents.icp"), letterFeatureIds, 2, model);
    const TestSupport::CSharedRoots roots(tree.Path());
    // Dropping the manager here makes the next request build one under the new roots instead of
    // reusing one from an earlier test.
    Image::ReleaseAnalysisPatternsManager();
    const CPtr<const CClassifierWrapper> wrapper =
        Image::GetAnalysisPatternsManager()->GetTextOnScenesConnectedComponentsClassifier<CClassifierWrapper>();
    const CLetterClassifier classifier(*wrapper);

    // Words and blobs it has not seen; light letters on dark given to the pass of their polarity.
    const std::vector<CLetterSample> newGlyphs = GlyphSamples({"Garden", "Shop"}, font, false, method);
    // Seed 3 differs from the training seeds 1 and 2, so these blobs are new to the model.
    const std::vector<CLetterSample> newNoise = NoiseSamples(3, method);
    ASSERT_GT(newGlyphs.size(), 6u);
    ASSERT_GT(newNoise.size(), 6u);
    // The bounds are shares, so small lists are judged strictly: with 7 glyphs one miss gives 6/7
    // = 0.86 and fails, while with 10 glyphs one miss gives 0.9 and passes. Likewise one accepted
    // blob out of 7 is 0.14, above the limit of 0.1.
    EXPECT_GE(AcceptedShare(classifier, newGlyphs), 0.9);
    EXPECT_LE(AcceptedShare(classifier, newNoise), 0.1);
    // The manager is released while the temporary tree still exists, so that later tests do not
    // get a manager that was set up on this folder.
    Image::ReleaseAnalysisPatternsManager();
}

// Checks how the values of certain feature ids end up in the letter's fields, and when a stroke
// width counts as unreliable: it is then stored as -1 with a tolerance of 0.
TEST(LetterClassifier, SpecialFeaturesGiveLevelsAndReliableStrokeWidths)
{
    struct CCase {
        double Reliability;
        double Width;
        double Tolerance;
        double ExpectedWidth;
        double ExpectedTolerance;
    };
    // The first case is kept. The second differs from it just in the tolerance, 2.0 instead of 1.9
    // for a width of 4, and is refused. The third has a small tolerance but a reliability of 0.5,
    // which is not enough. The levels are taken over in all three cases.
    for(const CCase& c : {CCase{0.6, 4.0, 1.9, 4.0, 1.9}, CCase{0.6, 4.0, 2.0, -1.0, 0.0},
            CCase{0.5, 4.0, 1.0, -1.0, 0.0}}) {
        SCOPED_TRACE(c.Tolerance);
        CTextLetter letter(Image::CreateRectRegion(CRect(0, 0, 10, 10)), 1);
        // Ids and values are parallel lists in a deliberately mixed order, so the fields come out
        // right only if values are found by id: 1070 is the reliability, 1071 the width, 1072 the
        // tolerance, 1053 the mean level and 1050 the level spread.
        Image::TakeSpecialLetterFeatures(letter, {1072, 1053, 1071, 1050, 1070},
            {c.Tolerance, 140.0, c.Width, 90.0, c.Reliability});
        EXPECT_EQ(letter.StrokeWidth, c.ExpectedWidth);
        EXPECT_EQ(letter.StrokeWidthTolerance, c.ExpectedTolerance);
        EXPECT_EQ(letter.MeanLevel, 140.0);
        EXPECT_EQ(letter.LevelSpread, 90.0);
    }
    // Here 1072 is absent while 1070 and 1071 are given. An incomplete stroke width group is
    // reported as an internal error, not treated as an unreliable width.
    CTextLetter letter(Image::CreateRectRegion(CRect(0, 0, 10, 10)), 1);
    EXPECT_EQ(TestSupport::InternalErrorSource(
                  [&] { Image::TakeSpecialLetterFeatures(letter, {1070, 1071}, {0.6, 4.0}); }),
        "LetterClassifier");
}

// A classifier over the box area: class 0 (letter) below 1000 pixels, else 1.
CPtr<CClassifierWrapper> AreaClassifier(const TestSupport::CTempFolder& tree, const std::vector<int>& ids)
{
    // The training areas step by 100, so the model sees letters up to 900 and others from 1000.
    // The tests use boxes of 400 and 1600 pixels, well away from that border, and do not depend on
    // where exactly the trees split.
    VexML::CMemoryProblem problem(static_cast<int>(ids.size()), 2);
    for(int area = 100; area <= 4000; area += 100) {
        VexML::CFloatVector vector(static_cast<int>(ids.size()));
        // Entry 0 is the area, so the area id has to come first in the list. A second id such as
        // 1050 gets no training value here; it is listed so that the classifier computes the level
        // spread.
        vector.SetAt(0, static_cast<float>(area));
        problem.Add(vector, 1.0, area < 1000 ? 0 : 1);
    }
    VexML::CGradientBoost::CParams params;
    params.IterationsCount = 20;
    params.MaxTreeDepth = 2;
    StoreClassifierWrapper(tree.Path("area.icp"), ids, 2, VexML::CGradientBoost(params).Train(problem));
    // The storing function has returned, so its local file and archive are already closed and the
    // complete file can be read back.
    BObj::CFile file(tree.UPath("area.icp"), BObj::CFile::ModeRead);
    BObj::CArchive archive(file, BObj::CArchive::Loading);
    CPtr<CClassifierWrapper> wrapper(new CClassifierWrapper());
    wrapper->Serialize(archive);
    return wrapper;
}

// Dark squares on light: strong level spread.
CPtr<Image::IImage> SquaresImage()
{
    // Higher levels stand for more ink here, 220 on a ground of 20. The bounds are half open like
    // the boxes of the tests: CRect(10, 10, 30, 30) covers exactly the first square with 400
    // pixels, and CRect(50, 10, 90, 50) the second with 1600.
    return TestSupport::MakeGrayImage(200, 200, [](int x, int y) {
        return (x >= 10 && x < 30 && y >= 10 && y < 30) || (x >= 50 && x < 90 && y >= 10 && y < 50) ? 220 : 20;
    });
}

Image::CSearchPolygon WholeImage()
{
    Image::CSearchPolygon polygon;
    Image::MakeRectPolygon(polygon, CRect(0, 0, 200, 200));
    return polygon;
}

// Both classifiers learn the same area rule, but just one of them lists feature 1050. Without it
// the letter's spread stays at or below the floor of 25, and even a box of the letter class is
// refused.
TEST(LetterClassifier, WithoutTheLevelSpreadNoCandidateIsALetter)
{
    TestSupport::CTempFolder tree("letter-classifier");
    const CPtr<CClassifierWrapper> areaOnly = AreaClassifier(tree, {1001});
    const CPtr<CClassifierWrapper> withSpread = AreaClassifier(tree, {1001, 1050});
    for(const bool spread : {false, true}) {
        SCOPED_TRACE(spread);
        CTextLetters letters;
        letters.Add(CPtr<CTextLetter>(new CTextLetter(Image::CreateRectRegion(CRect(10, 10, 30, 30)), 1)));
        letters.Add(CPtr<CTextLetter>(new CTextLetter(Image::CreateRectRegion(CRect(50, 10, 90, 50)), 1)));
        CFrameLetterItems items;
        CLetterClassifier(spread ? *withSpread : *areaOnly).ClassifyLetters(letters, nullptr, SquaresImage().Ptr(),
            WholeImage(), items);
        // The Class field does not hold the training class number: the small box, trained as class
        // 0, shows 2 and the large one, trained as class 1, shows 1. A letter that was not
        // classified shows 0.
        EXPECT_EQ(letters[0]->Class, 2);
        EXPECT_EQ(letters[1]->Class, 1);
        EXPECT_EQ(letters[0]->Decision, spread ? 1 : 0);
        EXPECT_EQ(letters[1]->Decision, 0);
        EXPECT_EQ(letters[0]->LevelSpread > 25.0, spread);
        // Rejected letters leave an item as well, so the next frame can reuse a refusal just like
        // an acceptance. A fresh classification starts at age 0.
        ASSERT_EQ(items.Size(), 2);
        EXPECT_EQ(items[0].IsLetter, spread ? 1 : 0);
        EXPECT_EQ(items[0].Rect(), CRect(10, 10, 30, 30));
        EXPECT_EQ(items[0].PixelCount, 400);
        EXPECT_EQ(items[0].Age, 0);
    }
}

// A 20 x 20 square of level 20 + c on a background of 20: its level spread is
// c, and a letter needs a spread of at least 25.
TEST(LetterClassifier, LevelSpreadOfTwentyFiveIsEnough)
{
    TestSupport::CTempFolder tree("letter-classifier");
    const CPtr<CClassifierWrapper> wrapper = AreaClassifier(tree, {1001, 1050});
    for(const int contrast : {24, 25, 26}) {
        SCOPED_TRACE(contrast);
        const CPtr<Image::IImage> image = TestSupport::MakeGrayImage(200, 200, [contrast](int x, int y) {
            return x >= 10 && x < 30 && y >= 10 && y < 30 ? 20 + contrast : 20;
        });
        CTextLetters letters;
        letters.Add(CPtr<CTextLetter>(new CTextLetter(Image::CreateRectRegion(CRect(10, 10, 30, 30)), 1)));
        CFrameLetterItems items;
        CLetterClassifier(*wrapper).ClassifyLetters(letters, nullptr, image.Ptr(), WholeImage(), items);
        EXPECT_DOUBLE_EQ(letters[0]->LevelSpread, contrast);
        // The floor acts on the decision, not on the class. At a contrast of 24 the class is still
        // 2, but the decision is NotLetter; 25 and 26 give Letter.
        EXPECT_EQ(letters[0]->Class, 2);
        EXPECT_EQ(letters[0]->Decision, contrast >= 25 ? CTextLetter::Letter : CTextLetter::NotLetter);
    }
}

// Four letters in one call: one judged earlier, one outside the search polygon, one as large as
// the whole image, and one that is really classified. Just the last may change its class and leave
// an item.
TEST(LetterClassifier, SkipsJudgedOutsideAndOversizedLettersAndKeepsEarlierDoubts)
{
    TestSupport::CTempFolder tree("letter-classifier");
    const CPtr<CClassifierWrapper> wrapper = AreaClassifier(tree, {1001, 1050});
    CTextLetters letters;
    for(const CRect& r : {CRect(10, 10, 30, 30), CRect(150, 150, 170, 170), CRect(0, 0, 200, 201), CRect(50, 10, 90, 50)}) {
        letters.Add(CPtr<CTextLetter>(new CTextLetter(Image::CreateRectRegion(r), 1)));
    }
    // The preset state is what makes the classifier pass over this letter. Its box would otherwise
    // be of the letter class, so a Class still at 0 shows that it was left alone.
    letters[0]->ClassificationState = 2;   // judged before
    letters[3]->Decision = CTextLetter::Doubtful;   // promoted earlier, rejected now
    Image::CSearchPolygon polygon;
    Image::MakeRectPolygon(polygon, CRect(0, 0, 100, 100));
    // The image is 201 rows high so that the 200 x 201 letter lies within it.
    const CPtr<Image::IImage> image = TestSupport::MakeGrayImage(200, 201, [](int x, int y) {
        return x >= 50 && x < 90 && y >= 10 && y < 50 ? 220 : 20;
    });
    CFrameLetterItems items;
    CLetterClassifier(*wrapper).ClassifyLetters(letters, nullptr, image.Ptr(), polygon, items);
    for(int i = 0; i < 3; ++i) {
        EXPECT_EQ(letters[i]->Decision, 0) << i;
        EXPECT_EQ(letters[i]->Class, 0) << i;
    }
    EXPECT_EQ(letters[1]->ClassificationState, 0);
    EXPECT_EQ(letters[2]->ClassificationState, 0);
    EXPECT_EQ(letters[3]->Class, 1);
    // A rejection does not overwrite an earlier Doubtful. The class becomes 1, which shows that
    // the classifier did run, yet the decision stays as it was.
    EXPECT_EQ(letters[3]->Decision, CTextLetter::Doubtful);
    EXPECT_EQ(items.Size(), 1);
}

// Shared setup for letters judged against the items of a previous frame. The members initialise in
// declaration order, and the wrapper is stored in and read from the folder, so `tree` has to stay
// declared before `wrapper`.
class LetterClassifierMemory : public testing::Test {
protected:
    TestSupport::CTempFolder tree{"letter-classifier"};
    CPtr<CClassifierWrapper> wrapper = AreaClassifier(tree, {1001, 1050});
    // No converter is added to it, so remembered boxes keep their coordinates and the tests can
    // compare boxes by plain numbers.
    CPtr<Image::ICompoundCoordinatesConverter> identity =
        BObj::CreateObject<Image::ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
    Image::CFrameLetterGrid grid;

    // Classifies one 20 x 20 letter at (10, 10) of the squares image with the previous items.
    CPtr<CTextLetter> Judge(const CFrameLetterItems& previousItems, CFrameLetterItems& items)
    {
        // The grid is rebuilt on each call, so items of an earlier call cannot decide this one.
        // The width of 200 matches the squares image.
        grid.Build(previousItems, 200);
        CTextLetters letters;
        letters.Add(CPtr<CTextLetter>(new CTextLetter(Image::CreateRectRegion(CRect(10, 10, 30, 30)), 1)));
        // The struct takes the addresses of the fixture's grid and converter, which live until the
        // test ends and so outlast the call.
        const Image::CPreviousFrameLetters previous{&grid, identity.Ptr()};
        CLetterClassifier(*wrapper).ClassifyLetters(letters, &previous, SquaresImage().Ptr(), WholeImage(), items);
        return letters[0];
    }
};

// A matching item passes on its decision and is carried over with its age raised by one. At age 4
// it still decides, but no new item is written, so the next frame finds nothing to reuse and has
// to classify again. The numbers of an item are left, top, right, bottom, pixel count, IsLetter
// and age.
TEST_F(LetterClassifierMemory, MatchingItemsDecideAndAgeUpToFour)
{
    struct CCase {
        int IsLetter;
        int Age;
        int ExpectedDecision;
        int ExpectedItems;
    };
    // The value 0x100 is nonzero but has an empty low byte, and it is expected to count as not a
    // letter.
    for(const CCase& c : {CCase{0, 0, 0, 1}, CCase{1, 3, 1, 1}, CCase{0x100, 4, 0, 0}, CCase{1, 4, 1, 0}}) {
        SCOPED_TRACE(c.Age);
        CFrameLetterItems items;
        // Close enough: the box a pixel off, 20 more pixels than the 400.
        const CPtr<CTextLetter> letter = Judge({CFrameLetterItem{11, 10, 31, 31, 420, c.IsLetter, c.Age}}, items);
        // State 1 and a Class still at 0 show that the item decided and the classifier did not
        // run.
        EXPECT_EQ(letter->ClassificationState, 1);
        EXPECT_EQ(letter->Decision, c.ExpectedDecision);
        EXPECT_EQ(letter->Class, 0);
        ASSERT_EQ(items.Size(), c.ExpectedItems);
        if(c.ExpectedItems == 1) {
            // The new item takes the box and pixel count of the current letter, not those of the
            // remembered one (11, 10, 31, 31 and 420), so small offsets do not add up over the
            // frames.
            EXPECT_EQ(items[0].Rect(), CRect(10, 10, 30, 30));
            EXPECT_EQ(items[0].PixelCount, 400);
            EXPECT_EQ(items[0].Age, c.Age + 1);
        }
    }
}

TEST_F(LetterClassifierMemory, ItemsThatDoNotMatchLeaveTheLetterToTheClassifier)
{
    // Each remembered item says "not a letter", while the classifier accepts this square. A
    // decision of 1 therefore shows that the item was not used.
    const std::vector<CFrameLetterItems> previousItems = {
        {},                                          // no item at all
        {CFrameLetterItem{100, 100, 120, 120, 400, 0, 0}},   // its cell is elsewhere
        {CFrameLetterItem{10, 10, 36, 30, 520, 0, 0}},       // 6 columns wider than 20 / 4
        {CFrameLetterItem{10, 10, 30, 30, 505, 0, 0}},       // 105 pixels more than 505 / 5
    };
    for(size_t i = 0; i < previousItems.size(); ++i) {
        SCOPED_TRACE(i);
        CFrameLetterItems items;
        const CPtr<CTextLetter> letter = Judge(previousItems[i], items);
        EXPECT_EQ(letter->ClassificationState, 2);
        EXPECT_EQ(letter->Decision, 1);
        ASSERT_EQ(items.Size(), 1);
        EXPECT_EQ(items[0].Age, 0);
    }
}

TEST_F(LetterClassifierMemory, TheFirstMatchingItemOfTheCellWins)
{
    CFrameLetterItems items;
    // The two items have the same box but opposite decisions and different ages. The first gives
    // decision 0 and age 2 + 1 = 3; the second would give decision 1 and age 1.
    const CPtr<CTextLetter> letter = Judge(
        {CFrameLetterItem{10, 10, 30, 30, 400, 0, 2}, CFrameLetterItem{10, 10, 30, 30, 400, 1, 0}}, items);
    EXPECT_EQ(letter->Decision, 0);
    ASSERT_EQ(items.Size(), 1);
    EXPECT_EQ(items[0].Age, 3);
}

// The previous frame's 20 x 20 letter at (90, 90) seen by a camera that
// turned by 45 degrees about the letter's centre (100, 100), and the same
// with a perspective on top. In the current image the letter is the
// quadrilateral of the four mapped corners, about 28 x 28 pixels wide with
// about its 400 pixels; the remembered box carried by all four corners
// matches it. Two opposite corners alone would land one above the other
// and give a box of width 0, which no letter matches.
TEST_F(LetterClassifierMemory, RememberedBoxesFollowTurnsAndPerspectives)
{
    const double c = std::cos(std::numbers::pi / 4.0);
    const double s = std::sin(std::numbers::pi / 4.0);
    struct CCase {
        const char* What;
        double Matrix[9];
    };
    // The matrices are row by row. The shift keeps (100, 100) in place: 100c - 100s + 100 = 100.
    // In the second matrix the last row is 0.0004 times the first row plus (0, 0, 1), so the
    // divisor is 1 + 0.0004 x for the turned x, about 1.04 at the centre.
    const CCase cases[] = {
        {"turn", {c, -s, 100.0 - 100.0 * c + 100.0 * s, s, c, 100.0 - 100.0 * s - 100.0 * c, 0.0, 0.0, 1.0}},
        // The turn followed by the perspective (x, y, 1 + 0.0004 x).
        {"turn and perspective",
         {c, -s, 100.0 - 100.0 * c + 100.0 * s, s, c, 100.0 - 100.0 * s - 100.0 * c, 0.0004 * c, -0.0004 * s,
          1.0 + 0.0004 * (100.0 - 100.0 * c + 100.0 * s)}},
    };
    const auto creator =
        BObj::CreateObject<Image::ICoordinatesConvertersCreator>(u"Image.CoordinatesConvertersCreator");
    ASSERT_NE(creator, nullptr);
    for(const CCase& k : cases) {
        SCOPED_TRACE(k.What);
        const double* m = k.Matrix;
        BObj::CPoint seen[4];
        const CFPoint corners[4] = {CFPoint(90, 90), CFPoint(110, 90), CFPoint(110, 110), CFPoint(90, 110)};
        for(int i = 0; i < 4; ++i) {
            // Each corner is divided by its own w, which is 1 for the plain turn. There (90, 90)
            // goes to (100, 86) and (110, 110) to (100, 114), one straight above the other, while
            // the other two corners give the width from 86 to 114.
            const double w = m[6] * corners[i].x + m[7] * corners[i].y + m[8];
            seen[i] =
                BObj::CPoint(static_cast<int>(std::lround((m[0] * corners[i].x + m[1] * corners[i].y + m[2]) / w)),
                             static_cast<int>(std::lround((m[3] * corners[i].x + m[4] * corners[i].y + m[5]) / w)));
        }
        const CPtr<Image::IRegion> region = Image::CreateRegion();
        region->SetPolygon(seen, 4);
        // These checks stop the test if the drawn region is not the expected quadrilateral, since
        // a failed match would then say nothing about how the box is carried.
        ASSERT_NEAR(region->GetBoundingRect().Width(), 28, 2);
        ASSERT_NEAR(region->GetArea(), 400, 80);

        grid.Build({CFrameLetterItem{90, 90, 110, 110, 400, 1, 2}}, 200);
        // The converter leads from the previous frame to the current one, the same direction in
        // which the corners were mapped above.
        const CPtr<Image::ICoordinatesConverter> turned =
            creator->CreateProjectiveConverter(BObj::CSize(200, 200), BObj::CSize(200, 200), m);
        const Image::CPreviousFrameLetters previous{&grid, turned.Ptr()};
        CTextLetters letters;
        letters.Add(CPtr<CTextLetter>(new CTextLetter(region, 1)));
        CFrameLetterItems items;
        // The squares image is flat where this letter lies, so the classifier would find no level
        // spread and refuse it. A Letter decision can come just from the remembered item.
        CLetterClassifier(*wrapper).ClassifyLetters(letters, &previous, SquaresImage().Ptr(), WholeImage(), items);
        EXPECT_EQ(letters[0]->ClassificationState, 1);
        EXPECT_EQ(letters[0]->Decision, CTextLetter::Letter);
        ASSERT_EQ(items.Size(), 1);
        EXPECT_EQ(items[0].Age, 3);
        EXPECT_EQ(items[0].Rect(), region->GetBoundingRect());
    }
}

// Each remembered item at the edge of matching the 20 x 20 letter at (10, 10)
// of 400 pixels: half its area covered, 5 = 20 / 4 wider or taller, 100 =
// 500 / 5 more pixels; one step further it no longer matches. Thin letters
// overlapping by a single column or row match too.
TEST_F(LetterClassifierMemory, MatchingBoundsOfAreaSizeAndPixels)
{
    struct CCase {
        const char* What;
        CRect Letter;
        CFrameLetterItem Item;
        bool Matches;
    };
    // The item from 20 to 40 shares 10 x 20 = 200 of the letter's 400 pixels and matches; from 21
    // to 41 it shares 9 x 20 = 180 and does not. The size and pixel limits are inclusive in the
    // same way.
    const CCase cases[] = {
        {"half covered", CRect(10, 10, 30, 30), CFrameLetterItem{20, 10, 40, 30, 400, 1, 0}, true},
        {"less than half", CRect(10, 10, 30, 30), CFrameLetterItem{21, 10, 41, 30, 400, 1, 0}, false},
        {"5 wider", CRect(10, 10, 30, 30), CFrameLetterItem{10, 10, 35, 30, 400, 1, 0}, true},
        {"6 wider", CRect(10, 10, 30, 30), CFrameLetterItem{10, 10, 36, 30, 400, 1, 0}, false},
        {"5 taller", CRect(10, 10, 30, 30), CFrameLetterItem{10, 10, 30, 35, 400, 1, 0}, true},
        {"6 taller", CRect(10, 10, 30, 30), CFrameLetterItem{10, 10, 30, 36, 400, 1, 0}, false},
        {"100 of 500 pixels more", CRect(10, 10, 30, 30), CFrameLetterItem{10, 10, 30, 30, 500, 1, 0}, true},
        {"101 of 501 pixels more", CRect(10, 10, 30, 30), CFrameLetterItem{10, 10, 30, 30, 501, 1, 0}, false},
        // 2 x 10 letters one column apart: the common column holds 10 of the 20 pixels.
        {"one common column", CRect(10, 10, 12, 20), CFrameLetterItem{11, 10, 13, 20, 20, 1, 0}, true},
        {"one common row", CRect(10, 10, 20, 12), CFrameLetterItem{10, 11, 20, 13, 20, 1, 0}, true},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.What);
        grid.Build({c.Item}, 200);
        CTextLetters letters;
        letters.Add(CPtr<CTextLetter>(new CTextLetter(Image::CreateRectRegion(c.Letter), 1)));
        const Image::CPreviousFrameLetters previous{&grid, identity.Ptr()};
        CFrameLetterItems items;
        CLetterClassifier(*wrapper).ClassifyLetters(letters, &previous, SquaresImage().Ptr(), WholeImage(), items);
        // One item results either way, and its age tells the two apart: 0 + 1 = 1 from the
        // remembered item, 0 from a new classification.
        EXPECT_EQ(letters[0]->ClassificationState, c.Matches ? 1 : 2);
        ASSERT_EQ(items.Size(), 1);
        EXPECT_EQ(items[0].Age, c.Matches ? 1 : 0);
    }
}

TEST_F(LetterClassifierMemory, PreviousFrameWithoutConverterIsAnInternalError)
{
    CTextLetters letters;
    CFrameLetterItems items;
    // The letter array is empty, so the error has to be raised before any letter is looked at.
    const Image::CPreviousFrameLetters previous{&grid, nullptr};
    EXPECT_EQ(TestSupport::InternalErrorSource([&] {
        CLetterClassifier(*wrapper).ClassifyLetters(letters, &previous, SquaresImage().Ptr(), WholeImage(), items);
    }),
        "LetterClassifier");
}

TEST(FrameLetterGrid, FilesItemsUnderEveryCoveredCell)
{
    Image::CFrameLetterGrid grid;
    // Columns: the previous width over the 20-pixel cell, rounded up.
    for(const auto& [width, columns] : {std::pair{99, 5}, std::pair{100, 5}, std::pair{101, 6}, std::pair{120, 6}}) {
        // The cell count follows the width given to this call: 99 / 20 = 4.95 gives 5 columns and
        // 101 / 20 = 5.05 gives 6.
        grid.Build({}, width);
        EXPECT_EQ(grid.GetColumnsCount(), columns) << width;
    }
    // The item's last pixel column is 40, because the right edge 41 is exclusive, so it reaches
    // column 40 / 20 = 2. Its rows 5 to 19 stay in row 0.
    grid.Build({CFrameLetterItem{15, 5, 41, 20, 100, 1, 0}, CFrameLetterItem{60, 60, 60, 80, 0, 0, 0}}, 101);
    EXPECT_EQ(grid.GetColumnsCount(), 6);
    // Columns 0 .. 2 of row 0 (the bottom 20 is exclusive).
    for(const BObj::CPoint& p : {BObj::CPoint(0, 0), BObj::CPoint(39, 19), BObj::CPoint(40, 10)}) {
        // FindCell takes a pixel position, not a cell index, and gives null for a cell without
        // items.
        const CFrameLetterItems* cell = grid.FindCell(p);
        ASSERT_NE(cell, nullptr) << p.x;
        ASSERT_EQ(cell->Size(), 1);
        EXPECT_EQ((*cell)[0].Right, 41);
    }
    EXPECT_EQ(grid.FindCell(BObj::CPoint(60, 0)), nullptr);
    EXPECT_EQ(grid.FindCell(BObj::CPoint(10, 20)), nullptr);
    // An empty rectangle covers no cell.
    EXPECT_EQ(grid.FindCell(BObj::CPoint(60, 60)), nullptr);
    // Building again drops the earlier items; the cell at the origin was filled a moment ago.
    grid.Build({}, 101);
    EXPECT_EQ(grid.FindCell(BObj::CPoint(0, 0)), nullptr);
}

} // namespace
