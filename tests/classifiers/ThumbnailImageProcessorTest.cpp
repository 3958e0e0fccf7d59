/*
 * Checks how a page becomes a thumbnail and what later steps do with it. BuildThumbnail scales the
 * page by the size mode and pairs the gray picture with a region mask. BuildMask derives such a
 * region from gray pixels alone, so its tests use small drawn images with known ink.
 * RotateThumbnail and Serialize must then keep picture and mask in agreement. In these gray
 * pictures high values are ink and 0 is blank paper. Refusals show as a non-empty string from
 * InternalErrorSource.
 */
#include "classifiers/ThumbnailImageProcessor.h"
#include "ThumbnailTestPages.h"
#include "features/ImageToGray.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Archive.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>

using namespace Image;
using namespace ThumbnailTests;
using TestSupport::InternalErrorSource;

namespace {

BObj::CSize sizeOf(IImage* image)
{
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    return {info->GetWidth(), info->GetHeight()};
}

// The pixels come row by row from the top, so pixel (x, y) is at y * width + x; the invoice test
// indexes them that way.
std::vector<BYTE> pixelsOf(IImage* image)
{
    std::vector<BYTE> pixels;
    ReadGrayPixels(image, pixels);
    return pixels;
}

TEST(ThumbnailImageProcessor, ThumbnailSizesFollowTheSizeMode)
{
    struct CCase {
        const char* Page;
        int Width;
        int Height;
        int Resolution;
        CThumbnailParams Params;
        BObj::CSize Expected;
    };
    // Mode 0 uses one scale for both sides, the smaller of 90 / width and 90 / height: 2480 * 90 /
    // 3508 = 63.6 gives 64. It also enlarges, 50 x 20 by 1.8 to 90 x 36. Mode 1 scales by 8 / 300
    // and ignores the box, so 3508 becomes 93.5, rounded to 94. The strip's width would be 0.03
    // and is held at 1.
    const CCase cases[] = {
        {"A4 at 300 dpi, fit to box", 2480, 3508, 300, {0, 90, 90, 8}, {64, 90}},
        {"A4 at 300 dpi, by resolution", 2480, 3508, 300, {1, 90, 90, 8}, {66, 94}},
        {"smaller than the box", 50, 20, 100, {0, 90, 90, 8}, {90, 36}},
        {"a thin strip", 1, 3000, 300, {0, 90, 90, 8}, {1, 90}},
    };
    // The + 1 on the right and bottom edges keeps the ink block from being empty: for the strip of
    // width 1 it spans columns 0 to 1.
    for(const CCase& c : cases) {
        // A block of ink in the page's middle keeps the reduction honest.
        const BObj::CPtr<IImage> page = DrawPage(c.Width, c.Height, c.Resolution,
            {BObj::CRect(c.Width / 4, c.Height / 4, c.Width / 2 + 1, c.Height / 2 + 1)});
        const CThumbnailImageProcessor processor(c.Params);
        const BObj::CPtr<CThumbnailImage> thumbnail = processor.BuildThumbnail(page.Ptr());
        EXPECT_EQ(thumbnail->GetImage()->GetKind(), IK_Gray) << c.Page;
        EXPECT_EQ(sizeOf(thumbnail->GetImage().Ptr()), c.Expected) << c.Page;
        EXPECT_TRUE(thumbnail->GetMask()->IsInsideRect(BObj::CRect(0, 0, c.Expected.cx, c.Expected.cy)))
            << c.Page;
    }
}

TEST(ThumbnailImageProcessor, ThumbnailHoldsTheInkOfThePage)
{
    const CThumbnailImageProcessor processor({});
    const BObj::CPtr<CThumbnailImage> thumbnail = processor.BuildThumbnail(LayoutPage(L_Invoice, 0).Ptr());
    const std::vector<BYTE> pixels = pixelsOf(thumbnail->GetImage().Ptr());
    const BObj::CSize size = sizeOf(thumbnail->GetImage().Ptr());
    // This has to be an ASSERT: the indexes below take 64 as the row length, so with another size
    // they would read the wrong pixels or run past the buffer.
    ASSERT_EQ(size, BObj::CSize(64, 90));
    // The invoice's solid logo block (400..560 x 50..160 of 620 x 877) is
    // dark; the empty band between the header and the table is white.
    EXPECT_GT(pixels[static_cast<size_t>(10) * 64 + 50], 200);
    // Thumbnail point (30, 30) lies near (290, 292) on the page, in the empty band; (50, 10) lies
    // near (484, 97), inside the logo.
    EXPECT_EQ(pixels[static_cast<size_t>(30) * 64 + 30], 0);
    EXPECT_TRUE(thumbnail->GetMask()->ContainsPoint({50, 10}));
    EXPECT_FALSE(thumbnail->GetMask()->ContainsPoint({30, 30}));
}

TEST(ThumbnailImageProcessor, MaskKeepsTheDarkPixelsCarryingMostInk)
{
    const CThumbnailImageProcessor processor({});
    // Ink 200 on a 6 x 6 square, faint 10 elsewhere: the square carries
    // 7200 of 7200 + 10 * (400 - 36) = 10840, less than 95 percent, so the
    // threshold falls to 10 and everything is kept.
    const BObj::CPtr<IImage> faint = TestSupport::MakeGrayImage(20, 20, [](int x, int y) {
        return x >= 7 && x < 13 && y >= 7 && y < 13 ? 200 : 10;
    });
    EXPECT_EQ(processor.BuildMask(faint.Ptr())->GetArea(), 400);
    // Without the faint background only the square, grown by one pixel.
    const BObj::CPtr<IImage> square = TestSupport::MakeGrayImage(20, 20, [](int x, int y) {
        return x >= 7 && x < 13 && y >= 7 && y < 13 ? 200 : 0;
    });
    // The square covers columns and rows 7 to 12. Growing it by one gives 6 to 13, and the
    // rectangle's right and bottom edges are exclusive, hence 14.
    const BObj::CPtr<IRegion> mask = processor.BuildMask(square.Ptr());
    EXPECT_EQ(mask->GetBoundingRect(), BObj::CRect(6, 6, 14, 14));
    // Ink near the border is clipped to the image.
    const BObj::CPtr<IImage> corner = TestSupport::MakeGrayImage(20, 20, [](int x, int y) {
        return x < 3 && y < 3 ? 255 : 0;
    });
    EXPECT_EQ(processor.BuildMask(corner.Ptr())->GetBoundingRect(), BObj::CRect(0, 0, 4, 4));
    // A blank thumbnail has no ink: the threshold is 255 and the mask empty.
    const BObj::CPtr<IImage> blank = TestSupport::MakeGrayImage(20, 20, [](int, int) { return 0; });
    EXPECT_TRUE(processor.BuildMask(blank.Ptr())->IsEmpty());
}

TEST(ThumbnailImageProcessor, RotationTurnsImageAndMaskTogether)
{
    const CThumbnailImageProcessor processor({});
    // The ink is 6 x 4 = 24 pixels in one corner of an image with unequal sides, so a turn of the
    // mask that differs from the image's turn would show.
    const BObj::CPtr<IImage> gray = TestSupport::MakeGrayImage(30, 20, [](int x, int y) {
        return x < 6 && y < 4 ? 255 : 0;
    }, 8);
    const CThumbnailImage thumbnail(gray.Ptr(), processor.BuildMask(gray.Ptr()).Ptr());
    for(const int angle : {90, 180, 270}) {
        const BObj::CPtr<CThumbnailImage> rotated = processor.RotateThumbnail(thumbnail, BObj::rational(angle));
        const BObj::CSize size = sizeOf(rotated->GetImage().Ptr());
        EXPECT_EQ(size, angle == 180 ? BObj::CSize(30, 20) : BObj::CSize(20, 30)) << angle;
        // The rotated mask covers exactly the rotated ink (grown by one).
        const std::vector<BYTE> pixels = pixelsOf(rotated->GetImage().Ptr());
        // Building the mask afresh from the turned pixels gives a reference that does not depend
        // on how RotateThumbnail turned the stored mask.
        const BObj::CPtr<IRegion> expected = processor.BuildMask(rotated->GetImage().Ptr());
        EXPECT_TRUE(rotated->GetMask()->IsEqual(*expected)) << angle;
        EXPECT_EQ(rotated->GetMask()->GetArea(), thumbnail.GetMask()->GetArea()) << angle;
        // The count stays at 24 only if pixels are moved without blending; an interpolated edge
        // would lose full 255 values.
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 255), 24) << angle;
    }
    EXPECT_FALSE(InternalErrorSource([&] { processor.RotateThumbnail(thumbnail, BObj::rational(45)); }).empty());
    // A quarter turn written as a negative angle is refused too, so callers have to pass 270
    // instead.
    EXPECT_FALSE(InternalErrorSource([&] { processor.RotateThumbnail(thumbnail, BObj::rational(-90)); }).empty());
}

