// The text size estimate from letters and words, the text size class, and
// the rectangle of clustered letters around a central window.
#include "text/TextSizeEstimate.h"
#include "toolset/ImageHelpers.h"
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace Image;

namespace {

// A completed, accepted letter whose pixels are the rectangles.
BObj::CPtr<CTextLetter> MakeLetter(const std::vector<BObj::CRect>& rects)
{
    const BObj::CPtr<IRegion> region = CreateRegion();
    region->FillFromRects(rects.data(), static_cast<int>(rects.size()));
    BObj::CPtr<CTextLetter> letter(new CTextLetter(region, 1));
    letter->Decision = CTextLetter::Letter;
    CompleteTextLetter(*letter);
    return letter;
}

BObj::CPtr<CTextLetter> Square(int x, int y, int side)
{
    return MakeLetter({BObj::CRect(x, y, x + side, y + side)});
}

// A word of three letters of the mean height whose letter boxes are
// `widthInHeights` heights wide.
BObj::CPtr<CTextWordFragment> MakeWord(double meanHeight, double widthInHeights)
{
    BObj::CPtr<CTextWordFragment> word(new CTextWordFragment());
    for(int i = 0; i < 3; ++i) {
        word->Letters.Add(Square(40 * i, 0, 5));
        word->LetterRects.Add(CFloatRect(0, 0, widthInHeights * meanHeight, meanHeight));
    }
    word->MeanLetterHeight = meanHeight;
    return word;
}

CTextLetters Squares(int count, int side)
{
    CTextLetters letters;
    for(int i = 0; i < count; ++i) {
        letters.Add(Square(30 * i, 0, side));
    }
    return letters;
}

} // namespace

TEST(TextSizeEstimateTest, TextSizeClassThresholds)
{
    struct CCase {
        int Size;
        bool Flag;
        TTextSizeClass Expected;
    };
    const CCase cases[] = {
        {-1, false, TSC_Unknown}, {-1, true, TSC_Unknown}, {9, false, TSC_Small},  {10, false, TSC_Normal},
        {10, true, TSC_Small},    {12, true, TSC_Small},   {13, true, TSC_Normal}, {35, false, TSC_Normal},
        {35, true, TSC_Normal},   {36, false, TSC_Large},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Size << (c.Flag ? " with a flag" : ""));
        CTextSizeEstimate joined{c.Size, static_cast<BObj::BYTE>(c.Flag ? 1 : 0), 0};
        EXPECT_EQ(c.Expected, GetTextSizeClass(joined));
        CTextSizeEstimate tall{c.Size, 0, static_cast<BObj::BYTE>(c.Flag ? 1 : 0)};
        EXPECT_EQ(c.Expected, GetTextSizeClass(tall));
    }
}

TEST(TextSizeEstimateTest, LetterSizeIsTheMeanOfTheLowerPercentiles)
{
    CTextLetters letters;
    // Sizes 14 down to 5: sorted, lo = 2 and hi = 3 pick the third smallest.
    for(int side = 14; side >= 5; --side) {
        letters.Add(Square(20 * side, 0, side));
    }
    BObj::BYTE joined = 1;
    EXPECT_EQ(7, EstimateLetterSize(letters, TLetterDimensions::BoundingRect, joined));
    EXPECT_EQ(0, joined);
    EXPECT_EQ(7, EstimateLetterSize(letters, TLetterDimensions::PrincipalAxes, joined));

    letters.SetSize(3);
    EXPECT_EQ(-1, EstimateLetterSize(letters, TLetterDimensions::BoundingRect, joined));
}

TEST(TextSizeEstimateTest, PrincipalAxesFollowATiltedStroke)
{
    // A diagonal bar of 12 pixels, one pixel thick: its bounding rectangle is
    // 12 x 12, along its axes it is long and thin.
    std::vector<BObj::CRect> pixels;
    for(int i = 0; i < 12; ++i) {
        pixels.emplace_back(i, i, i + 1, i + 1);
    }
    const auto bar = MakeLetter(pixels);
    const CLetterDimensions box = GetLetterDimensions(*bar, TLetterDimensions::BoundingRect);
    EXPECT_EQ(12, box.a);
    EXPECT_EQ(12, box.b);
    const CLetterDimensions axes = GetLetterDimensions(*bar, TLetterDimensions::PrincipalAxes);
    EXPECT_EQ(17, std::max(axes.a, axes.b));
    EXPECT_EQ(1, std::min(axes.a, axes.b));
}

