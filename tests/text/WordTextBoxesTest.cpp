// Word text boxes (base, mean and slanted side lines pushed out by 5
// pixels), word boxes made from words, and the removal of boxes both passes
// found at the same place.
#include "text/WordTextBoxes.h"
#include "toolset/ImageHelpers.h"
#include "geometry/PointArrayPolygons.h"
#include <gtest/gtest.h>
#include <cfloat>
#include <cmath>
#include <vector>

using namespace Image;

namespace {

// A completed letter: rows 0..19, row y from x0 + shift(y) over `width` pixels.
BObj::CPtr<CTextLetter> MakeLetter(int x0, int width, double slope)
{
    std::vector<BObj::CRect> rows;
    for(int y = 0; y < 20; ++y) {
        // The top row is shifted furthest and row 19 not at all, so a positive slope leans the
        // letter to the right. At 0.25 row 0 moves by lround(4.75) = 5 pixels.
        const int left = x0 + static_cast<int>(std::lround((19 - y) * slope));
        rows.emplace_back(left, y, left + width, y + 1);
    }
    const BObj::CPtr<IRegion> region = CreateRegion();
    region->FillFromRects(rows.data(), static_cast<int>(rows.size()));
    BObj::CPtr<CTextLetter> letter(new CTextLetter(region, 1));
    letter->Decision = CTextLetter::Letter;
    CompleteTextLetter(*letter);
    return letter;
}

// A word of letters 20 apart with its mean line at y = 0 and its base line
// at y = 19, marked as measured.
BObj::CPtr<CTextWordFragment> MakeWord(int letterCount, double slope, BObj::BYTE firstPass = 1)
{
    // The geometry is written by hand instead of being calculated, so tests know the exact lines.
    // letterCount must be positive, because the centre is a mean over the letters.
    BObj::CPtr<CTextWordFragment> word(new CTextWordFragment());
    CFPoint sum;
    for(int i = 0; i < letterCount; ++i) {
        word->Letters.Add(MakeLetter(20 * i, 10, slope));
        sum.x += word->Letters.Last()->Centre.x;
        sum.y += word->Letters.Last()->Centre.y;
    }
    word->Centre = CFPoint(sum.x / letterCount, sum.y / letterCount);
    word->MeanLine = word->AscenderLine = Zentrope::CLine2D(CFPoint(0, 0), CFPoint(1, 0));
    word->BaseLine = word->DescenderLine = Zentrope::CLine2D(CFPoint(0, 19), CFPoint(1, 19));
    word->MeanLine.Normalize(true);
    word->BaseLine.Normalize(true);
    word->MeanLetterWidth = 10;
    word->MeanLetterHeight = 20;
    word->IsFirstPass = firstPass;
    word->ArePropertiesComputed = 1;
    // ComputeWordTextBox throws for a word without this flag, which UnmeasuredWordIsRefused makes
    // use of.
    word->AreBaseLinesComputed = 1;
    return word;
}

void ExpectCorner(const CFPoint& expected, const CFPoint& corner)
{
    EXPECT_NEAR(expected.x, corner.x, 1e-9);
    EXPECT_NEAR(expected.y, corner.y, 1e-9);
}

// Zero when the lines are parallel; for normalised lines it is the sine of the angle between them,
// up to sign.
double Cross(const Zentrope::CLine2D& l1, const Zentrope::CLine2D& l2)
{
    return l1.a * l2.b - l1.b * l2.a;
}

} // namespace

TEST(WordTextBoxesTest, PickMinimumIndexPrefersWithinTheNearMinimalRun)
{
    // With tolerance 0.6, values up to 1.6 are near minimal, which makes indexes 1 to 3 one run. A
    // preferred index inside it wins; otherwise the result is 2, the middle. With tolerance 0.1
    // the 1.5 splits the run, so index 3 is cut off from the first minimum and 1 is returned even
    // when 3 is preferred.
    const std::vector<double> values = {3, 1, 1.5, 1, 4};
    struct CCase {
        double Tolerance;
        int Preferred;
        int Expected;
    };
    const CCase cases[] = {{0.6, 2, 2}, {0.6, 3, 3}, {0.6, 4, 2}, {0.6, -1, 2}, {0.1, -1, 1}, {0.1, 3, 1}};
    for(const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Tolerance << " " << c.Preferred);
        EXPECT_EQ(c.Expected, PickMinimumIndex(values, c.Tolerance, c.Preferred));
    }
    // An empty list has no minimum, and neither has one whose values all reach DBL_MAX; both throw
    // instead of returning an index.
    EXPECT_THROW(PickMinimumIndex({}, 1.0, 0), BObj::CInternalError);
    EXPECT_THROW(PickMinimumIndex({DBL_MAX, INFINITY}, 1.0, 0), BObj::CInternalError);
}

