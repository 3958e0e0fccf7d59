// Rendered "photos" of natural scenes for the scene-text finder: words of a
// DejaVu font, dark on the light ground or light on dark plates, on a
// colour gradient with a soft texture, seen through a mild perspective
// (OpenCV's warp of the flat scene). Each word is reported with the
// quadrilateral of its ink in the photo.
#pragma once
#include "geometry/FPoint.h"
#include "image/Image.h"
#include "brioobj/Ptr.h"
#include <opencv2/core.hpp>
#include <array>
#include <string>
#include <vector>

namespace TextTests {

struct CPhotoWord {
    std::string Text;
    // The font's em in pixels.
    int PixelSize = 40;
    // The pen's start on the base line in the flat scene.
    double X = 0.0;
    double Y = 0.0;
    // Light letters on a dark plate.
    bool OnPlate = false;
};

using CQuadrilateral = std::array<CFPoint, 4>;

struct CScenePhoto {
    // Colour (blue, green, red bytes).
    BObj::CPtr<Image::IImage> Image;
    // Per word, in order: the corners of its ink's box carried into the
    // photo (top-left, top-right, bottom-right, bottom-left).
    std::vector<CQuadrilateral> Words;
};

// Words spread over a scene of the size: a title, a line of three words,
// a plate with light words and a smaller line.
std::vector<CPhotoWord> ScenePhotoWords(int width, int height);

// The scene with the words; `tilt` (0 for none, about 0.05 for a mild view)
// moves the top corners inwards and the right side down by that share of
// the sides. The font file must exist.
CScenePhoto RenderScenePhoto(int width, int height, const std::vector<CPhotoWord>& words, double tilt,
                             const std::string& fontPath);

// The view RenderScenePhoto sees the scene through (row by row, from the
// flat scene to the photo): the top corners pulled in by tilt times the
// width and down by a part of tilt times the height.
std::array<double, 9> ScenePhotoView(int width, int height, double tilt);

// The scene with the words seen through the projective view (row by row,
// from the flat scene to the photo).
CScenePhoto RenderScenePhotoInView(int width, int height, const std::vector<CPhotoWord>& words,
    const std::array<double, 9>& view, const std::string& fontPath);

// A word as drawn in the flat scene: the coverage of its ink (0 to 1, row by
// row) within the box of the ink.
struct CDrawnWordInk {
    int Width = 0;
    int Height = 0;
    std::vector<float> Coverage;
};
CDrawnWordInk DrawnWordInk(const CPhotoWord& word, const std::string& fontPath);

// The area of a quadrilateral's convex hull, and of the intersection of two such hulls.
double QuadrilateralArea(const CQuadrilateral& q);
double QuadrilateralIntersection(const CQuadrilateral& a, const CQuadrilateral& b);

// The photo as a colour image of the image module.
BObj::CPtr<Image::IImage> ToModuleImage(const cv::Mat3b& photo);

} // namespace TextTests
