/*
 * Builds synthetic test pages in two stages: layout functions turn a class and a sample number
 * into a list of black rectangles, and DrawPage rasterizes that list into a run-length image.
 * Randomness comes from generators seeded by the arguments, so within one build the same arguments
 * give the same page. The composed layouts use two separate streams: CChoices fixes the structure
 * and does not depend on the sample, while CJitter adds the page shift and the line lengths.
 * Adding, removing or reordering a draw changes what the later draws of that stream produce.
 */
#include "ThumbnailTestPages.h"
#include "image/ImageServices.h"
#include "image/RunLine.h"
#include "brioobj/Factory.h"
#include <algorithm>
#include <random>

namespace ThumbnailTests {

namespace {

// Jitter of one sample, drawn in a fixed order; an inactive one draws zeros.
class CJitter {
public:
    CJitter(unsigned seed, bool isActive) : random(seed), active(isActive) {}
    int Next(int amplitude)
    {
        // The standard leaves the algorithm of uniform_int_distribution to the library, so the
        // jitter of a seed can differ between standard libraries.
        const int value = std::uniform_int_distribution<int>(-amplitude, amplitude)(random);
        return active ? value : 0;
    }

private:
    std::mt19937 random;
    bool active;
};

// Text lines filling the box: bars 7 pixels high every 14, ragged right.
void addTextBlock(std::vector<BObj::CRect>& blocks, const BObj::CRect& box, CJitter& jitter)
{
    // Only whole bars are drawn: a box 100 high gets bars at offsets 0 to 84, seven in all, since
    // one at 98 would end at 105. A box lower than 7 gets none.
    for(int y = box.top; y + 7 <= box.bottom; y += 14) {
        // The sum lies in -15..45 and is cut at 0, so some bars run the full width and none is
        // lengthened. Without jitter each bar is 15 short.
        const int shorten = std::max(0, jitter.Next(30) + 15);
        // A bar is at least 10 wide, even where the box is narrower than that and the bar then
        // passes its right edge.
        blocks.emplace_back(box.left, y, std::max(box.left + 10, box.right - shorten), y + 7);
    }
}

// A ruled grid of rows x columns cells with 3-pixel rules.
void addTable(std::vector<BObj::CRect>& blocks, const BObj::CRect& box, int rows, int columns)
{
    for(int r = 0; r <= rows; ++r) {
        // Taking off the 3 pixels of the rule makes the last one end exactly at the box's bottom.
        // Multiplying before dividing keeps the rounding from adding up: for 140 to 800 with 12
        // rows, rule 1 is at 140 + 657 / 12 = 194 and rule 12 at 797. The row count must not be 0.
        const int y = box.top + (box.bottom - box.top - 3) * r / rows;
        blocks.emplace_back(box.left, y, box.right, y + 3);
    }
    for(int c = 0; c <= columns; ++c) {
        const int x = box.left + (box.right - box.left - 3) * c / columns;
        blocks.emplace_back(x, box.top, x + 3, box.bottom);
    }
}

// Uniform integers of a composed layout's choices.
class CChoices {
public:
    explicit CChoices(unsigned seed) : random(seed) {}
    // In [low, high].
    int Next(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

private:
    std::mt19937 random;
};

// The header of a composed class within [60, 560] from y = 50; its bottom.
int addComposedHeader(std::vector<BObj::CRect>& blocks, int layoutClass, const BObj::CPoint& shift, CJitter& jitter)
{
    // Seeded by the class alone, so neither the variant nor the sample can change the kind or size
    // of the header; they reach it only through the shift and the jitter of its text lines.
    CChoices choices(7919u * static_cast<unsigned>(layoutClass + 1));
    const int height = choices.Next(90, 170);
    const int bottom = 50 + height;
    auto box = [&](int left, int top, int right, int lower) {
        return BObj::CRect(left + shift.x, top + shift.y, right + shift.x, lower + shift.y);
    };
    // A black rectangle is a picture or a logo.
    switch(choices.Next(0, 3)) {
    case 0: {
        // The picture takes 90 to 200 of the 500 available, which with the gap of 30 leaves the
        // text 270 to 380.
        const int width = choices.Next(90, 200);
        blocks.push_back(box(60, 50, 60 + width, bottom));
        addTextBlock(blocks, box(60 + width + 30, 50, 560, bottom), jitter);
        break;
    }
    case 1: {
        const int width = choices.Next(90, 200);
        blocks.push_back(box(560 - width, 50, 560, bottom));
        addTextBlock(blocks, box(60, 50, 560 - width - 30, bottom), jitter);
        break;
    }
    case 2: {
        const int bar = choices.Next(20, 40);
        blocks.push_back(box(60, 50, 560, 50 + bar));
        // The text is centred on x = 310, the middle of 60 to 560, and at its widest spans 80 to
        // 540.
        const int half = choices.Next(120, 230);
        addTextBlock(blocks, box(310 - half, 50 + bar + 20, 310 + half, bottom), jitter);
        break;
    }
    default: {
        const int split = choices.Next(220, 400);
        addTextBlock(blocks, box(60, 50, split - 20, bottom), jitter);
        addTextBlock(blocks, box(split + 20, 50 + height / 3, 560, bottom), jitter);
        break;
    }
    }
    // Returned without the shift, because the caller adds the shift to each band itself; a shifted
    // value would move the bands twice.
    return bottom;
}

// One body band of a composed layout.
void addComposedBand(std::vector<BObj::CRect>& blocks, const BObj::CRect& band, CChoices& choices, CJitter& jitter)
{
    switch(choices.Next(0, 4)) {
    case 0:
        addTextBlock(blocks, band, jitter);
        break;
    case 1: {
        const int middle = (band.left + band.right) / 2;
        addTextBlock(blocks, BObj::CRect(band.left, band.top, middle - 15, band.bottom), jitter);
        addTextBlock(blocks, BObj::CRect(middle + 15, band.top, band.right, band.bottom), jitter);
        break;
    }
    case 2:
        // A low band can give a quotient of 0 or 1, such as 34 / 60 = 0, and addTable divides by
        // the row count, hence the minimum of 2.
        addTable(blocks, band, std::max(2, (band.bottom - band.top) / choices.Next(25, 60)), choices.Next(2, 5));
        break;
    case 3: {
        // 30 to 50 percent of the band: in a band 200 wide the picture takes at most 100, and
        // after the gap of 25 the text still has 75.
        const int width = (band.right - band.left) * choices.Next(30, 50) / 100;
        if(choices.Next(0, 1) == 0) {
            blocks.push_back(BObj::CRect(band.left, band.top, band.left + width, band.bottom));
            addTextBlock(blocks, BObj::CRect(band.left + width + 25, band.top, band.right, band.bottom), jitter);
        } else {
            blocks.push_back(BObj::CRect(band.right - width, band.top, band.right, band.bottom));
            addTextBlock(blocks, BObj::CRect(band.left, band.top, band.right - width - 25, band.bottom), jitter);
        }
        break;
    }
    default: {
        const int width = (band.right - band.left) * choices.Next(45, 75) / 100;
        addTextBlock(blocks, BObj::CRect(band.left, band.top, band.left + width, band.bottom), jitter);
        break;
    }
    }
}

} // namespace

// Paints each row into a byte buffer first and derives the runs from the pixels, not from the
// rectangles, so overlapping or touching blocks, such as crossing table rules, merge into one run.
BObj::CPtr<Image::IImage> DrawPage(int width, int height, int resolution, const std::vector<BObj::CRect>& blocks)
{
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    BObj::CPtr<Image::IImage> image;
    services->CreateBlackWhiteImage(image, width, height, resolution);
    const auto writer = BObj::CheckedCast<Image::IRLEImageWriter>(image->GetWriter());
    std::vector<char> row(static_cast<size_t>(width));
    for(int y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for(const BObj::CRect& block : blocks) {
            if(y >= block.top && y < block.bottom) {
                // Clipping to the page keeps a block that reaches over an edge from writing
                // outside the row buffer: -5 to 10 paints pixels 0 to 9.
                for(int x = std::max(0, block.left); x < std::min(width, block.right); ++x) {
                    row[static_cast<size_t>(x)] = 1;
                }
            }
        }
        BObj::DWORD* out = writer->GetLine(y);
        for(int x = 0; x < width;) {
            if(row[static_cast<size_t>(x)] == 0) {
                ++x;
                continue;
            }
            // The run is [start, x) with x exclusive: black pixels 3, 4 and 5 give the run 3, 6.
            const int start = x;
            while(x < width && row[static_cast<size_t>(x)] != 0) {
                ++x;
            }
            *out++ = Image::MakeRunWord(start, x);
        }
        *out++ = Image::RLETerminator;
        // The end passed on lies just past the terminator, which a row without black pixels gets
        // too.
        writer->SetLineEnd(y, out);
        writer->ReleaseLine(y);
    }
    return image;
}

std::vector<BObj::CRect> LayoutBlocks(TLayout layout, int sample)
{
    // Layouts are 1000 seeds apart, so samples from 1000 on repeat jitter seeds of the next
    // layout: layout 1 with sample 1001 and layout 2 with sample 1 both give 2001.
    CJitter jitter(static_cast<unsigned>(1000 * layout + sample), sample != 0);
    // One shift of -12 to 12 each way moves all blocks together, so their distances stay the same.
    // Blocks within 60 to 560 stay within 48 to 572 of the 620 wide page.
    const int dx = jitter.Next(12);
    const int dy = jitter.Next(12);
    std::vector<BObj::CRect> blocks;
    auto box = [&](int left, int top, int right, int bottom) {
        return BObj::CRect(left + dx, top + dy, right + dx, bottom + dy);
    };
    switch(layout) {
    case L_Letter:
        addTextBlock(blocks, box(60, 60, 260, 150), jitter);
        addTextBlock(blocks, box(60, 250, 560, 700), jitter);
        addTextBlock(blocks, box(380, 740, 560, 790), jitter);
        break;
    case L_TwoColumns:
        blocks.push_back(box(60, 50, 560, 90));
        addTextBlock(blocks, box(60, 130, 295, 820), jitter);
        addTextBlock(blocks, box(325, 130, 560, 820), jitter);
        break;
    case L_Table:
        addTextBlock(blocks, box(60, 50, 400, 100), jitter);
        addTable(blocks, box(60, 140, 560, 800), 12, 4);
        break;
    case L_Invoice:
        blocks.push_back(box(400, 50, 560, 160));
        addTextBlock(blocks, box(60, 60, 300, 160), jitter);
        addTable(blocks, box(60, 420, 560, 700), 6, 3);
        addTextBlock(blocks, box(360, 730, 560, 800), jitter);
        break;
    default:
        break;
    }
    return blocks;
}

BObj::CPtr<Image::IImage> LayoutPage(TLayout layout, int sample)
{
    return DrawPage(PageWidth, PageHeight, PageResolution, LayoutBlocks(layout, sample));
}

BObj::CPtr<Image::IImage> UpsideDownPage(TLayout layout, int sample)
{
    std::vector<BObj::CRect> blocks = LayoutBlocks(layout, sample);
    for(BObj::CRect& block : blocks) {
        // A half turn swaps the edges, so the old right gives the new left and the right and
        // bottom edges stay exclusive: 400 to 560 by 50 to 160 becomes 60 to 220 by 717 to 827.
        block = BObj::CRect(PageWidth - block.right, PageHeight - block.bottom, PageWidth - block.left,
                            PageHeight - block.top);
    }
    return DrawPage(PageWidth, PageHeight, PageResolution, blocks);
}

std::vector<BObj::CRect> ComposedLayoutBlocks(int layoutClass, int variant, int sample)
{
    // Unsigned arithmetic, so large classes wrap around with a defined result. Variants are 1009
    // apart, and the sample is added for the jitter only; from sample 1009 on a variant repeats
    // jitter seeds of the next one.
    const unsigned seed = 1000003u * static_cast<unsigned>(layoutClass + 1) + 1009u * static_cast<unsigned>(variant);
    CJitter jitter(seed + static_cast<unsigned>(sample), sample != 0);
    const BObj::CPoint shift(jitter.Next(12), jitter.Next(12));
    std::vector<BObj::CRect> blocks;
    const int headerBottom = addComposedHeader(blocks, layoutClass, shift, jitter);

    CChoices choices(seed);
    const int bands = choices.Next(2, 4);
    std::vector<int> weights;
    std::vector<int> gaps;
    int used = 0;
    for(int b = 0; b < bands; ++b) {
        weights.push_back(choices.Next(2, 4));
        gaps.push_back(b == 0 ? 40 : choices.Next(25, 60));
        used += weights.back();
    }
    const int bottom = choices.Next(680, 820);
    // Stays positive for the ranges drawn: at worst 680 - 220 for the header - 220 for four gaps =
    // 240, where a band of weight 2 among 14 is still 34 high.
    int room = bottom - headerBottom;
    for(const int gap : gaps) {
        room -= gap;
    }
    int y = headerBottom;
    for(int b = 0; b < bands; ++b) {
        y += gaps[static_cast<size_t>(b)];
        // Heights are shares of the room by weight, rounded down, so the last band ends at the
        // drawn bottom or a few pixels above it: room 400 with weights 2, 3 and 4 gives 88, 133
        // and 177, together 398.
        const int height = room * weights[static_cast<size_t>(b)] / used;
        // Full width, or a part of it at the left or the right.
        int left = 60;
        int right = 560;
        // Drawn for a full-width band as well, where it goes unused; moving it into the cases
        // would change the choices that follow.
        const int width = choices.Next(200, 380);
        switch(choices.Next(0, 2)) {
        case 1:
            right = left + width;
            break;
        case 2:
            left = right - width;
            break;
        default:
            break;
        }
        const BObj::CRect band(left + shift.x, y + shift.y, right + shift.x, y + height + shift.y);
        addComposedBand(blocks, band, choices, jitter);
        y += height;
    }
    return blocks;
}

BObj::CPtr<Image::IImage> ComposedLayoutPage(int layoutClass, int variant, int sample)
{
    return DrawPage(PageWidth, PageHeight, PageResolution, ComposedLayoutBlocks(layoutClass, variant, sample));
}

} // namespace ThumbnailTests