TEST(WordTextBoxesTest, ShearedWidthOfAVerticalStroke)
{
    // A stroke from (2, -10) to (2, 10) with a width of 3.
    const CLetterShearRecord record{{2000, 5000, 2000, 5000}, {-10, -10, 10, 10}};
    // The record's x values and the shear are in thousandths, its y values in whole pixels. A
    // shear of 1000 moves the ends of the 20 pixel tall stroke 20 apart, giving 3 + 20; a shear of
    // -100 moves them 2 apart, giving 3 + 2.
    EXPECT_EQ(3.0, GetShearedWidth(record, 0));
    EXPECT_EQ(23.0, GetShearedWidth(record, 1000));
    EXPECT_DOUBLE_EQ(5.0, GetShearedWidth(record, -100));
}

TEST(WordTextBoxesTest, UprightLettersGetAnUprightBoxFivePixelsOut)
{
    const auto word = MakeWord(3, 0.0);
    ComputeWordTextBox(*word);
    EXPECT_EQ(1, word->HasTextBox);
    // The corners run from the base line's left end to the mean line's left end, then to the mean
    // line's right end and back down to the base line.
    ASSERT_EQ(4, word->TextBoxQuadrangle.Size());
    // Pixels cover -0.5 .. 49.5 across and -0.5 .. 19.5 down.
    ExpectCorner({-5.5, 24.5}, word->TextBoxQuadrangle[0]);
    ExpectCorner({-5.5, -5.5}, word->TextBoxQuadrangle[1]);
    ExpectCorner({54.5, -5.5}, word->TextBoxQuadrangle[2]);
    ExpectCorner({54.5, 24.5}, word->TextBoxQuadrangle[3]);
}

TEST(WordTextBoxesTest, SlantedLettersGetSlantedSides)
{
    // Letters leaning right by a quarter pixel a row (about 14 degrees).
    const auto word = MakeWord(4, 0.25);
    ComputeWordTextBox(*word);
    // Corners 0 and 3 lie on the base line and 1 and 2 on the mean line, so each difference below
    // is the sideways run of one side over the box's height of 30. The tolerance leaves room for
    // rows that were rounded to whole pixels.
    const auto& box = word->TextBoxQuadrangle;
    // Each side runs along the slant: from base to mean about 30 · 0.25 to the right.
    EXPECT_NEAR(7.5, box[1].x - box[0].x, 1.5);
    EXPECT_NEAR(7.5, box[2].x - box[3].x, 1.5);
    // Every letter's hull lies in the box.
    for(const auto& letter : word->Letters) {
        // Hull vertices are stored in half pixels, so they are halved before being compared with
        // the box.
        for(const BObj::CPoint& vertex : letter->HullPolygon) {
            EXPECT_TRUE(Zentrope::IsPointInPolygon(CFPoint(vertex.x / 2.0, vertex.y / 2.0), box));
        }
    }
}

TEST(WordTextBoxesTest, OneLetterWordHasParallelSides)
{
    const auto word = MakeWord(1, 0.25);
    Zentrope::CLine2D left;
    Zentrope::CLine2D right;
    // A single letter has no neighbour to compare slants with, yet both sides must share one
    // direction. A vertical line has b = 0, while a normalised one leaning by a quarter pixel a
    // row has |b| of about 0.24, so the last check proves that the slant was followed.
    FindWordSideLines(*word, left, right);
    EXPECT_NEAR(0.0, Cross(left, right), 1e-12);
    EXPECT_GT(std::fabs(left.b), 0.1);
}

TEST(WordTextBoxesTest, UnmeasuredWordIsRefused)
{
    const auto word = MakeWord(2, 0.0);
    word->AreBaseLinesComputed = 0;
    EXPECT_THROW(ComputeWordTextBox(*word), BObj::CInternalError);
}

