// A folder's worth of pictures that no near-duplicate search may pair and of
// planted copies that it must: pictures of repeated structure (facades of
// framed windows, leaves, staggered brick walls) each cut into disjoint
// tiles, and textured scenes each with a turned, a scaled, a cropped and a
// JPEG re-encoded copy. Tiles share no pixels, so every pair of two tiles is
// a false pair; every pair of two pictures of one scene is a true one.
#pragma once
#include "image/Image.h"
#include "brioobj/Ptr.h"
#include "brioobj/Types.h"
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace RetrievalTests {

struct CFixturePicture {
    std::string Name;
    // Pictures of one group show the same scene; every tile is a group of its own.
    int Group = 0;
    bool IsTile = false;
    int Width = 0;
    int Height = 0;
    // Gray pixels, row by row, as the image module keeps them (darkness).
    std::vector<BObj::BYTE> Pixels;
};

struct CTiledTexturesLayout {
    // Pictures of each kind (facades, leaves, brick walls).
    int PicturesPerKind = 6;
    // Tiles per picture: columns x rows of TileWidth x TileHeight.
    int TileColumns = 4;
    int TileRows = 2;
    int TileWidth = 320;
    int TileHeight = 240;
    // Scenes, each with its four copies.
    int Scenes = 40;
    int SceneWidth = 320;
    int SceneHeight = 240;
};

// 6 x 3 pictures of 8 tiles and 40 scenes of 5 pictures: 344 pictures.
std::vector<CFixturePicture> MakeTiledTextures(const CTiledTexturesLayout& layout = {});

// The picture as a gray image of the image module.
BObj::CPtr<Image::IImage> ImageOf(const CFixturePicture& picture);

// The pairs of pictures of one group, by position (the earlier first).
std::vector<std::pair<int, int>> TruePairs(const std::vector<CFixturePicture>& pictures);

// Brightness (0 to 255) of the repeated-structure pictures at a point;
// `picture` picks the content, so two pictures share the structure but not
// its details.
double FacadeBrightness(double x, double y, unsigned picture);
double BrickBrightness(double x, double y, unsigned picture);
double LeavesBrightness(double x, double y, unsigned picture);

// A hash of three integers, 0 to 1.
double HashShare(std::uint32_t a, std::uint32_t b, std::uint32_t c);
// Brightness with camera grain (+-8), as darkness.
int Darkness(double brightness, int x, int y, unsigned seed);

} // namespace RetrievalTests
