#include "InternalErrorMatcher.h"
#include "RegionTestImages.h"
#include "regions/StrokeWidthTransform.h"
#include "regions/RegionObjects.h"
#include <vector>

using namespace Image;
using RegionTests::MakeGrayImage;
using RegionTests::RegionFromRect;

namespace {

// A vertical bar of columns [10, 15) and rows [5, 25) on a 30 x 30 image.
const BObj::CRect Bar(10, 5, 15, 25);

BObj::CPtr<IImage> BarImage(int bar, int background)
{
    return MakeGrayImage(30, 30, [=](int x, int y) { return Bar.PtInRect(BObj::CPoint(x, y)) ? bar : background; });
}

// The bar's inner border: the bar minus its inside.
BObj::CPtr<IRegion> BarBorder()
{
    BObj::CPtr<IRegion> border = RegionFromRect(Bar);
    border->Subtract(*RegionFromRect(BObj::CRect(11, 6, 14, 24)));
    return border;
}

float At(const BObj::CArray<float>& widths, const BObj::CRect& rect, int x, int y)
{
    return widths[(y - rect.top) * rect.Width() + (x - rect.left)];
}

} // namespace

TEST(StrokeWidthTransformTest, BrightBarWithBrightStrokesIsFourWide)
{
    const auto image = BarImage(220, 30);
    BObj::CArray<float> widths;
    widths.Add(1.0f, 3);
    CStrokeWidthTransform().Calculate(image.Ptr(), Bar, BarBorder().Ptr(), true, widths);
    ASSERT_EQ(widths.Size(), Bar.Width() * Bar.Height());
    // Away from the ends, every pixel of a line across the bar gets the
    // distance between its two border pixels.
    for(int y = 7; y < 23; ++y) {
        for(int x = Bar.left; x < Bar.right; ++x) {
            EXPECT_EQ(At(widths, Bar, x, y), 4.0f) << x << ", " << y;
        }
    }
    // The corners lie on no kept ray.
    EXPECT_EQ(At(widths, Bar, 10, 5), CStrokeWidthTransform::NoWidth);
    EXPECT_EQ(At(widths, Bar, 14, 24), CStrokeWidthTransform::NoWidth);
    // The rays along the bar's length are cut down to their median.
    EXPECT_EQ(At(widths, Bar, 12, 5), 4.0f);
}

TEST(StrokeWidthTransformTest, WrongPolarityOrNoOppositeBorderGivesNoWidth)
{
    struct Case {
        const char* what;
        int bar;
        int background;
        bool bright;
    };
    for(const Case& c : std::vector<Case>{{"rays leave the bright bar", 220, 30, false},
            {"rays leave the dark bar", 30, 220, true}}) {
        const auto image = BarImage(c.bar, c.background);
        BObj::CArray<float> widths;
        const BObj::CRect rect(0, 0, 30, 30);
        CStrokeWidthTransform().Calculate(image.Ptr(), rect, BarBorder().Ptr(), c.bright, widths);
        ASSERT_EQ(widths.Size(), 900) << c.what;
        for(int y = 7; y < 23; ++y) {
            for(int x = Bar.left; x < Bar.right; ++x) {
                EXPECT_EQ(At(widths, rect, x, y), CStrokeWidthTransform::NoWidth) << c.what;
            }
        }
    }
    // The dark bar with dark strokes is four wide again.
    const auto dark = BarImage(30, 220);
    BObj::CArray<float> widths;
    CStrokeWidthTransform().Calculate(dark.Ptr(), Bar, BarBorder().Ptr(), false, widths);
    EXPECT_EQ(At(widths, Bar, 12, 15), 4.0f);

    // A lone border without an opposite side within the rectangle.
    const auto flat = MakeGrayImage(30, 30, [](int x, int) { return x < 15 ? 0 : 255; });
    const auto edge = RegionFromRect(BObj::CRect(15, 5, 16, 25));
    CStrokeWidthTransform().Calculate(flat.Ptr(), BObj::CRect(10, 0, 30, 30), edge.Ptr(), true, widths);
    for(const float w : widths) {
        ASSERT_EQ(w, CStrokeWidthTransform::NoWidth);
    }
}

TEST(StrokeWidthTransformTest, BrokenPreconditionsAreInternalErrors)
{
    const auto image = BarImage(220, 30);
    BObj::CArray<float> widths;
    CStrokeWidthTransform transform;
    EXPECT_INTERNAL_ERROR(transform.Calculate(nullptr, Bar, BarBorder().Ptr(), true, widths));
    EXPECT_INTERNAL_ERROR(transform.Calculate(image.Ptr(), BObj::CRect(0, 0, 31, 30), BarBorder().Ptr(), true, widths));
    EXPECT_INTERNAL_ERROR(transform.Calculate(image.Ptr(), BObj::CRect(11, 5, 15, 25), BarBorder().Ptr(), true, widths));
    EXPECT_INTERNAL_ERROR(transform.Calculate(image.Ptr(), Bar, nullptr, true, widths));
    EXPECT_INTERNAL_ERROR(transform.Calculate(image.Ptr(), Bar, CreateEmptyRegion().Ptr(), true, widths));
    const auto uneven = MakeGrayImage(30, 30, [](int, int) { return 0; }, 300, 200);
    EXPECT_INTERNAL_ERROR(transform.Calculate(uneven.Ptr(), Bar, BarBorder().Ptr(), true, widths));
    // The worker is reusable after a failure.
    transform.Calculate(image.Ptr(), Bar, BarBorder().Ptr(), true, widths);
    EXPECT_EQ(At(widths, Bar, 12, 15), 4.0f);
}
