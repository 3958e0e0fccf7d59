// Gray copies of images of every kind.
#include "features/ImageToGray.h"
#include "support/TestImages.h"
#include "toolset/ImageAccess.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <iterator>

namespace {

using BObj::CPtr;
using Image::IImage;

TEST(ImageToGray, ColourBecomesLuminance)
{
    CPtr<Image::IImageServices> services;
    Image::CreateImageServices(services);
    CPtr<IImage> color;
    services->CreateColorImage(color, 2, 1, 0, 0);
    {
        // The inner block ends the writer's life before the image is converted, and the line is
        // released before that, so the conversion sees finished pixels.
        const CPtr<Image::IRGBImageWriter> writer = BObj::CheckedCast<Image::IRGBImageWriter>(color->GetWriter());
        BObj::BYTE* line = writer->GetLine(0);
        // Pure red, then pure blue (blue, green, red order).
        const BObj::BYTE pixels[] = {0, 0, 255, 255, 0, 0};
        std::copy(std::begin(pixels), std::end(pixels), line);
        writer->ReleaseLine(0);
    }
    const CPtr<IImage> gray = Image::ConvertImageToGray(color.Ptr());
    ASSERT_EQ(gray->GetKind(), 1);
    const CPtr<Image::IGrayImageReader> reader = Image::GetGrayImageReader(gray.Ptr());
    // Full red has luminance 0.299 * 255 = 76 and full blue 0.114 * 255 = 29, so the stored bytes
    // are about 179 and 226. The tolerance of 1 allows for rounding.
    const BObj::BYTE* row = reader->GetLine(0);
    // Gray bytes hold darkness: 255 less the luminance (0.299 red, 0.114 blue).
    EXPECT_NEAR(row[0], 255 - 76, 1);
    EXPECT_NEAR(row[1], 255 - 29, 1);
    reader->ReleaseLine(0);
}

TEST(ImageToGray, GrayStaysTheSame)
{
    const CPtr<IImage> source = TestSupport::MakeGrayImage(3, 2, {0, 10, 200, 255, 7, 99});
    const CPtr<IImage> gray = Image::ConvertImageToGray(source.Ptr());
    // Even a source that is already gray gives a new image object.
    ASSERT_NE(gray.Ptr(), source.Ptr());
    const CPtr<Image::IGrayImageReader> reader = Image::GetGrayImageReader(gray.Ptr());
    // The last pixel of the second row is 99 in the source. It must not be inverted to 156, since
    // gray images already hold darkness.
    EXPECT_EQ(reader->GetLine(1)[2], 99);
    reader->ReleaseLine(1);
}

} // namespace
