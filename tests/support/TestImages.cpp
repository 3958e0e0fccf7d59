#include "support/TestImages.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"

namespace TestSupport {

BObj::CPtr<Image::IImage> MakeGrayImage(int width, int height, const std::function<int(int x, int y)>& value,
    int resolution, int verticalResolution)
{
    const BObj::CPtr<Image::IImageServices> services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    BObj::CPtr<Image::IImage> image;
    services->CreateGrayImageWithResolution(image, width, height, resolution,
        verticalResolution < 0 ? resolution : verticalResolution, 0, Image::ICF_Writable);
    const BObj::CPtr<Image::IGrayImageWriter> writer = BObj::CheckedCast<Image::IGrayImageWriter>(image->GetWriter());
    for(int y = 0; y < height; ++y) {
        BObj::BYTE* line = writer->GetLine(y);
        for(int x = 0; x < width; ++x) {
            line[x] = static_cast<BObj::BYTE>(value(x, y));
        }
        writer->ReleaseLine(y);
    }
    return image;
}

BObj::CPtr<Image::IImage> MakeGrayImage(int width, int height, const std::vector<BObj::BYTE>& bytes, int resolution)
{
    return MakeGrayImage(width, height, [&](int x, int y) { return bytes[static_cast<std::size_t>(y * width + x)]; },
        resolution);
}

} // namespace TestSupport
