// Writes the sample pair the host program's demonstration matches: a
// textured page (a band of text rendered with the DejaVu sans font over a
// picture of soft shapes) and a copy of it seen under a fixed projective
// transform, as photographed at an angle on a dark table, both saved as PNG.
// The transform from the page to the copy is printed, one row a line.
//   make_sample_pair <page.png> <warped.png>
#include "TextPageRenderer.h"
#include "TexturedScene.h"
#include "support/TestImages.h"
#include "math/LinearAlgebra.h"
#include "toolset/ModuleServices.h"
#include "brioobj/UnicodeString.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>

namespace {

constexpr int Width = 480;
constexpr int Height = 360;
constexpr int TextBandHeight = 112;
constexpr int TextPixelSize = 14;
constexpr unsigned SceneSeed = 7;
constexpr int SceneShapes = 80;
// From the page to its copy: a turn of a few degrees, a shrink and a tilt.
constexpr double Warp[9] = {0.88, 0.11, 31, -0.07, 0.9, 29, 0.0003, 0.00018, 1};
constexpr int Margin = 20;
constexpr double Paper = 240;
constexpr double Table = 60;

// The page's brightness at a point: the text band's raster on top (bilinear
// between its pixel centres), the picture of shapes below it within a
// margin of paper, and the dark table outside the page.
class CPage {
public:
    explicit CPage(const RegionTests::CTextPage& band) : text(band), scene(SceneSeed, Width, Height, SceneShapes) {}

    double Brightness(double x, double y) const
    {
        if(x < 0 || y < 0 || x >= Width || y >= Height) {
            return Table;
        }
        if(y < TextBandHeight) {
            return TextBrightness(x, y);
        }
        if(x < Margin || x >= Width - Margin || y >= Height - Margin) {
            return Paper;
        }
        return scene.Brightness(x, y);
    }

private:
    const RegionTests::CTextPage& text;
    TestSupport::CTexturedScene scene;

    double TextPixel(int x, int y) const
    {
        x = std::clamp(x, 0, text.Width - 1);
        y = std::clamp(y, 0, text.Height - 1);
        return text.Pixels[static_cast<std::size_t>(y) * text.Width + x];
    }

    double TextBrightness(double x, double y) const
    {
        const double fx = x - 0.5;
        const double fy = y - 0.5;
        const int x0 = static_cast<int>(std::floor(fx));
        const int y0 = static_cast<int>(std::floor(fy));
        const double ax = fx - x0;
        const double ay = fy - y0;
        const double top = TextPixel(x0, y0) * (1 - ax) + TextPixel(x0 + 1, y0) * ax;
        const double bottom = TextPixel(x0, y0 + 1) * (1 - ax) + TextPixel(x0 + 1, y0 + 1) * ax;
        return top * (1 - ay) + bottom * ay;
    }
};

TestSupport::CScenePoint Through(const double* h, double x, double y)
{
    const double w = h[6] * x + h[7] * y + h[8];
    return {(h[0] * x + h[1] * y + h[2]) / w, (h[3] * x + h[4] * y + h[5]) / w};
}

// Saves an image of the page whose pixel (x, y) shows the page at pageOf(x + 0.5, y + 0.5).
void Save(const CPage& page, const std::function<TestSupport::CScenePoint(double, double)>& pageOf, const char* path)
{
    // Gray images hold darkness.
    const BObj::CPtr<Image::IImage> image = TestSupport::MakeGrayImage(
        Width, Height,
        [&](int x, int y) {
            const TestSupport::CScenePoint p = pageOf(x + 0.5, y + 0.5);
            return 255 - static_cast<int>(std::lround(page.Brightness(p.X, p.Y)));
        },
        150);
    BObj::CPtr<Image::IImageServices> services;
    Image::CreateImageServices(services);
    services->SaveImage(*image, BObj::CUnicodeString(BObj::Utf8ToUtf16(path)));
}

} // namespace

int main(int argc, char** argv)
{
    if(argc != 3) {
        std::fprintf(stderr, "usage: make_sample_pair <page.png> <warped.png>\n");
        return 2;
    }
    const std::string font = RegionTests::FindPageFont();
    if(font.empty()) {
        std::fprintf(stderr, "make_sample_pair: no DejaVu sans font installed (fonts-dejavu-core)\n");
        return 1;
    }
    try {
        const RegionTests::CTextPage text = RegionTests::RenderTextPage(Width, TextBandHeight, TextPixelSize, font);
        const CPage page(text);
        const auto itself = [](double x, double y) { return TestSupport::CScenePoint{x, y}; };
        Save(page, itself, argv[1]);
        const std::array<double, 9> back = Image::LinearAlgebra::Invert3x3(Warp);
        const auto warped = [&back](double x, double y) { return Through(back.data(), x, y); };
        Save(page, warped, argv[2]);
    } catch(const std::exception& error) {
        std::fprintf(stderr, "make_sample_pair: %s\n", error.what());
        return 1;
    }
    for(int row = 0; row < 3; ++row) {
        std::printf("%.6g %.6g %.6g\n", Warp[3 * row], Warp[3 * row + 1], Warp[3 * row + 2]);
    }
    return 0;
}
