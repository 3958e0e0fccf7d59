// Writes the sample photo of a natural scene the host's find-text command
// reads (scene-photo.png): words of the DejaVu sans font, dark on a colour
// gradient and light on a dark plate, seen through a mild perspective. With
// --table it writes instead the photo of a table top (variant 0 to 3): a
// cup, a saucer and a spoon on dark wood, a tilted paper label with dark
// print and light letters painted on the wood, blurred, noised and stored
// as a JPEG of low quality before it is saved.
//   make_scene_photo <file.png> [width height]
//   make_scene_photo <file.png> --table VARIANT
#include "ScenePhoto.h"
#include "TableTopScene.h"
#include "WordRenderer.h"
#include "toolset/ModuleServices.h"
#include "brioobj/UnicodeString.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

int main(int argc, char** argv)
{
    const bool table = argc == 4 && std::strcmp(argv[2], "--table") == 0;
    if(argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: make_scene_photo <file.png> [width height | --table VARIANT]\n");
        return 2;
    }
    const int width = argc == 4 && !table ? std::atoi(argv[2]) : 640;
    const int height = argc == 4 && !table ? std::atoi(argv[3]) : 480;
    const std::string font = TextTests::FindWordFont();
    if(font.empty()) {
        std::fprintf(stderr, "make_scene_photo: no DejaVu sans font installed (fonts-dejavu-core)\n");
        return 1;
    }
    try {
        BObj::CPtr<Image::IImage> image;
        if(table) {
            const TextTests::CTableTopPhoto photo =
                TextTests::RenderTableTop(TextTests::TableTopSceneVariant(std::atoi(argv[3])));
            image = TextTests::ToModuleImage(photo.Photo);
        } else {
            image = TextTests::RenderScenePhoto(width, height, TextTests::ScenePhotoWords(width, height), 0.05, font)
                        .Image;
        }
        BObj::CPtr<Image::IImageServices> services;
        Image::CreateImageServices(services);
        services->SaveImage(*image, BObj::CUnicodeString(BObj::Utf8ToUtf16(argv[1])));
    } catch(const std::exception& error) {
        std::fprintf(stderr, "make_scene_photo: %s\n", error.what());
        return 1;
    }
    return 0;
}
