// The image-type preprocessors: the crop branch (scaling to the working size,
// turning, the window at five positions) and the main branch (fitting into
// the frame, turning to its orientation, padding), created by name as the
// classifiers' callers do.
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "pageclass/TypeClassifierPreprocessor.h"
#include "features/ImageToGray.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace Image::ImageType;
using BObj::CPtr;
using BObj::CSize;
using Image::IImage;

CSize sizeOf(IImage* image)
{
    return CSize(image->GetInfo()->GetWidth(), image->GetInfo()->GetHeight());
}

std::string text(const CSize& size)
{
    return std::to_string(size.cx) + " x " + std::to_string(size.cy);
}

CPtr<IPreprocessor> created(const char16_t* name, BObj::IObject* params)
{
    const CPtr<IPreprocessor> preprocessor = BObj::CreateObject<IPreprocessor>(name);
    EXPECT_NE(preprocessor, nullptr);
    preprocessor->SetParams(params);
    return preprocessor;
}

// A gray pattern in which every pixel of a window tells where it came from.
int pattern(int x, int y)
{
    return (x * 7 + y * 13) % 256;
}

std::vector<BObj::BYTE> grayPixels(IImage* image)
{
    std::vector<BObj::BYTE> pixels;
    Image::ReadGrayPixels(image, pixels);
    return pixels;
}

TEST(TypeClassifierPreprocessor, BeforeCropScalesToTheWorkingSize)
{
    struct CCase {
        CSize Image;
        bool Rotate;
        CSize Expected;
    };
    const CCase cases[] = {
        // max(224 / 3000, 1024 / 4000) = 0.256.
        {{3000, 4000}, false, {768, 1024}},
        // max(224 / 100, 1024 / 3000) = 2.24: the shorter side becomes the window's.
        {{100, 3000}, false, {224, 6720}},
        // A small page grows: max(224 / 60, 1024 / 80) = 12.8.
        {{60, 80}, false, {768, 1024}},
        {{4000, 3000}, true, {768, 1024}},
    };
    const CPtr<CCropParams> params = CreateDefaultCropParams();
    const CPtr<IPreprocessor> scaler = created(BeforeCropPreprocessorClassName, params.Ptr());
    for(const CCase& c : cases) {
        params->RotateBy90 = c.Rotate;
        const CPtr<IImage> image = TestSupport::MakeGrayImage(c.Image.cx, c.Image.cy, [](int, int) { return 0; });
        EXPECT_EQ(text(sizeOf(scaler->Preprocess(image.Ptr()).Ptr())), text(c.Expected)) << text(c.Image);
    }
}

TEST(TypeClassifierPreprocessor, BeforeCropTurnsAQuarter)
{
    // The left half dark: after a quarter turn it is the top or the bottom half.
    const CPtr<IImage> image = TestSupport::MakeGrayImage(1024, 768, [](int x, int) { return x < 512 ? 200 : 0; });
    const CPtr<CCropParams> params = CreateDefaultCropParams();
    params->RotateBy90 = true;
    const CPtr<IImage> turned = created(BeforeCropPreprocessorClassName, params.Ptr())->Preprocess(image.Ptr());
    ASSERT_EQ(text(sizeOf(turned.Ptr())), "768 x 1024");
    const std::vector<BObj::BYTE> pixels = grayPixels(turned.Ptr());
    const auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * 768 + x]; };
    EXPECT_EQ(at(10, 10), at(700, 10));
    EXPECT_EQ(at(10, 1000), at(700, 1000));
    EXPECT_NE(at(384, 10), at(384, 1000));
}

