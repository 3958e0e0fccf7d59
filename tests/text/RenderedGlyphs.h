// Rendered words as pass images of the letter stage: the word drawn dark on
// light or light on dark in darkness bytes, and the test of whether a
// candidate region is one of the drawn characters.
#pragma once
#include "WordRenderer.h"
#include "support/TestImages.h"
#include "image/Region.h"
#include "brioobj/Ptr.h"
#include <algorithm>
#include <map>
#include <string>

namespace TextTests {

struct CDrawnWord {
    CRenderedWord Word;
    BObj::CPtr<Image::IImage> Image;
};

// "Text 42" style words at 40 pixels; `darkInk` false draws light letters on a dark ground.
inline CDrawnWord DrawWord(const std::string& text, bool darkInk, const std::string& font)
{
    CDrawnWord drawn;
    drawn.Word = RenderWord(text, 40, 0.0, 60 + 30 * static_cast<int>(text.size()), 90, CFPoint(19.5, 64.5), font);
    const CRenderedWord& word = drawn.Word;
    drawn.Image = TestSupport::MakeGrayImage(word.Width, word.Height, [&](int x, int y) {
        const int value = word.Pixels[static_cast<size_t>(y * word.Width + x)];
        return darkInk ? value : 255 - value;
    });
    return drawn;
}

// The character whose ink makes most of the region's pixels (at least 60 %,
// the rest being the anti-aliased rim) and of whose ink the region holds at
// least 80 %; -1 when there is none.
inline int DrawnCharacterOf(const Image::IRegion& region, const CRenderedWord& word)
{
    BObj::CArray<BObj::CPoint> points;
    region.GetPoints(points);
    std::map<int, int> counts;
    for(const BObj::CPoint& p : points) {
        ++counts[word.Labels[static_cast<size_t>(p.y * word.Width + p.x)]];
    }
    int label = -1;
    int inLabel = 0;
    for(const auto& [l, count] : counts) {
        if(l >= 0 && count > inLabel) {
            label = l;
            inLabel = count;
        }
    }
    if(label < 0) {
        return -1;
    }
    const auto labelPixels = std::count(word.Labels.begin(), word.Labels.end(), label);
    return inLabel * 5 >= points.Size() * 3 && inLabel * 5 >= labelPixels * 4 ? label : -1;
}

} // namespace TextTests
