// Image preprocessors: the target size table, the converters they append,
// and a point mapped back through a resize and a rotation.
#include "CnnTestSupport.h"
#include "cnn/ImagePreprocessors.h"
#include "image/CoordinatesConverter.h"

using namespace Image::Cnn;
using namespace CnnTest;
using namespace VexMLTest;

namespace {

// Both sides of the target size are rounded to `multiple`, and the longer one is held to
// `maxSize`. The last test also passes this object to the rotation as parameters of the wrong
// type.
BObj::CPtr<CSegmentationMetaParameters> Metaparameters(int maxSize, int multiple)
{
    BObj::CPtr<CSegmentationMetaParameters> meta(new CSegmentationMetaParameters);
    meta->SetMaxSize(maxSize);
    meta->SetSizeMultiple(multiple);
    return meta;
}

// Creates the converter by its registered name. Each test takes a new one, so its step count tells
// how many preprocessors added a step in that test.
BObj::CPtr<Image::ICompoundCoordinatesConverter> Compound()
{
    return BObj::CreateObject<Image::ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
}

BObj::CSize SizeOf(Image::IImage& image)
{
    return BObj::CSize(image.GetInfo()->GetWidth(), image.GetInfo()->GetHeight());
}

// The darkest pixel of a colour image (the lowest blue + green + red).
BObj::CPoint DarkestPixel(Image::IImage& image)
{
    // The cast is checked because the loops below read 3 bytes per pixel, which holds for an RGB
    // reader.
    const BObj::CPtr<Image::IRGBImageReader> reader = BObj::CheckedCast<Image::IRGBImageReader>(image.GetReader());
    BObj::CPoint best;
    // The start value is far above the largest possible sum, 3 x 255 = 765, so the first pixel
    // replaces it at once.
    int bestSum = 1 << 30;
    for(int y = 0; y < image.GetInfo()->GetHeight(); ++y) {
        const BObj::BYTE* line = reader->GetLine(y);
        for(int x = 0; x < image.GetInfo()->GetWidth(); ++x) {
            const int sum = line[3 * x] + line[3 * x + 1] + line[3 * x + 2];
            // The strict comparison keeps the first of several equal pixels in row order, so for a
            // black block the result lies on its top edge, not at its centre.
            if(sum < bestSum) {
                bestSum = sum;
                best = BObj::CPoint(x, y);
            }
        }
        // Each line taken with GetLine is given back before the next one is read.
        reader->ReleaseLine(y);
    }
    return best;
}

} // namespace

TEST(ImagePreprocessorsTest, TargetSizeTable)
{
    struct CCase {
        BObj::CSize Source;
        BObj::CSize Target;
    };
    // A longer side above 512 is scaled to 512 and the other side follows; smaller images are not
    // enlarged to 512. Then each side goes to the nearest multiple of 32, but at least one: 300 /
    // 32 = 9.4 gives 9 x 32 = 288, 200 / 32 = 6.25 gives 192, and 20 x 10 gives 32 x 32.
    const CCase cases[] = {
        {{2000, 1000}, {512, 256}},
        {{1000, 2000}, {256, 512}},
        {{1000, 1000}, {512, 512}},
        {{300, 200}, {288, 192}},
        {{20, 10}, {32, 32}},
        {{512, 256}, {512, 256}},
        // 513 x 10: the short side scales to 10 * 512 / 513 = 9.98, which
        // rounds to no multiple of 32 at all: one multiple.
        {{513, 10}, {512, 32}},
        // 1000 x 610: 610 * 0.512 / 32 = 9.76 rounds to 10.
        {{1000, 610}, {512, 320}},
    };
    for(const CCase& c : cases) {
        EXPECT_EQ(c.Target, ComputeTargetSize(c.Source, 512, 32)) << c.Source.cx << " x " << c.Source.cy;
    }
}

TEST(ImagePreprocessorsTest, ResizeAppendsTheStretchAndKeepsResolutionPerPixel)
{
    CSemanticSegmentationPreprocessor resize;
    resize.SetParams(Metaparameters(512, 32).Ptr());
    const BObj::CPtr<Image::IImage> image = ColorImage(300, 200, Gradient);
    const BObj::CPtr<Image::ICompoundCoordinatesConverter> converter = Compound();
    const BObj::CPtr<Image::IImage> result = resize.Preprocess(image.Ptr(), converter.Ptr());
    EXPECT_EQ(BObj::CSize(288, 192), SizeOf(*result));
    // 300 dpi x 288 / 300 = 288 dpi, and 300 x 192 / 200 = 288.
    EXPECT_EQ(288, result->GetInfo()->GetHorizontalResolution());
    EXPECT_EQ(288, result->GetInfo()->GetVerticalResolution());
    EXPECT_EQ(1, converter->GetStepsCount());
    // The middle of the 288 x 192 result must map to the middle of the source: 144 x 300 / 288 =
    // 150 and 96 x 200 / 192 = 100. The tolerance leaves room for a half-pixel shift.
    double x = 144;
    double y = 96;
    converter->ConvertFloatPointBack(x, y);
    EXPECT_NEAR(150, x, 0.6);
    EXPECT_NEAR(100, y, 0.6);
}

