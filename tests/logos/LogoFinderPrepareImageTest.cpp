/*
 * Checks how an image is scaled, turned and bordered before the logo search, and how the
 * coordinates converter follows these steps. The tests hand a converter to the preparation, which
 * records its mapping there, and then send points through it and compare them with the prepared
 * pixels or with sizes worked out by hand. Gray values count darkness, so 0 is white. Each line
 * taken from a reader is released with the same row number.
 */
#include "logos/LogoFinderPrepareImage.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <cmath>

using namespace Image;
using TestSupport::InternalErrorSource;

namespace {

// A call adds its mapping to the converter it gets, so each preparation in these tests receives a
// new one.
BObj::CPtr<ICompoundCoordinatesConverter> newConverter()
{
    return BObj::CreateObject<ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
}

BObj::CSize sizeOf(IImage* image)
{
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    return {info->GetWidth(), info->GetHeight()};
}

// No pixels are written, so this image serves only for checks of size and kind.
BObj::CPtr<IImage> colourImage(int width, int height)
{
    BObj::CPtr<IImageServices> services;
    CreateImageServices(services);
    BObj::CPtr<IImage> image;
    services->CreateColorImage(image, width, height, 300, 300);
    return image;
}

TEST(LogoImagePreparation, ScalesToTheWorkingSizeAndAddsTheBorder)
{
    struct CCase {
        const char* Input;
        BObj::CSize Size;
        bool Colour;
        int SizeClass;
        BObj::CSize Prepared;
    };
    // In size class 1 the longer side goes to 960: 3000 x 2000 becomes 960 x 640, and 500 x 400
    // becomes 960 x 768. 1000 is only 1.04 times 960 and is kept. The border on each side is a
    // tenth of the shorter side, rounded down, but at least 50: 640 gives 64, 768 gives 76, and
    // 300 gives 50 instead of 30. The sums count it twice.
    const CCase cases[] = {
        {"large colour image shrunk", {3000, 2000}, true, 1, {960 + 128, 640 + 128}},
        {"within a factor 1.2 kept", {1000, 800}, false, 1, {1000 + 160, 800 + 160}},
        {"small image enlarged", {500, 400}, false, 1, {960 + 152, 768 + 152}},
        {"narrow image gets the least border", {640, 300}, false, 0, {640 + 100, 300 + 100}},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Input);
        const BObj::CPtr<IImage> image = c.Colour ? colourImage(c.Size.cx, c.Size.cy)
                                                  : TestSupport::MakeGrayImage(c.Size.cx, c.Size.cy,
                                                                               [](int x, int y) { return (x + y) % 256; });
        const BObj::CPtr<ICompoundCoordinatesConverter> converter = newConverter();
        const BObj::CPtr<IImage> prepared = PrepareLogoImage(image.Ptr(), c.SizeClass, BObj::rational(0), converter.Ptr());
        EXPECT_EQ(prepared->GetKind(), IK_Gray);
        EXPECT_EQ(sizeOf(prepared.Ptr()), c.Prepared);
        EXPECT_EQ(converter->GetSourceSize(), c.Size);
        EXPECT_EQ(converter->GetResultSize(), c.Prepared);
        // The border offset and the scale are undone on the way back.
        double x = c.Prepared.cx - 1.0;
        double y = c.Prepared.cy / 2.0;
        // The round trip shows only that the two directions undo each other. Whether points land
        // in the right place is checked by the tests below, which compare with known positions.
        converter->ConvertFloatPointBack(x, y);
        double fx = x;
        double fy = y;
        converter->ConvertFloatPoint(fx, fy);
        EXPECT_NEAR(fx, c.Prepared.cx - 1.0, 1e-6);
        EXPECT_NEAR(fy, c.Prepared.cy / 2.0, 1e-6);
    }
    // 3 is not a known size class and must be refused.
    EXPECT_NE(InternalErrorSource([] {
                  const BObj::CPtr<IImage> image = TestSupport::MakeGrayImage(10, 10, [](int, int) { return 0; });
                  PrepareLogoImage(image.Ptr(), 3, BObj::rational(0), newConverter().Ptr());
              }),
              "");
}

TEST(LogoImagePreparation, PointsMapBackOntoTheInputImage)
{
    // A dark dot at (700, 300) of a 1400 x 700 image: shrunk to 960 x 480,
    // bordered by 50.
    const BObj::CPtr<IImage> image =
        TestSupport::MakeGrayImage(1400, 700, [](int x, int y) { return std::hypot(x - 700, y - 300) < 6 ? 255 : 0; });
    const BObj::CPtr<ICompoundCoordinatesConverter> converter = newConverter();
    const BObj::CPtr<IImage> prepared = PrepareLogoImage(image.Ptr(), 1, BObj::rational(0), converter.Ptr());
    double x = 700;
    double y = 300;
    converter->ConvertFloatPoint(x, y);
    // The scale is 960 / 1400, so the dot is expected at about (530, 255.7). A tenth of 480 would
    // be 48, hence the least border of 50.
    EXPECT_NEAR(x, 700 * 960.0 / 1400 + 50, 1.0);
    EXPECT_NEAR(y, 300 * 960.0 / 1400 + 50, 1.0);
    const BObj::CPtr<IGrayImageReader> reader = BObj::CheckedCast<IGrayImageReader>(prepared->GetReader());
    const int row = static_cast<int>(std::lround(y));
    // The dot's radius of 6 shrinks to about 4 pixels, so the rounded position is still inside it
    // when the mapping is off by the allowed pixel.
    EXPECT_GT(reader->GetLine(row)[std::lround(x)], 128);
    reader->ReleaseLine(row);
    // The border is filled from the image: white next to a white edge.
    EXPECT_LT(reader->GetLine(5)[5], 10);
    reader->ReleaseLine(5);
}

