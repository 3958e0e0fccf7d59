/*
 * Builds a test scene by placing a synthetic card with slightly shifted corners on a computed
 * texture, and answers where card points went. PasteCardOnTexture draws the shifts from a seeded
 * sequence, then solves one homography from scene to card to fill the pixels and another from card
 * to scene to keep in the result. A quarter turn comes last and is applied to the pixels, the
 * stored mapping and the corners together, so that the three stay in step. The mapping methods
 * read only that stored result.
 */
#include "CardScene.h"
#include "support/TestImages.h"
#include "geometry/Numeric.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace IDDocsTests {

namespace {

// The homography (row by row, last value 1) that takes the four points
// `from` onto `to`: the 8 x 8 linear system solved by Gaussian elimination.
std::array<double, 9> homography(const std::array<CFPoint, 4>& from, const std::array<CFPoint, 4>& to)
{
    // With the last value fixed at 1, u = (h0 x + h1 y + h2) / (h6 x + h7 y + 1). Multiplied out
    // this is linear in h, so each point pair gives two rows, with the right-hand side in column
    // 8.
    double a[8][9] = {};
    for(int i = 0; i < 4; ++i) {
        const double x = from[static_cast<std::size_t>(i)].x;
        const double y = from[static_cast<std::size_t>(i)].y;
        const double u = to[static_cast<std::size_t>(i)].x;
        const double v = to[static_cast<std::size_t>(i)].y;
        const double rowU[9] = {x, y, 1, 0, 0, 0, -u * x, -u * y, u};
        const double rowV[9] = {0, 0, 0, x, y, 1, -v * x, -v * y, v};
        std::copy(rowU, rowU + 9, a[2 * i]);
        std::copy(rowV, rowV + 9, a[2 * i + 1]);
    }
    for(int col = 0; col < 8; ++col) {
        int pivot = col;
        for(int r = col + 1; r < 8; ++r) {
            if(std::fabs(a[r][col]) > std::fabs(a[pivot][col])) {
                pivot = r;
            }
        }
        // The swap is needed even for a plain rectangle: its corner (0, 0) gives a first row that
        // starts with 0, which cannot be divided by.
        std::swap(a[col], a[pivot]);
        for(int r = 0; r < 8; ++r) {
            // Clearing the column above the pivot as well as below it leaves a diagonal matrix, so
            // no back substitution follows.
            if(r != col) {
                const double factor = a[r][col] / a[col][col];
                for(int c = col; c < 9; ++c) {
                    a[r][c] -= factor * a[col][c];
                }
            }
        }
    }
    std::array<double, 9> h{};
    for(int i = 0; i < 8; ++i) {
        h[static_cast<std::size_t>(i)] = a[i][8] / a[i][i];
    }
    h[8] = 1;
    return h;
}

CFPoint apply(const std::array<double, 9>& h, double x, double y)
{
    const double w = h[6] * x + h[7] * y + h[8];
    return CFPoint((h[0] * x + h[1] * y + h[2]) / w, (h[3] * x + h[4] * y + h[5]) / w);
}

// A fixed pseudo-random sequence (xorshift).
class CSequence {
public:
    // The added 1 gives seed 0 the state 1; a state of 0 would repeat for ever.
    explicit CSequence(unsigned seed) : state(seed * 2654435761u + 1u) {}
    // Uniform in [-1, 1].
    double Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The remainder runs from 0 to 20000: 0 gives -1, 10000 gives 0 and 20000 gives 1.
        return static_cast<double>(state % 20001u) / 10000.0 - 1.0;
    }

private:
    std::uint32_t state;
};

// Darkness of diagonal stripes and noise around the level, darker than the card.
int textureAt(int x, int y, unsigned seed, int level)
{
    std::uint32_t noise = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^ seed;
    noise ^= noise >> 13;
    noise *= 0x5bd1e995u;
    noise ^= noise >> 15;
    const double stripes = 30.0 * std::sin((x + 2 * y) * 0.21) + 15.0 * std::sin(x * 0.05 - y * 0.08);
    // Stripes reach 45 and noise 20 either way, so level 120 gives about 55 to 185; level 60
    // halves the swing, giving about 28 to 92.
    const double variation = (stripes + static_cast<double>(noise % 41u) - 20.0) * level / DefaultTextureLevel;
    return std::clamp(level + static_cast<int>(variation), 0, 255);
}

double cardDarkness(const CSyntheticCard& card, double x, double y)
{
    // Bilinear between pixel centres.
    const double fx = x - 0.5;
    const double fy = y - 0.5;
    const int x0 = static_cast<int>(std::floor(fx));
    const int y0 = static_cast<int>(std::floor(fy));
    const double tx = fx - x0;
    const double ty = fy - y0;
    // Points within half a pixel of the card's edge have neighbours outside it; clamping repeats
    // the edge pixel there.
    auto at = [&](int px, int py) {
        px = std::clamp(px, 0, card.Width - 1);
        py = std::clamp(py, 0, card.Height - 1);
        return static_cast<double>(card.Darkness[static_cast<std::size_t>(py * card.Width + px)]);
    };
    return (1 - ty) * ((1 - tx) * at(x0, y0) + tx * at(x0 + 1, y0)) +
           ty * ((1 - tx) * at(x0, y0 + 1) + tx * at(x0 + 1, y0 + 1));
}

} // namespace