TEST(ImagePreprocessorsTest, ImageOfTheRightSizeIsKept)
{
    CSemanticSegmentationPreprocessor resize;
    resize.SetParams(Metaparameters(512, 32).Ptr());
    const BObj::CPtr<Image::IImage> image = ColorImage(256, 128, Gradient);
    const BObj::CPtr<Image::ICompoundCoordinatesConverter> converter = Compound();
    // Both sides are multiples of 32 and below 512, so the very same image object comes back, not
    // a copy.
    EXPECT_EQ(image, resize.Preprocess(image.Ptr(), converter.Ptr()));
    // A step is added even though nothing was resized, so the number of steps does not depend on
    // the image's size. The step leaves the point exactly as it is.
    ASSERT_EQ(1, converter->GetStepsCount());
    double x = 17;
    double y = 33;
    converter->GetStep(0)->ConvertFloatPointBack(x, y);
    EXPECT_EQ(17, x);
    EXPECT_EQ(33, y);
    // The converter is optional: without one the image is still processed.
    EXPECT_EQ(image, resize.Preprocess(image.Ptr(), nullptr));
}

TEST(ImagePreprocessorsTest, ResizeThenRotationMapsAPointBack)
{
    BObj::CPtr<CSemanticSegmentationPreprocessor> resize(new CSemanticSegmentationPreprocessor);
    resize->SetParams(Metaparameters(512, 32).Ptr());
    BObj::CPtr<CRotationPreprocessorParams> angle(new CRotationPreprocessorParams);
    angle->Angle = BObj::rational(90);
    BObj::CPtr<CImageRotationPreprocessor> rotate(new CImageRotationPreprocessor);
    rotate->SetParams(angle.Ptr());
    CImageCompoundPreprocessor chain;
    // The order of Add is the order of processing. With the rotation first, the resize would get a
    // 400 x 600 image and the result would not be 352 x 512.
    chain.Add(resize.Ptr());
    chain.Add(rotate.Ptr());

    // A white 600 x 400 image with one black 4 x 4 block at (420, 100).
    const BObj::CPtr<Image::IImage> image = ColorImage(600, 400, [](int x, int y) {
        // The block covers x from 420 to 423 and y from 100 to 103, so its centre is the point
        // (422, 102).
        const bool inBlock = x >= 420 && x < 424 && y >= 100 && y < 104;
        return inBlock ? TPixel{0, 0, 0} : TPixel{255, 255, 255};
    });
    const BObj::CPtr<Image::ICompoundCoordinatesConverter> converter = Compound();
    const BObj::CPtr<Image::IImage> result = chain.Preprocess(image.Ptr(), converter.Ptr());
    // 600 x 400 -> 512 x 352 (400 x 0.853 / 32 = 10.67 -> 11), then turned.
    EXPECT_EQ(BObj::CSize(352, 512), SizeOf(*result));
    // One step for each preprocessor in the chain.
    EXPECT_EQ(2, converter->GetStepsCount());
    const BObj::CPoint found = DarkestPixel(*result);
    // Half a pixel is added to go from the pixel's index to its centre.
    double x = found.x + 0.5;
    double y = found.y + 0.5;
    // Mapping back has to undo the steps from last to first: the turn, then the stretch.
    converter->ConvertFloatPointBack(x, y);
    // The pixel found may be any dark one of the block, up to about 2 source pixels from its
    // centre, hence the tolerance of 2.5.
    EXPECT_NEAR(422, x, 2.5);
    EXPECT_NEAR(102, y, 2.5);
}

TEST(ImagePreprocessorsTest, RefusesMissingParametersAndEmptyChains)
{
    const BObj::CPtr<Image::IImage> image = ColorImage(8, 8, Gradient);
    CSemanticSegmentationPreprocessor resize;
    // No parameters have been set yet, so the resize has no target size to work with.
    EXPECT_NE("", InternalErrorSource([&] { resize.Preprocess(image.Ptr(), nullptr); }));
    EXPECT_NE("", InternalErrorSource([&] { resize.SetParams(nullptr); }));
    BObj::CPtr<CRotationPreprocessorParams> wrong(new CRotationPreprocessorParams);
    // Parameters of the rotation are not accepted by the resize; the reverse is checked further
    // down.
    EXPECT_NE("", InternalErrorSource([&] { resize.SetParams(wrong.Ptr()); }));
    // Valid parameters are set first, so that the null image is the one thing wrong in the next
    // call.
    resize.SetParams(Metaparameters(64, 8).Ptr());
    EXPECT_NE("", InternalErrorSource([&] { resize.Preprocess(nullptr, nullptr); }));

    CImageRotationPreprocessor rotate;
    EXPECT_NE("", InternalErrorSource([&] { rotate.Preprocess(image.Ptr(), nullptr); }));
    EXPECT_NE("", InternalErrorSource([&] { rotate.SetParams(nullptr); }));
    EXPECT_NE("", InternalErrorSource([&] { rotate.SetParams(Metaparameters(64, 8).Ptr()); }));

    CImageCompoundPreprocessor chain;
    // Asking an empty chain for its parameters gives null, while processing an image with it is an
    // error.
    EXPECT_EQ(nullptr, chain.GetParams());
    EXPECT_NE("", InternalErrorSource([&] { chain.Preprocess(image.Ptr(), nullptr); }));
    EXPECT_NE("", InternalErrorSource([&] { chain.Add(nullptr); }));
}
