// A synthetic page for the detectors: dark bars, standing for lines of
// text, on white paper at known places.
#pragma once
#include "support/TestImages.h"
#include "brioobj/Rect.h"
#include <vector>

namespace TextDetectTest {

// A 320 x 160 page with two bars: (20, 30) - (200, 44) and (40, 100) - (280, 114).
inline std::vector<BObj::CRect> TextBars()
{
    return {BObj::CRect(20, 30, 200, 44), BObj::CRect(40, 100, 280, 114)};
}

// A gray image (darkness, 0 white) of full ink inside the bars, at 300 dpi.
inline BObj::CPtr<Image::IImage> TextBarsImage(int width = 320, int height = 160,
    const std::vector<BObj::CRect>& bars = TextBars())
{
    return TestSupport::MakeGrayImage(
        width, height,
        [&](int x, int y) {
            for(const BObj::CRect& bar : bars) {
                if(x >= bar.left && x < bar.right && y >= bar.top && y < bar.bottom) {
                    return 255;
                }
            }
            return 0;
        },
        300);
}

// Whether the rectangle lies around the bar within the margin on every side.
inline bool EnclosesWithin(const BObj::CRect& rect, const BObj::CRect& bar, int margin)
{
    auto near = [margin](int a, int b) { return a - b <= margin && b - a <= margin; };
    return near(rect.left, bar.left) && near(rect.top, bar.top) && near(rect.right, bar.right)
        && near(rect.bottom, bar.bottom);
}

} // namespace TextDetectTest