CFPoint CCardScene::MapCardPoint(double x, double y) const
{
    return apply(CardToScene, x, y);
}

std::array<CFPoint, 4> CCardScene::MapCardBox(const BObj::CRect& box, double grow) const
{
    // The box grows in card pixels before it is mapped, so the margin follows the perspective and
    // the turn.
    return {MapCardPoint(box.left - grow, box.top - grow), MapCardPoint(box.right + grow, box.top - grow),
            MapCardPoint(box.right + grow, box.bottom + grow), MapCardPoint(box.left - grow, box.bottom + grow)};
}

Image::CPageLocation CCardScene::CardLocation() const
{
    Image::CPageLocation location;
    for(int i = 0; i < 4; ++i) {
        const CFPoint& corner = CardCorners[static_cast<std::size_t>(i)];
        location.Corners[i] = BObj::CPoint(Zentrope::Round(corner.x), Zentrope::Round(corner.y));
    }
    return location;
}

CCardScene PasteCardOnTexture(const CSyntheticCard& card, int margin, double jitter, unsigned seed, bool quarterTurn,
                              int textureLevel)
{
    const int width = card.Width + 2 * margin;
    const int height = card.Height + 2 * margin;
    // Corners lie on the outer edges of the corner pixels, not on their centres, which is why
    // pixels are looked up at + 0.5 below.
    const std::array<CFPoint, 4> cardRect = {CFPoint(0, 0), CFPoint(card.Width, 0), CFPoint(card.Width, card.Height),
                                             CFPoint(0, card.Height)};
    CSequence sequence(seed);
    std::array<CFPoint, 4> placed;
    for(std::size_t i = 0; i < 4; ++i) {
        // A card 400 wide with a jitter of 0.03 shifts by at most 12 pixels across; the margin has
        // to be larger to keep the card inside the scene.
        const double dx = sequence.Next() * jitter * card.Width;
        const double dy = sequence.Next() * jitter * card.Height;
        placed[i] = CFPoint(cardRect[i].x + margin + dx, cardRect[i].y + margin + dy);
    }
    const std::array<double, 9> sceneToCard = homography(placed, cardRect);
    CCardScene scene;
    scene.CardToScene = homography(cardRect, placed);
    scene.CardCorners = placed;
    scene.Width = width;
    scene.Height = height;
    std::vector<BObj::BYTE> pixels(static_cast<std::size_t>(width) * height);
    for(int y = 0; y < height; ++y) {
        for(int x = 0; x < width; ++x) {
            // Going from scene to card gives every scene pixel exactly one value; going the other
            // way could leave holes.
            const CFPoint onCard = apply(sceneToCard, x + 0.5, y + 0.5);
            const bool inside = onCard.x >= 0 && onCard.y >= 0 && onCard.x < card.Width && onCard.y < card.Height;
            const int value = inside ? static_cast<int>(std::lround(cardDarkness(card, onCard.x, onCard.y)))
                                     : textureAt(x, y, seed, textureLevel);
            pixels[static_cast<std::size_t>(y) * width + x] = static_cast<BObj::BYTE>(value);
        }
    }
    if(!quarterTurn) {
        scene.Image = TestSupport::MakeGrayImage(width, height, pixels);
        return scene;
    }
    // Turned clockwise: scene (x, y) goes to (height - y, x).
    scene.Image = TestSupport::MakeGrayImage(height, width, [&](int x, int y) {
        return static_cast<int>(pixels[static_cast<std::size_t>(height - 1 - x) * width + y]);
    });
    // The matrix uses height where the pixel copy uses height - 1, because it maps edges: the
    // centre (0.5, height - 0.5) of the bottom left pixel goes to (0.5, 0.5), the centre of pixel
    // (0, 0).
    const std::array<double, 9> turn = {0, -1, static_cast<double>(height), 1, 0, 0, 0, 0, 1};
    std::array<double, 9> turned{};
    for(int r = 0; r < 3; ++r) {
        for(int c = 0; c < 3; ++c) {
            double sum = 0;
            for(int k = 0; k < 3; ++k) {
                // The turn stands on the left, so a card point is first placed in the unturned
                // scene and then turned.
                sum +=
                    turn[static_cast<std::size_t>(r * 3 + k)] * scene.CardToScene[static_cast<std::size_t>(k * 3 + c)];
            }
            turned[static_cast<std::size_t>(r * 3 + c)] = sum;
        }
    }
    scene.CardToScene = turned;
    for(std::size_t i = 0; i < 4; ++i) {
        // Corners keep the card's reading order, so after the turn corner 0 lies at the upper
        // right of the scene.
        scene.CardCorners[i] = apply(turn, placed[i].x, placed[i].y);
    }
    scene.Width = height;
    scene.Height = width;
    return scene;
}

} // namespace IDDocsTests
