// Letter selection before the words build, the text band through a shrunken
// search window, and the words build with its central rectangle.
#include "InkLetters.h"
#include "WordRenderer.h"
#include "support/TestImages.h"
#include "text/LetterSelection.h"
#include "toolset/ImageHelpers.h"
#include "geometry/PointArrayPolygons.h"
#include <gtest/gtest.h>

namespace {

using BObj::CPtr;
using BObj::CRect;
using Image::CTextLetter;
using Image::CTextLetters;

// Builds a letter over a filled rectangle with just the decision set. It does not call
// CompleteTextLetter, so completion and stroke widths found on such a letter later come from the
// code under test.
CPtr<CTextLetter> RectLetter(const CRect& rect, int decision)
{
    CPtr<CTextLetter> letter(new CTextLetter(Image::CreateRectRegion(rect), 1));
    letter->Decision = decision;
    return letter;
}

// Three letters, one of each decision, go in; the letter and the doubtful one must come out in
// input order, with the rejected one between them dropped.
TEST(SelectLetters, KeepsLettersAndDoubtsCompletedWithStrokeWidths)
{
    CTextLetters in;
    in.Add(RectLetter(CRect(0, 0, 10, 20), CTextLetter::Letter));
    in.Add(RectLetter(CRect(30, 0, 34, 20), CTextLetter::NotLetter));
    in.Add(RectLetter(CRect(50, 0, 56, 20), CTextLetter::Doubtful));
    // Only the doubtful letter gets a stroke width beforehand, so one run covers both the measured
    // case (first letter) and the preset case.
    in[2]->StrokeWidth = 2.5;
    in[2]->StrokeWidthTolerance = 0.7;
    CTextLetters out;
    // The output starts with an unrelated letter. The expected size of 2 holds only if earlier
    // contents are discarded and not appended to.
    out.Add(RectLetter(CRect(0, 0, 5, 5), CTextLetter::Letter));
    Image::SelectLetters(in, out);
    ASSERT_EQ(out.Size(), 2);
    EXPECT_EQ(out[0], in[0]);
    EXPECT_EQ(out[1], in[2]);
    for(const CPtr<CTextLetter>& letter : out) {
        EXPECT_EQ(letter->IsCompleted, 1);
        EXPECT_GT(letter->StrokeWidth, 0.0);
    }
    // The expected width and tolerance come from measuring the same region directly, so exact
    // equality is right here; a tolerance that differs from the measured one fails too.
    double tolerance = 0.0;
    EXPECT_EQ(out[0]->StrokeWidth, Image::EstimateStrokeWidth(in[0]->Region.Ptr(), tolerance));
    EXPECT_EQ(out[0]->StrokeWidthTolerance, tolerance);
    // Set by the classifier: kept.
    EXPECT_EQ(out[1]->StrokeWidth, 2.5);
    EXPECT_EQ(out[1]->StrokeWidthTolerance, 0.7);
}

TEST(SelectLetters, OnlyRejectedLettersGiveNone)
{
    CTextLetters in;
    in.Add(RectLetter(CRect(0, 0, 10, 20), CTextLetter::NotLetter));
    in.Add(RectLetter(CRect(30, 0, 40, 20), CTextLetter::NotLetter));
    CTextLetters out;
    Image::SelectLetters(in, out);
    EXPECT_EQ(out.Size(), 0);
}

TEST(TextBand, MarginIsTwiceTheLetterSizeOrATenthOfTheWindow)
{
    struct CCase {
        int LetterSide;
        int Count;
        CRect Window;
        int Expected;
    };
    // The larger value wins: letters of 10 give 2 · 10 = 20 against 400 / 10 = 40, so 40; letters
    // of 30 give 60 against 40, so 60. Without letters only the window counts. In the 25 x 24
    // window a tenth is about 2, so the letters' 20 stands.
    for(const CCase& c : {CCase{10, 100, CRect(0, 0, 400, 400), 40}, CCase{30, 100, CRect(0, 0, 400, 400), 60},
            CCase{0, 0, CRect(0, 0, 400, 400), 40}, CCase{10, 3, CRect(0, 0, 25, 24), 20}}) {
        SCOPED_TRACE(c.Expected);
        CTextLetters first;
        CTextLetters second;
        // Letters alternate between the two lists, so a count of 3 puts two in the first and one
        // in the second.
        for(int i = 0; i < c.Count; ++i) {
            (i % 2 == 0 ? first : second).Add(RectLetter(CRect(0, 0, c.LetterSide, c.LetterSide), 1));
        }
        EXPECT_EQ(Image::TextBandMargin(first, second, c.Window), c.Expected);
    }
    // Sizes 10 and 11 average 10.5: rounded up to 11.
    CTextLetters mixed;
    // The mean is rounded before it is doubled: 2 · 11 = 22, where doubling 10.5 directly would
    // give 21.
    mixed.Add(RectLetter(CRect(0, 0, 10, 10), 1));
    mixed.Add(RectLetter(CRect(0, 0, 11, 11), 1));
    EXPECT_EQ(Image::TextBandMargin(mixed, {}, CRect(0, 0, 10, 10)), 22);
}

TEST(FindWords, CentralRectangle)
{
    EXPECT_EQ(Image::CentralWordsRect(CRect(0, 0, 1000, 800), CRect(0, 0, 1000, 800), 1.0), CRect(0, 0, 1000, 800));
    // Half of 1000 x 800 is 500 x 400 around the centre (500, 400), hence 250..750 by 200..600.
    // The window of the next case lies wholly inside that rectangle, so it comes back unchanged.
    EXPECT_EQ(Image::CentralWordsRect(CRect(0, 0, 1000, 800), CRect(0, 0, 1000, 800), 0.5), CRect(250, 200, 750, 600));
    // No larger than the search window.
    EXPECT_EQ(Image::CentralWordsRect(CRect(0, 0, 1000, 800), CRect(300, 300, 700, 500), 0.5),
        CRect(300, 300, 700, 500));
}

// Draws one word afresh for each test and keeps its letters together with the gray image they lie
// in. Both come from the same rendering, so region coordinates are valid in the image.
class LettersOfADrawnWord : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string font = TextTests::FindWordFont();
        if(font.empty()) {
            // A skip raised in SetUp also keeps the test body from running, so no test sees an
            // empty word.
            GTEST_SKIP() << "no DejaVu font installed";
        }
        word = TextTests::RenderWord("Hamburger", 40, 0.0, 600, 200, CFPoint(120.5, 114.5), font);
        std::vector<int> labels;
        letters = TextTests::MakeInkLetters(word.Labels, word.Width, word.Height, labels);
        image = TestSupport::MakeGrayImage(word.Width, word.Height, word.Pixels);
    }

    TextTests::CRenderedWord word;
    CTextLetters letters;
    CPtr<Image::IImage> image;
};

