/*
 * Renders a page of running text with FreeType and records the box of each inked glyph, giving an
 * image with known glyph positions. Words are repeated and wrapped until the page is full, while
 * their coverage is summed in an ink buffer. Only then is the buffer blurred and turned into dark
 * text on grainy light paper, so the boxes describe the glyphs before the blur. The same font,
 * FreeType build and sizes give the same page, as the grain comes from a fixed start value.
 */
#include "TextPageRenderer.h"
#include "support/FreeTypeFont.h"
#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace RegionTests {

namespace {

// Each char is loaded as one character code, so the text has to stay plain ASCII; a multi-byte
// character would be drawn as several wrong glyphs.
const char* const PageText =
    "The harbour was quiet in the early morning, and the fishing boats lay side by side along the "
    "old stone quay. A few gulls circled over the water while the first traders opened their stalls "
    "and set out baskets of bread, cheese and apples. Nobody hurried; the market would not fill "
    "before nine o'clock, when the ferry brought the people from the islands. Margaret counted the "
    "crates twice, wrote the numbers into her ledger and checked them against the invoice of the "
    "week before. Seventy-two boxes of pears, forty sacks of flour and 315 jars of honey were due "
    "by Thursday. If the weather held, the schooner from the north would arrive with timber, rope "
    "and a letter from her brother, who had promised to explain the missing payment of 1,480 crowns.";

// Coverage at or above this value counts as ink for the glyph boxes.
constexpr int InkCoverage = 128;

std::vector<std::string> Words()
{
    std::vector<std::string> words;
    std::istringstream stream(PageText);
    for(std::string word; stream >> word;) {
        words.push_back(word);
    }
    return words;
}

} // namespace

std::string FindPageFont()
{
    return TestSupport::FindDejaVuFont();
}

CTextPage RenderTextPage(int width, int height, int pixelSize, const std::string& fontPath)
{
    TestSupport::CFreeTypeFace freeType(fontPath);
    FT_Face face = freeType.Face();
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
    const int margin = pixelSize * 2;
    const int lineHeight = pixelSize * 3 / 2;
    // FreeType gives these metrics in 1/64 pixel, so the shift by 6 yields whole pixels; the glyph
    // advances below are converted the same way.
    const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    const int letterSpacing = std::max(1, pixelSize / 20);

    CTextPage page;
    page.Width = width;
    page.Height = height;
    std::vector<int> ink(static_cast<size_t>(width) * height, 0);

    // Loading a character overwrites the face's single glyph slot, so this must not be called
    // while a rendered glyph is still in use.
    const auto advanceOf = [&](char c) {
        FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_DEFAULT);
        return static_cast<int>(face->glyph->advance.x >> 6) + letterSpacing;
    };
    const std::vector<std::string> words = Words();
    int baseline = margin + ascender;
    int x = margin;
    for(size_t w = 0; baseline + lineHeight < height - margin; w = (w + 1) % words.size()) {
        int wordWidth = 0;
        for(const char c : words[w]) {
            wordWidth += advanceOf(c);
        }
        // A word wider than the line is still drawn when it stands at the margin; without the
        // second condition it would only move on to another line and leave an empty one.
        if(x + wordWidth > width - margin && x > margin) {
            x = margin;
            baseline += lineHeight;
            // The baseline has just moved, so the loop's condition must be checked again before
            // the word is drawn below the last allowed line.
            if(baseline + lineHeight >= height - margin) {
                break;
            }
        }
        for(const char c : words[w]) {
            FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_RENDER);
            const FT_GlyphSlot glyph = face->glyph;
            const FT_Bitmap& bitmap = glyph->bitmap;
            const int left = x + glyph->bitmap_left;
            const int top = baseline - glyph->bitmap_top;
            // The inverted start lets the first ink pixel set all four sides; the box stays
            // inverted if no pixel reaches InkCoverage, and the character is then not listed.
            BObj::CRect box(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
            for(int r = 0; r < static_cast<int>(bitmap.rows); ++r) {
                for(int col = 0; col < static_cast<int>(bitmap.width); ++col) {
                    const int coverage = bitmap.buffer[r * bitmap.pitch + col];
                    const int px = left + col;
                    const int py = top + r;
                    // Parts of a glyph outside the page are skipped, which both protects the ink
                    // index and cuts the box at the page border.
                    if(coverage == 0 || px < 0 || py < 0 || px >= width || py >= height) {
                        continue;
                    }
                    int& cell = ink[static_cast<size_t>(py) * width + px];
                    // Overlapping glyphs add up to at most 255, whereas the box test below looks
                    // at this glyph's own coverage and is not widened by a neighbour's ink.
                    cell = std::min(255, cell + coverage);
                    if(coverage >= InkCoverage) {
                        box.left = std::min(box.left, px);
                        box.top = std::min(box.top, py);
                        box.right = std::max(box.right, px + 1);
                        box.bottom = std::max(box.bottom, py + 1);
                    }
                }
            }
            if(!box.IsRectEmpty()) {
                page.Glyphs.push_back(CRenderedGlyph{c, box});
            }
            x += static_cast<int>(glyph->advance.x >> 6) + letterSpacing;
        }
        x += advanceOf(' ');
    }

    // The slight blur of a scanner's optics ([1 2 1] in both directions),
    // then paper with a fixed grain.
    std::vector<int> blurred(ink.size(), 0);
    for(int y = 0; y < height; ++y) {
        for(int x = 0; x < width; ++x) {
            int sum = 0;
            for(int dy = -1; dy <= 1; ++dy) {
                for(int dx = -1; dx <= 1; ++dx) {
                    const int sx = std::clamp(x + dx, 0, width - 1);
                    const int sy = std::clamp(y + dy, 0, height - 1);
                    // The weights are 4 at the centre, 2 at the sides and 1 at the corners, 16 in
                    // total. Clamping repeats the border pixels, so the sum stays 16 at the page
                    // edges too.
                    sum += ink[static_cast<size_t>(sy) * width + sx] * (2 - std::abs(dx)) * (2 - std::abs(dy));
                }
            }
            blurred[static_cast<size_t>(y) * width + x] = sum / 16;
        }
    }
    page.Pixels.resize(ink.size());
    unsigned state = 12345u;
    for(size_t i = 0; i < ink.size(); ++i) {
        state = state * 1103515245u + 12345u;
        // Takes the higher bits, as the low bits of such a generator repeat after short periods,
        // and maps them to -6 to 6.
        const int grain = static_cast<int>((state >> 16) % 13) - 6;
        // Blank paper comes out as 234 to 246 and full ink as 240 - 215 = 25 with its grain, 19 to
        // 31.
        page.Pixels[i] = static_cast<std::uint8_t>(std::clamp(240 - blurred[i] * 215 / 255 + grain, 0, 255));
    }
    return page;
}

} // namespace RegionTests