TEST(TypeClassifierPreprocessor, CropWindowAtEveryPosition)
{
    struct CCase {
        int Position;
        BObj::CPoint Corner;
    };
    // A 768 x 1024 page (the scaled 3000 x 4000 one) and the window 224 x 224.
    const CCase cases[] = {
        {CP_TopLeft, {0, 0}},      {CP_TopRight, {544, 0}}, {CP_BottomRight, {544, 800}},
        {CP_BottomLeft, {0, 800}}, {CP_Centre, {272, 400}},
    };
    const CPtr<IImage> page = TestSupport::MakeGrayImage(768, 1024, pattern);
    const CPtr<CCropParams> params = CreateDefaultCropParams();
    const CPtr<IPreprocessor> cropper = created(CropPreprocessorClassName, params.Ptr());
    for(const CCase& c : cases) {
        // The record is shared: the change after SetParams is seen.
        params->CropPosition = c.Position;
        const CPtr<IImage> window = cropper->Preprocess(page.Ptr());
        ASSERT_EQ(text(sizeOf(window.Ptr())), "224 x 224") << c.Position;
        const std::vector<BObj::BYTE> pixels = grayPixels(window.Ptr());
        for(const BObj::CPoint& p : {BObj::CPoint(0, 0), BObj::CPoint(223, 0), BObj::CPoint(17, 223)}) {
            EXPECT_EQ(pixels[static_cast<std::size_t>(p.y) * 224 + p.x], pattern(c.Corner.x + p.x, c.Corner.y + p.y))
                << "position " << c.Position << " at " << p.x << ", " << p.y;
        }
    }
    params->CropPosition = CP_None;
    EXPECT_EQ(TestSupport::InternalErrorSource([&] { cropper->Preprocess(page.Ptr()); }), "TypeClassifierPreprocessor");
    params->CropPosition = -1;
    EXPECT_EQ(TestSupport::InternalErrorSource([&] { cropper->Preprocess(page.Ptr()); }), "TypeClassifierPreprocessor");
}

TEST(TypeClassifierPreprocessor, CropBranchIsTheCentreOfTheScaledPage)
{
    // A 3000 x 4000 page whose columns and rows count in hundreds: the
    // scaled page is 768 x 1024 and the window starts at (272, 400), which is
    // (1062.5, 1562.5) on the page.
    const auto block = [](int x, int y) { return (x / 100) * 7 + (y / 100) * 3; };
    const CPtr<IImage> page = TestSupport::MakeGrayImage(3000, 4000, block);
    const CPtr<IImage> crop = PreprocessCropBranch(page.Ptr(), false);
    ASSERT_EQ(text(sizeOf(crop.Ptr())), "224 x 224");
    const std::vector<BObj::BYTE> pixels = grayPixels(crop.Ptr());
    // Pixel (20, 20) of the window is (292.5, 420.5) scaled, (1142.6, 1642.6) on the page.
    EXPECT_EQ(pixels[20 * 224 + 20], block(1142, 1642));
    // Pixel (200, 150): (472.5, 550.5) scaled, (1845.7, 2150.4) on the page.
    EXPECT_EQ(pixels[150 * 224 + 200], block(1845, 2150));

    // A 100 x 3000 strip: the window covers the scaled strip's whole width.
    const CPtr<IImage> strip = TestSupport::MakeGrayImage(100, 3000, [](int x, int) { return x < 50 ? 180 : 20; });
    const std::vector<BObj::BYTE> stripPixels = grayPixels(PreprocessCropBranch(strip.Ptr(), false).Ptr());
    EXPECT_EQ(stripPixels[100 * 224 + 2], 180);
    EXPECT_EQ(stripPixels[100 * 224 + 221], 20);

    // Turned, the page's left and right become the window's top and bottom.
    const CPtr<IImage> turned = PreprocessCropBranch(page.Ptr(), true);
    EXPECT_EQ(text(sizeOf(turned.Ptr())), "224 x 224");
    EXPECT_NE(grayPixels(turned.Ptr()), pixels);
}

