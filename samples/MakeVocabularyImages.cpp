// Writes the images the default visual vocabularies are built from: textured
// scenes and pages of DejaVu text, alternately, saved as PNG files
// "vocabulary_NNN.png" in the folder (which must exist).
//   make_vocabulary_images <folder> [count width height]
#include "VocabularyImages.h"
#include "TextPageRenderer.h"
#include "toolset/ModuleServices.h"
#include "brioobj/FileSystem.h"
#include "brioobj/Trace.h"
#include "brioobj/UnicodeString.h"
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    if(argc != 2 && argc != 5) {
        std::fprintf(stderr, "usage: make_vocabulary_images <folder> [count width height]\n");
        return 2;
    }
    const int count = argc == 5 ? std::atoi(argv[2]) : 60;
    const int width = argc == 5 ? std::atoi(argv[3]) : 800;
    const int height = argc == 5 ? std::atoi(argv[4]) : 600;
    const std::string font = RegionTests::FindPageFont();
    if(font.empty()) {
        std::fprintf(stderr, "make_vocabulary_images: no DejaVu sans font installed (fonts-dejavu-core)\n");
        return 1;
    }
    try {
        BObj::CPtr<Image::IImageServices> services;
        Image::CreateImageServices(services);
        const BObj::CUnicodeString folder(BObj::Utf8ToUtf16(argv[1]));
        for(int i = 0; i < count; ++i) {
            const BObj::CPtr<Image::IImage> image = RetrievalTests::RenderVocabularyImage(i, width, height, font);
            services->SaveImage(*image, BObj::FileSystem::MergePath(folder, BObj::Sprintf(u"vocabulary_%03d.png", i)));
        }
    } catch(const std::exception& error) {
        std::fprintf(stderr, "make_vocabulary_images: %s\n", error.what());
        return 1;
    }
    return 0;
}
