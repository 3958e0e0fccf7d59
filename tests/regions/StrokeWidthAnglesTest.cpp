// Stroke widths across a bar whose two border gradients are tilted so that,
// turned by half a turn, they fall on either side of the ±180° cut: the
// closeness of such angles needs the comparison across the cut.
#include "RegionTestImages.h"
#include "regions/StrokeWidthTransform.h"
#include <gtest/gtest.h>
#include <cmath>
#include <utility>
#include <numbers>

using namespace Image;
using RegionTests::MakeGrayImage;

namespace {

// A bright bar (200 on 0) over columns [11, 32) and rows [2, 19). The ray
// ends are the bar's border pixels S = (11, 10) and P = (31, 10), 20 apart.
// By hand, Sobel: gx = 2 · 200 + 200 + 200 = 800 at S and −800 at P; the
// pixel below each is brightened by v (S) or w (P), so gy = 2v at S and 2w at
// P, all other terms 0.
const BObj::CPoint S(11, 10);
const BObj::CPoint P(31, 10);
const BObj::CRect Area(0, 0, 43, 21);

BObj::CPtr<IImage> TiltedBar(int v, int w)
{
    return MakeGrayImage(Area.Width(), Area.Height(), [=](int x, int y) {
        if(x == S.x && y == S.y + 1) {
            return 200 + v;
        }
        if(x == P.x && y == P.y + 1) {
            return 200 + w;
        }
        return x >= 11 && x < 32 && y >= 2 && y < 19 ? 200 : 0;
    });
}

BObj::CPtr<IRegion> Ends()
{
    BObj::CPtr<IRegion> ends = RegionTests::RegionFromRect(BObj::CRect(S.x, S.y, S.x + 1, S.y + 1));
    ends->UniteWithRect(BObj::CRect(P.x, P.y, P.x + 1, P.y + 1));
    return ends;
}

} // namespace

// The ray of a border pixel meets the other end only when it runs within
// atan(0.5 / 20) = 1.43° of the row (its slanted companions, 7.5° off, and
// any ray more than 1.43° off pass a pixel above or below it).
// - v = 7, w = 28: θS = atan(14 / 800) = 1.00°, θP = 180° − atan(56 / 800) =
//   176.00°. S's straight ray meets P; P's rays (176.0°, 183.5°, 168.5°) all
//   miss S. S's test "θS + 180° = −179.0° against θP = 176.0°" is a 5°
//   difference across the cut.
// - v = 28, w = 7: the mirror. Only P's straight ray (179.0°) meets S; its test
//   "θP = 179.0° against θS + 180° = −176.0°" is again 5° across the cut.
// Either way the row from S to P gets the width 20, every other pixel none.
TEST(StrokeWidthAngles, GradientsOppositeAcrossTheHalfTurn)
{
    EXPECT_NEAR(std::atan(14.0 / 800) * 180 / std::numbers::pi, 1.0, 0.01);
    EXPECT_NEAR(std::atan(56.0 / 800) * 180 / std::numbers::pi, 4.0, 0.01);
    for(const auto& [v, w] : {std::pair{7, 28}, std::pair{28, 7}}) {
        BObj::CArray<float> widths;
        CStrokeWidthTransform().Calculate(TiltedBar(v, w).Ptr(), Area, Ends().Ptr(), true, widths);
        ASSERT_EQ(widths.Size(), Area.Width() * Area.Height());
        for(int y = Area.top; y < Area.bottom; ++y) {
            for(int x = Area.left; x < Area.right; ++x) {
                const bool onRow = y == S.y && x >= S.x && x <= P.x;
                EXPECT_EQ(widths[y * Area.Width() + x], onRow ? 20.0f : CStrokeWidthTransform::NoWidth)
                    << "v " << v << " at " << x << ", " << y;
            }
        }
    }
}
