// Synthetic identity-card designs for the card classifier's tests: each
// design is a card of 960 x 600 pixels with its own layout (a header band,
// a photo box or a stripe), its own texture of soft shapes and its own lines
// of DejaVu text. Views put a design turned and scaled on a plain background
// and report where its corners went.
#pragma once
#include "image/Image.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"
#include <array>
#include <string>
#include <vector>

namespace IDDocsTests {

inline constexpr int CardDesignWidth = 960;
inline constexpr int CardDesignHeight = 600;
inline constexpr int CardDesignsCount = 3;

// Darkness of the design's pixels, row by row (255 is black ink).
const std::vector<float>& CardDesignDarkness(int design, const std::string& fontPath);

struct CCardView {
    BObj::CPtr<Image::IImage> Image;
    // The pixels under the centres of the card's corner pixels, clockwise
    // from the top left.
    std::array<BObj::CPoint, 4> Corners{};
};

// The design itself as a gray image; its corners are its corner pixels.
CCardView RenderCardSample(int design, const std::string& fontPath);

// A width x height image showing the design turned by `angle` radians
// (clockwise on the screen) and scaled by `scale` about the image centre,
// moved by (shiftX, shiftY), on a light plain background.
CCardView RenderCardView(int design, const std::string& fontPath, int width, int height, double scale, double angle,
                         double shiftX = 0, double shiftY = 0);

} // namespace IDDocsTests
