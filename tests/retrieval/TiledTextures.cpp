/*
 * Draws the pictures from formulas: a brightness function gives the value at any point of a
 * picture, and its details come from HashShare, which keeps no state, so a point has the same
 * value whichever tile asks for it. MakeTiledTextures adds the tiles first and the scenes after
 * them, passing one running group number through both. A tile takes a number of its own and the
 * five views of a scene share one, which is what TruePairs later compares. Brightness stays
 * light-is-high until Darkness adds the grain and inverts it.
 */
#include "TiledTextures.h"
#include "PlantedDuplicates.h"
#include "features/TexturedScene.h"
#include "support/TestImages.h"
#include <algorithm>
#include <cmath>
#include <numbers>

namespace RetrievalTests {

namespace {

constexpr double TurnAngle = 12 * std::numbers::pi / 180;
constexpr double ScaleFactor = 0.6;
// The cropped copy keeps the middle three quarters of each side.
constexpr double CropFraction = 0.75;
constexpr int JpegQuality = 25;
constexpr unsigned FirstSceneSeed = 500;

// 0 outside, 1 inside the box (a softened edge of about a pixel).
double Inside(double x, double y, double left, double top, double width, double height)
{
    // The signed distance to the nearest side, negative outside. The ramp is centred on the side:
    // with left = 13 the result is 0 at x = 12.5, 0.5 at 13 and 1 at 13.5.
    const double d = std::min({x - left, left + width - x, y - top, top + height - y});
    return std::clamp(d + 0.5, 0.0, 1.0);
}

using TBrightness = double (*)(double, double, unsigned);

void AddTiles(std::vector<CFixturePicture>& pictures, const CTiledTexturesLayout& layout, const char* kind,
              TBrightness brightness, unsigned picture, int& group)
{
    for(int row = 0; row < layout.TileRows; ++row) {
        for(int column = 0; column < layout.TileColumns; ++column) {
            const int left = column * layout.TileWidth;
            const int top = row * layout.TileHeight;
            CFixturePicture tile;
            tile.Name = std::string(kind) + std::to_string(picture) + "-tile" + std::to_string(row * layout.TileColumns + column);
            // The counter belongs to the caller and runs on across pictures and kinds, so no two
            // tiles share a group.
            tile.Group = group++;
            tile.IsTile = true;
            tile.Width = layout.TileWidth;
            tile.Height = layout.TileHeight;
            tile.Pixels.resize(static_cast<std::size_t>(tile.Width) * tile.Height);
            for(int y = 0; y < tile.Height; ++y) {
                for(int x = 0; x < tile.Width; ++x) {
                    // Samples the pixel's centre in coordinates of the whole picture, so
                    // neighbouring tiles continue one drawing: column 1 starts at 320.5 for tiles
                    // 320 wide.
                    const double value = brightness(left + x + 0.5, top + y + 0.5, picture);
                    tile.Pixels[static_cast<std::size_t>(y) * tile.Width + x] =
                        static_cast<BObj::BYTE>(Darkness(value, left + x, top + y, picture));
                }
            }
            pictures.push_back(std::move(tile));
        }
    }
}

void AddScene(std::vector<CFixturePicture>& pictures, const CTiledTexturesLayout& layout, int scene, int group)
{
    const int width = layout.SceneWidth;
    const int height = layout.SceneHeight;
    // Each scene has its own seed, and the last argument grows with the area: 320 x 240 / 400 =
    // 192.
    const TestSupport::CTexturedScene shapes(FirstSceneSeed + static_cast<unsigned>(scene), width, height,
                                             width * height / 400);
    const auto add = [&](const char* view, int viewWidth, int viewHeight, std::vector<BObj::BYTE> pixels) {
        pictures.push_back(CFixturePicture{"scene" + std::to_string(scene) + "-" + view, group, false, viewWidth,
                                           viewHeight, std::move(pixels)});
    };
    const std::vector<BObj::BYTE> original = RenderSceneView(shapes, width, height, CSceneView{1.0, 0.0, 0, 0, width, height});
    add("original", width, height, original);
    add("turned", width, height, RenderSceneView(shapes, width, height, CSceneView{1.0, TurnAngle, 0, 0, width, height}));
    // Must stay ahead of the cropped copy: the search test recognises the pair it does not require
    // by the scaled picture coming first.
    add("scaled", width, height, RenderSceneView(shapes, width, height, CSceneView{ScaleFactor, 0.0, 0, 0, width, height}));
    // For 320 x 240 the crop is 240 x 180, with margins of 40 and 30. Dividing the margins by 2.0
    // keeps the half pixel of an odd one.
    const int cropWidth = static_cast<int>(width * CropFraction);
    const int cropHeight = static_cast<int>(height * CropFraction);
    add("cropped", cropWidth, cropHeight,
        RenderSceneView(shapes, width, height,
                        CSceneView{1.0, 0.0, (width - cropWidth) / 2.0, (height - cropHeight) / 2.0, cropWidth, cropHeight}));
    // Encodes the pixels already rendered for the original, hence the copy passed to the first add
    // rather than a move.
    add("jpeg", width, height, JpegRoundTrip(original, width, height, JpegQuality));
}

} // namespace

double HashShare(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    // Unsigned arithmetic wraps, as intended. The offsets on b and c keep zero arguments from
    // cancelling their terms.
    std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    // Multiplication carries bits only upwards, so the shifts bring the high bits down into the
    // low 24 that are returned.
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return (h & 0xFFFFFFu) / static_cast<double>(0xFFFFFFu);
}

int Darkness(double brightness, int x, int y, unsigned seed)
{
    const double grain = (HashShare(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), seed) - 0.5) * 16.0;
    // Clamping comes before the inversion, so the result fits a byte: brightness 250 with grain 8
    // becomes 255, then darkness 0.
    return 255 - static_cast<int>(std::clamp(brightness + grain, 0.0, 255.0));
}

