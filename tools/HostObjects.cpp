#include "HostObjects.h"
#include "image/ImageServices.h"
#include <cstdio>
#include <unistd.h>

namespace Host {

BObj::CPtr<Image::IImage> LoadImage(const std::string& path)
{
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    if(services == nullptr) {
        throw std::runtime_error("the image module is not installed beside the program");
    }
    BObj::CPtr<Image::IImage> image;
    services->LoadImage(image, BObj::CUnicodeString(BObj::Utf8ToUtf16(path)));
    return image;
}

BObj::CSize SizeOf(const Image::IImage& image)
{
    const BObj::CPtr<Image::IImageInfo> info = image.GetInfo();
    return BObj::CSize(info->GetWidth(), info->GetHeight());
}

void Progress(const char* step)
{
    if(isatty(STDERR_FILENO) == 1) {
        std::fprintf(stderr, "imganalysis: %s...\n", step);
    }
}

} // namespace Host