// An upright rectangle's major axis runs along its longer side: the first
// dimension is the longer side, whichever of width and height it is, also
// for nearly square rectangles.
TEST(TextSizeEstimateTest, PrincipalAxesOfUprightRectangles)
{
    for(const auto& [width, height] : {std::pair{20, 16}, std::pair{16, 20}, std::pair{18, 17}, std::pair{17, 18}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        const CLetterDimensions axes =
            GetLetterDimensions(*MakeLetter({BObj::CRect(0, 0, width, height)}), TLetterDimensions::PrincipalAxes);
        EXPECT_EQ(std::max(width, height), axes.a);
        EXPECT_EQ(std::min(width, height), axes.b);
    }
}

TEST(TextSizeEstimateTest, SolidShapesAreThinOrMostlyFilled)
{
    struct CCase {
        CLetterDimensions Dimensions;
        int Pixels;
        bool Solid;
    };
    for(const CCase& c : {CCase{{3, 20}, 30, true}, CCase{{4, 20}, 40, false}, CCase{{20, 4}, 57, true},
                          CCase{{10, 10}, 70, false}, CCase{{10, 10}, 71, true}}) {
        EXPECT_EQ(c.Solid, IsSolidLetterShape(c.Dimensions, c.Pixels))
            << c.Dimensions.a << " x " << c.Dimensions.b << ", " << c.Pixels;
    }
}

// Letters of size 10 (T = 10) with one shape at the edge of each counting
// rule; the flag needs count > 3 and joined > max(1, min(7, count / 4)).
TEST(TextSizeEstimateTest, JoinedLetterCountAtItsBounds)
{
    struct CCase {
        const char* What;
        int Squares;
        std::vector<std::vector<BObj::CRect>> Shapes;
        BObj::BYTE Joined;
    };
    const CCase cases[] = {
        // 40 x 12 of 270 pixels: small = 1.2 T is still measured, k = floor(40 / 12) = 3; count 7, joined 3.
        {"a blob 1.2 T thick", 4, {{BObj::CRect(0, 100, 40, 105), BObj::CRect(0, 105, 10, 112)}}, 1},
        // 40 x 13: thicker than 1.2 T, not counted; count 4, joined 0.
        {"a blob 1.3 T thick", 4, {{BObj::CRect(0, 100, 40, 105), BObj::CRect(0, 105, 10, 113)}}, 0},
        // A solid 8 x 15 (big = 1.5 T) counts 1 and a 25 x 10 blob of 150 pixels k = 2: count 8, joined 2 <= 2.
        {"a solid letter 1.5 T long",
         5,
         {{BObj::CRect(0, 100, 8, 115)}, {BObj::CRect(0, 200, 25, 205), BObj::CRect(0, 205, 5, 210)}},
         0},
        // The solid one 16 long is not counted: count 7, joined 2 > 1.
        {"a solid letter 1.6 T long",
         5,
         {{BObj::CRect(0, 100, 8, 116)}, {BObj::CRect(0, 200, 25, 205), BObj::CRect(0, 205, 5, 210)}},
         1},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.What);
        CTextLetters letters = Squares(c.Squares, 10);
        for(const std::vector<BObj::CRect>& shape : c.Shapes) {
            letters.Add(MakeLetter(shape));
        }
        BObj::BYTE joined = 2;
        EXPECT_EQ(10, EstimateLetterSize(letters, TLetterDimensions::BoundingRect, joined));
        EXPECT_EQ(c.Joined, joined);
    }
}

// A 40 x 10 blob among letters of size 10 counts as four joined letters
// unless it is solid (more than 70 % filled); a solid long blob is not counted.
TEST(TextSizeEstimateTest, LongBlobsCountAsJoinedLetters)
{
    struct CCase {
        int LowerWidth;
        BObj::BYTE Joined;
    };
    // 250 pixels: 40 x 5 over 10 x 5; 300 pixels: 40 x 5 over 20 x 5.
    for(const CCase c : {CCase{10, 1}, CCase{20, 0}}) {
        CTextLetters letters = Squares(10, 10);
        letters.Add(MakeLetter({BObj::CRect(0, 100, 40, 105), BObj::CRect(0, 105, c.LowerWidth, 110)}));
        BObj::BYTE joined = 2;
        EXPECT_EQ(10, EstimateLetterSize(letters, TLetterDimensions::BoundingRect, joined));
        EXPECT_EQ(c.Joined, joined);
    }
}

