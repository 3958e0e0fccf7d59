/*
 * Draws a word glyph by glyph with FreeType along a tilted baseline, and returns its darkness
 * pixels, a character label per pixel and the lines that bound the ink. The x height is measured
 * first on the upright face; then each character is rendered turned at the pen's subpixel
 * position, added to an ink buffer, and the pen moves on by the unturned advance. The transform is
 * state kept on the face, so each load is preceded by setting the one it needs. Ink becomes
 * darkness only after the last glyph, when overlapping coverage has been summed.
 */
#include "WordRenderer.h"
#include "support/FreeTypeFont.h"
#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace TextTests {

namespace {

// Coverage at or above this value counts as ink.
constexpr int InkCoverage = 128;

// The height above the baseline where the ink of an upright 'x' begins.
double XHeight(FT_Face face)
{
    // Clears a transform left on the face, so that the x is measured upright. The pixel size must
    // already be set.
    FT_Set_Transform(face, nullptr, nullptr);
    FT_Load_Char(face, 'x', FT_LOAD_RENDER | FT_LOAD_NO_HINTING);
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    for(int r = 0; r < static_cast<int>(bitmap.rows); ++r) {
        for(int c = 0; c < static_cast<int>(bitmap.width); ++c) {
            if(bitmap.buffer[r * bitmap.pitch + c] >= InkCoverage) {
                // bitmap_top is the height of the bitmap's top row above the baseline. With a top
                // of 22 and the first strong row at r = 1, the result is 21.
                return face->glyph->bitmap_top - r;
            }
        }
    }
    throw std::runtime_error("the font draws no x");
}

Zentrope::CLine2D LineThrough(const CFPoint& p, const CFPoint& direction)
{
    Zentrope::CLine2D line(p, CFPoint(p.x + direction.x, p.y + direction.y));
    line.Normalize(true);
    return line;
}

} // namespace

std::string FindWordFont()
{
    return TestSupport::FindDejaVuFont();
}

CRenderedWord RenderWord(const std::string& word, int pixelSize, double degrees, int width, int height,
                         const CFPoint& start, const std::string& fontPath)
{
    TestSupport::CFreeTypeFace freeType(fontPath);
    FT_Face face = freeType.Face();
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
    const double xHeight = XHeight(face);

    const double radians = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    // FreeType's y axis points up: this turns counterclockwise on the screen.
    FT_Matrix matrix;
    // The matrix is in 16.16 fixed point, where 0x10000 stands for 1. For 10° xx becomes 64540 and
    // yx 11380.
    matrix.xx = static_cast<FT_Fixed>(std::lround(c * 0x10000));
    matrix.xy = static_cast<FT_Fixed>(std::lround(-s * 0x10000));
    matrix.yx = static_cast<FT_Fixed>(std::lround(s * 0x10000));
    matrix.yy = static_cast<FT_Fixed>(std::lround(c * 0x10000));

    CRenderedWord result;
    result.Width = width;
    result.Height = height;
    std::vector<int> ink(static_cast<size_t>(width) * height, 0);
    result.Labels.assign(ink.size(), -1);
    // The pen in continuous coordinates, where pixel (x, y) covers [x, x + 1).
    double penX = start.x + 0.5;
    double penY = start.y + 0.5;
    // Added to every advance to keep neighbouring glyphs further apart: 3 pixels at size 40, and
    // never less than 1.
    const int spacing = std::max(1, pixelSize / 12);
    for(size_t i = 0; i < word.size(); ++i) {
        // The pen is split into a whole pixel, which places the bitmap, and a remainder, which
        // FreeType applies in 1/64 pixels. A penY of 130.5 gives originY 130 and delta.y -32,
        // negative because FreeType's y axis points up.
        const double originX = std::floor(penX);
        const double originY = std::floor(penY);
        FT_Vector delta;
        delta.x = static_cast<FT_Pos>(std::lround((penX - originX) * 64));
        delta.y = static_cast<FT_Pos>(std::lround(-(penY - originY) * 64));
        FT_Set_Transform(face, &matrix, &delta);
        FT_Load_Char(face, static_cast<unsigned char>(word[i]), FT_LOAD_RENDER | FT_LOAD_NO_HINTING);
        const FT_GlyphSlot glyph = face->glyph;
        const FT_Bitmap& bitmap = glyph->bitmap;
        const int left = static_cast<int>(originX) + glyph->bitmap_left;
        const int top = static_cast<int>(originY) - glyph->bitmap_top;
        for(int r = 0; r < static_cast<int>(bitmap.rows); ++r) {
            for(int col = 0; col < static_cast<int>(bitmap.width); ++col) {
                const int coverage = bitmap.buffer[r * bitmap.pitch + col];
                const int px = left + col;
                const int py = top + r;
                // Ink outside the canvas is dropped silently, so a word that runs over the edge is
                // cut off.
                if(coverage == 0 || px < 0 || py < 0 || px >= width || py >= height) {
                    continue;
                }
                const size_t at = static_cast<size_t>(py) * width + px;
                // Coverage of overlapping glyphs adds up to at most 255, but labels look at one
                // glyph at a time: two coverages of 100 give ink 200 and no label. Where two
                // glyphs are both strong, the later one takes the label.
                ink[at] = std::min(255, ink[at] + coverage);
                if(coverage >= InkCoverage) {
                    result.Labels[at] = static_cast<int>(i);
                }
            }
        }
        // The untransformed advance along the turned baseline.
        FT_Set_Transform(face, nullptr, nullptr);
        // This load replaces the bitmap in the glyph slot, so it has to follow the copying above.
        // With the turn still set, the advance would arrive already rotated, and c and s below
        // would turn it a second time.
        FT_Load_Char(face, static_cast<unsigned char>(word[i]), FT_LOAD_NO_HINTING);
        const double advance = face->glyph->advance.x / 64.0 + spacing;
        penX += advance * c;
        penY -= advance * s;
    }
    result.Pixels.resize(ink.size());
    for(size_t i = 0; i < ink.size(); ++i) {
        // Maps ink 0 to 20, 128 to 120 and 255 to 220.
        result.Pixels[i] = static_cast<std::uint8_t>(20 + ink[i] * 200 / 255);
    }
    const CFPoint direction(c, -s);
    // The baseline's direction turned by a right angle towards the top of the screen; without tilt
    // it is (0, -1), since y grows downwards.
    const CFPoint up(-s, -c);
    result.Start = start;
    // Takes back the half pixel added to the start, returning from continuous to module
    // coordinates.
    result.End = CFPoint(penX - 0.5, penY - 0.5);
    result.BaseLine = LineThrough(start, direction);
    result.MeanLine = LineThrough(CFPoint(start.x + xHeight * up.x, start.y + xHeight * up.y), direction);
    return result;
}

} // namespace TextTests
