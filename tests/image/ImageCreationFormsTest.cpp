// Further forms of image creation, the gray-format test and the colour classes.
#include "ImageTestSupport.h"
#include "image/Services.h"
#include <array>

namespace {

using namespace ImageTest;

CPtr<Image::IImageTransformationServices> transformation()
{
    return BObj::CreateObject<Image::IImageTransformationServices>(u"Image.ImageTransformationServices");
}

// The kind is asked of the image and of its information, which must agree. The resolutions are
// separate arguments because some images have unequal ones.
void expectShape(Image::IImage& image, int kind, int width, int height, int xResolution, int yResolution)
{
    const CPtr<Image::IImageInfo> info = image.GetInfo();
    EXPECT_EQ(image.GetKind(), kind);
    EXPECT_EQ(info->GetImageKind(), kind);
    EXPECT_EQ(info->GetWidth(), width);
    EXPECT_EQ(info->GetHeight(), height);
    EXPECT_EQ(info->GetHorizontalResolution(), xResolution);
    EXPECT_EQ(info->GetVerticalResolution(), yResolution);
}

TEST(ImageCreationForms, ColourImageWithFlagsIsWhiteAndWritable)
{
    CPtr<Image::IImage> image;
    Services()->CreateColorImageWithFlags(image, 3, 2, 240, Image::ICF_Writable);
    expectShape(*image, Image::IK_Color, 3, 2, 240, 240);
    EXPECT_EQ(PixelsOf(*image), std::vector<BYTE>(18, 255));
    const CPtr<Image::IRGBImageWriter> writer = BObj::CheckedCast<Image::IRGBImageWriter>(image->GetWriter());
    writer->GetLine(1)[8] = 7;
    writer->ReleaseLine(1);
    EXPECT_EQ(PixelsOf(*image)[17], 7);
    // The smallest size, a resolution of 0 and no flags are all valid. The same pointer is used
    // again and must now hold the new image.
    Services()->CreateColorImageWithFlags(image, 1, 1, 0, 0);
    expectShape(*image, Image::IK_Color, 1, 1, 0, 0);

    // The first two rows have unknown flags; the others have a width of 0, a negative height and a
    // negative resolution.
    const struct {
        int Width, Height, Resolution, Flags;
    } refused[] = {{3, 2, 0, 1}, {3, 2, 0, 8}, {0, 2, 0, 4}, {3, -1, 0, 4}, {3, 2, -1, 4}};
    for(const auto& c : refused) {
        // A new pointer for each case, so the null check below speaks for this call alone.
        CPtr<Image::IImage> result;
        EXPECT_THROW(Services()->CreateColorImageWithFlags(result, c.Width, c.Height, c.Resolution, c.Flags),
            BObj::CInternalError) << c.Width << " " << c.Height << " " << c.Resolution << " " << c.Flags;
        EXPECT_TRUE(result.IsNull());
    }
}

TEST(ImageCreationForms, FilledGrayImageHoldsTheValueEverywhere)
{
    // The values are darkness, so 0 is a white image and 255 a black one; both ends of the range
    // are valid.
    for(const int value : {0, 1, 128, 255}) {
        CPtr<Image::IImage> image;
        Services()->CreateFilledGrayImage(image, 4, 3, 150, value);
        expectShape(*image, Image::IK_Gray, 4, 3, 150, 150);
        EXPECT_EQ(PixelsOf(*image), std::vector<BYTE>(12, static_cast<BYTE>(value))) << value;
    }
    // Cut to a byte, these would pass as 255, 0 and 232. They must be refused instead of quietly
    // giving another tone.
    for(const int value : {-1, 256, 1000}) {
        CPtr<Image::IImage> image;
        EXPECT_THROW(Services()->CreateFilledGrayImage(image, 4, 3, 150, value), BObj::CInternalError) << value;
    }
    CPtr<Image::IImage> image;
    EXPECT_THROW(Services()->CreateFilledGrayImage(image, 0, 3, 150, 255), BObj::CInternalError);
    EXPECT_THROW(Services()->CreateFilledGrayImage(image, 4, 3, -5, 255), BObj::CInternalError);
}

TEST(ImageCreationForms, BlackWhiteImageLikeTakesSizeAndBothResolutionsOfTheInformation)
{
    // A colour source of unequal resolutions: only its size and resolutions count.
    CPtr<Image::IImage> source;
    // Unequal resolutions show whether both are taken over and in the right order.
    Services()->CreateImage(source, Image::IK_Color, 5, 2, 200, 300);
    CPtr<Image::IImage> black;
    Services()->CreateBlackWhiteImageLike(black, *source->GetInfo(), 0);
    expectShape(*black, Image::IK_BlackWhite, 5, 2, 200, 300);
    EXPECT_EQ(RowsOf(*black), (std::vector<std::string>{"#####", "#####"}));
    CPtr<Image::IImage> white;
    // The last argument is the colour of the whole image: 0 gives black, 1 gives white, and the
    // loop at the end shows other values refused.
    Services()->CreateBlackWhiteImageLike(white, *source->GetInfo(), 1);
    expectShape(*white, Image::IK_BlackWhite, 5, 2, 200, 300);
    EXPECT_EQ(RowsOf(*white), (std::vector<std::string>{".....", "....."}));

    // The black image's lines are proper run lines: a white run can be cut into them.
    const CPtr<Image::IRLEImageWriter> writer = BObj::CheckedCast<Image::IRLEImageWriter>(black->GetWriter());
    DWORD* line = writer->GetLine(1);
    // Runs are the black parts, so [0, 2) and [3, 5) leave column 2 white. Three words are
    // written, where a full black line needs only two, so the end is set to line + 3.
    line[0] = Image::MakeRunWord(0, 2);
    line[1] = Image::MakeRunWord(3, 5);
    line[2] = Image::RLETerminator;
    writer->SetLineEnd(1, line + 3);
    writer->ReleaseLine(1);
    EXPECT_EQ(RowsOf(*black), (std::vector<std::string>{"#####", "##.##"}));

    for(const int value : {-1, 2, 255}) {
        CPtr<Image::IImage> result;
        EXPECT_THROW(Services()->CreateBlackWhiteImageLike(result, *source->GetInfo(), value), BObj::CInternalError)
            << value;
    }
}

TEST(ImageCreationForms, BlankImagesConvertToWhiteGrayOfTheirSize)
{
    for(const bool color : {false, true}) {
        SCOPED_TRACE(color);
        CPtr<Image::IImage> blank;
        Services()->CreateBlankImage(blank, 3, 4, 0, color);
        expectShape(*blank, color ? Image::IK_Color : Image::IK_Gray, 3, 4, 0, 0);
        // White is 255 in each of the 3 * 4 * 3 = 36 colour bytes, but 0 in the 12 gray bytes,
        // which hold darkness.
        EXPECT_EQ(PixelsOf(*blank), std::vector<BYTE>(color ? 36 : 12, color ? 255 : 0));
        CPtr<Image::IImage> gray;
        Services()->ConvertImage(gray, *blank, Image::IC_Gray8);
        expectShape(*gray, Image::IK_Gray, 3, 4, 0, 0);
        EXPECT_EQ(PixelsOf(*gray), std::vector<BYTE>(12, 0));
    }
    CPtr<Image::IImage> blank;
    EXPECT_THROW(Services()->CreateBlankImage(blank, 3, 0, 0, false), BObj::CInternalError);
    EXPECT_THROW(Services()->CreateBlankImage(blank, 3, 4, -1, true), BObj::CInternalError);
}

TEST(ImageCreationForms, OnlyImagesOtherThanGrayNeedTheGrayConversion)
{
    // The kind decides and not the pixels: the colour image has equal channels and still needs the
    // conversion.
    const struct {
        CPtr<Image::IImage> Image;
        bool Needed;
    } cases[] = {
        {MakeBlackWhiteImage({"#.", ".#"}), true},
        {MakePixelImage(Image::IK_Color, 1, 1, {10, 10, 10}), true},
        {MakePixelImage(Image::IK_Gray, 2, 1, {0, 255}), false},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.Image->GetKind());
        EXPECT_EQ(Services()->NeedsGrayConversion(*c.Image), c.Needed);
        CPtr<Image::IImage> gray;
        Services()->ConvertImage(gray, *c.Image, Image::IC_Gray8);
        // After the conversion the answer must be no, or a caller that asks first would convert
        // again and again.
        EXPECT_FALSE(Services()->NeedsGrayConversion(*gray));
    }
}

