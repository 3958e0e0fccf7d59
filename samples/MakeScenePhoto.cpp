// Writes the sample photo of a natural scene the host's find-text command
// reads (scene-photo.png): words of the DejaVu sans font, dark on a colour
// gradient and light on a dark plate, seen through a mild perspective.
//   make_scene_photo <file.png> [width height]
#include "ScenePhoto.h"
#include "WordRenderer.h"
#include "toolset/ModuleServices.h"
#include "brioobj/UnicodeString.h"
#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char** argv)
{
    if(argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: make_scene_photo <file.png> [width height]\n");
        return 2;
    }
    const int width = argc == 4 ? std::atoi(argv[2]) : 640;
    const int height = argc == 4 ? std::atoi(argv[3]) : 480;
    const std::string font = TextTests::FindWordFont();
    if(font.empty()) {
        std::fprintf(stderr, "make_scene_photo: no DejaVu sans font installed (fonts-dejavu-core)\n");
        return 1;
    }
    try {
        const TextTests::CScenePhoto photo =
            TextTests::RenderScenePhoto(width, height, TextTests::ScenePhotoWords(width, height), 0.05, font);
        BObj::CPtr<Image::IImageServices> services;
        Image::CreateImageServices(services);
        services->SaveImage(*photo.Image, BObj::CUnicodeString(BObj::Utf8ToUtf16(argv[1])));
    } catch(const std::exception& error) {
        std::fprintf(stderr, "make_scene_photo: %s\n", error.what());
        return 1;
    }
    return 0;
}
