/*
 * Draws a card's field texts with FreeType into a darkness buffer and reports the ink box of each
 * field. A fixed table gives the place, size and texts of the fields; the card's index picks a
 * text by remainder and, together with the field's position in the table, a small shift. Nothing
 * is random, so the same index and font give the same card.
 */
#include "SyntheticCard.h"
#include "support/FreeTypeFont.h"
#include <algorithm>

namespace IDDocsTests {

namespace {

constexpr int CardWidth = 428;
constexpr int CardHeight = 270;
constexpr int InkCoverage = 128;

struct CFieldLayout {
    const char* Name;
    int Left;
    int Baseline;
    int PixelSize;
    std::vector<std::string> Texts;
};

const std::vector<CFieldLayout>& layouts()
{
    // The position in this table enters the shift, so reordering the fields also moves them on the
    // cards. The lists hold 5, 6, 4, 3 and 5 texts, so the same combination of texts comes back
    // after 60 cards.
    static const std::vector<CFieldLayout> all = {
        {"surname", 150, 60, 22, {"HARTMANN", "OKONJO", "LINDQVIST", "MORENO", "BAKER"}},
        {"names", 150, 100, 18, {"Anna Maria", "Chidi", "Erik Johan", "Lucia", "Thomas Paul", "Ines"}},
        {"birth", 150, 140, 16, {"12.03.1985", "01.11.1990", "23.07.1978", "30.01.2001"}},
        {"expiry", 300, 140, 16, {"11.09.2031", "04.02.2029", "19.12.2033"}},
        {"number", 30, 245, 20, {"ID 4821937", "ID 0736150", "ID 5519204", "ID 9902381", "ID 1200457"}},
    };
    return all;
}

// A shift of -6 .. 6 pixels that follows from the card and the field.
int shiftOf(int index, int field, int axis)
{
    // Unsigned arithmetic may wrap here. Card 0, field 1, axis 0 gives 40503, which is 4 after
    // dropping 13 bits, and so a shift of -2.
    const unsigned mixed = static_cast<unsigned>(index) * 2654435761u + static_cast<unsigned>(field * 40503 + axis * 977);
    return static_cast<int>((mixed >> 13) % 13) - 6;
}

} // namespace

const std::vector<std::string>& SyntheticCardFieldNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> result;
        for(const CFieldLayout& layout : layouts()) {
            result.push_back(layout.Name);
        }
        return result;
    }();
    return names;
}

CSyntheticCard RenderSyntheticCard(int index, const std::string& fontPath)
{
    TestSupport::CFreeTypeFace freeType(fontPath);
    FT_Face face = freeType.Face();
    CSyntheticCard card;
    card.Width = CardWidth;
    card.Height = CardHeight;
    std::vector<int> ink(static_cast<std::size_t>(CardWidth) * CardHeight, 0);
    for(int f = 0; f < static_cast<int>(layouts().size()); ++f) {
        const CFieldLayout& layout = layouts()[static_cast<std::size_t>(f)];
        const std::string& text = layout.Texts[static_cast<std::size_t>(index) % layout.Texts.size()];
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(layout.PixelSize));
        int x = layout.Left + shiftOf(index, f, 0);
        const int baseline = layout.Baseline + shiftOf(index, f, 1);
        // Starts inside out, so that the first ink pixel sets all four sides.
        BObj::CRect box(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
        for(const char c : text) {
            FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_RENDER);
            const FT_GlyphSlot glyph = face->glyph;
            const FT_Bitmap& bitmap = glyph->bitmap;
            for(int r = 0; r < static_cast<int>(bitmap.rows); ++r) {
                for(int col = 0; col < static_cast<int>(bitmap.width); ++col) {
                    const int coverage = bitmap.buffer[r * bitmap.pitch + col];
                    const int px = x + glyph->bitmap_left + col;
                    const int py = baseline - glyph->bitmap_top + r;
                    if(coverage == 0 || px < 0 || py < 0 || px >= CardWidth || py >= CardHeight) {
                        continue;
                    }
                    int& cell = ink[static_cast<std::size_t>(py) * CardWidth + px];
                    // Overlapping glyphs add up; the cells are ints because the sum can pass 255
                    // before it is cut back.
                    cell = std::min(255, cell + coverage);
                    // The glyph's own coverage decides, not the sum in the cell: fainter edge
                    // pixels are drawn but do not widen the box.
                    if(coverage >= InkCoverage) {
                        box.left = std::min(box.left, px);
                        box.top = std::min(box.top, py);
                        box.right = std::max(box.right, px + 1);
                        box.bottom = std::max(box.bottom, py + 1);
                    }
                }
            }
            // The advance is in 1/64 pixel, so 832 moves the pen by 13. A space draws nothing but
            // still moves it.
            x += static_cast<int>(glyph->advance.x >> 6);
        }
        card.Fields.push_back(CRenderedField{layout.Name, box});
    }
    card.Darkness.assign(ink.begin(), ink.end());
    return card;
}

} // namespace IDDocsTests
