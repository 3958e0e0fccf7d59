// Renders a page of text with a TrueType font from the system's font
// packages: dark antialiased letters (gray about 25) on light paper (about
// 240), slightly blurred and with a fixed grain, as from a scanner. Each
// drawn character is reported with the bounding box of its ink.
#pragma once
#include "brioobj/Rect.h"
#include <cstdint>
#include <string>
#include <vector>

namespace RegionTests {

struct CRenderedGlyph {
    char Character = 0;
    // Pixels of at least half coverage; exclusive right and bottom.
    BObj::CRect Box;
};

struct CTextPage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Pixels;
    std::vector<CRenderedGlyph> Glyphs;
};

// The font file of the DejaVu sans family, or an empty string when none is installed.
std::string FindPageFont();

// Fills the page with the text, word-wrapped, line after line, and repeats
// it until the page is full. `pixelSize` is the font's em in pixels.
CTextPage RenderTextPage(int width, int height, int pixelSize, const std::string& fontPath);

} // namespace RegionTests
