#include "ThumbnailTestPages.h"
#include "image/ImageServices.h"
#include "image/RunLine.h"
#include "brioobj/Factory.h"
#include <algorithm>
#include <random>

namespace ThumbnailTests {

namespace {

// Jitter of one sample, drawn in a fixed order.
class CJitter {
public:
    explicit CJitter(int layout, int sample) :
        random(static_cast<unsigned>(1000 * layout + sample)),
        active(sample != 0)
    {
    }
    int Next(int amplitude)
    {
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
    for(int y = box.top; y + 7 <= box.bottom; y += 14) {
        const int shorten = std::max(0, jitter.Next(30) + 15);
        blocks.emplace_back(box.left, y, std::max(box.left + 10, box.right - shorten), y + 7);
    }
}

// A ruled grid of rows x columns cells with 3-pixel rules.
void addTable(std::vector<BObj::CRect>& blocks, const BObj::CRect& box, int rows, int columns)
{
    for(int r = 0; r <= rows; ++r) {
        const int y = box.top + (box.bottom - box.top - 3) * r / rows;
        blocks.emplace_back(box.left, y, box.right, y + 3);
    }
    for(int c = 0; c <= columns; ++c) {
        const int x = box.left + (box.right - box.left - 3) * c / columns;
        blocks.emplace_back(x, box.top, x + 3, box.bottom);
    }
}

} // namespace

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
            const int start = x;
            while(x < width && row[static_cast<size_t>(x)] != 0) {
                ++x;
            }
            *out++ = Image::MakeRunWord(start, x);
        }
        *out++ = Image::RLETerminator;
        writer->SetLineEnd(y, out);
        writer->ReleaseLine(y);
    }
    return image;
}

std::vector<BObj::CRect> LayoutBlocks(TLayout layout, int sample)
{
    CJitter jitter(layout, sample);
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
        block = BObj::CRect(PageWidth - block.right, PageHeight - block.bottom, PageWidth - block.left,
            PageHeight - block.top);
    }
    return DrawPage(PageWidth, PageHeight, PageResolution, blocks);
}

} // namespace ThumbnailTests
