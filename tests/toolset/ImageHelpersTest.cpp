// The shared image helpers: regions, cut rectangles and quarter turns with
// the mappings they hand to a compound converter.
#include "toolset/ImageHelpers.h"
#include "support/TestImages.h"
#include "toolset/ImageAccess.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <string>

namespace {

using BObj::CPtr;
using Image::IImage;

// A different byte at every pixel of a 7 x 5 image.
int Pattern(int x, int y)
{
    // Values run from 10 to 88 in a 7 x 5 image and so fit a byte. No two pixels agree: a
    // difference of 11 per column would have to be made up in steps of 3, which takes 11 rows.
    return 10 + x * 11 + y * 3;
}

// Copies the byte out before giving the line back. The coordinates are not checked here, so the
// caller must keep them inside the image.
int PixelAt(IImage* image, int x, int y)
{
    const CPtr<Image::IGrayImageReader> reader = Image::GetGrayImageReader(image);
    const int value = reader->GetLine(y)[x];
    reader->ReleaseLine(y);
    return value;
}

// Tests that check a mapping ask for their own converter, so steps recorded by one operation do
// not mix with those of another.
CPtr<Image::ICompoundCoordinatesConverter> NewConverter()
{
    return BObj::CreateObject<Image::ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
}

TEST(ImageHelpers, RegionsAreNewObjects)
{
    const CPtr<Image::IRegion> first = Image::CreateRegion();
    const CPtr<Image::IRegion> second = Image::CreateRegion();
    ASSERT_NE(first.Ptr(), second.Ptr());
    EXPECT_TRUE(first->IsEmpty());

    const BObj::CRect rect(2, 3, 7, 5);
    const CPtr<Image::IRegion> region = Image::CreateRectRegion(rect);
    EXPECT_EQ(region->GetBoundingRect(), rect);
    // The right and bottom edges are exclusive: (7 - 2) * (5 - 3) = 10 pixels. By the same rule a
    // rectangle from 4 to 4 has no width and gives an empty region.
    EXPECT_EQ(region->GetArea(), 10);
    EXPECT_TRUE(Image::CreateRectRegion(BObj::CRect(4, 4, 4, 9))->IsEmpty());
}

TEST(ImageHelpers, CutHoldsExactlyTheRectanglesPixels)
{
    const CPtr<IImage> source = TestSupport::MakeGrayImage(7, 5, Pattern);
    // Columns 2 to 5 and rows 1 to 3, so the cut is 4 x 3.
    const BObj::CRect rect(2, 1, 6, 4);
    const CPtr<Image::ICompoundCoordinatesConverter> converter = NewConverter();
    const CPtr<IImage> cut = Image::CutImageRect(source.Ptr(), rect, converter.Ptr());
    ASSERT_EQ(cut->GetInfo()->GetWidth(), rect.Width());
    ASSERT_EQ(cut->GetInfo()->GetHeight(), rect.Height());
    for(int y = 0; y < rect.Height(); ++y) {
        for(int x = 0; x < rect.Width(); ++x) {
            EXPECT_EQ(PixelAt(cut.Ptr(), x, y), Pattern(x + rect.left, y + rect.top)) << x << ", " << y;
        }
    }
    double x = 3.25;
    double y = 2.5;
    // The converter maps source coordinates to the cut by subtracting its left top corner, in
    // place and with fractions kept: 3.25 - 2 = 1.25 and 2.5 - 1 = 1.5.
    converter->ConvertFloatPoint(x, y);
    EXPECT_DOUBLE_EQ(x, 1.25);
    EXPECT_DOUBLE_EQ(y, 1.5);
    // The source is left as it was, and a cut without converter is the same.
    EXPECT_EQ(PixelAt(source.Ptr(), 2, 1), Pattern(2, 1));
    const CPtr<IImage> again = Image::CutImageRect(source.Ptr(), rect, nullptr);
    // (3, 2) is the last pixel of the cut and comes from (3 + 2, 2 + 1) in the source.
    EXPECT_EQ(PixelAt(again.Ptr(), 3, 2), Pattern(5, 3));
}

TEST(ImageHelpers, CutOutsideTheImageFails)
{
    const CPtr<IImage> source = TestSupport::MakeGrayImage(7, 5, Pattern);
    // The right edge 9 lies beyond the width of 7. The cut is refused and not clipped to the
    // image.
    EXPECT_THROW(Image::CutImageRect(source.Ptr(), BObj::CRect(4, 1, 9, 3), nullptr), BObj::CInternalError);
}

// One rotation and its expected mapping. The members are plain function pointers, so the lambdas
// given below must not capture anything.
struct CQuarterTurn {
    int Degrees;
    // The pixel (x, y) of a w x h source lands here.
    int (*NewX)(int x, int y, int w, int h);
    int (*NewY)(int x, int y, int w, int h);
};

class ImageHelpersQuarterTurn : public testing::TestWithParam<CQuarterTurn> {};

// Compares two independent results with the expected position: where the pixel landed in the
// turned image, and where the converter says the point went. Agreement of both shows that the
// mapping handed out describes the rotation actually done.
TEST_P(ImageHelpersQuarterTurn, MapsEveryPixelAndPoint)
{
    const CQuarterTurn turn = GetParam();
    const int w = 7;
    const int h = 5;
    const CPtr<IImage> source = TestSupport::MakeGrayImage(w, h, Pattern);
    const CPtr<Image::ICompoundCoordinatesConverter> converter = NewConverter();
    const Image::CImageCreationParams black{0, 0, 0, 0xFF, 0, 0};
    const CPtr<IImage> turned = Image::RotateImage(source.Ptr(), BObj::rational(turn.Degrees), &black, converter.Ptr());
    // A quarter turn swaps the sides, so the 7 x 5 source becomes 5 x 7.
    ASSERT_EQ(turned->GetInfo()->GetWidth(), h);
    ASSERT_EQ(turned->GetInfo()->GetHeight(), w);
    for(int y = 0; y < h; ++y) {
        for(int x = 0; x < w; ++x) {
            const int nx = turn.NewX(x, y, w, h);
            const int ny = turn.NewY(x, y, w, h);
            EXPECT_EQ(PixelAt(turned.Ptr(), nx, ny), Pattern(x, y)) << x << ", " << y;
            // ConvertPoint overwrites its argument, so every pixel needs a new point.
            BObj::CPoint point(x, y);
            converter->ConvertPoint(&point, true);
            EXPECT_EQ(point, BObj::CPoint(nx, ny));
        }
    }
}

// For +90 the source corner (0, 0) goes to (0, 6) and (6, 0) goes to (0, 0); for -90 the corner
// (0, 0) goes to (4, 0).
INSTANTIATE_TEST_SUITE_P(
    Turns, ImageHelpersQuarterTurn,
    testing::Values(
        // Counterclockwise on the screen: the top row becomes the left column, bottom up.
        CQuarterTurn{90, [](int, int y, int, int) { return y; }, [](int x, int, int w, int) { return w - 1 - x; }},
        CQuarterTurn{-90, [](int, int y, int, int h) { return h - 1 - y; }, [](int x, int, int, int) { return x; }}),
    [](const testing::TestParamInfo<CQuarterTurn>& info) {
        // Test names may not contain a minus sign, so the angle is spelled out instead of printed.
        return info.param.Degrees > 0 ? std::string("Plus90") : std::string("Minus90");
    });

TEST(ImageHelpers, OtherAnglesFillTheCornersWithTheDescribedColour)
{
    const CPtr<IImage> source = TestSupport::MakeGrayImage(20, 20, [](int, int) { return 100; });
    const Image::CImageCreationParams black{0, 0, 0, 0xFF, 0, 0};
    const CPtr<IImage> turned = Image::RotateImage(source.Ptr(), BObj::rational(45), &black, nullptr);
    // The diagonal of a 20 x 20 square is about 28.3 pixels, so the result has to grow and its
    // corners lie outside the turned source.
    ASSERT_GT(turned->GetInfo()->GetWidth(), 20);
    // Gray bytes hold darkness: black is 255.
    EXPECT_EQ(PixelAt(turned.Ptr(), 0, 0), 255);
    // Without a description of the new image the corners are filled with white, which is 0 in
    // these bytes.
    const CPtr<IImage> white = Image::RotateImage(source.Ptr(), BObj::rational(45), nullptr, nullptr);
    EXPECT_EQ(PixelAt(white.Ptr(), 0, 0), 0);
    const int middle = turned->GetInfo()->GetWidth() / 2;
    // The centre is well inside the turned square, so the fill colour must not reach it; the
    // tolerance of 1 leaves room for resampling.
    EXPECT_NEAR(PixelAt(turned.Ptr(), middle, middle), 100, 1);
}

} // namespace
