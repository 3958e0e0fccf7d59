// The scene-text finder on rendered photos: the passes of each polarity
// mode, the shrunken search window with the letters along the main line, the
// frame memory, the central text rectangle, the classifier kept across runs
// and the runs it refuses.
#include "SceneTextFixture.h"
#include "ScenePhoto.h"
#include "support/ErrorChecks.h"
#include "text/TextOnNaturalScenesFinder.h"
#include "vexml/GradientBoost.h"
#include "vexml/Problem.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <functional>

namespace {

using BObj::CPtr;
using Image::CTextOnNaturalScenesFinder;
using Image::ITextOnNaturalScenesFinderParams;
using TextTests::CPhotoWord;
using TextTests::CQuadrilateral;

// Returns a new object on each call, so a test can change its settings without touching another's.
// The defaults leave polarity mode 2, which runs both passes, and put no bound on the candidates.
CPtr<ITextOnNaturalScenesFinderParams> DefaultParams()
{
    return BObj::CreateObject<ITextOnNaturalScenesFinderParams>(Image::TextOnNaturalScenesFinderParamsClassName);
}

// Gives the boxes of the latest run as bare corner arrays, the form in which the photo keeps its
// drawn words, so that found and drawn can be compared directly.
std::vector<CQuadrilateral> BoxQuads(const CTextOnNaturalScenesFinder& finder)
{
    Image::CWordBoxes boxes;
    finder.GetWordBoxes(boxes);
    std::vector<CQuadrilateral> quads;
    for(const CPtr<Image::CTextWordBoundingBox>& box : boxes) {
        quads.push_back({box->Corners[0], box->Corners[1], box->Corners[2], box->Corners[3]});
    }
    return quads;
}

// The drawn words of the photo, split by whether they are on plates.
std::vector<CQuadrilateral> WordsOf(const TextTests::CScenePhoto& photo, const std::vector<CPhotoWord>& words,
    bool onPlate)
{
    std::vector<CQuadrilateral> quads;
    // The two lists run in parallel: photo.Words[i] is the outline of words[i]. This holds as long
    // as the photo was rendered from the very list passed here.
    for(size_t i = 0; i < words.size(); ++i) {
        if(words[i].OnPlate == onPlate) {
            quads.push_back(photo.Words[i]);
        }
    }
    return quads;
}

// Stands for a scene that has not moved between frames: a point of the previous frame keeps its
// coordinates in the current one.
CPtr<Image::ICoordinatesConverter> IdentityConverter(const BObj::CSize& size)
{
    const auto creator =
        BObj::CreateObject<Image::ICoordinatesConvertersCreator>(u"Image.CoordinatesConvertersCreator");
    return creator->CreateIdentityConverter(size);
}

class TextOnNaturalScenesFinder : public TextTests::CSceneTextTest {
protected:
    void SetUp() override
    {
        TextTests::CSceneTextTest::SetUp();
        // A skip raised in the base SetUp returns from that function alone, so this one would
        // carry on and render without the check.
        if(!IsSkipped()) {
            photo = TextTests::RenderScenePhoto(640, 480, words, 0.0, font);
        }
    }