// A grid of framed windows with glazing bars, each pane a shade of its own
// and some with a curtain.
double FacadeBrightness(double x, double y, unsigned picture)
{
    constexpr double PeriodX = 70;
    constexpr double PeriodY = 90;
    // Floor, not a cast, keeps the offset within the cell left of zero too: x = -5 falls in column
    // -1 at u = 65.
    const int column = static_cast<int>(std::floor(x / PeriodX));
    const int row = static_cast<int>(std::floor(y / PeriodY));
    const double u = x - column * PeriodX;
    const double v = y - row * PeriodY;
    const auto cell = [&](std::uint32_t salt) {
        // Salts have to stay below the multiplier, or one picture's values would reappear in the
        // next: salt 31 of picture 0 equals salt 0 of picture 1. The brick and leaf functions
        // follow the same rule with 37 and 41.
        return HashShare(static_cast<std::uint32_t>(column + 1000), static_cast<std::uint32_t>(row + 1000), picture * 31 + salt);
    };
    double brightness = 170 + 12 * std::sin(y * 0.8);
    // Each such step blends towards a new shade by the share inside the box, so the layers go from
    // back to front: wall, frame, pane, curtain, bars. The frame shows as 3 pixels around the
    // pane.
    brightness += (60 - brightness) * Inside(u, v, 13, 14, 44, 62);
    const double pane = 30 + 60 * cell(1);
    brightness += (pane - brightness) * Inside(u, v, 16, 17, 38, 56);
    if(cell(2) < 0.4) {
        brightness += (120 + 100 * cell(3) - brightness) * Inside(u, v, 17, 18, 5 + 13 * cell(4), 54);
    }
    // Taking the larger share blends the crossing of the two bars once, not twice.
    brightness += (200 - brightness) * std::max(Inside(u, v, 34, 17, 2, 56), Inside(u, v, 16, 43, 38, 2));
    return brightness;
}

// Bricks in staggered rows, each a shade of its own with a few pits.
double BrickBrightness(double x, double y, unsigned picture)
{
    constexpr double BrickX = 60;
    constexpr double BrickY = 28;
    const int row = static_cast<int>(std::floor(y / BrickY));
    // Comparing with zero also staggers odd rows above the origin, since -1 % 2 is -1 in C++.
    const double shifted = x + (row % 2 != 0 ? BrickX / 2 : 0.0);
    const int column = static_cast<int>(std::floor(shifted / BrickX));
    const double u = shifted - column * BrickX;
    const double v = y - row * BrickY;
    const auto cell = [&](std::uint32_t salt) {
        return HashShare(static_cast<std::uint32_t>(column + 1000), static_cast<std::uint32_t>(row + 1000), picture * 37 + salt);
    };
    double brightness = 80 + (110 + 70 * cell(1) - 80) * Inside(u, v, 2, 2, 56, 24);
    for(std::uint32_t pit = 0; pit < 5; ++pit) {
        // Centres lie from 4 to 56 across and 4 to 24 down, so a pit of radius 2 stays on the
        // brick's face, which spans 2 to 58 and 2 to 26.
        const double px = 4 + 52 * cell(10 + pit);
        const double py = 4 + 20 * cell(20 + pit);
        if((u - px) * (u - px) + (v - py) * (v - py) < 4) {
            brightness = 60 + 140 * cell(30 + pit);
        }
    }
    return brightness;
}

