// A page of words in DejaVu spaced wide apart, for the tests of the word
// layout (geometric-hash) index.
#pragma once
#include "support/FreeTypeFont.h"
#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace TestSupport {

// A page of darkness bytes (the image module's gray form).
struct CPage {
    int Width = 0;
    int Height = 0;
    std::vector<int> Darkness;
};

// The words in DejaVu, line after line, wide apart, so that the word
// centroid extractor's smearing joins the letters of a word but not the
// words: the gaps are several times its working size.
inline CPage RenderSpacedWords(const std::vector<std::string>& words, int width, int height)
{
    constexpr int PixelSize = 16;
    constexpr int WordGap = 48;
    constexpr int LineHeight = 64;
    constexpr int Margin = 30;
    const TestSupport::CFreeTypeFace font(TestSupport::FindDejaVuFont());
    FT_Face face = font.Face();
    FT_Set_Pixel_Sizes(face, 0, PixelSize);
    CPage page{width, height, std::vector<int>(static_cast<std::size_t>(width * height), 0)};
    int penX = Margin;
    int baseline = Margin + PixelSize;
    for(const std::string& word : words) {
        int wordWidth = 0;
        for(const char c : word) {
            FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_DEFAULT);
            wordWidth += static_cast<int>(face->glyph->advance.x >> 6);
        }
        if(penX + wordWidth > width - Margin) {
            penX = Margin;
            baseline += LineHeight;
        }
        if(baseline + Margin > height) {
            break;
        }
        for(const char c : word) {
            FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER);
            const FT_GlyphSlot glyph = face->glyph;
            for(unsigned row = 0; row < glyph->bitmap.rows; ++row) {
                for(unsigned column = 0; column < glyph->bitmap.width; ++column) {
                    const int x = penX + glyph->bitmap_left + static_cast<int>(column);
                    const int y = baseline - glyph->bitmap_top + static_cast<int>(row);
                    if(x >= 0 && x < width && y >= 0 && y < height) {
                        int& pixel = page.Darkness[static_cast<std::size_t>(y * width + x)];
                        pixel = std::max<int>(pixel, glyph->bitmap.buffer[row * glyph->bitmap.pitch + column]);
                    }
                }
            }
            penX += static_cast<int>(glyph->advance.x >> 6);
        }
        penX += WordGap;
    }
    return page;
}

inline std::vector<std::string> WordsOf(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream stream(text);
    for(std::string word; stream >> word;) {
        words.push_back(word);
    }
    return words;
}

} // namespace TestSupport
