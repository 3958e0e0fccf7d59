// The transformation services' masked fill, black-and-white preparation and reduction to gray.
#include "ImageTestSupport.h"
#include "support/ErrorChecks.h"
#include "image/Services.h"

namespace {

using namespace ImageTest;

// Fetched anew for each operation, so no test keeps a services object from one call to the next.
CPtr<Image::IImageTransformationServices> transformation()
{
    return BObj::CreateObject<Image::IImageTransformationServices>(u"Image.ImageTransformationServices");
}

// A 5 x 3 gray image whose column 2 holds 10, 20, 30 and whose other pixels are 200.
CPtr<Image::IImage> columnImage()
{
    return MakePixelImage(Image::IK_Gray, 5, 3,
        {200, 200, 10, 200, 200, 200, 200, 20, 200, 200, 200, 200, 30, 200, 200});
}

// Black marks the pixels to keep. The size must match columnImage(), and the black column lies on
// its 10, 20, 30, so each 200 is outside the mask and has to be replaced.
CPtr<Image::IImage> columnMask()
{
    return MakeBlackWhiteImage({"..#..", "..#..", "..#.."});
}

TEST(MaskedFill, PixelsOutsideTheMaskTakeTheNearestKeptPixel)
{
    // The chessboard metric finds the column's pixels at equal distances, so
    // only the other two are asked about it.
    for(const int metric : {1, 2}) {
        CPtr<Image::IImage> filled;
        // The two zeros turn smoothing off, so the bare fill is seen. From (0, 0) the kept pixels
        // lie 2 columns away and 0, 1 or 2 rows down: a chessboard distance of 2 for all three,
        // but a clear nearest one, 10, for metrics 1 and 2.
        transformation()->FillOutsideMask(filled, *columnImage(), *columnMask(), metric, 0, 0);
        ASSERT_EQ(filled->GetKind(), Image::IK_Gray);
        EXPECT_EQ(PixelsOf(*filled),
            (std::vector<BYTE>{10, 10, 10, 10, 10, 20, 20, 20, 20, 20, 30, 30, 30, 30, 30})) << metric;
    }
    for(const int metric : {1, 2, 3}) {
        CPtr<Image::IImage> filled;
        // On a single line the metrics agree and nothing ties. Pixel 1 is 1 from the 5 and 2 from
        // the 7, pixel 2 the reverse, and pixel 4 has the 7 beside it.
        transformation()->FillOutsideMask(filled, *MakePixelImage(Image::IK_Gray, 5, 1, {5, 200, 200, 7, 200}),
            *MakeBlackWhiteImage({"#..#."}), metric, 0, 0);
        EXPECT_EQ(PixelsOf(*filled), (std::vector<BYTE>{5, 5, 7, 7, 7})) << metric;
    }
    // Colour pixels are taken whole.
    const CPtr<Image::IImage> color = MakePixelImage(Image::IK_Color, 3, 1, {9, 9, 9, 1, 2, 3, 9, 9, 9});
    CPtr<Image::IImage> filled;
    transformation()->FillOutsideMask(filled, *color, *MakeBlackWhiteImage({".#."}), 1, 0, 0);
    EXPECT_EQ(PixelsOf(*filled), (std::vector<BYTE>{1, 2, 3, 1, 2, 3, 1, 2, 3}));
}

TEST(MaskedFill, FilledPixelsAreSmoothedAndKeptPixelsStay)
{
    CPtr<Image::IImage> filled;
    const CPtr<Image::IImage> source = columnImage();
    // The last two arguments are the horizontal and vertical smoothing radii, so 1 and 1 give a 3
    // x 3 window. The means are taken over the filled image, not the source, or the 200s would
    // leak in.
    transformation()->FillOutsideMask(filled, *source, *columnMask(), 1, 1, 1);
    // Rows of 10, 20 and 30 after the fill; the 3 x 3 means with the edges
    // repeated are 40/3, 20 and 80/3.
    EXPECT_EQ(PixelsOf(*filled),
        (std::vector<BYTE>{13, 13, 10, 13, 13, 20, 20, 20, 20, 20, 27, 27, 30, 27, 27}));
    EXPECT_EQ(PixelsOf(*source)[0], 200);
    // Horizontal smoothing only: every filled row is constant already.
    transformation()->FillOutsideMask(filled, *source, *columnMask(), 1, 2, 0);
    EXPECT_EQ(PixelsOf(*filled),
        (std::vector<BYTE>{10, 10, 10, 10, 10, 20, 20, 20, 20, 20, 30, 30, 30, 30, 30}));
}

TEST(MaskedFill, MasksWithoutBlackOrWithoutWhiteChangeNothing)
{
    const CPtr<Image::IImage> source = columnImage();
    // An all-white mask offers no pixel to copy from, and an all-black one leaves nothing to fill.
    // The radii of 1 show that smoothing is skipped too, as it would pull down the 200s next to
    // the column.
    for(const auto& mask : {MakeBlackWhiteImage({".....", ".....", "....."}), MakeBlackWhiteImage({"#####", "#####", "#####"})}) {
        CPtr<Image::IImage> filled;
        transformation()->FillOutsideMask(filled, *source, *mask, 1, 1, 1);
        EXPECT_EQ(PixelsOf(*filled), PixelsOf(*source));
        // Even with nothing to do, the result is an image of its own, not the source handed back.
        EXPECT_NE(filled.Ptr(), source.Ptr());
    }
}

TEST(MaskedFill, BadArgumentsAreInternalErrors)
{
    const CPtr<Image::IImage> source = columnImage();
    const CPtr<Image::IImage> mask = columnMask();
    CPtr<Image::IImage> filled;
    // A non-empty text means that the call failed with an internal error. All calls write to the
    // same pointer, which lets the last check see whether any of them left a result.
    auto fails = [&](Image::IImage& image, Image::IImage& m, int metric, int sx, int sy) {
        return TestSupport::InternalErrorSource([&] { transformation()->FillOutsideMask(filled, image, m, metric, sx, sy); });
    };
    // In turn: a mask narrower than the image, a gray mask, a black-and-white source, metrics on
    // both sides of 1 to 3, a negative radius and one that is too large.
    EXPECT_NE(fails(*source, *MakeBlackWhiteImage({"..#.", "..#.", "..#."}), 1, 1, 1), "");
    EXPECT_NE(fails(*source, *source, 1, 1, 1), "");
    EXPECT_NE(fails(*mask, *mask, 1, 1, 1), "");
    EXPECT_NE(fails(*source, *mask, 0, 1, 1), "");
    EXPECT_NE(fails(*source, *mask, 4, 1, 1), "");
    EXPECT_NE(fails(*source, *mask, 1, -1, 1), "");
    EXPECT_NE(fails(*source, *mask, 1, 1, 65), "");
    EXPECT_TRUE(filled.IsNull());
}

CPtr<Image::IImage> withResolutions(Image::IImage& image, int x, int y)
{
    // Pasted into a new black-and-white image of those resolutions.
    CPtr<Image::IImage> result;
    // The new image has the source's size, so the paste at (0, 0) covers it completely and only
    // the resolutions differ.
    Services()->CreateImage(result, Image::IK_BlackWhite, image.GetInfo()->GetWidth(), image.GetInfo()->GetHeight(), x, y);
    Services()->PasteImage(image, *result, BObj::CPoint(0, 0), 0);
    return result;
}

TEST(BlackWhitePreparation, ResolutionsAreMadeEqualByStretchingTheLowerOne)
{
    const CPtr<Image::IImage> source = MakeBlackWhiteImage({"#..#", ".##."});
    // The ratio is 2 in both cases. At 200 x 100 each row is doubled, at 100 x 200 each column;
    // the axis with the higher resolution keeps its pixels, so none are lost.
    const struct {
        int X;
        int Y;
        std::vector<std::string> Rows;
        int Resolution;
    } cases[] = {
        {200, 100, {"#..#", "#..#", ".##.", ".##."}, 200},
        {100, 200, {"##....##", "..####.."}, 200},
    };
    for(const auto& c : cases) {
        CPtr<Image::IImage> prepared;
        transformation()->PrepareBlackWhiteImage(prepared, *withResolutions(*source, c.X, c.Y));
        ASSERT_EQ(prepared->GetKind(), Image::IK_BlackWhite);
        EXPECT_EQ(RowsOf(*prepared), c.Rows);
        EXPECT_EQ(prepared->GetInfo()->GetHorizontalResolution(), c.Resolution);
        EXPECT_EQ(prepared->GetInfo()->GetVerticalResolution(), c.Resolution);
    }
    // Equal or unknown resolutions: an independent copy.
    for(const auto& [x, y] : {std::pair{300, 300}, std::pair{0, 200}, std::pair{0, 0}}) {
        const CPtr<Image::IImage> image = withResolutions(*source, x, y);
        CPtr<Image::IImage> prepared;
        transformation()->PrepareBlackWhiteImage(prepared, *image);
        EXPECT_NE(prepared.Ptr(), image.Ptr());
        EXPECT_EQ(RowsOf(*prepared), RowsOf(*source));
        EXPECT_EQ(prepared->GetInfo()->GetHorizontalResolution(), x);
        EXPECT_EQ(prepared->GetInfo()->GetVerticalResolution(), y);
    }
    CPtr<Image::IImage> prepared;
    EXPECT_THROW(transformation()->PrepareBlackWhiteImage(prepared, *columnImage()), BObj::CInternalError);
    // Equal resolutions would need a stretch by 100000, making the 4 columns 400000 wide; this is
    // refused.
    EXPECT_THROW(transformation()->PrepareBlackWhiteImage(prepared, *withResolutions(*source, 1, 100000)),
        BObj::CInternalError);
}

TEST(GrayReduction, EachPixelIsTheShareOfBlackInItsArea)
{
    // Different resolutions on the two axes let a mix-up of them show.
    const CPtr<Image::IImage> source = withResolutions(*MakeBlackWhiteImage({"#.##", "..##", "##..", "#..."}), 300, 200);
    CPtr<Image::IImage> gray;
    transformation()->ReduceToGrayImage(gray, *source, BObj::CSize(2, 2));
    ASSERT_EQ(gray->GetKind(), Image::IK_Gray);
    EXPECT_EQ(gray->GetInfo()->GetWidth(), 2);
    EXPECT_EQ(gray->GetInfo()->GetHeight(), 2);
    // Resolution shrinks with the pixel count, 300 x 2 / 4 = 150 and 200 x 2 / 4 = 100, so the
    // physical size stays the same.
    EXPECT_EQ(gray->GetInfo()->GetHorizontalResolution(), 150);
    EXPECT_EQ(gray->GetInfo()->GetVerticalResolution(), 100);
    // 1, 4, 3 and 0 black pixels of 4 (rounded quarters of 255).
    EXPECT_EQ(PixelsOf(*gray), (std::vector<BYTE>{64, 255, 191, 0}));
    // The axes are reduced independently: each row becomes one 3 x 1 area, with 1 of 3 black
    // giving 85 and 3 of 3 giving 255.
    transformation()->ReduceToGrayImage(gray, *MakeBlackWhiteImage({"#..", "###"}), BObj::CSize(1, 2));
    EXPECT_EQ(PixelsOf(*gray), (std::vector<BYTE>{85, 255}));
    // At the source's own size each area is one pixel, so only 255 for black and 0 for white can
    // occur.
    transformation()->ReduceToGrayImage(gray, *source, BObj::CSize(4, 4));
    EXPECT_EQ(PixelsOf(*gray), (std::vector<BYTE>{255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 0, 0, 255, 0, 0, 0}));
    // One bad dimension is enough: wider or taller than the 4 x 4 source, zero, or negative.
    for(const BObj::CSize size : {BObj::CSize(5, 4), BObj::CSize(4, 5), BObj::CSize(0, 2), BObj::CSize(2, -1)}) {
        EXPECT_THROW(transformation()->ReduceToGrayImage(gray, *source, size), BObj::CInternalError) << size.cx;
    }
    // The size 1 x 1 would fit, so it is the gray kind of the source that is refused.
    EXPECT_THROW(transformation()->ReduceToGrayImage(gray, *columnImage(), BObj::CSize(1, 1)), BObj::CInternalError);
}

} // namespace