    // Laid out for the same 640 x 480 that SetUp renders; the two sizes must change together.
    // Tests also address the words by index: 1 to 3 form the line through the middle.
    const std::vector<CPhotoWord> words = TextTests::ScenePhotoWords(640, 480);
    TextTests::CScenePhoto photo;
};

TEST_F(TextOnNaturalScenesFinder, EachPolarityModeRunsItsPasses)
{
    struct CCase {
        int Mode;
        bool DarkPass;
        bool LightPass;
    };
    // Mode 0 looks for dark letters, mode 1 for light ones and mode 2 for both. Each case has its
    // own finder, so letters of an earlier mode cannot fill a list that should be empty.
    for(const CCase& c : {CCase{0, true, false}, CCase{1, false, true}, CCase{2, true, true}}) {
        SCOPED_TRACE(c.Mode);
        const CPtr<ITextOnNaturalScenesFinderParams> params = DefaultParams();
        params->SetPolarityMode(c.Mode);
        CTextOnNaturalScenesFinder finder;
        finder.Run(photo.Image.Ptr(), params, nullptr, nullptr);
        const CPtr<Image::CFrameLowLevelObjects>& frame = finder.GetCurrentFrameObjects();
        EXPECT_EQ(frame->ImageSize, BObj::CSize(640, 480));
        // Checked in both directions: a pass that ran must have left letters, and one that did not
        // run must have left none.
        EXPECT_EQ(frame->DarkLetterItems.IsEmpty(), !c.DarkPass);
        EXPECT_EQ(frame->LightLetterItems.IsEmpty(), !c.LightPass);
        std::vector<CQuadrilateral> expected;
        for(const bool onPlate : {false, true}) {
            // Words on plates belong to the light pass and the others to the dark one. In mode 1
            // the round for onPlate = false is skipped, so the plate words alone are expected.
            if(onPlate ? c.LightPass : c.DarkPass) {
                const std::vector<CQuadrilateral> passWords = WordsOf(photo, words, onPlate);
                expected.insert(expected.end(), passWords.begin(), passWords.end());
            }
        }
        TextTests::ExpectFoundWhereDrawn(BoxQuads(finder), expected);
        Image::CWordBoxes boxes;
        finder.GetWordBoxes(boxes);
        for(const CPtr<Image::CTextWordBoundingBox>& box : boxes) {
            // An inverted box must come from a light pass, so in mode 0 a single inverted box
            // fails here even if it lies on a drawn word.
            EXPECT_TRUE(box->IsInverted ? c.LightPass : c.DarkPass);
        }
        // An estimate that could not be made is -1, so this also shows that the run had enough
        // letters for one.
        EXPECT_GT(finder.GetTextSizeEstimate().TextSize, 5);
    }
}

TEST_F(TextOnNaturalScenesFinder, AShrunkenWindowJudgesTheLettersAlongTheMainLine)
{
    // Without a bound on the candidates the window stays the image: the simple path.
    const CPtr<ITextOnNaturalScenesFinderParams> params = DefaultParams();
    // One finder serves both runs, so the second must replace the window and boxes of the first.
    CTextOnNaturalScenesFinder finder;
    finder.Run(photo.Image.Ptr(), params, nullptr, nullptr);
    EXPECT_EQ(finder.GetSearchWindow(), BObj::CRect(0, 0, 640, 480));
    TextTests::ExpectFoundWhereDrawn(BoxQuads(finder), photo.Words);

    // Eight candidates shrink it about the middle of the line "Fresh bread
    // daily". Words must meet the window; "daily" reaches out of it and is
    // found whole, its letters outside judged in the band of the line.
    params->SetMaxCandidatesCount(8);
    finder.Run(photo.Image.Ptr(), params, nullptr, nullptr);
    const BObj::CRect window = finder.GetSearchWindow();
    EXPECT_LT(window.Width(), 320);
    const CQuadrilateral& bread = photo.Words[2];
    const CQuadrilateral& daily = photo.Words[3];
    // These two checks secure the setting for the last one. "daily" must stick out by more than 30
    // pixels, or finding it whole would prove nothing, and the word before "bread" must end left
    // of the window, or it would be expected too.
    EXPECT_GT(daily[1].x, window.right + 30.0);
    EXPECT_LT(photo.Words[1][1].x, window.left);
    TextTests::ExpectFoundWhereDrawn(BoxQuads(finder), {bread, daily});
}

TEST_F(TextOnNaturalScenesFinder, TextLinesAreKeptAndTheirBoxesCompletedOnlyWhenAsked)
{
    const CPtr<ITextOnNaturalScenesFinderParams> params = DefaultParams();
    params->SetBuildTextLines(true);
    CTextOnNaturalScenesFinder finder;
    finder.Run(photo.Image.Ptr(), params, nullptr, nullptr);
    ASSERT_FALSE(finder.GetTextLines().IsEmpty());
    // Every word is still boxed, alone or within a box of its line.
    const std::vector<CQuadrilateral> boxes = BoxQuads(finder);
    for(size_t i = 0; i < photo.Words.size(); ++i) {
        bool covered = false;
        for(const CQuadrilateral& box : boxes) {
            // A box may span a whole line, so matching boxes to words one to one would fail here.
            // One box has to cover 80 % of a word by itself; shares from several boxes are not
            // added up.
            covered = covered || TextTests::QuadrilateralIntersection(box, photo.Words[i])
                >= 0.8 * TextTests::QuadrilateralArea(photo.Words[i]);
        }
        EXPECT_TRUE(covered) << words[i].Text;
    }
    params->SetBuildTextLines(false);
    finder.Run(photo.Image.Ptr(), params, nullptr, nullptr);
    // The finder still held lines from the run before, so this shows that they are cleared and not
    // merely left unbuilt.
    EXPECT_TRUE(finder.GetTextLines().IsEmpty());
    TextTests::ExpectFoundWhereDrawn(BoxQuads(finder), photo.Words);
}

TEST_F(TextOnNaturalScenesFinder, RemembersTheLettersOfThePreviousFrame)
{
    CTextOnNaturalScenesFinder finder;
    finder.Run(photo.Image.Ptr(), DefaultParams(), nullptr, nullptr);
    // Held by a pointer of its own, because the next run gives the finder a new frame object while
    // this one serves as its memory.
    const CPtr<Image::CFrameLowLevelObjects> first = finder.GetCurrentFrameObjects();
    const std::vector<CQuadrilateral> firstBoxes = BoxQuads(finder);
    const auto countAged = [](const Image::CFrameLetterItems& items, int age) {
        int count = 0;
        for(const Image::CFrameLetterItem& item : items) {
            count += item.Age == age ? 1 : 0;
        }
        return count;
    };
    // Letters judged for the first time have age 0. Without any of them the checks on the next
    // frame would have nothing to remember.
    ASSERT_GT(countAged(first->DarkLetterItems, 0), 0);

    // The same scene as the next frame: every judged letter comes from the memory.
    finder.Run(photo.Image.Ptr(), DefaultParams(), IdentityConverter(BObj::CSize(640, 480)), first);
    const CPtr<Image::CFrameLowLevelObjects> second = finder.GetCurrentFrameObjects();
    EXPECT_NE(second, first);
    for(const Image::CFrameLetterItems* items : {&second->DarkLetterItems, &second->LightLetterItems}) {
        EXPECT_GT(items->Size(), 0);
        // A remembered letter is one frame older, 0 + 1 = 1. If the count of age 1 equals the size
        // of the list, no letter was judged afresh.
        EXPECT_EQ(countAged(*items, 1), items->Size());
    }
    TextTests::ExpectFoundWhereDrawn(BoxQuads(finder), photo.Words);

    // Frame objects of another size are dropped, converter or not.
    const CPtr<Image::CFrameLowLevelObjects> wider(new Image::CFrameLowLevelObjects(BObj::CSize(641, 480)));
    // The frame of the wrong size gets real letters; were it empty, finding no aged letters
    // afterwards would not show that it had been dropped.
    wider->DarkLetterItems = first->DarkLetterItems;
    finder.Run(photo.Image.Ptr(), DefaultParams(), nullptr, wider);
    // A letter taken over from this memory would have age 1, as in the second run.
    EXPECT_EQ(countAged(finder.GetCurrentFrameObjects()->DarkLetterItems, 1), 0);
    EXPECT_EQ(BoxQuads(finder).size(), firstBoxes.size());
}

TEST_F(TextOnNaturalScenesFinder, RefusesRunsItCannotDo)
{
    const CPtr<ITextOnNaturalScenesFinderParams> zoomed = DefaultParams();
    // The setter accepts 2, so the refusal has to come from Run.
    zoomed->SetZoomOutFactor(2);
    // Has the size of the photo, so it is not dropped like a frame of another size, and the
    // missing converter is what stops the run.
    const CPtr<Image::CFrameLowLevelObjects> sameSize(new Image::CFrameLowLevelObjects(BObj::CSize(640, 480)));
    CTextOnNaturalScenesFinder finder;
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"no parameters", [&] { finder.Run(photo.Image.Ptr(), nullptr, nullptr, nullptr); }},
        {"zoom-out factor 2", [&] { finder.Run(photo.Image.Ptr(), zoomed, nullptr, nullptr); }},
        {"no image", [&] { finder.Run(nullptr, DefaultParams(), nullptr, nullptr); }},
        {"previous frame without converter", [&] { finder.Run(photo.Image.Ptr(), DefaultParams(), nullptr, sameSize); }},
    };
    for(const auto& [what, action] : cases) {
        EXPECT_EQ(TestSupport::InternalErrorSource(action), "TextOnNaturalScenesFinder") << what;
    }
    const CPtr<ITextOnNaturalScenesFinderParams> regions = DefaultParams();
    // Kept out of the table because it fails differently: with a check error that has an
    // identifier, not an internal error that names its source.
    regions->SetUseRegionsClassifier(true);
    EXPECT_EQ(TestSupport::CheckErrorId([&] { finder.Run(photo.Image.Ptr(), regions, nullptr, nullptr); }),
        "ERR_TEXT_REGIONS_CLASSIFIER_UNAVAILABLE");
}

