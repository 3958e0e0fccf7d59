// Writes the sample folder of the host program's duplicate search: a
// textured scene, its exact copy under another name, a turned, a scaled and
// a cropped copy of it, two unrelated scenes, a page of text rendered with
// the DejaVu sans font, and a text file that is no image.
//   make_duplicate_samples <folder>
#include "TextPageRenderer.h"
#include "TexturedScene.h"
#include "support/TestImages.h"
#include "toolset/ModuleServices.h"
#include "brioobj/UnicodeString.h"
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>

namespace {

constexpr int Width = 320;
constexpr int Height = 240;
constexpr int SceneShapes = 200;
constexpr int TextPixelSize = 13;

// Pixel p shows the scene point that a turn by `turn` and a scale by `scale`
// about the image centre, then a shift, bring to p.
BObj::CPtr<Image::IImage> Render(unsigned seed, double scale, double turn, double shiftX = 0, double shiftY = 0,
                                 int width = Width, int height = Height)
{
    const TestSupport::CTexturedScene scene(seed, Width, Height, SceneShapes);
    const double cx = Width / 2.0;
    const double cy = Height / 2.0;
    return TestSupport::RenderScene(scene, width, height, [=](double x, double y) {
        const double dx = (x + shiftX - cx) / scale;
        const double dy = (y + shiftY - cy) / scale;
        return TestSupport::CScenePoint{cx + dx * std::cos(turn) + dy * std::sin(turn),
                                        cy - dx * std::sin(turn) + dy * std::cos(turn)};
    });
}

BObj::CPtr<Image::IImage> RenderText(const std::string& font)
{
    const RegionTests::CTextPage page = RegionTests::RenderTextPage(Width, Height, TextPixelSize, font);
    // Gray images hold darkness.
    return TestSupport::MakeGrayImage(
        page.Width, page.Height,
        [&page](int x, int y) { return 255 - page.Pixels[static_cast<std::size_t>(y) * page.Width + x]; }, 150);
}

void Save(Image::IImage& image, const std::filesystem::path& path)
{
    BObj::CPtr<Image::IImageServices> services;
    Image::CreateImageServices(services);
    services->SaveImage(image, BObj::CUnicodeString(BObj::Utf8ToUtf16(path.string())));
}

} // namespace

int main(int argc, char** argv)
{
    if(argc != 2) {
        std::fprintf(stderr, "usage: make_duplicate_samples <folder>\n");
        return 2;
    }
    const std::string font = RegionTests::FindPageFont();
    if(font.empty()) {
        std::fprintf(stderr, "make_duplicate_samples: no DejaVu sans font installed (fonts-dejavu-core)\n");
        return 1;
    }
    try {
        const std::filesystem::path folder = argv[1];
        std::filesystem::create_directories(folder);
        const BObj::CPtr<Image::IImage> original = Render(21, 1.0, 0.0);
        Save(*original, folder / "harbour.png");
        Save(*original, folder / "renamed-harbour.png");
        Save(*Render(21, 1.0, std::numbers::pi / 9), folder / "harbour-turned.png");
        Save(*Render(21, 0.8, 0.0), folder / "harbour-scaled.png");
        Save(*Render(21, 1.0, 0.0, 40, 30, 240, 180), folder / "harbour-cropped.png");
        Save(*Render(22, 1.0, 0.0), folder / "garden.png");
        Save(*Render(23, 1.0, 0.0), folder / "market.png");
        Save(*RenderText(font), folder / "letter.png");
        std::ofstream notes(folder / "notes.txt");
        notes << "The pictures of this folder: harbour.png, its copy, and its turned, scaled and cropped copies;\n"
                 "garden.png, market.png and letter.png are unrelated to it and to each other.\n";
        if(!notes.flush()) {
            throw std::runtime_error("cannot write notes.txt");
        }
    } catch(const std::exception& error) {
        std::fprintf(stderr, "make_duplicate_samples: %s\n", error.what());
        return 1;
    }
    return 0;
}