TEST(TextSizeEstimateTest, WordAndLetterEstimatesCombine)
{
    const CTextLetters letters = Squares(5, 12);
    const CTextLetters none;
    struct CCase {
        const char* Name;
        CTextLetters Letters;
        double WordHeight;
        CTextSizeEstimate Expected;
    };
    // The words have wide letter boxes (their flag is set); the square letters do not.
    const CCase cases[] = {
        {"tall words", letters, 30, {12, 0, 1}},
        {"words near the letters' size", letters, 14, {12, 1, 0}},
        // 20 is more than 1.3 but not 1.8 times 12: the letters' flag, and the words are not tall.
        {"words between the two factors", letters, 20, {12, 0, 0}},
        {"three letters", Squares(3, 12), 30, {30, 1, 0}},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CTextWords words;
        words.Add(MakeWord(c.WordHeight, 2.0));
        const CTextSizeEstimate estimate = EstimateTextSize(c.Letters, none, words);
        EXPECT_EQ(c.Expected.TextSize, estimate.TextSize);
        EXPECT_EQ(c.Expected.HasJoinedLetters, estimate.HasJoinedLetters);
        EXPECT_EQ(c.Expected.HasTallWords, estimate.HasTallWords);
    }
    const CTextSizeEstimate lettersOnly = EstimateTextSize(none, letters, CTextWords());
    EXPECT_EQ(12, lettersOnly.TextSize);
    EXPECT_EQ(-1, EstimateTextSize(none, none, CTextWords()).TextSize);
}

TEST(TextSizeEstimateTest, TextRectIsTheUnionOfClusteredLetters)
{
    // Five letters of 10 in a row, 12 apart, and a stray one far away; every
    // letter of the row has two other centres within 30 pixels.
    CTextLetters row;
    for(int i = 0; i < 5; ++i) {
        row.Add(Square(100 + 12 * i, 100, 10));
    }
    row.Add(Square(600, 600, 10));
    const CTextLetters none;
    EXPECT_TRUE(FindTextRectInWindow(row, none, BObj::CRect(0, 0, 800, 800)) == BObj::CRect(100, 100, 158, 110));
    // The clustered letters must meet the window twice.
    EXPECT_TRUE(FindTextRectInWindow(none, row, BObj::CRect(100, 100, 113, 110)) == BObj::CRect(100, 100, 158, 110));
    EXPECT_TRUE(FindTextRectInWindow(row, none, BObj::CRect(100, 100, 110, 110)).IsRectNull());

    // Letters one per corner have no neighbours.
    CTextLetters corners;
    for(const BObj::CPoint& p :
        {BObj::CPoint(0, 0), BObj::CPoint(700, 0), BObj::CPoint(0, 700), BObj::CPoint(700, 700)}) {
        corners.Add(Square(p.x, p.y, 10));
    }
    EXPECT_TRUE(FindTextRectInWindow(corners, none, BObj::CRect(0, 0, 800, 800)).IsRectNull());
    // One letter: no size estimate.
    EXPECT_TRUE(FindTextRectInWindow(Squares(1, 10), none, BObj::CRect(0, 0, 800, 800)).IsRectNull());
}

TEST(TextSizeEstimateTest, ClusteredLettersCountCentresInAHalfOpenSquare)
{
    // A 7 x 7 grid of letters of 2 pixels with the text size 5: the query
    // square reaches k = 15 to the left and top (inclusive) and stops short
    // of 15 to the right and bottom. Grid spacing 15: a letter sees itself
    // and its neighbours to the left, above and above-left, so only the
    // letters of neither the first row nor the first column keep three
    // centres. Spacing 14: the neighbours on all sides count, so even a
    // corner letter has three more; spacing 16: none.
    struct CCase {
        int Spacing;
        bool (*Kept)(int column, int row);
    };
    const CCase cases[] = {
        {15, [](int column, int row) { return column > 0 && row > 0; }},
        {14, [](int, int) { return true; }},
        {16, [](int, int) { return false; }},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "spacing " << c.Spacing);
        CTextLetters letters;
        CTextLetters expected;
        for(int row = 0; row < 7; ++row) {
            for(int column = 0; column < 7; ++column) {
                letters.Add(Square(100 + c.Spacing * column, 100 + c.Spacing * row, 2));
                if(c.Kept(column, row)) {
                    expected.Add(letters.Last());
                }
            }
        }
        CTextLetters kept;
        KeepClusteredLetters(letters, 5, kept);
        ASSERT_EQ(expected.Size(), kept.Size());
        for(int i = 0; i < kept.Size(); ++i) {
            EXPECT_EQ(expected[i], kept[i]) << i;
        }
    }

    // Letters on one spot count each other: two are not enough, three are.
    for(const int copies : {2, 3}) {
        CTextLetters letters;
        for(int i = 0; i < copies; ++i) {
            letters.Add(Square(50, 50, 2));
        }
        CTextLetters kept;
        KeepClusteredLetters(letters, 5, kept);
        EXPECT_EQ(copies == 3 ? 3 : 0, kept.Size());
    }
}
