// Letters and word fragments of the text model: the completion step's region
// measures, the stroke width from erosion counts, the letter-set hash and the
// fragment factories.
#include "text/TextWordFragment.h"
#include "toolset/ImageHelpers.h"
#include "regions/RegionConvexHull.h"
#include "brioobj/Sort.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using BObj::CPoint;
using BObj::CPtr;
using Image::CTextLetter;
using Image::CTextWordFragment;
using Image::IRegion;

// Builds a region out of 1 x 1 rectangles, one for each pixel. The right and bottom sides are
// exclusive, so pixel (4, 7) becomes the rectangle (4, 7, 5, 8).
CPtr<IRegion> RegionOfPixels(const std::vector<CPoint>& pixels)
{
    std::vector<BObj::CRect> rects;
    for(const CPoint& p : pixels) {
        rects.emplace_back(p.x, p.y, p.x + 1, p.y + 1);
    }
    CPtr<IRegion> region = Image::CreateRegion();
    region->FillFromRects(rects.data(), static_cast<int>(rects.size()));
    return region;
}

// A set drops the order and the repeats of the corners, so two hulls compare equal whatever corner
// they start from and whichever way they run round.
std::set<std::pair<int, int>> PointSet(const Image::CLetterHullPolygon& polygon)
{
    std::set<std::pair<int, int>> points;
    for(const CPoint& p : polygon) {
        points.emplace(p.x, p.y);
    }
    return points;
}

// The letter is never completed: its one-pixel region is a filler, and the fragment tests below
// look only at its index and its address.
CPtr<CTextLetter> LetterWithIndex(int index)
{
    CPtr<CTextLetter> letter(new CTextLetter(Image::CreateRectRegion(BObj::CRect(0, 0, 1, 1)), 1));
    letter->Index = index;
    return letter;
}

TEST(TextLetter, ConstructorValues)
{
    const CPtr<IRegion> region = Image::CreateRectRegion(BObj::CRect(0, 0, 3, 3));
    const CTextLetter letter(region, 1);
    EXPECT_EQ(letter.Region.Ptr(), region.Ptr());
    EXPECT_EQ(letter.Polarity, 1);
    EXPECT_EQ(letter.Decision, CTextLetter::NotLetter);
    // Until CompleteTextLetter runs, the letter is not marked completed and has no hull; the width
    // of -1 can't be mistaken for a measured one.
    EXPECT_EQ(letter.StrokeWidth, -1.0);
    EXPECT_EQ(letter.IsCompleted, 0);
    EXPECT_TRUE(letter.HullPolygon.IsEmpty());
}

TEST(TextLetter, SinglePixel)
{
    CTextLetter letter(Image::CreateRectRegion(BObj::CRect(4, 7, 5, 8)), 0);
    Image::CompleteTextLetter(letter);
    EXPECT_EQ(letter.IsCompleted, 1);
    // The centre is the mean of the pixel indices, without a half-pixel shift, so a lone pixel has
    // its own coordinates as the centre and a radius of 0.
    EXPECT_EQ(letter.Centre, CFPoint(4, 7));
    EXPECT_EQ(letter.Radius, 0.0);
    // The hull goes round the pixel's outer corners in doubled coordinates, which keeps the half
    // pixels whole: x = 4 spans 3.5 to 4.5 and gives 7 and 9, y = 7 gives 13 and 15.
    const std::set<std::pair<int, int>> corners{{7, 13}, {9, 13}, {9, 15}, {7, 15}};
    EXPECT_EQ(PointSet(letter.HullPolygon), corners);
    double tolerance = 0.0;
    EXPECT_EQ(Image::EstimateStrokeWidth(letter.Region.Ptr(), tolerance), 1.0);
    EXPECT_EQ(tolerance, 1.0);
}

// A rectangle with the stroke width and the tolerance expected for it. The tolerance is a tenth of
// the width but at least 1: width 20 gives 2, width 6 gives 1.
struct CStrokeCase {
    BObj::CRect Rect;
    double Width;
    double Tolerance;
};

class TextLetterStrokeWidth : public testing::TestWithParam<CStrokeCase> {};