TEST(LogoImagePreparation, TurnedImagesAreFilledFromTheirContentAroundThem)
{
    // An evenly dark picture: the corners the turn uncovers and the border are
    // filled from it (from its edge, which the smoothing blends with the white
    // the turn put around it), so no white is left anywhere.
    const BObj::CPtr<IImage> image = TestSupport::MakeGrayImage(640, 320, [](int, int) { return 200; });
    const BObj::CPtr<ICompoundCoordinatesConverter> converter = newConverter();
    const BObj::CPtr<IImage> prepared = PrepareLogoImage(image.Ptr(), 0, BObj::rational(15), converter.Ptr());
    const BObj::CSize size = sizeOf(prepared.Ptr());
    // 740 x 420 would be the size without a turn. At 15 degrees the picture's bounding box is
    // already about 701 x 475 before the border is added.
    EXPECT_GT(size.cx, 640 + 100);
    EXPECT_GT(size.cy, 320 + 100);
    const BObj::CPtr<IGrayImageReader> reader = BObj::CheckedCast<IGrayImageReader>(prepared->GetReader());
    // The four outermost pixels lie in the border. (60, 60) is just inside a border of 50, in a
    // corner that the turn uncovers.
    for(const BObj::CPoint& at : {BObj::CPoint(0, 0), BObj::CPoint(size.cx - 1, 0), BObj::CPoint(60, 60),
                                  BObj::CPoint(0, size.cy - 1), BObj::CPoint(size.cx - 1, size.cy - 1)}) {
        EXPECT_GT(reader->GetLine(at.y)[at.x], 80) << at.x << ", " << at.y;
        reader->ReleaseLine(at.y);
    }
    // The centre is far from every edge, so smoothing and filling must leave its value as it was.
    EXPECT_NEAR(reader->GetLine(size.cy / 2)[size.cx / 2], 200, 1);
    reader->ReleaseLine(size.cy / 2);
    // The picture's centre is the prepared image's centre.
    double x = 320;
    double y = 160;
    converter->ConvertFloatPoint(x, y);
    // The turn is about the centre and the border is equal on opposite sides, so the centre stays
    // the centre whichever way the image turns.
    EXPECT_NEAR(x, size.cx / 2.0, 1.0);
    EXPECT_NEAR(y, size.cy / 2.0, 1.0);
}

TEST(LogoImagePreparation, BorderCopiesOnlyTheMaskedPixels)
{
    // Each value encodes its own position (112 is row 1, column 2), so a pixel copied to the wrong
    // place shows up as a wrong number.
    const BObj::CPtr<IImage> image = TestSupport::MakeGrayImage(4, 3, [](int x, int y) { return 100 + 10 * y + x; });
    const BObj::CPtr<IImage> mask = TestSupport::MakeBlackWhiteImage({"##..", ".##.", "...."});
    const BObj::CPtr<ICompoundCoordinatesConverter> converter = newConverter();
    const BObj::CPtr<IImage> bordered =
        AddLogoImageBorder(image.Ptr(), 2, 1, LogoImageBackground(), mask.Ptr(), false, converter.Ptr());
    // The border counts on both sides: 4 + 2 * 2 by 3 + 2 * 1. The loops below index by this size,
    // so the test must stop here if it differs.
    ASSERT_EQ(sizeOf(bordered.Ptr()), BObj::CSize(8, 5));
    const BObj::CPtr<IGrayImageReader> reader = BObj::CheckedCast<IGrayImageReader>(bordered->GetReader());
    // The four '#' pixels of the mask are copied, shifted by (2, 1). All the others, inside the
    // old image as well as in the border, keep the background value 0.
    const int expected[5][8] = {{0, 0, 0, 0, 0, 0, 0, 0},
                                {0, 0, 100, 101, 0, 0, 0, 0},
                                {0, 0, 0, 111, 112, 0, 0, 0},
                                {0, 0, 0, 0, 0, 0, 0, 0},
                                {0, 0, 0, 0, 0, 0, 0, 0}};
    for(int y = 0; y < 5; ++y) {
        const BYTE* line = reader->GetLine(y);
        for(int x = 0; x < 8; ++x) {
            EXPECT_EQ(line[x], expected[y][x]) << x << ", " << y;
        }
        reader->ReleaseLine(y);
    }
    double x = 0;
    double y = 0;
    converter->ConvertFloatPoint(x, y);
    // A border without scaling is a whole-pixel shift, so the result is compared exactly.
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 1);

    EXPECT_NE(InternalErrorSource([&] {
                  AddLogoImageBorder(image.Ptr(), -1, 0, LogoImageBackground(), mask.Ptr(), false, newConverter().Ptr());
              }),
              "");
    // The mask stands in for the image here: a black-and-white image is refused where a gray one
    // is needed. The other two calls fail on a negative border and on a target size of 0.
    EXPECT_NE(InternalErrorSource([&] {
                  AddLogoImageBorder(mask.Ptr(), 1, 1, LogoImageBackground(), mask.Ptr(), false, newConverter().Ptr());
              }),
              "");
    EXPECT_NE(InternalErrorSource([&] { ScaleLogoImage(image.Ptr(), 0, newConverter().Ptr()); }), "");
}

} // namespace
