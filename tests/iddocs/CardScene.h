// A synthetic card photographed on a table: the card pasted with a slight
// perspective (its corners moved by a few per cent of its sides) onto a
// textured background of noise and stripes, optionally turned by a quarter.
// The scene keeps the mapping of card points to scene points, so that the
// tests know where every field lies.
#pragma once
#include "SyntheticCard.h"
#include "iddocs/IDReaderContext.h"
#include "geometry/FPoint.h"
#include "image/Image.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"
#include <array>

namespace IDDocsTests {

inline constexpr int DefaultTextureLevel = 120;

struct CCardScene {
    BObj::CPtr<Image::IImage> Image;
    int Width = 0;
    int Height = 0;
    // Row by row, nine values: card pixel coordinates to scene coordinates.
    std::array<double, 9> CardToScene{};
    // The card's corners in the scene: top-left, top-right, bottom-right,
    // bottom-left of the card as it reads.
    std::array<CFPoint, 4> CardCorners;

    CFPoint MapCardPoint(double x, double y) const;
    // The box of the card (a field's ink box, say), grown by `grow` pixels
    // on every side, in the scene: top-left, top-right, bottom-right,
    // bottom-left.
    std::array<CFPoint, 4> MapCardBox(const BObj::CRect& box, double grow = 0.0) const;
    // The card's corners rounded to pixels, as the reader's page location.
    Image::CPageLocation CardLocation() const;
};

// The card on a background `margin` pixels wider on every side; `jitter` is
// the largest corner shift as a share of the card's sides, `seed` chooses the
// shifts and the texture. With `quarterTurn` the whole scene is turned by 90
// degrees clockwise (the card's text then runs downwards). The texture's
// darkness varies around `textureLevel`, by about half of it.
CCardScene PasteCardOnTexture(const CSyntheticCard& card, int margin, double jitter, unsigned seed,
                              bool quarterTurn = false, int textureLevel = DefaultTextureLevel);

} // namespace IDDocsTests
