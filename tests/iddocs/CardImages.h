// Synthetic identity-card pages for the reader's tests: lines of DejaVu text
// rendered with FreeType as darkness on a white gray page, with the box of
// each line's ink.
#pragma once
#include "support/FreeTypeFont.h"
#include "support/TestImages.h"
#include "image/Image.h"
#include "brioobj/Rect.h"
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace IDDocsTest {

// Left is where the pen starts, not where ink begins: each glyph adds its own bitmap offset, so
// the first ink can lie on either side of it.
struct CTextLine {
    int Left = 0;
    int Baseline = 0;
    std::string Text;
};

struct CCardPage {
    BObj::CPtr<Image::IImage> Image;
    // The ink box of each line, in line order (right and bottom one past the ink).
    std::vector<BObj::CRect> LineBoxes;
};

inline CCardPage RenderCardPage(int width, int height, const std::vector<CTextLine>& lines, int pixelSize,
    const std::string& fontPath)
{
    TestSupport::CFreeTypeFace freeType(fontPath);
    FT_Face face = freeType.Face();
    // A width of 0 makes FreeType use the height for both, so pixelSize is the em size in pixels,
    // not the height of a capital.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
    std::vector<BObj::BYTE> darkness(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    CCardPage page;
    for(const CTextLine& line : lines) {
        // The box starts inside out so that the first inked pixel sets all four sides; a line
        // without visible ink, such as blanks, keeps these INT_MAX and INT_MIN values.
        BObj::CRect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
        int x = line.Left;
        for(const char c : line.Text) {
            FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_RENDER);
            const FT_GlyphSlot glyph = face->glyph;
            const FT_Bitmap& bitmap = glyph->bitmap;
            for(int r = 0; r < static_cast<int>(bitmap.rows); ++r) {
                for(int col = 0; col < static_cast<int>(bitmap.width); ++col) {
                    const int coverage = bitmap.buffer[r * bitmap.pitch + col];
                    const int px = x + glyph->bitmap_left + col;
                    const int py = line.Baseline - glyph->bitmap_top + r;
                    // Ink beyond the page is dropped before the box grows, so a box covers only
                    // the part of its line that is on the page.
                    if(coverage == 0 || px < 0 || py < 0 || px >= width || py >= height) {
                        continue;
                    }
                    BObj::BYTE& cell = darkness[static_cast<std::size_t>(py) * static_cast<std::size_t>(width)
                        + static_cast<std::size_t>(px)];
                    // Neighbouring glyphs may overlap; the darker value wins, which also keeps the
                    // result within a byte.
                    cell = static_cast<BObj::BYTE>(std::max<int>(cell, coverage));
                    box.left = std::min(box.left, px);
                    box.top = std::min(box.top, py);
                    box.right = std::max(box.right, px + 1);
                    box.bottom = std::max(box.bottom, py + 1);
                }
            }
            // The advance is in 64ths of a pixel: 640 moves the pen by 10 pixels, and a fraction
            // is cut off.
            x += static_cast<int>(glyph->advance.x >> 6);
        }
        page.LineBoxes.push_back(box);
    }
    page.Image = TestSupport::MakeGrayImage(width, height, darkness);
    return page;
}

} // namespace IDDocsTest
