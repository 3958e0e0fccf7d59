// Image files (PNG, JPEG, BMP, TIFF and whatever else arrives): loads the
// bytes, converts the image to gray and back to colour (a gray image to
// colour and back).
#include "FuzzSupport.h"
#include "image/Algorithm.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <climits>

namespace {

using BObj::CPtr;

CPtr<Image::IImage> Transform(const char16_t* transformer, Image::IImage& source)
{
    CPtr<Image::IImage> result;
    BObj::CreateObject<Image::IImageTransformer>(transformer)->Transform(result, &source, nullptr, nullptr);
    return result;
}

} // namespace

// A few kilobytes of run-length BMP or JPEG describe an image of the whole
// default pixel limit, whose decoding under the sanitizers takes minutes: the
// target lowers the limit (a setting for this purpose) to keep each run short.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    Image::SetImageFilePixelLimit(4 << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if(size > INT_MAX) {
        return 0;
    }
    Fuzz::RunGuarded([&] {
        CPtr<Image::IImage> image;
        BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices")
            ->LoadImageFromMemory(image, data, static_cast<int>(size), u"fuzz.image");
        if(image->GetKind() == Image::IK_Color) {
            const CPtr<Image::IImage> gray = Transform(u"Image.ColorityConversionToGrayTransformer", *image);
            Transform(u"Image.ColorityConversionToRGBTransformer", *gray);
        } else {
            const CPtr<Image::IImage> color = Transform(u"Image.ColorityConversionToRGBTransformer", *image);
            Transform(u"Image.ColorityConversionToGrayTransformer", *color);
        }
    });
    return 0;
}
