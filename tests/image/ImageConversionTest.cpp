// Copies with flags, conversion by image code and colour images made from creation parameters.
#include "ImageTestSupport.h"

namespace {

using namespace ImageTest;

// The first pixel of each image differs from what touch() writes there, so a touched image is sure
// to compare as changed.
std::vector<CPtr<Image::IImage>> imagesOfEveryKind()
{
    return {MakePixelImage(Image::IK_Gray, 3, 2, {0, 10, 20, 30, 40, 255}),
        MakePixelImage(Image::IK_Color, 2, 1, {1, 2, 3, 4, 5, 6}), MakeBlackWhiteImage({"#.#", ".##"})};
}

// Changes the first pixel of the image.
void touch(Image::IImage& image)
{
    // Here the whole first line turns white, "#.#" into "...", since a terminator alone means a
    // line without runs. SetLineEnd takes the position just after the terminator and must come
    // before the line is released.
    if(image.GetKind() == Image::IK_BlackWhite) {
        const CPtr<Image::IRLEImageWriter> writer = BObj::CheckedCast<Image::IRLEImageWriter>(image.GetWriter());
        DWORD* line = writer->GetLine(0);
        line[0] = Image::RLETerminator;
        writer->SetLineEnd(0, line + 1);
        writer->ReleaseLine(0);
    } else if(image.GetKind() == Image::IK_Gray) {
        const CPtr<Image::IGrayImageWriter> writer = BObj::CheckedCast<Image::IGrayImageWriter>(image.GetWriter());
        writer->GetLine(0)[0] = 77;
        writer->ReleaseLine(0);
    } else {
        const CPtr<Image::IRGBImageWriter> writer = BObj::CheckedCast<Image::IRGBImageWriter>(image.GetWriter());
        writer->GetLine(0)[0] = 77;
        writer->ReleaseLine(0);
    }
}

// Brings all kinds to one flat list of bytes, so that the tests compare them alike. The line
// breaks are lost: images of different shape can give the same list, and the size has to be
// checked separately.
std::vector<BYTE> contentOf(Image::IImage& image)
{
    if(image.GetKind() != Image::IK_BlackWhite) {
        return PixelsOf(image);
    }
    std::vector<BYTE> bytes;
    for(const std::string& row : RowsOf(image)) {
        bytes.insert(bytes.end(), row.begin(), row.end());
    }
    return bytes;
}

TEST(ImageCopy, CopiesWithFlagsAreIndependentImagesOfTheSameKind)
{
    for(const CPtr<Image::IImage>& image : imagesOfEveryKind()) {
        SCOPED_TRACE(image->GetKind());
        const std::vector<BYTE> before = contentOf(*image);
        CPtr<Image::IImage> copy;
        Services()->CopyImageWithFlags(copy, *image, Image::ICF_Writable);
        ASSERT_EQ(copy->GetKind(), image->GetKind());
        EXPECT_EQ(copy->GetInfo()->GetWidth(), image->GetInfo()->GetWidth());
        EXPECT_EQ(copy->GetInfo()->GetVerticalResolution(), 300);
        EXPECT_EQ(contentOf(*copy), before);
        // Independence is tested both ways: here the copy changes and the source must not, then
        // the source changes and a second copy must not. Pixels shared between them would fail one
        // of the two. The second copy is made while the source still has its first content.
        touch(*copy);
        EXPECT_EQ(contentOf(*image), before);
        EXPECT_NE(contentOf(*copy), before);
        CPtr<Image::IImage> second;
        Services()->CopyImageWithFlags(second, *image, 0);
        touch(*image);
        EXPECT_EQ(contentOf(*second), before);
    }
    CPtr<Image::IImage> copy;
    // -1 has every bit set, the writable flag among them, so an unknown flag is refused even
    // beside a valid one.
    for(const int flags : {1, 2, 8, -1}) {
        EXPECT_THROW(Services()->CopyImageWithFlags(copy, *imagesOfEveryKind()[0], flags), BObj::CInternalError) << flags;
    }
}

TEST(ImageCopy, ConversionToEightBitGrayTakesDarkness)
{
    // White, black, red, green, blue and a mid gray (blue, green, red bytes).
    const CPtr<Image::IImage> color = MakePixelImage(Image::IK_Color, 6, 1,
        {255, 255, 255, 0, 0, 0, 0, 0, 255, 0, 255, 0, 255, 0, 0, 128, 128, 128});
    // Pure red gives 0.299 * 255 = 76 after rounding and is stored as 255 - 76 = 179; green gives
    // 150 and blue 29. Mid gray 128 becomes 127. Black pixels of a black-and-white image become
    // 255, and a gray source keeps its values.
    const struct {
        CPtr<Image::IImage> Image;
        std::vector<BYTE> Gray;
    } cases[] = {
        // Luminance 0.299 red + 0.587 green + 0.114 blue, turned into darkness.
        {color, {0, 255, 255 - 76, 255 - 150, 255 - 29, 127}},
        {MakeBlackWhiteImage({"#.#", ".##"}), {255, 0, 255, 0, 255, 255}},
        {MakePixelImage(Image::IK_Gray, 3, 1, {0, 17, 255}), {0, 17, 255}},
    };
    for(const auto& c : cases) {
        CPtr<Image::IImage> gray;
        Services()->ConvertImage(gray, *c.Image, Image::IC_Gray8);
        ASSERT_EQ(gray->GetKind(), Image::IK_Gray);
        EXPECT_EQ(gray->GetInfo()->GetWidth(), c.Image->GetInfo()->GetWidth());
        EXPECT_EQ(gray->GetInfo()->GetHorizontalResolution(), 300);
        EXPECT_EQ(PixelsOf(*gray), c.Gray);
        // Even a source that is gray already gives a new image, so a caller may change the result
        // without touching the source.
        EXPECT_NE(gray.Ptr(), c.Image.Ptr());
    }
    CPtr<Image::IImage> result;
    // 8 and 24 are refused too: the argument is a code, not a number of bits per pixel.
    for(const int code : {0, 1, 2, 3, 8, 24}) {
        EXPECT_THROW(Services()->ConvertImage(result, *color, code), BObj::CInternalError) << code;
    }
}

TEST(ImagesCreator, ColourImagesTakeTheColourOfTheCreationParameters)
{
    const CPtr<Image::IImagesCreator> creator = BObj::CreateObject<Image::IImagesCreator>(u"Image.ImagesCreator");
    const Image::CImageCreationParams white;
    // Reads the parameters as raw memory to pin their layout: three channel bytes of 255 come
    // first, then a zero byte. Moving or adding a member at the front would break this.
    const BYTE* raw = reinterpret_cast<const BYTE*>(&white);
    EXPECT_EQ(std::vector<BYTE>(raw, raw + 4), (std::vector<BYTE>{255, 255, 255, 0}));
    EXPECT_EQ(white.BlackWhite, 1);
    EXPECT_EQ(white.FurtherColor, 0xFFFFFFu);
    CPtr<Image::IImage> image;
    creator->CreateColorImage(image, 3, 2, 0, white, Image::IK_Color, Image::ICF_Writable);
    ASSERT_EQ(image->GetKind(), Image::IK_Color);
    EXPECT_EQ(image->GetInfo()->GetHeight(), 2);
    EXPECT_EQ(image->GetInfo()->GetHorizontalResolution(), 0);
    // 3 x 2 pixels of 3 bytes make 18, all white by the default parameters.
    EXPECT_EQ(PixelsOf(*image), std::vector<BYTE>(18, 255));
    Image::CImageCreationParams params;
    params.Blue = 10;
    params.Green = 20;
    params.Red = 30;
    // The channels now differ, so a wrong order would show: the pixel bytes come as blue, green,
    // red.
    creator->CreateColorImage(image, 2, 1, 150, params, Image::IK_Color, 0);
    EXPECT_EQ(PixelsOf(*image), (std::vector<BYTE>{10, 20, 30, 10, 20, 30}));
    EXPECT_EQ(image->GetInfo()->GetVerticalResolution(), 150);
    CPtr<Image::IImage> refused;
    // Each call has one bad argument: a kind other than colour, unknown flags, a width of 0. The
    // pointer must still be null afterwards, so a refused call hands out no image.
    EXPECT_THROW(creator->CreateColorImage(refused, 2, 1, 0, white, Image::IK_Gray, 4), BObj::CInternalError);
    EXPECT_THROW(creator->CreateColorImage(refused, 2, 1, 0, white, Image::IK_Color, 3), BObj::CInternalError);
    EXPECT_THROW(creator->CreateColorImage(refused, 0, 1, 0, white, Image::IK_Color, 4), BObj::CInternalError);
    EXPECT_TRUE(refused.IsNull());
}

} // namespace
