// A page of text lines, inked in their upper halves, turned four ways: the
// fragments of vertical lines are turned a quarter clockwise (-90° in the
// image module's counter-clockwise angles) before a classifier that tells
// a darker top from a darker bottom sees them. So a page whose lines run
// bottom to top reads "RotatedToRight", one whose lines run top to bottom
// "RotatedToLeft", the others "Normal" and "Inverted", by either way in.
#include "FixedTextObject.h"
#include "OrientationTestNetworks.h"
#include "support/TestImages.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

using namespace Image;

namespace {

constexpr int Width = 400;
constexpr int Height = 300;
constexpr int Lines = 5;

// Line i of the upright page: 150 x 30 at (100, 20 + 50 i), its top 15 rows black.
BObj::CRect UprightLine(int i)
{
    return BObj::CRect(100, 20 + 50 * i, 250, 50 + 50 * i);
}

int UprightPixel(int x, int y)
{
    for(int i = 0; i < Lines; ++i) {
        const BObj::CRect line = UprightLine(i);
        if(x >= line.left && x < line.right && y >= line.top && y < line.top + 15) {
            return 0;
        }
    }
    return 255;
}

// The page turned by quarters counter-clockwise on the screen (the top edge
// goes to the left edge for one quarter).
struct CTurn {
    int Quarters;
    int PageWidth() const { return Quarters % 2 == 0 ? Width : Height; }
    int PageHeight() const { return Quarters % 2 == 0 ? Height : Width; }
    // The upright pixel that lands at (x, y) of the turned page.
    BObj::CPoint Source(int x, int y) const
    {
        switch(Quarters) {
            case 1:
                return BObj::CPoint(Width - 1 - y, x);
            case 2:
                return BObj::CPoint(Width - 1 - x, Height - 1 - y);
            case 3:
                return BObj::CPoint(y, Height - 1 - x);
            default:
                return BObj::CPoint(x, y);
        }
    }
    // The turned place of an upright rectangle.
    BObj::CRect Rect(const BObj::CRect& r) const
    {
        switch(Quarters) {
            case 1:
                return BObj::CRect(r.top, Width - r.right, r.bottom, Width - r.left);
            case 2:
                return BObj::CRect(Width - r.right, Height - r.bottom, Width - r.left, Height - r.top);
            case 3:
                return BObj::CRect(Height - r.bottom, r.left, Height - r.top, r.right);
            default:
                return r;
        }
    }
};

BObj::CPtr<IImage> TurnedPage(const CTurn& turn)
{
    return TestSupport::MakeGrayImage(turn.PageWidth(), turn.PageHeight(), [&turn](int x, int y) {
        const BObj::CPoint p = turn.Source(x, y);
        return UprightPixel(p.x, p.y);
    });
}

TEST(OrientationOfATurnedPage, FourQuarterTurnsByBothWaysIn)
{
    struct CCase {
        int Quarters;
        int Layout;
        int Orientation;
    };
    const CCase cases[] = {
        {0, 0, O_Normal},
        {1, 1, O_RotatedToRight},
        {2, 0, O_Inverted},
        {3, 1, O_RotatedToLeft},
    };
    const OrientationTest::COrientationModels models;
    models.SaveHalvesFragmentNetwork();
    models.SaveThumbnailNetwork({0.5f, 0.5f});
    const BObj::CPtr<IOrientationDetector> detector =
        BObj::CreateObject<IOrientationDetector>(OrientationDetectorClassName);
    // The classifier's own verdict on an upright line and on one upside down.
    const auto fragmentClassifier = BObj::CreateObject<ITextFragmentOrientationClassifer>(
        FragmentOrientationClassifierClassName);
    ASSERT_NE(nullptr, fragmentClassifier);
    const auto line = [](bool inkOnTop) {
        return TestSupport::MakeGrayImage(150, 30, [inkOnTop](int, int y) { return (y < 15) == inkOnTop ? 0 : 255; });
    };
    EXPECT_EQ(FO_HorizontalNormal, fragmentClassifier->Classify(line(true).Ptr()).Orientation);
    EXPECT_EQ(FO_HorizontalInverted, fragmentClassifier->Classify(line(false).Ptr()).Orientation);

    for(const CCase& c : cases) {
        const CTurn turn{c.Quarters};
        const BObj::CPtr<IImage> page = TurnedPage(turn);
        BObj::CArray<BObj::CRect> rects;
        const BObj::CPtr<IDetectedObjects> objects = CreateDetectedObjects();
        for(int i = 0; i < Lines; ++i) {
            const BObj::CRect r = turn.Rect(UprightLine(i));
            rects.Add(r);
            const BObj::CPoint corners[4] = {
                {r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
            objects->Add(
                AssessmentTest::TextObject(Zentrope::Geometry::CPolygon(corners, 4), c.Layout == 1).Ptr());
        }

        const BObj::CPtr<IOrientation> byRects = detector->DetectByTextRects(page.Ptr(), rects);
        ASSERT_NE(nullptr, byRects) << c.Quarters;
        EXPECT_EQ(c.Orientation, byRects->GetOrientation()) << "rectangles, quarters " << c.Quarters;
        EXPECT_EQ(0, byRects->GetTextDirection()) << "rectangles, quarters " << c.Quarters;

        const BObj::CPtr<IOrientation> byObjects = detector->Detect(page.Ptr(), objects.Ptr());
        ASSERT_NE(nullptr, byObjects) << c.Quarters;
        EXPECT_EQ(c.Orientation, byObjects->GetOrientation()) << "text objects, quarters " << c.Quarters;
        EXPECT_EQ(0, byObjects->GetTextDirection()) << "text objects, quarters " << c.Quarters;
        const auto* value = dynamic_cast<const COrientation*>(byObjects.Ptr());
        ASSERT_NE(nullptr, value);
        EXPECT_EQ(c.Layout, value->LineLayout) << c.Quarters;
    }
}

} // namespace