TEST(WordTextBoxesTest, WordsAndTextLinesGetTheSameBoxedCopies)
{
    BObj::CArray<BObj::CPtr<CTextWordFragment>> words;
    words.Add(MakeWord(2, 0.0));
    words.Add(MakeWord(3, 0.0));
    // Holding the old word keeps it alive after the array entry is replaced, so its address stays
    // distinct and its unchanged state can be checked.
    const BObj::CPtr<CTextWordFragment> original = words[1];
    BObj::CArray<CTextLineWords> lines;
    lines.Add(CTextLineWords{});
    lines[0].Words.Add(words[1]);
    ComputeWordTextBoxes(words, lines);
    EXPECT_NE(original.Ptr(), words[1].Ptr());
    // The list and the text line must end up with the same copy, not one each. The copy is
    // shallow: its letters are the original's.
    EXPECT_EQ(words[1].Ptr(), lines[0].Words[0].Ptr());
    EXPECT_EQ(1, words[1]->HasTextBox);
    EXPECT_EQ(0, original->HasTextBox);
    EXPECT_EQ(original->Letters[0].Ptr(), words[1]->Letters[0].Ptr());

    // A text line may only refer to words that are also in the word list; this new one is not, so
    // no boxed copy exists for it.
    lines[0].Words.Add(MakeWord(1, 0.0));
    EXPECT_THROW(ComputeWordTextBoxes(words, lines), BObj::CInternalError);
}

TEST(WordTextBoxesTest, WordBoxesCarryTheWordsGeometry)
{
    BObj::CArray<BObj::CPtr<CTextWordFragment>> words;
    // The last argument clears IsFirstPass, and the resulting box is expected to be inverted; the
    // word from the first pass gives one that is not.
    words.Add(MakeWord(2, 0.0, 0));
    words.Add(MakeWord(1, 0.0, 1));
    for(const auto& word : words) {
        // Boxes take over the word's four corners, so the quadrangle has to be computed before
        // MakeWordBoxes runs.
        ComputeWordTextBox(*word);
    }
    CWordBoxes boxes;
    CWordBoxMap map;
    MakeWordBoxes(words, boxes, map);
    ASSERT_EQ(2, boxes.Size());
    EXPECT_TRUE(boxes[0]->IsInverted);
    EXPECT_FALSE(boxes[1]->IsInverted);
    // The map is keyed by the word's address and hands back the very box that is in the list, not
    // an equal one.
    EXPECT_EQ(boxes[0].Ptr(), map.Get(words[0].Ptr()).Ptr());
    ExpectCorner(words[0]->TextBoxQuadrangle[2], boxes[0]->Corners[2]);
    EXPECT_EQ(20.0, boxes[0]->MeanLetterHeight);
    EXPECT_EQ(words[0]->BaseLine.c, boxes[0]->BaseLine.c);
    // Two rectangles of 10 x 20: their hulls are themselves.
    EXPECT_EQ(400, boxes[0]->Region->GetArea());

    // Any word whose quadrangle does not have four corners is refused; three are enough to trigger
    // it.
    words[1]->TextBoxQuadrangle.SetSize(3);
    EXPECT_THROW(MakeWordBoxes(words, boxes, map), BObj::CInternalError);
}

TEST(WordTextBoxesTest, OverlappingBoxesOfThePassesKeepTheLarger)
{
    // Builds an upright box directly, without a word. The region is the full rectangle, so its
    // area is width times height.
    const auto box = [](bool inverted, const BObj::CRect& rect) {
        BObj::CPtr<CTextWordBoundingBox> b(new CTextWordBoundingBox());
        b->Corners[0] = CFPoint(rect.left, rect.top);
        b->Corners[1] = CFPoint(rect.right, rect.top);
        b->Corners[2] = CFPoint(rect.right, rect.bottom);
        b->Corners[3] = CFPoint(rect.left, rect.bottom);
        b->IsInverted = inverted;
        b->Region = CreateRegion();
        b->Region->SetRect(rect);
        return b;
    };
    // The three groups lie far apart, so each is decided on its own. In the first, areas of 100
    // and 400 share 25 pixels and the larger stays; in the second, both have 400 and share 300,
    // and the one that stays is inverted and also comes first.
    CWordBoxes boxes;
    boxes.Add(box(true, {0, 0, 10, 10}));     // smaller than the gray box: goes
    boxes.Add(box(false, {5, 5, 25, 25}));    // kept
    boxes.Add(box(true, {100, 0, 120, 20}));  // ties with the gray box below: stays
    boxes.Add(box(false, {105, 0, 125, 20})); // goes
    boxes.Add(box(true, {300, 0, 310, 10}));  // meets nothing: stays
    // The addresses are noted before the call because removal shifts the indexes: survivors 1, 2
    // and 4 move to 0, 1 and 2 and must keep their order.
    const CTextWordBoundingBox* expected[] = {boxes[1].Ptr(), boxes[2].Ptr(), boxes[4].Ptr()};
    RemoveOverlappingBoxes(boxes);
    ASSERT_EQ(3, boxes.Size());
    for(int i = 0; i < 3; ++i) {
        EXPECT_EQ(expected[i], boxes[i].Ptr());
    }
}
