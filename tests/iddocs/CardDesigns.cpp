#include "CardDesigns.h"
#include "features/TexturedScene.h"
#include "support/FreeTypeFont.h"
#include "support/TestImages.h"
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace IDDocsTests {

namespace {

constexpr int BackgroundDarkness = 24;

struct CTextLine {
    int Left;
    int Baseline;
    int PixelSize;
    const char* Text;
};

struct CDesignLayout {
    unsigned TextureSeed;
    // Solid blocks of ink and their darkness.
    std::vector<std::pair<BObj::CRect, float>> Blocks;
    std::vector<CTextLine> Lines;
};

const CDesignLayout& layoutOf(int design)
{
    static const std::vector<CDesignLayout> layouts = {
        {31,
         {{BObj::CRect(0, 0, 960, 110), 150.f}},
         {{40, 80, 54, "REPUBLIC OF ARVENIA"},
          {330, 220, 40, "IDENTITY CARD"},
          {330, 320, 34, "Surname: HARTMANN"},
          {330, 400, 34, "Given names: Anna Maria"},
          {40, 540, 44, "ID 4821937 < 2031"}}},
        {47,
         {{BObj::CRect(40, 60, 300, 400), 120.f}, {BObj::CRect(0, 560, 960, 600), 200.f}},
         {{340, 110, 48, "KINGDOM OF SELMARK"},
          {340, 200, 36, "Residence permit"},
          {340, 290, 32, "Name  OKONJO Chidi"},
          {340, 360, 32, "Born  01.11.1990"},
          {60, 500, 40, "No. 0736150 / Q"}}},
        {59,
         {{BObj::CRect(720, 0, 800, 600), 170.f}},
         {{40, 90, 46, "FEDERAL STATE ORLAND"},
          {40, 190, 38, "Driving licence"},
          {40, 300, 34, "1. LINDQVIST"},
          {40, 370, 34, "2. Erik Johan"},
          {40, 450, 34, "4b. 19.12.2033"},
          {40, 560, 30, "5. 5519204-XK"}}},
    };
    return layouts.at(static_cast<std::size_t>(design));
}

std::vector<float> renderDesign(int design, const std::string& fontPath)
{
    const CDesignLayout& layout = layoutOf(design);
    const TestSupport::CTexturedScene texture(layout.TextureSeed, CardDesignWidth, CardDesignHeight, 220);
    std::vector<float> darkness(static_cast<std::size_t>(CardDesignWidth) * CardDesignHeight);
    for(int y = 0; y < CardDesignHeight; ++y) {
        for(int x = 0; x < CardDesignWidth; ++x) {
            float value = static_cast<float>(0.6 * (255.0 - texture.Brightness(x + 0.5, y + 0.5)));
            for(const auto& [block, blockDarkness] : layout.Blocks) {
                if(x >= block.left && x < block.right && y >= block.top && y < block.bottom) {
                    value = std::max(value, blockDarkness);
                }
            }
            darkness[static_cast<std::size_t>(y) * CardDesignWidth + x] = value;
        }
    }
    TestSupport::CFreeTypeFace freeType(fontPath);
    FT_Face face = freeType.Face();
    for(const CTextLine& line : layout.Lines) {
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(line.PixelSize));
        int penX = line.Left;
        for(const char* c = line.Text; *c != 0; ++c) {
            FT_Load_Char(face, static_cast<unsigned char>(*c), FT_LOAD_RENDER);
            const FT_GlyphSlot glyph = face->glyph;
            const FT_Bitmap& bitmap = glyph->bitmap;
            for(int r = 0; r < static_cast<int>(bitmap.rows); ++r) {
                for(int col = 0; col < static_cast<int>(bitmap.width); ++col) {
                    const int px = penX + glyph->bitmap_left + col;
                    const int py = line.Baseline - glyph->bitmap_top + r;
                    if(px < 0 || py < 0 || px >= CardDesignWidth || py >= CardDesignHeight) {
                        continue;
                    }
                    float& cell = darkness[static_cast<std::size_t>(py) * CardDesignWidth + px];
                    cell = std::max(cell, static_cast<float>(bitmap.buffer[r * bitmap.pitch + col]));
                }
            }
            penX += static_cast<int>(glyph->advance.x >> 6);
        }
    }
    return darkness;
}

// Bilinear darkness at a point of the design (pixel centres at half units).
float sampleDesign(const std::vector<float>& darkness, double x, double y)
{
    const double fx = std::clamp(x - 0.5, 0.0, CardDesignWidth - 1.0);
    const double fy = std::clamp(y - 0.5, 0.0, CardDesignHeight - 1.0);
    const int x0 = std::min(static_cast<int>(fx), CardDesignWidth - 2);
    const int y0 = std::min(static_cast<int>(fy), CardDesignHeight - 2);
    const double ax = fx - x0;
    const double ay = fy - y0;
    const auto at = [&](int px, int py) { return darkness[static_cast<std::size_t>(py) * CardDesignWidth + px]; };
    return static_cast<float>((1 - ay) * ((1 - ax) * at(x0, y0) + ax * at(x0 + 1, y0)) +
                              ay * ((1 - ax) * at(x0, y0 + 1) + ax * at(x0 + 1, y0 + 1)));
}

} // namespace