TEST_F(LettersOfADrawnWord, TheBandRunsAlongTheLineAcrossTheImage)
{
    // The window holds the middle of the word; the other letters lie outside it.
    const CRect window(200, 60, 400, 140);
    Image::CSearchPolygon band;
    Image::CSearchPolygon wideBand;
    // Asserted, because on failure the polygons hold the plain window and image, and the checks
    // below would measure those instead.
    ASSERT_TRUE(Image::FindTextBand(letters, {}, image, window, {}, band, wideBand));
    const CRect bandBox = Zentrope::GetBoundingRect(band);
    EXPECT_EQ(bandBox.left, 0);
    EXPECT_EQ(bandBox.right, word.Width);
    // The band is as high as the window and the letters, the wide band taller by the margin on each side.
    EXPECT_LE(bandBox.top, 60);
    EXPECT_GE(bandBox.bottom, 140);
    // The window is 80 rows high, so the band may exceed it by fewer than 20 rows.
    EXPECT_LT(bandBox.Height(), 100);
    const CRect wideBox = Zentrope::GetBoundingRect(wideBand);
    const int margin = Image::TextBandMargin(letters, {}, window);
    EXPECT_LE(wideBox.top, bandBox.top - margin + 2);
    EXPECT_GE(wideBox.bottom, bandBox.bottom + margin - 2);
    for(const CPtr<CTextLetter>& letter : letters) {
        const CRect box = letter->Region->GetBoundingRect();
        EXPECT_TRUE(Zentrope::IsPointInPolygon(box.CenterPoint(), band)) << box.left;
    }
}

TEST(RebuildLetters, DotsJoinTheirStems)
{
    const std::string font = TextTests::FindWordFont();
    if(font.empty()) {
        GTEST_SKIP() << "no DejaVu font installed";
    }
    const TextTests::CRenderedWord word = TextTests::RenderWord("mini", 40, 0.0, 180, 90, CFPoint(19.5, 64.5), font);
    std::vector<int> labels;
    CTextLetters letters = TextTests::MakeInkLetters(word.Labels, word.Width, word.Height, labels);
    // The four characters start as six pieces, since each "i" has its dot as a separate letter.
    // This count makes sure there is something to join before the in-place rebuild brings it down
    // to 4.
    ASSERT_EQ(letters.Size(), 6);
    Image::RebuildLetters(letters);
    EXPECT_EQ(letters.Size(), 4);
}

TEST(TextBand, WithoutAMainDirectionTheWindowAndTheImage)
{
    const CPtr<Image::IImage> image = TestSupport::MakeGrayImage(300, 200, [](int, int) { return 20; });
    Image::CSearchPolygon band;
    Image::CSearchPolygon wideBand;
    // A false result still fills both polygons, so a caller can search with them either way: the
    // window as the band, the whole image as the wide band.
    EXPECT_FALSE(Image::FindTextBand({}, {}, image, CRect(100, 50, 200, 150), {}, band, wideBand));
    // Corners are expected from the top left through top right and bottom right to bottom left.
    EXPECT_EQ(band, (Image::CSearchPolygon{{100, 50}, {200, 50}, {200, 150}, {100, 150}}));
    EXPECT_EQ(wideBand, (Image::CSearchPolygon{{0, 0}, {300, 0}, {300, 200}, {0, 200}}));
}

TEST_F(LettersOfADrawnWord, WordsAndTextLinesOnlyWhenAsked)
{
    for(const bool lines : {true, false}) {
        SCOPED_TRACE(lines);
        Image::CWordSearchSettings settings;
        settings.BuildTextLines = lines;
        BObj::CArray<BObj::CPtr<Image::CTextWordFragment>> words;
        BObj::CArray<Image::CTextLineWords> textLines;
        // Two stale entries are placed in the output first: the run with lines must replace them
        // by one line, and the run without must leave the array empty.
        textLines.SetSize(2);
        Image::FindWords(letters, {}, image, CRect(0, 0, word.Width, word.Height), settings, words, textLines);
        ASSERT_EQ(words.Size(), 1);
        EXPECT_EQ(words[0]->Letters.Size(), letters.Size());
        if(lines) {
            // Guards the access to the first line below; the single word must also appear in that
            // line.
            ASSERT_EQ(textLines.Size(), 1);
            EXPECT_EQ(textLines[0].Words.Size(), 1);
        } else {
            EXPECT_EQ(textLines.Size(), 0);
        }
    }
}

} // namespace