// A 10 x 10 colour image of `background` (blue, green, red) with its first
// `count` pixels (in line order) of `marked`.
CPtr<Image::IImage> colourTable(std::array<BYTE, 3> background, std::array<BYTE, 3> marked, int count)
{
    std::vector<BYTE> bytes;
    for(int i = 0; i < 100; ++i) {
        // A count of 0 leaves the background alone, and 100 covers it entirely. With 100 pixels in
        // the table, the count is also the percentage.
        const std::array<BYTE, 3>& pixel = i < count ? marked : background;
        bytes.insert(bytes.end(), pixel.begin(), pixel.end());
    }
    return MakePixelImage(Image::IK_Color, 10, 10, bytes);
}

// A 10 x 10 gray image of `background` with its first `count` pixels of `marked`.
CPtr<Image::IImage> grayTable(BYTE background, BYTE marked, int count)
{
    std::vector<BYTE> bytes(100, background);
    // The count must lie between 0 and 100; a larger one would write past the end of the vector.
    std::fill(bytes.begin(), bytes.begin() + count, marked);
    return MakePixelImage(Image::IK_Gray, 10, 10, bytes);
}

TEST(ColourClasses, ColourNeedsOnePixelInAHundredOfStrongChroma)
{
    const std::array<BYTE, 3> white = {255, 255, 255};
    const std::array<BYTE, 3> black = {0, 0, 0};
    // The cases stand on both sides of each bound. Chroma is the largest channel less the
    // smallest: {10, 58, 30} has 48 and one such pixel makes the image colour, while {208, 255,
    // 230} has 47 and does not count even on all 100 pixels. Middle tones run from 64 to 191, and
    // more than 5 in 100 of them make the image gray. The tint {120, 140, 150} has a chroma of
    // only 30, so it counts as a middle tone. Strong chroma decides first, also on a dark page.
    const struct {
        const char* Name;
        CPtr<Image::IImage> Image;
        int Class;
    } cases[] = {
        {"white page", colourTable(white, white, 0), Image::CC_BlackWhite},
        {"half black", colourTable(white, black, 50), Image::CC_BlackWhite},
        {"one red pixel in a hundred", colourTable(white, {0, 0, 255}, 1), Image::CC_Color},
        {"chroma 48 on black", colourTable(black, {10, 58, 30}, 1), Image::CC_Color},
        {"chroma 47", colourTable(white, {208, 255, 230}, 100), Image::CC_BlackWhite},
        {"dark blue page", colourTable({90, 40, 40}, black, 0), Image::CC_Color},
        {"five middle tones", colourTable(white, {128, 128, 128}, 5), Image::CC_BlackWhite},
        {"six middle tones", colourTable(white, {128, 128, 128}, 6), Image::CC_Gray},
        {"faint tint of middle tone", colourTable(white, {120, 140, 150}, 30), Image::CC_Gray},
        {"tones 63 and 192", colourTable({63, 63, 63}, {192, 192, 192}, 50), Image::CC_BlackWhite},
        {"tone 64", colourTable(white, {64, 64, 64}, 6), Image::CC_Gray},
        {"tone 191", colourTable(white, {191, 191, 191}, 6), Image::CC_Gray},
        {"gray kind, two levels", grayTable(0, 255, 40), Image::CC_BlackWhite},
        {"gray kind, middle tones", grayTable(0, 100, 6), Image::CC_Gray},
        {"gray kind, five middle tones", grayTable(255, 191, 5), Image::CC_BlackWhite},
        {"black-and-white kind", MakeBlackWhiteImage({"#.#", ".#."}), Image::CC_BlackWhite},
    };
    for(const auto& c : cases) {
        EXPECT_EQ(transformation()->ClassifyColors(*c.Image, 0), c.Class) << c.Name;
    }
}

TEST(ColourClasses, OnlyTheWholeImageModeIsTaken)
{
    // The red pixel makes this a valid colour image for mode 0, so the mode alone can be the cause
    // of the error.
    const CPtr<Image::IImage> image = colourTable({255, 255, 255}, {0, 0, 255}, 1);
    for(const int mode : {-1, 1, 2}) {
        EXPECT_THROW(transformation()->ClassifyColors(*image, mode), BObj::CInternalError) << mode;
    }
}

} // namespace