TEST(ThumbnailImageProcessor, RefusesWhatItCannotUse)
{
    EXPECT_FALSE(InternalErrorSource([] { CThumbnailImageProcessor({0, 9, 90, 8}); }).empty());
    // Resolution 2 is refused even though mode 0 sizes by the box and does not need it.
    EXPECT_FALSE(InternalErrorSource([] { CThumbnailImageProcessor({0, 90, 90, 2}); }).empty());
    const CThumbnailImageProcessor processor({});
    const BObj::CPtr<IImage> gray = TestSupport::MakeGrayImage(40, 40, [](int x, int) { return x; });
    EXPECT_FALSE(InternalErrorSource([&] { processor.BuildThumbnail(nullptr); }).empty());
    EXPECT_FALSE(InternalErrorSource([&] { processor.BuildThumbnail(gray.Ptr()); }).empty());
    // Sizing by resolution divides by the page's own resolution, so a page that reports 0 cannot
    // be scaled.
    const CThumbnailImageProcessor byResolution({1, 90, 90, 8});
    const BObj::CPtr<IImage> unknownResolution = DrawPage(200, 300, 0, {BObj::CRect(10, 10, 50, 50)});
    EXPECT_FALSE(InternalErrorSource([&] { byResolution.BuildThumbnail(unknownResolution.Ptr()); }).empty());
    // The constructor accepts size mode 2, since an error here would escape the test; the mode is
    // refused only once a thumbnail is built.
    const CThumbnailImageProcessor badMode({2, 90, 90, 8});
    EXPECT_FALSE(InternalErrorSource([&] { badMode.BuildThumbnail(LayoutPage(L_Letter, 0).Ptr()); }).empty());
}

TEST(ThumbnailImage, StoredFormKeepsImageAndMask)
{
    const CThumbnailImageProcessor processor({});
    const BObj::CPtr<CThumbnailImage> original = processor.BuildThumbnail(LayoutPage(L_Table, 1).Ptr());
    BObj::CMemoryFile file;
    {
        // The archive lives in its own block so that it is finished before the file's buffer and
        // length are read.
        BObj::CArchive archive(file, BObj::CArchive::Storing);
        original->Serialize(archive);
    }
    EXPECT_EQ(file.GetBuffer()[0], 1);
    BObj::CMemoryFile input(file.GetBuffer(), static_cast<int>(file.GetLength()));
    BObj::CArchive archive(input, BObj::CArchive::Loading);
    // Serialize works in both directions, chosen by the archive, so an empty thumbnail is enough
    // to load into.
    CThumbnailImage loaded;
    loaded.Serialize(archive);
    EXPECT_EQ(pixelsOf(loaded.GetImage().Ptr()), pixelsOf(original->GetImage().Ptr()));
    EXPECT_TRUE(loaded.GetMask()->IsEqual(*original->GetMask()));
}

} // namespace
