// Fragment properties of letters made from rectangles, the direction and
// orientation indexes, and the letter caches.
#include "text/AdvancedWordBaseLineFinder.h"
#include "text/TextWordFragmentPropertiesCalculator.h"
#include "toolset/ImageHelpers.h"
#include "support/TestImages.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>
#include <string>

namespace {

using BObj::CPtr;
using Image::CTextLetter;
using Image::CTextWordFragment;

// Radians in one degree, so that 0.4 * Degree below reads as an angle of 0.4 degrees.
constexpr double Degree = std::numbers::pi / 180.0;

// Builds a letter from a filled rectangle whose right and bottom edges are exclusive: CRect(10,
// 20, 14, 30) covers columns 10 to 13 and rows 20 to 29. The default stroke width of -1 stands for
// a width that was not measured, and the calculator leaves such a letter out of the mean.
CPtr<CTextLetter> RectLetter(const BObj::CRect& rect, double strokeWidth = -1.0, double tolerance = 0.0)
{
    CPtr<CTextLetter> letter(new CTextLetter(Image::CreateRectRegion(rect), 1));
    letter->StrokeWidth = strokeWidth;
    letter->StrokeWidthTolerance = tolerance;
    // Completion gives the letter its hull. Without it CalculateProperties refuses the fragment,
    // as BrokenPreconditionsFail shows.
    Image::CompleteTextLetter(*letter);
    return letter;
}

// Keeps the letters in the order given and computes nothing, so a test can pass them out of
// reading order. The fragment shares the letters with the caller, and a polarity set on them later
// is seen by both.
CPtr<CTextWordFragment> FragmentOf(std::initializer_list<CPtr<CTextLetter>> letters)
{
    CPtr<CTextWordFragment> fragment(new CTextWordFragment);
    for(const CPtr<CTextLetter>& letter : letters) {
        fragment->Letters.Add(letter);
    }
    return fragment;
}

// Without an image the calculator can still compute properties and letter rectangles, which come
// from geometry alone. CalculateBaseLines needs the image.
CPtr<Image::CTextWordFragmentPropertiesCalculator> NewCalculator(const CPtr<Image::IImage>& image = nullptr)
{
    return CPtr<Image::CTextWordFragmentPropertiesCalculator>(new Image::CTextWordFragmentPropertiesCalculator(image));
}

TEST(DirectionIndexes, RoundAndWrap)
{
    // A direction index is the angle in degrees plus 180, rounded and wrapped at 360: -180 degrees
    // gives 0, 0 gives 180, and 180 gives 360, which wraps to 0.
    EXPECT_EQ(Image::AngleToDirectionIndex(-std::numbers::pi), 0);
    EXPECT_EQ(Image::AngleToDirectionIndex(0.0), 180);
    EXPECT_EQ(Image::AngleToDirectionIndex(std::numbers::pi), 0);
    // Slightly below -180 degrees is accepted as long as it rounds to index 0: -180.4 + 180 =
    // -0.4. At -180.6 the sum of -0.6 rounds to -1, and that is an error rather than a wrap to
    // 359.
    EXPECT_EQ(Image::AngleToDirectionIndex(-std::numbers::pi - 0.4 * Degree), 0);
    EXPECT_EQ(Image::AngleToDirectionIndex(0.3 * Degree), 180);
    EXPECT_THROW(Image::AngleToDirectionIndex(-std::numbers::pi - 0.6 * Degree), BObj::CInternalError);
    // The way back subtracts the 180 again: 270 - 180 = 90 degrees. Indexes end at 359, so 360 is
    // refused and not taken as 0.
    EXPECT_DOUBLE_EQ(Image::DirectionIndexToAngle(270), std::numbers::pi / 2);
    EXPECT_THROW(Image::DirectionIndexToAngle(360), BObj::CInternalError);

    // Orientations ignore which way a line points, so they repeat after 180 degrees: 179.6 rounds
    // to 180 and wraps to 0, and -91 becomes -91 + 180 = 89. Negative angles wrap here instead of
    // failing.
    EXPECT_EQ(Image::AngleToOrientationIndex(-0.1 * Degree), 0);
    EXPECT_EQ(Image::AngleToOrientationIndex(90.4 * Degree), 90);
    EXPECT_EQ(Image::AngleToOrientationIndex(179.6 * Degree), 0);
    EXPECT_EQ(Image::AngleToOrientationIndex(-91 * Degree), 89);
    EXPECT_DOUBLE_EQ(Image::OrientationIndexToAngle(45), std::numbers::pi / 4);
    EXPECT_THROW(Image::OrientationIndexToAngle(180), BObj::CInternalError);
}

TEST(LetterCaches, StoreReplaceAndKeepTheirLetters)
{
    // A raw pointer does not count as a reference, so the count checked after the block is that of
    // the caches alone.
    CTextLetter* raw = nullptr;
    const CPtr<Image::CLettersSurroundingRectsCache> rects(new Image::CLettersSurroundingRectsCache);
    const CPtr<Image::CLettersProfilesCache> profiles(new Image::CLettersProfilesCache);
    const CPtr<Image::CLettersBoundariesCache> boundaries(new Image::CLettersBoundariesCache);
    {
        const CPtr<CTextLetter> letter = RectLetter(BObj::CRect(0, 0, 2, 2));
        raw = letter.Ptr();
        rects->SetRect(letter, 5, CFloatRect(1, 2, 3, 4));
        // A second rectangle under the same letter and index replaces the first. It must not take
        // another reference to the letter, or the count of 3 below would be 4.
        rects->SetRect(letter, 5, CFloatRect(0, 0, 1, 1));
        profiles->SetProfile(letter, 7,
                             CPtr<Image::CLetterProfileAtGivenDirection>(new Image::CLetterProfileAtGivenDirection));
        BObj::CArray<Image::CLetterBoundaryRecord> records;
        records.Add(Image::CLetterBoundaryRecord{BObj::CPoint(1, 1), 0.0, -1.0});
        boundaries->SetBoundaries(letter, records);
    }
    // The caches hold the letter alive.
    EXPECT_EQ(raw->RefCount(), 3);
    // Lookups go by the letter's address together with the index, so the raw pointer is enough.
    // Index 6 was not stored, and asking for it is an error, not an empty rectangle; callers have
    // to ask HasRect first.
    EXPECT_TRUE(rects->HasRect(raw, 5));
    EXPECT_FALSE(rects->HasRect(raw, 6));
    EXPECT_EQ(rects->GetRect(raw, 5), CFloatRect(0, 0, 1, 1));
    EXPECT_THROW(rects->GetRect(raw, 6), BObj::CInternalError);
    EXPECT_TRUE(profiles->HasProfile(raw, 7));
    EXPECT_FALSE(profiles->HasProfile(raw, 8));
    EXPECT_THROW(profiles->GetProfile(raw, 8), BObj::CInternalError);
    EXPECT_TRUE(boundaries->HasLetter(raw));
    EXPECT_EQ(boundaries->GetBoundaries(raw).Size(), 1);
    // A null letter was not stored either, and it gets the same error as an unknown one.
    EXPECT_THROW(boundaries->GetBoundaries(nullptr), BObj::CInternalError);
}

TEST(FragmentProperties, OneLetter)
{
    const CPtr<CTextWordFragment> fragment = FragmentOf({RectLetter(BObj::CRect(10, 20, 14, 30))});
    NewCalculator()->CalculateProperties(fragment);
    EXPECT_EQ(fragment->ArePropertiesComputed, 1);
    // The centre is taken over pixel centres: columns 10 to 13 average 11.5 and rows 20 to 29
    // average 24.5.
    EXPECT_EQ(fragment->Centre, CFPoint(11.5, 24.5));
    // A single letter gives no direction, so the main line is the horizontal through the centre: 0
    // * x + 1 * y - 24.5 = 0.
    EXPECT_EQ(fragment->MainLine.a, 0.0);
    EXPECT_EQ(fragment->MainLine.b, 1.0);
    EXPECT_EQ(fragment->MainLine.c, -24.5);
    EXPECT_EQ(fragment->Angle, 0.0);
    ASSERT_EQ(fragment->LetterRects.Size(), 1);
    // Pixel squares: 4 wide, 10 high, around the centre.
    EXPECT_EQ(fragment->LetterRects[0], CFloatRect(-2, -5, 2, 5));
    // The quadrangle is in image coordinates, with pixels reaching half a unit around their
    // centres. Corner 0 is the centre plus the rectangle's left top, (11.5 - 2, 24.5 - 5), and
    // corner 2 lies opposite.
    EXPECT_EQ(fragment->BoundingQuadrangle[0], CFPoint(9.5, 19.5));
    EXPECT_EQ(fragment->BoundingQuadrangle[2], CFPoint(13.5, 29.5));
    // One letter has no neighbour pair, so gap and pitch are 0 and nothing is divided by a pair
    // count of zero.
    EXPECT_EQ(fragment->MeanGap, 0.0);
    EXPECT_EQ(fragment->MeanPitch, 0.0);
    EXPECT_EQ(fragment->MeanLetterWidth, 4.0);
    EXPECT_EQ(fragment->MeanLetterHeight, 10.0);
    // With no measured stroke width in the fragment the mean stays at -1, while the spread is 0.
    EXPECT_EQ(fragment->MeanStrokeWidth, -1.0);
    EXPECT_EQ(fragment->StrokeWidthSpread, 0.0);
}

TEST(FragmentProperties, OverlapGapsPitchAndReadingOrder)
{
    // Along the line the letters span 0 to 10, 7 to 17 and 22 to 32: the first two overlap by 3,
    // and the last two are 5 apart. The third has no measured stroke width.
    const CPtr<CTextLetter> first = RectLetter(BObj::CRect(0, 0, 10, 10), 2.0, 1.0);
    const CPtr<CTextLetter> second = RectLetter(BObj::CRect(7, 0, 17, 10), 4.0, 1.0);
    const CPtr<CTextLetter> third = RectLetter(BObj::CRect(22, 0, 32, 10));
    // Given right to left.
    const CPtr<CTextWordFragment> fragment = FragmentOf({third, second, first});
    // A marker value; the end of the test checks that the calculation did not overwrite it.
    fragment->LetterSetHash = 99;
    NewCalculator()->CalculateProperties(fragment);
    ASSERT_EQ(fragment->Letters.Size(), 3);
    // CalculateProperties sorts the fragment's own array into reading order, and LetterRects
    // follows the sorted order. An index that a caller took before the call may mean another
    // letter afterwards.
    EXPECT_EQ(fragment->Letters[0].Ptr(), first.Ptr());
    EXPECT_EQ(fragment->Letters[1].Ptr(), second.Ptr());
    EXPECT_EQ(fragment->Letters[2].Ptr(), third.Ptr());
    EXPECT_NEAR(fragment->Angle, 0.0, 1e-12);
    EXPECT_NEAR(fragment->LetterRects[1].left - fragment->LetterRects[0].right, -3.0, 1e-9);
    // Gaps -3 and 5 over two neighbour pairs.
    EXPECT_NEAR(fragment->MeanOverlap, 1.5, 1e-9);
    EXPECT_NEAR(fragment->MeanGap, 2.5, 1e-9);
    EXPECT_NEAR(fragment->MaxGap, 5.0, 1e-9);
    // Pitch is measured between letter centres, at 4.5, 11.5 and 26.5: steps of 7 and 15, mean 11.
    EXPECT_NEAR(fragment->MeanPitch, 11.0, 1e-9);
    EXPECT_NEAR(fragment->CentreDeviation, 0.0, 1e-9);
    // Widths 2 and 4: mean 3, spread max(sqrt(2) / 2, 1).
    EXPECT_DOUBLE_EQ(fragment->MeanStrokeWidth, 3.0);
    EXPECT_DOUBLE_EQ(fragment->StrokeWidthSpread, 1.0);
    EXPECT_NEAR(fragment->BoundingRect.Width(), 32.0, 1e-9);
    // Any letter's rectangle in the fragment's frame, as the properties compute it.
    const CPtr<Image::CTextWordFragmentPropertiesCalculator> calculator = NewCalculator();
    // CalculateLetterRect works in the frame of a fragment whose properties are already computed,
    // so its result can be compared directly with LetterRects.
    const CFloatRect rect = calculator->CalculateLetterRect(second, *fragment);
    EXPECT_NEAR(rect.left, fragment->LetterRects[1].left, 1e-12);
    EXPECT_NEAR(rect.bottom, fragment->LetterRects[1].bottom, 1e-12);
    // The letter need not belong to the fragment. This one starts at 40, and the third letter ends
    // at 32, which leaves 8 between them.
    const CFloatRect outside = calculator->CalculateLetterRect(RectLetter(BObj::CRect(40, 2, 44, 6)), *fragment);
    EXPECT_NEAR(outside.left - fragment->LetterRects[2].right, 8.0, 1e-9);
    EXPECT_NEAR(outside.Height(), 4.0, 1e-9);
    // The calculation leaves the creator's fields alone.
    EXPECT_EQ(fragment->LetterSetHash, 99u);
    // The test did not set Index, so -1 is the value of a new fragment, and the calculation keeps
    // it.
    EXPECT_EQ(fragment->Index, -1);
}

TEST(FragmentProperties, VerticalWordsRunDownTheFrame)
{
    const CPtr<CTextWordFragment> fragment =
        FragmentOf({RectLetter(BObj::CRect(0, 30, 8, 38)), RectLetter(BObj::CRect(0, 0, 8, 8))});
    NewCalculator()->CalculateProperties(fragment);
    // The main line keeps b >= 0: a vertical line has (a, b) = (±1, 0).
    EXPECT_NEAR(std::fabs(fragment->Angle), std::numbers::pi / 2, 1e-9);
    // The gap is measured down the column, from row 8 to row 30.
    EXPECT_NEAR(fragment->MeanGap, 22.0, 1e-9);
    EXPECT_NEAR(fragment->MeanLetterWidth, 8.0, 1e-9);
}

TEST(FragmentProperties, BrokenPreconditionsFail)
{
    const CPtr<Image::CTextWordFragmentPropertiesCalculator> calculator = NewCalculator();
    // An empty fragment is an error; there is no centre or line to compute from it.
    EXPECT_THROW(calculator->CalculateProperties(CPtr<CTextWordFragment>(new CTextWordFragment)), BObj::CInternalError);
    // A letter never completed has no hull and so no rectangle.
    const CPtr<CTextLetter> bare(new CTextLetter(Image::CreateRectRegion(BObj::CRect(0, 0, 3, 3)), 1));
    EXPECT_THROW(calculator->CalculateProperties(FragmentOf({bare})), BObj::CInternalError);
    // Text lines need two letters and the image.
    const CPtr<CTextWordFragment> two =
        FragmentOf({RectLetter(BObj::CRect(0, 0, 10, 10)), RectLetter(BObj::CRect(12, 0, 22, 10))});
    // This call succeeds without an image, so the refusal that follows belongs to
    // CalculateBaseLines.
    calculator->CalculateProperties(two);
    EXPECT_THROW(calculator->CalculateBaseLines(two), BObj::CInternalError);
    // After a failure the flag stays 0, so a caller can rely on it to tell whether the four lines
    // hold results.
    EXPECT_EQ(two->AreBaseLinesComputed, 0);
}

// Solves a * x + b * y + c = 0 for y: the line (0, 1, -24.5) gives 24.5 at any x. It needs b other
// than 0, so it does not suit vertical lines.
double RowAt(const Zentrope::CLine2D& line, double x)
{
    return -(line.a * x + line.c) / line.b;
}

// The parameter is the polarity, given as 1 and 0 by the instantiation at the end.
class FragmentBaseLines : public testing::TestWithParam<int> {};

// Two squares, dark on light (polarity 1, darkness bytes high inside) or
// light on dark (polarity 0): the inner lines run along the squares' edge
// rows (10 and 21) over the squares' width; the profiles' 1.5-pixel bins and
// the whole-degree angle grid leave a small tilt.
TEST_P(FragmentBaseLines, TwoSquares)
{
    const int polarity = GetParam();
    const CPtr<Image::IImage> image = TestSupport::MakeGrayImage(60, 40, [polarity](int x, int y) {
        const bool inside = y >= 10 && y < 22 && ((x >= 8 && x < 20) || (x >= 30 && x < 42));
        // Polarity 1 gives 230 inside the squares and 20 outside; polarity 0 swaps the two.
        return inside == (polarity == 1) ? 230 : 20;
    });
    const CPtr<CTextWordFragment> fragment =
        FragmentOf({RectLetter(BObj::CRect(8, 10, 20, 22)), RectLetter(BObj::CRect(30, 10, 42, 22))});
    for(const CPtr<CTextLetter>& letter : fragment->Letters) {
        // Polarity has to be set before CalculateBaseLines, because boundary directions change
        // sign with it.
        letter->Polarity = static_cast<BObj::BYTE>(polarity);
    }
    const CPtr<Image::CTextWordFragmentPropertiesCalculator> calculator = NewCalculator(image);
    // The properties come first: the text lines are computed from the main line that this call
    // sets.
    calculator->CalculateProperties(fragment);
    calculator->CalculateBaseLines(fragment);
    ASSERT_EQ(fragment->AreBaseLinesComputed, 1);
    for(const Zentrope::CLine2D* line :
        {&fragment->BaseLine, &fragment->DescenderLine, &fragment->MeanLine, &fragment->AscenderLine}) {
        EXPECT_TRUE(line->IsNormalized());
        // Besides being nearly horizontal, each line must have its normal pointing down the image.
        // The same line with the signs of a, b and c turned round would fail here.
        EXPECT_GT(line->b, 0.99);
    }
    // Columns 8 and 41 are the outermost pixel columns of the two squares, so a tilt shows most at
    // these places.
    for(const double x : {8.0, 41.0}) {
        EXPECT_NEAR(RowAt(fragment->MeanLine, x), 10.0, 1.0);
        EXPECT_NEAR(RowAt(fragment->BaseLine, x), 21.0, 1.0);
        // Rows grow downwards, so "above" means a smaller or equal row. Equality is allowed
        // because squares have no parts beyond the inner lines.
        EXPECT_LE(RowAt(fragment->AscenderLine, x), RowAt(fragment->MeanLine, x));
        EXPECT_GE(RowAt(fragment->DescenderLine, x), RowAt(fragment->BaseLine, x));
    }
}

// A main line through the origin has the offset 0, so a stored set must be
// found again when another fragment's offset differs from it by rounding alone.
TEST(FragmentProperties, StoredLinesOfALineThroughTheOrigin)
{
    const auto inSquares = [](int x, int y) {
        return (x >= 5 && x < 16 && y >= 5 && y < 16) || (x >= 25 && x < 36 && y >= 25 && y < 36);
    };
    const CPtr<Image::IImage> image =
        TestSupport::MakeGrayImage(50, 50, [&](int x, int y) { return inSquares(x, y) ? 230 : 20; });
    // The squares are centred at (10, 10) and (30, 30), so the main line is the diagonal y = x
    // with offset 0.
    const CPtr<CTextWordFragment> fragment =
        FragmentOf({RectLetter(BObj::CRect(5, 5, 16, 16)), RectLetter(BObj::CRect(25, 25, 36, 36))});
    const CPtr<Image::CTextWordFragmentPropertiesCalculator> calculator = NewCalculator(image);
    calculator->CalculateProperties(fragment);
    ASSERT_NEAR(fragment->MainLine.c, 0.0, 1e-12);
    calculator->CalculateBaseLines(fragment);
    const CPtr<CTextWordFragment> copy(new CTextWordFragment(*fragment));
    // A tolerance relative to the offset would be zero here, and a difference of 1e-13 would look
    // like another line.
    copy->MainLine.c = fragment->MainLine.c + 1e-13;
    calculator->CalculateBaseLines(copy);
    EXPECT_EQ(copy->BaseLine.c, fragment->BaseLine.c);
    // A really different offset is a different line: a broken precondition.
    copy->MainLine.c = fragment->MainLine.c + 1e-3;
    // The letters are the same but the offset is 0.001 away. The call fails instead of returning
    // lines stored for another main line.
    EXPECT_THROW(calculator->CalculateBaseLines(copy), BObj::CInternalError);
}

// Boundary pixels are read from the image: a letter reaching outside it is
// refused before any pixel is read.
TEST(FragmentProperties, LettersOutsideTheImageFail)
{
    const CPtr<Image::IImage> image = TestSupport::MakeGrayImage(30, 20, [](int, int) { return 20; });
    // The image has columns 0 to 29, and the second letter covers 25 to 32. The first letter lies
    // wholly inside, so one letter is enough to refuse the fragment.
    const CPtr<CTextWordFragment> fragment =
        FragmentOf({RectLetter(BObj::CRect(2, 2, 8, 8)), RectLetter(BObj::CRect(25, 2, 33, 8))});
    const CPtr<Image::CTextWordFragmentPropertiesCalculator> calculator = NewCalculator(image);
    // Properties do not read the image, so a letter beyond its edge is no obstacle here.
    calculator->CalculateProperties(fragment);
    EXPECT_THROW(calculator->CalculateBaseLines(fragment), BObj::CInternalError);
    EXPECT_EQ(fragment->AreBaseLinesComputed, 0);
}

// Squares of 230 on 20 (6 x 6, one in the middle of a 12 x 12 image, one in
// its bottom-right corner). Sobel by hand: at a middle pixel of the left
// edge gx = 2 · 210 + 210 + 210 = 840 and gy = 0; at the top-left corner gx =
// gy = 2 · 210 + 210 = 630; at the image border the clamped neighbour is the
// pixel itself, so a side on the border has no gradient across it.
TEST(FragmentProperties, BoundaryDirectionsPointIntoTheLighterLetter)
{
    // Dx and Dy are the expected unit direction for polarity 1; the loop turns them round for
    // polarity 0.
    struct CCase {
        BObj::CRect Square;
        BObj::CPoint Pixel;
        double Dx;
        double Dy;
    };
    // Equal gradients of 630 on both axes, scaled to length 1, give about 0.707 each.
    const double diagonal = std::sqrt(0.5);
    const CCase cases[] = {
        {BObj::CRect(3, 3, 9, 9), BObj::CPoint(3, 5), 1.0, 0.0},
        {BObj::CRect(3, 3, 9, 9), BObj::CPoint(8, 5), -1.0, 0.0},
        {BObj::CRect(3, 3, 9, 9), BObj::CPoint(5, 3), 0.0, 1.0},
        {BObj::CRect(3, 3, 9, 9), BObj::CPoint(5, 8), 0.0, -1.0},
        {BObj::CRect(3, 3, 9, 9), BObj::CPoint(3, 3), diagonal, diagonal},
        {BObj::CRect(6, 6, 12, 12), BObj::CPoint(6, 8), 1.0, 0.0},
        {BObj::CRect(6, 6, 12, 12), BObj::CPoint(11, 8), 0.0, 0.0},
        {BObj::CRect(6, 6, 12, 12), BObj::CPoint(8, 11), 0.0, 0.0},
        {BObj::CRect(6, 6, 12, 12), BObj::CPoint(11, 6), 0.0, 1.0},
    };
    // The image is the same for both polarities, so the sign of the direction is the one thing
    // that changes.
    for(const int polarity : {1, 0}) {
        for(const CCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "polarity " << polarity << " at " << c.Pixel.x << ", " << c.Pixel.y);
            const CPtr<Image::IImage> image =
                TestSupport::MakeGrayImage(12, 12, [&c](int x, int y) { return c.Square.PtInRect({x, y}) ? 230 : 20; });
            const CPtr<CTextLetter> letter = RectLetter(c.Square);
            letter->Polarity = static_cast<BObj::BYTE>(polarity);
            BObj::CArray<Image::CLetterBoundaryRecord> records;
            Image::CollectLetterBoundary(*letter, *image, records);
            // The ring of a 6 x 6 square: 20 pixels, rows from the top.
            ASSERT_EQ(records.Size(), 20);
            EXPECT_EQ(records[0].Pixel, BObj::CPoint(c.Square.left, c.Square.top));
            const double sign = polarity == 1 ? 1.0 : -1.0;
            int found = 0;
            for(const Image::CLetterBoundaryRecord& record : records) {
                if(record.Pixel == c.Pixel) {
                    ++found;
                    // Where the gradient is zero the direction is (0, 0), not a division by a zero
                    // length. Adding 0.0 turns the -0.0 from -1 * 0 into plain zero.
                    EXPECT_NEAR(record.Dx, sign * c.Dx + 0.0, 1e-12);
                    EXPECT_NEAR(record.Dy, sign * c.Dy + 0.0, 1e-12);
                }
            }
            // Exactly one record for the pixel: a corner belongs to two sides but must not be
            // listed twice.
            EXPECT_EQ(found, 1);
        }
    }
}