// Stores, in place of the letter classifier, one that takes no candidate for
// a letter: class 0 only for level spreads beyond any image's.
void StoreRejectingClassifier(const std::string& path)
{
    VexML::CMemoryProblem problem(1, 2);
    for(int spread = 0; spread <= 2000; spread += 50) {
        VexML::CFloatVector vector(1);
        // Spreads up to 1000 keep their value and get class 1; the rest are moved far up and get
        // class 0. So 1000 stays 1000, while 1050 becomes 101050, and a split anywhere in that gap
        // separates the classes.
        vector.SetAt(0, static_cast<float>(spread <= 1000 ? spread : 100000 + spread));
        problem.Add(vector, 1.0, spread <= 1000 ? 1 : 0);
    }
    VexML::CGradientBoost::CParams params;
    params.IterationsCount = 10;
    params.MaxTreeDepth = 2;
    TextTests::StoreClassifierWrapper(path, {1050}, 2, VexML::CGradientBoost(params).Train(problem));
}

TEST_F(TextOnNaturalScenesFinder, ASecondRunKeepsTheClassifierOfTheFirst)
{
    CTextOnNaturalScenesFinder finder;
    finder.Run(photo.Image.Ptr(), DefaultParams(), nullptr, nullptr);
    const std::vector<CQuadrilateral> found = BoxQuads(finder);
    // The replaced classifier yields no boxes, so an empty first result would make the comparison
    // below hold whichever classifier was used. It also stops the test before the file is moved.
    ASSERT_FALSE(found.empty());
    std::filesystem::rename(ClassifierPath(), ClassifierPath() + ".kept");
    StoreRejectingClassifier(ClassifierPath());
    // Must follow the swap and precede the next runs, so that a finder loading its classifier from
    // here on meets the new file.
    Image::ReleaseAnalysisPatternsManager();
    finder.Run(photo.Image.Ptr(), DefaultParams(), nullptr, nullptr);
    EXPECT_EQ(BoxQuads(finder).size(), found.size());
    // A new finder loads the file there is now.
    CTextOnNaturalScenesFinder another;
    another.Run(photo.Image.Ptr(), DefaultParams(), nullptr, nullptr);
    EXPECT_TRUE(BoxQuads(another).empty());
    // Puts the real classifier back over the rejecting one. The checks since the swap are EXPECT
    // and not ASSERT, so a failed one does not return before this line.
    std::filesystem::rename(ClassifierPath() + ".kept", ClassifierPath());
}