// Solid rectangles erode one pixel from every side: a 10 x 10 square gives
// the counts 100, 64, 36, 16, 4, an exact fit with a double root at 10; a
// 40 x 6 bar the counts 240, 152, 72 and the smaller root 6.
TEST_P(TextLetterStrokeWidth, SolidRectangles)
{
    const CStrokeCase c = GetParam();
    double tolerance = 0.0;
    EXPECT_NEAR(Image::EstimateStrokeWidth(Image::CreateRectRegion(c.Rect).Ptr(), tolerance), c.Width, 1e-9);
    EXPECT_NEAR(tolerance, c.Tolerance, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TextLetterStrokeWidth,
    testing::Values(CStrokeCase{BObj::CRect(3, 5, 13, 15), 10.0, 1.0}, CStrokeCase{BObj::CRect(0, 0, 40, 6), 6.0, 1.0},
                    CStrokeCase{BObj::CRect(0, 0, 6, 40), 6.0, 1.0}, CStrokeCase{BObj::CRect(-20, 0, 0, 20), 20.0, 2.0},
                    // Two counts (120, 56): the slope alone, 120 / 32.
                    CStrokeCase{BObj::CRect(0, 0, 30, 4), 3.75, 1.0}),
    [](const testing::TestParamInfo<CStrokeCase>& info) {
        // The size makes the test's name, such as "40x6". Names within a suite must differ, so a
        // second case of the same size needs another naming.
        return std::to_string(info.param.Rect.Width()) + "x" + std::to_string(info.param.Rect.Height());
    });

// Every solid square of at least three erosion counts: the fitted curve
// touches zero at the side, whatever rounding the fit meets. (Fewer counts
// give the slope alone: 3 x 3 has 9, 1 and the width 9 / 4.)
TEST(TextLetter, StrokeWidthOfEverySquareIsItsSide)
{
    // Side 5 is the smallest with three counts (25, 9, 1); side 4 has only 16 and 4.
    for(int side = 5; side <= 64; ++side) {
        double tolerance = 0.0;
        const double width =
            Image::EstimateStrokeWidth(Image::CreateRectRegion(BObj::CRect(0, 0, side, side)).Ptr(), tolerance);
        EXPECT_NEAR(width, side, 1e-6) << side;
        // Compared with the returned width, not the side, because the width itself is only near
        // the side. The tenth takes over above 10: side 64 gives about 6.4.
        EXPECT_DOUBLE_EQ(tolerance, std::max(0.1 * width, 1.0));
    }
}

TEST(TextLetter, StrokeWidthOfAnEmptyRegionFails)
{
    double tolerance = 0.0;
    EXPECT_THROW(Image::EstimateStrokeWidth(Image::CreateRegion().Ptr(), tolerance), BObj::CInternalError);
    EXPECT_THROW(Image::EstimateStrokeWidth(nullptr, tolerance), BObj::CInternalError);
}

TEST(TextLetter, MissingOrEmptyRegionsFail)
{
    CTextLetter empty(Image::CreateRegion(), 1);
    EXPECT_THROW(Image::CompleteTextLetter(empty), BObj::CInternalError);
    // The failure must leave the letter marked as not completed.
    EXPECT_EQ(empty.IsCompleted, 0);
    CTextLetter missing(nullptr, 1);
    EXPECT_THROW(Image::CompleteTextLetter(missing), BObj::CInternalError);
}

// Random blobs: the centre and the radius against a sum over every pixel,
// the hull against the hull of every pixel corner.
TEST(TextLetter, MeasuresOfRandomShapesMatchThePixels)
{
    // The fixed seed and the plain remainders repeat the same shapes everywhere; the standard's
    // distributions may differ between libraries.
    std::mt19937 random(7);
    for(int trial = 0; trial < 200; ++trial) {
        std::vector<CPoint> pixels;
        const int width = 1 + static_cast<int>(random() % 12);
        const int height = 1 + static_cast<int>(random() % 12);
        const int left = static_cast<int>(random() % 40) - 20;
        for(int y = 0; y < height; ++y) {
            for(int x = 0; x < width; ++x) {
                // About two thirds of the pixels stay, so shapes can have holes or fall apart. The
                // top left one is taken whatever is drawn, since an empty region would make the
                // completion throw.
                if(random() % 3 != 0 || pixels.empty()) {
                    pixels.emplace_back(left + x, 5 + y);
                }
            }
        }
        CTextLetter letter(RegionOfPixels(pixels), 1);
        Image::CompleteTextLetter(letter);

        double sx = 0;
        double sy = 0;
        for(const CPoint& p : pixels) {
            sx += p.x;
            sy += p.y;
        }
        const double n = static_cast<double>(pixels.size());
        ASSERT_NEAR(letter.Centre.x, sx / n, 1e-9);
        ASSERT_NEAR(letter.Centre.y, sy / n, 1e-9);
        double sum = 0;
        BObj::CArray<CPoint> corners;
        for(const CPoint& p : pixels) {
            // The radius is the root of the mean squared distance from the centre: two pixels at x
            // = 0 and x = 2 in one row have the centre 1 and the radius 1.
            sum += (p.x - sx / n) * (p.x - sx / n) + (p.y - sy / n) * (p.y - sy / n);
            for(const int dx : {-1, 1}) {
                for(const int dy : {-1, 1}) {
                    // The four corners of the pixel in the doubled coordinates of HullPolygon.
                    // Neighbours add their shared corners twice.
                    corners.Add(CPoint(2 * p.x + dx, 2 * p.y + dy));
                }
            }
        }
        ASSERT_NEAR(letter.Radius, std::sqrt(sum / n), 1e-9);
        Image::CHullPoints hull;
        Image::CalculateConvexHullOfPoints(corners, hull);
        ASSERT_EQ(PointSet(letter.HullPolygon), PointSet(hull)) << "trial " << trial;
    }
}

TEST(TextWordFragment, Defaults)
{
    const CTextWordFragment fragment;
    EXPECT_EQ(fragment.Index, -1);
    // Fatal checks, because the loop below indexes four corners.
    ASSERT_EQ(fragment.BoundingQuadrangle.Size(), 4);
    ASSERT_EQ(fragment.TextBoxQuadrangle.Size(), 4);
    for(int i = 0; i < 4; ++i) {
        EXPECT_EQ(fragment.BoundingQuadrangle[i], CFPoint());
        EXPECT_EQ(fragment.TextBoxQuadrangle[i], CFPoint());
    }
    EXPECT_TRUE(fragment.Letters.IsEmpty());
    EXPECT_EQ(fragment.LetterSetHash, 0u);
}

TEST(TextWordFragment, CopySharesTheLetters)
{
    CTextWordFragment fragment;
    fragment.Letters.Add(LetterWithIndex(3));
    fragment.MeanGap = 2.5;
    fragment.Index = 17;
    const CTextWordFragment copy(fragment);
    ASSERT_EQ(copy.Letters.Size(), 1);
    // The copy holds the same letter objects, so a change to a letter shows in both fragments.
    EXPECT_EQ(copy.Letters[0].Ptr(), fragment.Letters[0].Ptr());
    EXPECT_EQ(copy.MeanGap, 2.5);
    EXPECT_EQ(copy.Index, 17);

    // With three corners left, copying must throw. The braces below matter: with parentheses the
    // statement would declare a new variable named fragment and copy nothing.
    fragment.TextBoxQuadrangle.DeleteLast();
    EXPECT_THROW(CTextWordFragment{fragment}, BObj::CInternalError);
}

TEST(TextWordFragment, LetterSetHashIgnoresTheOrder)
{
    CPtr<CTextWordFragment> a;
    Image::MakeOneLetterFragment(a, LetterWithIndex(2));
    EXPECT_EQ(a->LetterSetHash, 2u);
    CPtr<CTextWordFragment> b;
    Image::MakeOneLetterFragment(b, LetterWithIndex(5));
    CPtr<CTextWordFragment> ab;
    Image::MakeJoinedFragment(ab, *a, *b);
    CPtr<CTextWordFragment> ba;
    Image::MakeJoinedFragment(ba, *b, *a);
    // Sorted indices 2 and 5 give 2 * 33 + 5 = 71 both ways; in the order of ba's letters it would
    // be 5 * 33 + 2 = 167.
    EXPECT_EQ(ab->LetterSetHash, 71u);
    EXPECT_EQ(ba->LetterSetHash, 71u);
    // The first fragment's letters come first, wherever they lie.
    ASSERT_EQ(ba->Letters.Size(), 2);
    EXPECT_EQ(ba->Letters[0].Ptr(), b->Letters[0].Ptr());
    EXPECT_EQ(ba->Letters[1].Ptr(), a->Letters[0].Ptr());
    EXPECT_EQ(ba->ArePropertiesComputed, 0);
}

TEST(TextWordFragment, LetterSetHashWrapsAndReduces)
{
    CTextWordFragment fragment;
    BObj::DWORD expected = 0;
    // Sorted: -1 comes first, as a signed index.
    for(const int index : {-1, 40000, 70000, 123456, 9}) {
        fragment.Letters.Add(LetterWithIndex(index));
    }
    for(const int index : {-1, 9, 40000, 70000, 123456}) {
        // Unsigned arithmetic wraps: -1 becomes the largest DWORD, and the next step, -33 + 9,
        // leaves 24 below zero, wrapped round.
        expected = expected * 33 + static_cast<BObj::DWORD>(index);
    }
    // The remainder is taken once, after the last letter; reducing at each step would avoid the
    // wrapping and could give another value.
    EXPECT_EQ(Image::CalculateLetterSetHash(fragment), expected % 65713);
    EXPECT_THROW(Image::CalculateLetterSetHash(CTextWordFragment()), BObj::CInternalError);
}

} // namespace