// A stroke one pixel wide (or one pixel tall) has a letter rectangle of that
// width (or height).
TEST(FragmentProperties, OnePixelThinLetters)
{
    // Between pixel centres such a stroke has no thickness at all. The expected width or height of
    // 1 holds because whole pixel squares are measured.
    for(const BObj::CRect& stroke : {BObj::CRect(4, 0, 5, 10), BObj::CRect(0, 4, 10, 5)}) {
        SCOPED_TRACE(stroke.Width());
        const CPtr<CTextWordFragment> fragment = FragmentOf({RectLetter(stroke)});
        NewCalculator()->CalculateProperties(fragment);
        ASSERT_EQ(fragment->LetterRects.Size(), 1);
        EXPECT_NEAR(fragment->LetterRects[0].Width(), stroke.Width(), 1e-9);
        EXPECT_NEAR(fragment->LetterRects[0].Height(), stroke.Height(), 1e-9);
        EXPECT_NEAR(fragment->MeanLetterWidth, stroke.Width(), 1e-9);
        EXPECT_NEAR(fragment->MeanLetterHeight, stroke.Height(), 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Polarities, FragmentBaseLines, testing::Values(1, 0),
                         [](const testing::TestParamInfo<int>& info) {
                             // The returned text becomes part of the test name, so it has to be
                             // unique for each parameter and made of letters, digits or
                             // underscores.
                             return info.param == 1 ? std::string("Dark") : std::string("Light");
                         });

} // namespace