bool Includes(const BObj::CRect& rect, const CQuadrilateral& quad)
{
    // Corners are cut to whole pixels before the test, so 99.9 counts as 99. Each is tested alone,
    // so their order does not matter.
    for(const CFPoint& corner : quad) {
        if(!rect.PtInRect(BObj::CPoint(static_cast<int>(corner.x), static_cast<int>(corner.y)))) {
            return false;
        }
    }
    return true;
}

TEST_F(TextOnNaturalScenesFinder, CentralTextRectangleNeedsLettersInTheWindow)
{
    CTextOnNaturalScenesFinder finder;
    finder.Run(photo.Image.Ptr(), DefaultParams(), nullptr, nullptr);
    // Box count and text size are noted now, because the rectangle searches below use the same
    // finder, two of them on other images, and must not disturb them.
    const size_t boxes = BoxQuads(finder).size();
    const int textSize = finder.GetTextSizeEstimate().TextSize;

    // The whole image as the window: the line through the middle is in the rectangle.
    const BObj::CRect whole = finder.FindCentralTextRect(photo.Image.Ptr(), 1.0);
    for(int word = 1; word <= 3; ++word) {
        EXPECT_TRUE(Includes(whole, photo.Words[word]))
            << word << ": " << whole.left << ", " << whole.top << ", " << whole.right << ", " << whole.bottom;
    }
    // A quarter-size window around a lone letter, and around a word.
    for(const char* text : {"A", "HOUSE"}) {
        SCOPED_TRACE(text);
        const TextTests::CScenePhoto scene =
            TextTests::RenderScenePhoto(640, 480, {{text, 36, 262, 255, false}}, 0.0, font);
        const BObj::CRect rect = finder.FindCentralTextRect(scene.Image.Ptr(), 0.25);
        if(std::string(text) == "A") {
            // A lone letter has no neighbours to cluster with; the answer is then the all-zero
            // rectangle.
            EXPECT_EQ(rect, BObj::CRect(0, 0, 0, 0));
        } else {
            // Letters of the text size with neighbours, inside the word.
            const CQuadrilateral& word = scene.Words[0];
            EXPECT_FALSE(rect.IsRectEmpty());
            // The word's box is widened by a few pixels to allow for rounding and soft letter
            // edges. The found rectangle is passed as its four corners, in no particular order.
            EXPECT_TRUE(Includes(BObj::CRect(static_cast<int>(word[0].x) - 3, static_cast<int>(word[0].y) - 3,
                                     static_cast<int>(word[2].x) + 4, static_cast<int>(word[2].y) + 4),
                {CFPoint(rect.left, rect.top), CFPoint(rect.right, rect.bottom), CFPoint(rect.left, rect.bottom),
                    CFPoint(rect.right, rect.top)}))
                << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom;
        }
    }
    // The results of the run stay.
    EXPECT_EQ(BoxQuads(finder).size(), boxes);
    EXPECT_EQ(finder.GetTextSizeEstimate().TextSize, textSize);
}

} // namespace
