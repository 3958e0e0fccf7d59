// The letter candidates stage: the search-window fit, the size band, the
// region-of-interest and polygon filters, the promotion of rejected letters,
// and candidates of both sources on words drawn in both polarities.
#include "RenderedGlyphs.h"
#include "support/ErrorChecks.h"
#include "text/LetterCandidates.h"
#include "toolset/ImageHelpers.h"
#include <gtest/gtest.h>
#include <set>

namespace {

using BObj::CPtr;
using BObj::CRect;
using Image::CCandidateRegions;
using Image::CTextLetter;
using Image::CTextLetters;

// Keeps the order of the rectangles, so a test can refer to a region by the index of its
// rectangle.
CCandidateRegions RectRegions(const std::vector<CRect>& rects)
{
    CCandidateRegions regions;
    for(const CRect& r : rects) {
        regions.Add(Image::CreateRectRegion(r));
    }
    return regions;
}

// 100 letter-sized candidates at the centre of a 1000 x 1000 image, which meet every window.
std::vector<CRect> CentralCandidates()
{
    return std::vector<CRect>(100, CRect(490, 490, 510, 510));
}

// Holds sizes first and then the corner, unlike CRect with its four edges; StepRect converts
// between them.
struct CWindowStep {
    int Width;
    int Height;
    int Left;
    int Top;
};

// The shrinking steps of a 1000 x 1000 window with thr 1.3 and a maximum of 100.
const std::vector<CWindowStep> windowSteps = {{1000, 800, 0, 100}, {832, 640, 84, 180}, {666, 512, 167, 244},
    {533, 410, 233, 295}, {426, 328, 287, 336}, {341, 262, 329, 369}, {273, 250, 363, 375}};

// For example, the step {832, 640, 84, 180} is the rectangle from (84, 180) to (916, 820).
CRect StepRect(const CWindowStep& s)
{
    return CRect(s.Left, s.Top, s.Left + s.Width, s.Top + s.Height);
}

TEST(FitSearchWindow, ShrinksAThousandSquareDownToAQuarterOfItsHeight)
{
    // With the one added below there are 101 candidates, all inside even the smallest window. The
    // count therefore never falls to the maximum of 100, and only the size limit can end the
    // shrinking.
    std::vector<CRect> rects = CentralCandidates();
    rects.emplace_back(495, 495, 505, 505);
    CRect window(0, 0, 1000, 1000);
    Image::FitSearchWindow(RectRegions(rects), CRect(0, 0, 1000, 1000), 100, false, window);
    // The last step is 273 x 250. Another fifth off the height of 262 would give 210, but it stops
    // at 250, a quarter of the image's 1000.
    EXPECT_EQ(window, StepRect(windowSteps.back()));
}

// One more candidate at the corner of each window stops the fit right after the step that leaves it out.
TEST(FitSearchWindow, GoesThroughEveryStep)
{
    CRect previous(0, 0, 1000, 1000);
    for(const CWindowStep& step : windowSteps) {
        SCOPED_TRACE(step.Width);
        std::vector<CRect> rects = CentralCandidates();
        // The extra candidate lies in the previous window and outside the next. In the first round
        // it is at (0, 0, 10, 10) and the step to the rows 100 to 900 drops it: 101 candidates
        // become 100, which the maximum allows, so the fit stops there.
        rects.emplace_back(previous.left, previous.top, previous.left + 10, previous.top + 10);
        CRect window(0, 0, 1000, 1000);
        Image::FitSearchWindow(RectRegions(rects), CRect(0, 0, 1000, 1000), 100, false, window);
        EXPECT_EQ(window, StepRect(step));
        // Moved on only after the check, so that the next extra candidate sits in the corner of
        // the window just reached and survives all the steps up to it.
        previous = StepRect(step);
    }
}

TEST(FitSearchWindow, LeavesTheWindowWhenNotAskedOrNotNeeded)
{
    const CRect image(0, 0, 1000, 1000);
    std::vector<CRect> many = CentralCandidates();
    many.resize(300, CRect(490, 490, 510, 510));
    struct CCase {
        const char* Name;
        int Max;
        size_t Count;
        CRect Window;
    };
    // Three separate reasons to stop at once: a negative maximum, a count of 300 below the maximum
    // of 301, and a window of 250 x 250 that is already a quarter of the image although it holds
    // too many candidates.
    for(const CCase& c : {CCase{"no limit", -1, 300, image}, CCase{"fewer than the maximum", 301, 300, image},
            CCase{"within a quarter", 100, 300, CRect(400, 400, 650, 650)}}) {
        SCOPED_TRACE(c.Name);
        CRect window = c.Window;
        Image::FitSearchWindow(RectRegions(std::vector<CRect>(many.begin(), many.begin() + c.Count)), image, c.Max,
            false, window);
        EXPECT_EQ(window, c.Window);
    }
}

TEST(FitSearchWindow, WithVerticalTextUsesTheLowerAspectThreshold)
{
    std::vector<CRect> rects = CentralCandidates();
    rects.emplace_back(0, 0, 10, 10);
    CRect window(0, 0, 1000, 1000);
    // Ratio 1 lies within [0.8, 2]: both sides shrink.
    Image::FitSearchWindow(RectRegions(rects), CRect(0, 0, 1000, 1000), 100, true, window);
    // Both sides go from 1000 to 800, leaving a margin of 100 all round. Without vertical text the
    // first step would keep the full width and cut only the height.
    EXPECT_EQ(window, CRect(100, 100, 900, 900));
}

TEST(LetterCandidates, LetterSizeBand)
{
    struct CCase {
        int Width;
        int Height;
        bool Expected;
    };
    // The larger side decides, in either direction: 10 to 200 pixels pass, while 9 and 201 fail. A
    // smaller side of 5 does no harm.
    for(const CCase& c : {CCase{9, 9, false}, CCase{10, 5, true}, CCase{5, 10, true}, CCase{201, 20, false},
            CCase{20, 201, false}, CCase{200, 200, true}}) {
        SCOPED_TRACE(testing::Message() << c.Width << " x " << c.Height);
        // The offset of (3, 4) keeps the edges different from the sizes, so a check that used the
        // right or bottom edge by mistake would fail at 200.
        EXPECT_EQ(Image::IsOfLetterSize(*Image::CreateRectRegion(CRect(3, 4, 3 + c.Width, 4 + c.Height))), c.Expected);
    }
}

TEST(LetterCandidates, RegionOfInterestMustCoverMoreThanThreeQuarters)
{
    // The region of interest is the left 75 columns; the candidates cover
    // 100 of 100, 50 of 100, 30 of 40 (exactly three quarters), 90 of 100 pixels.
    CCandidateRegions regions = RectRegions({CRect(0, 0, 10, 10), CRect(70, 0, 80, 10), CRect(72, 0, 76, 10),
        CRect(66, 0, 76, 10)});
    // The filter changes the list in place, so the original is kept to show that the survivors are
    // the same regions in their old order. The third one, at exactly three quarters, must go.
    const CCandidateRegions before = regions;
    Image::KeepRegionsInRegionOfInterest(regions, *Image::CreateRectRegion(CRect(0, 0, 75, 100)));
    EXPECT_EQ(regions, (CCandidateRegions{before[0], before[3]}));
}

CPtr<CTextLetter> RectLetter(const CRect& rect, int decision, int pixelRows = -1)
{
    CRect r = rect;
    if(pixelRows > 0) {
        r.bottom = r.top + pixelRows;
    }
    CPtr<CTextLetter> letter(new CTextLetter(Image::CreateRectRegion(r), 1));
    if(pixelRows > 0) {
        // A frame: the full rectangle's box with only a few pixels.
        letter->Region->UniteWithRect(CRect(rect.right - 1, rect.bottom - 1, rect.right, rect.bottom));
    }
    letter->Decision = decision;
    return letter;
}

TEST(LetterCandidates, PolygonKeepsLettersWithAnyCornerInside)
{
    Image::CSearchPolygon polygon;
    Image::MakeRectPolygon(polygon, CRect(10, 10, 50, 50));
    // The corners run from the top left to the right and then down, clockwise on the screen.
    EXPECT_EQ(polygon, (Image::CSearchPolygon{{10, 10}, {50, 10}, {50, 50}, {10, 50}}));
    CTextLetters letters;
    letters.Add(RectLetter(CRect(0, 0, 30, 30), 1));    // only the bottom-right corner inside
    letters.Add(RectLetter(CRect(60, 60, 70, 70), 1));  // outside
    letters.Add(RectLetter(CRect(0, 0, 100, 100), 1));  // around the polygon: no corner inside
    letters.Add(RectLetter(CRect(20, 20, 30, 30), 1));  // inside
    // The pointers are taken before the filter closes the gaps in the list, after which the old
    // indexes no longer apply.
    const CPtr<CTextLetter> across = letters[0];
    const CPtr<CTextLetter> inside = letters[3];
    Image::KeepLettersInPolygon(letters, polygon);
    ASSERT_EQ(letters.Size(), 2);
    EXPECT_EQ(letters[0], across);
    EXPECT_EQ(letters[1], inside);
}

TEST(LetterCandidates, PromotesRejectedLettersOfTheAcceptedSize)
{
    CTextLetters letters;
    letters.Add(RectLetter(CRect(0, 0, 20, 10), 1));     // side 20, 200 pixels
    letters.Add(RectLetter(CRect(0, 0, 30, 30), 1));     // side 30, 900 pixels
    letters.Add(RectLetter(CRect(0, 0, 16, 5), 0));      // side 16 = 0.8 · 20: promoted
    letters.Add(RectLetter(CRect(0, 0, 15, 15), 0));     // side 15: too small
    letters.Add(RectLetter(CRect(0, 0, 36, 36), 0));     // side 36 = 1.2 · 30, 1296 pixels: promoted
    letters.Add(RectLetter(CRect(0, 0, 37, 3), 0));      // side 37: too large
    letters.Add(RectLetter(CRect(0, 0, 25, 25), 2));     // doubtful stays doubtful
    // The accepted sides of 20 and 30 give a band from 16 to 36 with both ends included, and 15
    // and 37 just miss it. A promoted letter gets 2, the doubtful decision, and not 1, so it stays
    // distinct from the accepted ones.
    const std::vector<int> expected = {1, 1, 2, 0, 2, 0, 2};
    Image::PromoteLettersOfTextSize(letters);
    for(int i = 0; i < letters.Size(); ++i) {
        EXPECT_EQ(letters[i]->Decision, expected[static_cast<size_t>(i)]) << i;
    }
}

TEST(LetterCandidates, PromotionNeedsAnAcceptedLetter)
{
    CTextLetters letters;
    letters.Add(RectLetter(CRect(0, 0, 20, 20), 0));
    // A doubtful letter gives no size to go by, so the rejected one of the very same size stays at
    // 0.
    letters.Add(RectLetter(CRect(0, 0, 20, 20), 2));
    Image::PromoteLettersOfTextSize(letters);
    EXPECT_EQ(letters[0]->Decision, 0);
    EXPECT_EQ(letters[1]->Decision, 2);
    // An empty list has no accepted size either and must pass without an error.
    CTextLetters none;
    Image::PromoteLettersOfTextSize(none);
}

TEST(LetterCandidates, LettersFollowTheCandidates)
{
    const CCandidateRegions regions = RectRegions({CRect(0, 0, 12, 12), CRect(20, 0, 32, 12)});
    CTextLetters letters;
    // A leftover letter, which must be replaced and not kept in front of the two new ones.
    letters.Add(RectLetter(CRect(0, 0, 5, 5), 1));
    Image::MakeCandidateLetters(regions, 0, letters);
    ASSERT_EQ(letters.Size(), 2);
    for(int i = 0; i < 2; ++i) {
        // The letter refers to the candidate's own region and starts out rejected and
        // unclassified, with its index equal to the candidate's.
        EXPECT_EQ(letters[i]->Region, regions[i]);
        EXPECT_EQ(letters[i]->Index, i);
        EXPECT_EQ(letters[i]->Polarity, 0);
        EXPECT_EQ(letters[i]->Decision, 0);
        EXPECT_EQ(letters[i]->ClassificationState, 0);
    }
}

TEST(LetterCandidates, AnUnknownMethodIsAnInternalError)
{
    const CPtr<Image::IImage> image = TestSupport::MakeGrayImage(20, 20, [](int, int) { return 0; });
    CCandidateRegions regions;
    // Method 2 is neither of the two sources, and the error must name this stage.
    EXPECT_EQ(TestSupport::InternalErrorSource([&] { Image::FindCandidateRegions(image.Ptr(), 2, regions); }),
        "LetterCandidates");
}

// One run of the parameterized test: the source of the candidates and whether the word is dark on
// light.
struct CPolarityCase {
    int Method;
    bool DarkInk;
};

class LetterCandidatesOnDrawnWords : public testing::TestWithParam<CPolarityCase> {};

// The pass of polarity 1 runs on the gray image, the pass of polarity 0 on its
// inverse: the pass that matches the ink's polarity finds every character,
// the other one none.
TEST_P(LetterCandidatesOnDrawnWords, ThePassOfTheInksPolarityFindsEveryCharacter)
{
    const std::string font = TextTests::FindWordFont();
    if(font.empty()) {
        GTEST_SKIP() << "no DejaVu font installed";
    }
    const CPolarityCase c = GetParam();
    const std::string text = "Text";
    const TextTests::CDrawnWord drawn = TextTests::DrawWord(text, c.DarkInk, font);
    // The inverse is drawn anew with the opposite ink and the same text and font, so the character
    // positions in `drawn.Word` serve for both images.
    const CPtr<Image::IImage> inverse = TextTests::DrawWord(text, !c.DarkInk, font).Image;
    for(const int polarity : {1, 0}) {
        SCOPED_TRACE(polarity);
        Image::CLetterCandidatesSettings settings;
        settings.Method = c.Method;
        const CRect imageRect(0, 0, drawn.Word.Width, drawn.Word.Height);
        // The search takes the window by reference and may shrink it, so each pass starts again
        // from the whole image.
        CRect window = imageRect;
        CTextLetters letters;
        Image::FindLetterCandidates(polarity == 1 ? drawn.Image.Ptr() : inverse.Ptr(), settings,
            static_cast<BObj::BYTE>(polarity), imageRect, window, letters);
        // A set, because several candidates may fall on one character, and it must count once.
        std::set<int> found;
        for(const CPtr<CTextLetter>& letter : letters) {
            EXPECT_EQ(letter->Polarity, polarity);
            const int character = TextTests::DrawnCharacterOf(*letter->Region, drawn.Word);
            // A negative number means that the region matches no drawn character. Regions outside
            // the size band are left out too, so specks and the ground do not count as finds.
            if(character >= 0 && Image::IsOfLetterSize(*letter->Region)) {
                found.insert(character);
            }
        }
        // For light ink the pass of polarity 0 matches: it gets the inverse, where the word is
        // dark on light, just as the pass of polarity 1 does for dark ink.
        const bool matches = (polarity == 1) == c.DarkInk;
        EXPECT_EQ(found.size(), matches ? text.size() : 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(BothSourcesBothPolarities, LetterCandidatesOnDrawnWords,
    testing::Values(CPolarityCase{Image::LCM_StableRegions, true}, CPolarityCase{Image::LCM_StableRegions, false},
        CPolarityCase{Image::LCM_FastBinarization, true}, CPolarityCase{Image::LCM_FastBinarization, false}),
    [](const testing::TestParamInfo<CPolarityCase>& info) {
        // The test framework accepts only letters, digits and underscores in these names and needs
        // them unique, so both parameters are spelled out, as in StableRegionsDarkOnLight.
        return std::string(info.param.Method == Image::LCM_StableRegions ? "StableRegions" : "FastBinarization")
            + (info.param.DarkInk ? "DarkOnLight" : "LightOnDark");
    });

} // namespace