const std::vector<float>& CardDesignDarkness(int design, const std::string& fontPath)
{
    static std::mutex lock;
    static std::map<int, std::vector<float>> designs;
    const std::lock_guard<std::mutex> guard(lock);
    auto found = designs.find(design);
    if(found == designs.end()) {
        found = designs.emplace(design, renderDesign(design, fontPath)).first;
    }
    return found->second;
}

CCardView RenderCardSample(int design, const std::string& fontPath)
{
    const std::vector<float>& darkness = CardDesignDarkness(design, fontPath);
    CCardView view;
    view.Image = TestSupport::MakeGrayImage(CardDesignWidth, CardDesignHeight, [&](int x, int y) {
        return static_cast<int>(std::lround(darkness[static_cast<std::size_t>(y) * CardDesignWidth + x]));
    });
    view.Corners = {BObj::CPoint(0, 0), BObj::CPoint(CardDesignWidth - 1, 0),
                    BObj::CPoint(CardDesignWidth - 1, CardDesignHeight - 1), BObj::CPoint(0, CardDesignHeight - 1)};
    return view;
}

CCardView RenderCardView(int design, const std::string& fontPath, int width, int height, double scale, double angle,
                         double shiftX, double shiftY)
{
    const std::vector<float>& darkness = CardDesignDarkness(design, fontPath);
    const double cx = width / 2.0 + shiftX;
    const double cy = height / 2.0 + shiftY;
    const double dx = CardDesignWidth / 2.0;
    const double dy = CardDesignHeight / 2.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    CCardView view;
    view.Image = TestSupport::MakeGrayImage(width, height, [&](int x, int y) {
        // Back from the view to the design: unshift, unscale, unturn.
        const double u = (x + 0.5 - cx) / scale;
        const double v = (y + 0.5 - cy) / scale;
        const double px = c * u + s * v + dx;
        const double py = -s * u + c * v + dy;
        if(px < 0 || py < 0 || px >= CardDesignWidth || py >= CardDesignHeight) {
            return BackgroundDarkness;
        }
        return static_cast<int>(std::lround(sampleDesign(darkness, px, py)));
    });
    const std::array<std::array<double, 2>, 4> cornerCentres = {{{0.5, 0.5},
                                                                 {CardDesignWidth - 0.5, 0.5},
                                                                 {CardDesignWidth - 0.5, CardDesignHeight - 0.5},
                                                                 {0.5, CardDesignHeight - 0.5}}};
    for(std::size_t i = 0; i < cornerCentres.size(); ++i) {
        const double u = cornerCentres[i][0] - dx;
        const double v = cornerCentres[i][1] - dy;
        const double x = cx + scale * (c * u - s * v);
        const double y = cy + scale * (s * u + c * v);
        view.Corners[i] = BObj::CPoint(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
    }
    return view;
}

} // namespace IDDocsTests