TEST(TypeClassifierPreprocessor, FittedSizes)
{
    struct CCase {
        CSize Image;
        CSize Expected;
    };
    const CCase cases[] = {
        // min(384 / 1000, 216 / 500) = 0.384.
        {{1000, 500}, {384, 192}},
        {{500, 1000}, {192, 384}},
        {{100, 100}, {216, 216}},
        // min(384 / 4000, 216 / 3000) = 0.072.
        {{3000, 4000}, {216, 288}},
        // Scale 0.5: 150.5 is rounded away from zero.
        {{301, 768}, {151, 384}},
        {{1, 1}, {216, 216}},
    };
    const CPtr<CResizeParams> params = CreateDefaultResizeParams();
    for(const CCase& c : cases) {
        EXPECT_EQ(text(CalculateFittedSize(c.Image, *params)), text(c.Expected)) << text(c.Image);
    }
    EXPECT_EQ(TestSupport::InternalErrorSource([&] { CalculateFittedSize(CSize(0, 10), *params); }),
              "TypeClassifierPreprocessor");
    params->KeepAspectRatio = false;
    EXPECT_EQ(text(CalculateFittedSize(CSize(1000, 500), *params)), "216 x 384");
    EXPECT_EQ(text(CalculateFittedSize(CSize(0, 10), *params)), "216 x 384");
}

TEST(TypeClassifierPreprocessor, LandscapePageIsTurnedAndPaddedWithWhite)
{
    // 1000 x 500 at 300 dpi: fitted to 384 x 192 (115 dpi both ways), turned
    // to 192 x 384 and centred in 216 x 384 with 12 columns of white on each side.
    const CPtr<IImage> page = TestSupport::MakeGrayImage(
        1000, 500, [](int, int) { return 120; }, 300);
    const CPtr<IImage> main = PreprocessMainBranch(page.Ptr());
    ASSERT_EQ(text(sizeOf(main.Ptr())), "216 x 384");
    EXPECT_EQ(main->GetKind(), Image::IK_Gray);
    EXPECT_EQ(main->GetInfo()->GetHorizontalResolution(), 115);
    EXPECT_EQ(main->GetInfo()->GetVerticalResolution(), 115);
    const std::vector<BObj::BYTE> pixels = grayPixels(main.Ptr());
    for(const int y : {0, 200, 383}) {
        const BObj::BYTE* row = &pixels[static_cast<std::size_t>(y) * 216];
        EXPECT_EQ(row[11], 0) << y;
        EXPECT_EQ(row[12], 120) << y;
        EXPECT_EQ(row[203], 120) << y;
        EXPECT_EQ(row[204], 0) << y;
    }
}

TEST(TypeClassifierPreprocessor, ColourPageIsPaddedWithBlack)
{
    CPtr<Image::IImageServices> services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    CPtr<IImage> white;
    services->CreateColorImage(white, 1000, 500, 0, 0);
    const CPtr<IImage> main = PreprocessMainBranch(white.Ptr());
    ASSERT_EQ(main->GetKind(), Image::IK_Color);
    ASSERT_EQ(text(sizeOf(main.Ptr())), "216 x 384");
    const CPtr<Image::IRGBImageReader> reader = BObj::CheckedCast<Image::IRGBImageReader>(main->GetReader());
    const BObj::BYTE* row = reader->GetLine(100);
    for(const int x : {0, 11, 12, 203, 204, 215}) {
        const int expected = x >= 12 && x < 204 ? 255 : 0;
        for(int c = 0; c < 3; ++c) {
            EXPECT_EQ(row[3 * x + c], expected) << x;
        }
    }
    reader->ReleaseLine(100);
}