// Overlapping leaves on a jittered grid of 36 pixels: each an ellipse of its
// own turn, size and shade with a lighter midrib, the one of the highest
// rank on top; dark shadow between them.
double LeavesBrightness(double x, double y, unsigned picture)
{
    constexpr double Period = 36;
    const int column = static_cast<int>(std::floor(x / Period));
    const int row = static_cast<int>(std::floor(y / Period));
    double brightness = 35;
    double topRank = -1;
    // The neighbouring cells are enough: a leaf two cells away has its centre at least 1.2 x 36 =
    // 43.2 pixels off, while a leaf reaches at most 26. Longer leaves would be cut at cell
    // borders.
    for(int dr = -1; dr <= 1; ++dr) {
        for(int dc = -1; dc <= 1; ++dc) {
            const int c = column + dc;
            const int r = row + dr;
            const auto cell = [&](std::uint32_t salt) {
                // Hashed by the leaf's own cell, not the point's, so points in different cells
                // agree on its shape and rank.
                return HashShare(static_cast<std::uint32_t>(c + 5000), static_cast<std::uint32_t>(r + 5000), picture * 41 + salt);
            };
            const double cx = (c + 0.2 + 0.6 * cell(1)) * Period;
            const double cy = (r + 0.2 + 0.6 * cell(2)) * Period;
            const double turn = std::numbers::pi * cell(3);
            const double length = 18 + 8 * cell(4);
            const double breadth = 7 + 4 * cell(5);
            const double dx = x - cx;
            const double dy = y - cy;
            const double along = dx * std::cos(turn) + dy * std::sin(turn);
            const double across = -dx * std::sin(turn) + dy * std::cos(turn);
            // The ellipse equation in the leaf's own axes: 0 at the centre, 1 on the rim.
            const double reach = (along / length) * (along / length) + (across / breadth) * (across / breadth);
            const double rank = cell(6);
            if(reach < 1 && rank > topRank) {
                topRank = rank;
                const double shade = 90 + 90 * cell(7);
                const double rib = std::abs(across) < 1.0 && std::abs(along) < length * 0.9 ? 45 : 0;
                // Darkens towards the rim by up to 25; even the darkest leaf, 90 - 25 = 65, stays
                // above the shadow's 35.
                brightness = shade + rib - 25 * reach;
            }
        }
    }
    return brightness;
}

std::vector<CFixturePicture> MakeTiledTextures(const CTiledTexturesLayout& layout)
{
    std::vector<CFixturePicture> pictures;
    int group = 0;
    const struct {
        const char* Name;
        TBrightness Brightness;
    } kinds[] = {{"facade", FacadeBrightness}, {"leaves", LeavesBrightness}, {"bricks", BrickBrightness}};
    for(const auto& kind : kinds) {
        for(int picture = 0; picture < layout.PicturesPerKind; ++picture) {
            AddTiles(pictures, layout, kind.Name, kind.Brightness, static_cast<unsigned>(picture), group);
        }
    }
    for(int scene = 0; scene < layout.Scenes; ++scene) {
        // With the default layout the tiles take groups 0 to 143 and the scenes 144 to 183.
        AddScene(pictures, layout, scene, group++);
    }
    return pictures;
}

BObj::CPtr<Image::IImage> ImageOf(const CFixturePicture& picture)
{
    return TestSupport::MakeGrayImage(picture.Width, picture.Height, picture.Pixels);
}

std::vector<std::pair<int, int>> TruePairs(const std::vector<CFixturePicture>& pictures)
{
    std::vector<std::pair<int, int>> pairs;
    for(int i = 0; i < static_cast<int>(pictures.size()); ++i) {
        // Starting after i gives each pair once, earlier position first. Five views make 10 pairs,
        // so 40 scenes make 400, and tiles add none.
        for(int j = i + 1; j < static_cast<int>(pictures.size()); ++j) {
            if(pictures[i].Group == pictures[j].Group) {
                pairs.emplace_back(i, j);
            }
        }
    }
    return pairs;
}

} // namespace RetrievalTests
