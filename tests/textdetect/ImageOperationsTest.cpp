// Resizing by a factor and inversion over the image module's transformers.
#include "support/TestImages.h"
#include "textdetect/ImageOperations.h"
#include <gtest/gtest.h>

using namespace Image;

namespace {

int PixelOf(IImage* image, int x, int y)
{
    // The checked cast makes a gray image a precondition. The value is copied out before
    // ReleaseLine, because the row pointer is not to be used once the row is given back.
    const BObj::CPtr<IGrayImageReader> reader = BObj::CheckedCast<IGrayImageReader>(image->GetReader());
    const int value = reader->GetLine(y)[x];
    reader->ReleaseLine(y);
    return value;
}

} // namespace

TEST(ImageOperationsTest, StretchByFactorGivesExactlyTheScaledSize)
{
    const BObj::CPtr<IImage> image = TestSupport::MakeGrayImage(
        100, 50, [](int x, int) { return x < 50 ? 200 : 0; }, 150);
    const BObj::CPtr<IImage> stretched = StretchImage(image.Ptr(), 2.0, 0, nullptr);
    ASSERT_NE(nullptr, stretched);
    const BObj::CPtr<IImageInfo> info = stretched->GetInfo();
    EXPECT_EQ(200, info->GetWidth());
    EXPECT_EQ(100, info->GetHeight());
    EXPECT_EQ(300, info->GetHorizontalResolution());
    // Both samples lie far from the brightness step, which moves from column 50 to about 100, so
    // interpolation at the step cannot blur them.
    EXPECT_EQ(200, PixelOf(stretched.Ptr(), 10, 10));
    EXPECT_EQ(0, PixelOf(stretched.Ptr(), 190, 90));
    EXPECT_EQ(100, image->GetInfo()->GetWidth());
    const BObj::CPtr<IImage> halved = StretchImage(image.Ptr(), 0.5, 0, nullptr);
    EXPECT_EQ(50, halved->GetInfo()->GetWidth());
    EXPECT_EQ(25, halved->GetInfo()->GetHeight());
}

TEST(ImageOperationsTest, InversionOfTheWholeImageOrAnArea)
{
    const BObj::CPtr<IImage> image = TestSupport::MakeGrayImage(20, 10, [](int x, int) { return 10 * x; });
    BObj::CPtr<IImage> inverted;
    InvertImage(inverted, image.Ptr(), nullptr, nullptr);
    EXPECT_EQ(255, PixelOf(inverted.Ptr(), 0, 0));
    EXPECT_EQ(255 - 190, PixelOf(inverted.Ptr(), 19, 9));
    EXPECT_EQ(190, PixelOf(image.Ptr(), 19, 9));
    const BObj::CRect area(0, 0, 10, 10);
    // The output still holds the full inversion from above. Pixel (19, 9) must come back as the
    // source's 190, not the earlier 65, which shows that pixels outside the area are taken from
    // the source and not left over from the last call.
    InvertImage(inverted, image.Ptr(), &area, nullptr);
    EXPECT_EQ(255, PixelOf(inverted.Ptr(), 0, 0));
    EXPECT_EQ(190, PixelOf(inverted.Ptr(), 19, 9));
}