TEST(TypeClassifierPreprocessor, MainBranchCases)
{
    // A frame-sized image comes back itself, even black-and-white.
    const CPtr<IImage> exact = TestSupport::MakeBlackWhiteImage(std::vector<std::string>(384, std::string(216, '.')));
    EXPECT_EQ(PreprocessMainBranch(exact.Ptr()), exact);

    // Black-and-white pages are made gray; a square page is never turned.
    const CPtr<IImage> square = TestSupport::MakeBlackWhiteImage(std::vector<std::string>(50, std::string(50, '#')));
    const CPtr<IImage> squareMain = PreprocessMainBranch(square.Ptr());
    EXPECT_EQ(squareMain->GetKind(), Image::IK_Gray);
    ASSERT_EQ(text(sizeOf(squareMain.Ptr())), "216 x 384");
    const std::vector<BObj::BYTE> pixels = grayPixels(squareMain.Ptr());
    // 216 x 216 black, centred from row 84.
    EXPECT_EQ(pixels[83 * 216 + 100], 0);
    EXPECT_EQ(pixels[84 * 216 + 100], 255);
    EXPECT_EQ(pixels[299 * 216 + 100], 255);
    EXPECT_EQ(pixels[300 * 216 + 100], 0);

    // Without the aspect ratio the page is stretched to the frame and not padded.
    const CPtr<CResizeParams> stretch = CreateDefaultResizeParams();
    stretch->KeepAspectRatio = false;
    const CPtr<IImage> page = TestSupport::MakeGrayImage(1000, 500, [](int, int) { return 90; });
    const CPtr<IImage> stretched = created(ResizePreprocessorClassName, stretch.Ptr())->Preprocess(page.Ptr());
    ASSERT_EQ(text(sizeOf(stretched.Ptr())), "216 x 384");
    const std::vector<BObj::BYTE> stretchedPixels = grayPixels(stretched.Ptr());
    EXPECT_EQ(std::count(stretchedPixels.begin(), stretchedPixels.end(), 90), 216 * 384);

    // Neither turned nor padded: the fitted page as it is.
    const CPtr<CResizeParams> plain = CreateDefaultResizeParams();
    plain->PadToSize = false;
    plain->RotateToSizeOrientation = false;
    EXPECT_EQ(text(sizeOf(created(ResizePreprocessorClassName, plain.Ptr())->Preprocess(page.Ptr()).Ptr())),
              "384 x 192");
}

TEST(TypeClassifierPreprocessor, BrokenCallsAreInternalErrors)
{
    const CPtr<IImage> image = TestSupport::MakeGrayImage(300, 300, [](int, int) { return 0; });
    const CPtr<CCropParams> crop = CreateDefaultCropParams();
    const CPtr<CResizeParams> resize = CreateDefaultResizeParams();
    struct CCase {
        const char16_t* Name;
        BObj::IObject* Params;
    };
    const CCase kinds[] = {
        {BeforeCropPreprocessorClassName, crop.Ptr()},
        {CropPreprocessorClassName, crop.Ptr()},
        {ResizePreprocessorClassName, resize.Ptr()},
    };
    for(const CCase& kind : kinds) {
        const CPtr<IPreprocessor> preprocessor = BObj::CreateObject<IPreprocessor>(kind.Name);
        ASSERT_NE(preprocessor, nullptr);
        BObj::IObject* other = kind.Params == crop.Ptr() ? static_cast<BObj::IObject*>(resize.Ptr()) : crop.Ptr();
        EXPECT_NE(TestSupport::InternalErrorSource([&] { preprocessor->SetParams(other); }), "");
        EXPECT_EQ(TestSupport::InternalErrorSource([&] { preprocessor->SetParams(nullptr); }),
                  "TypeClassifierPreprocessor");
        EXPECT_EQ(TestSupport::InternalErrorSource([&] { preprocessor->Preprocess(image.Ptr()); }),
                  "TypeClassifierPreprocessor");
        preprocessor->SetParams(kind.Params);
        EXPECT_EQ(TestSupport::InternalErrorSource([&] { preprocessor->Preprocess(nullptr); }),
                  "TypeClassifierPreprocessor");
    }
    EXPECT_NE(TestSupport::InternalErrorSource([&] { PreprocessCropBranch(nullptr, false); }), "");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { PreprocessMainBranch(nullptr); }), "");
    // The records have no stored form.
    BObj::CMemoryFile file;
    BObj::CArchive archive(file, BObj::CArchive::Storing);
    EXPECT_NE(TestSupport::InternalErrorSource([&] { crop->Serialize(archive); }), "");
}

} // namespace
