// Writes the sample page the host program's demonstration runs on: a page of
// text rendered with the DejaVu sans font, as from a scanner, saved as PNG.
//   make_sample_page <output.png> [width height pixelSize]
#include "TextPageRenderer.h"
#include "support/TestImages.h"
#include "toolset/ModuleServices.h"
#include "brioobj/UnicodeString.h"
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    if(argc != 2 && argc != 5) {
        std::fprintf(stderr, "usage: make_sample_page <output.png> [width height pixelSize]\n");
        return 2;
    }
    const int width = argc == 5 ? std::atoi(argv[2]) : 900;
    const int height = argc == 5 ? std::atoi(argv[3]) : 600;
    const int pixelSize = argc == 5 ? std::atoi(argv[4]) : 20;
    const std::string font = RegionTests::FindPageFont();
    if(font.empty()) {
        std::fprintf(stderr, "make_sample_page: no DejaVu sans font installed (fonts-dejavu-core)\n");
        return 1;
    }
    try {
        const RegionTests::CTextPage page = RegionTests::RenderTextPage(width, height, pixelSize, font);
        // Gray images hold darkness; the renderer gives brightness.
        const BObj::CPtr<Image::IImage> image = TestSupport::MakeGrayImage(
            page.Width, page.Height,
            [&page](int x, int y) { return 255 - page.Pixels[static_cast<std::size_t>(y) * page.Width + x]; }, 300);
        BObj::CPtr<Image::IImageServices> services;
        Image::CreateImageServices(services);
        services->SaveImage(*image, BObj::CUnicodeString(BObj::Utf8ToUtf16(argv[1])));
    } catch(const std::exception& error) {
        std::fprintf(stderr, "make_sample_page: %s\n", error.what());
        return 1;
    }
    return 0;
}
