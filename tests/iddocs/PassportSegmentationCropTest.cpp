// The passport crop by page segmentation on synthetic spreads: page 0 red,
// page 1 green with a blue marker near the shared edge, on black, through a
// real 1 x 1 segmentation network and a real orientation network of fixed
// scores. The pages found come back in source coordinates, turned back and
// renumbered by the arrangement of the pages.
#include "PassportNetworks.h"
#include "iddocs/PassportCropSegmentator.h"
#include "iddocs/PassportOrientationClassifier.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include <gtest/gtest.h>
#include <array>
#include <string>
#include <vector>

using namespace Image;
using TestSupport::InternalErrorSource;

namespace {

using CnnTest::TPixel;
using TCorners = std::array<BObj::CPoint, 4>;

const TPixel Red{0, 0, 255};
const TPixel Green{0, 255, 0};
const TPixel Blue{255, 0, 0};
const TPixel Black{0, 0, 0};

// An upright spread: the rectangles of both pages and of the marker.
struct CSpread {
    BObj::CSize Size;
    BObj::CRect First;
    BObj::CRect Second;
    BObj::CRect Marker;

    TPixel Pixel(int x, int y) const
    {
        const BObj::CPoint p(x, y);
        if(Marker.PtInRect(p)) {
            return Blue;
        }
        if(First.PtInRect(p)) {
            return Red;
        }
        return Second.PtInRect(p) ? Green : Black;
    }
};

// Pages 142 x 100, page 0 above page 1.
const CSpread Stacked{BObj::CSize(300, 260), BObj::CRect(79, 30, 221, 130), BObj::CRect(79, 130, 221, 230),
    BObj::CRect(130, 130, 170, 150)};
// The same with page 0 below page 1.
const CSpread StackedUpsideDown{BObj::CSize(300, 260), BObj::CRect(79, 130, 221, 230), BObj::CRect(79, 30, 221, 130),
    BObj::CRect(130, 110, 170, 130)};
// Pages 100 x 142 side by side, page 0 on the left.
const CSpread SideBySide{BObj::CSize(300, 260), BObj::CRect(50, 59, 150, 201), BObj::CRect(150, 59, 250, 201),
    BObj::CRect(150, 110, 170, 150)};

TCorners CornersOf(const BObj::CRect& r)
{
    return {BObj::CPoint(r.left, r.top), BObj::CPoint(r.right, r.top), BObj::CPoint(r.right, r.bottom),
        BObj::CPoint(r.left, r.bottom)};
}

// The spread turned counterclockwise by `turns` quarter turns.
BObj::CPtr<IImage> TurnedImage(const CSpread& spread, int turns)
{
    const BObj::CSize size = turns % 2 == 0 ? spread.Size : BObj::CSize(spread.Size.cy, spread.Size.cx);
    return CnnTest::ColorImage(size.cx, size.cy, [&](int x, int y) {
        // Back through the turns: pixel (x, y) of a turn of a w-wide image was (w - 1 - y, x).
        BObj::CSize current = size;
        for(int i = 0; i < turns; ++i) {
            const int u = current.cy - 1 - y;
            y = x;
            x = u;
            current = BObj::CSize(current.cy, current.cx);
        }
        return spread.Pixel(x, y);
    });
}

// The corners turned the same way: (x, y) of a w-wide image goes to (y, w - x).
TCorners TurnedCorners(TCorners corners, BObj::CSize size, int turns)
{
    for(int i = 0; i < turns; ++i) {
        for(BObj::CPoint& corner : corners) {
            corner = BObj::CPoint(corner.y, size.cx - corner.x);
        }
        size = BObj::CSize(size.cy, size.cx);
    }
    return corners;
}

// Corner c of the result is corner order[c] of the page's upright corners.
TCorners Renumbered(const TCorners& corners, const std::array<int, 4>& order)
{
    return {corners[order[0]], corners[order[1]], corners[order[2]], corners[order[3]]};
}

class CSegmentationModels {
public:
    explicit CSegmentationModels(int orientation)
    {
        std::vector<float> scores(4, 0.1f);
        scores[orientation] = 0.9f;
        PassportTest::SaveFixedScores(folder, PassportOrientationModelName, scores);
        PassportTest::SaveSegmentation(folder, PassportPhotoSegmentationModelName);
    }
    void SaveScanNetwork() const { PassportTest::SaveSegmentation(folder, PassportScanSegmentationModelName); }

private:
    TestSupport::CModelFolder folder{"passport-segmentation"};
};

void ExpectCorners(const TCorners& expected, const ICropHypothesis& page, const std::string& name)
{
    constexpr int Tolerance = 6;
    for(int c = 0; c < 4; ++c) {
        const BObj::CPoint found = page.GetCorner(c);
        EXPECT_NEAR(expected[c].x, found.x, Tolerance) << name << " corner " << c;
        EXPECT_NEAR(expected[c].y, found.y, Tolerance) << name << " corner " << c;
    }
}

} // namespace

TEST(PassportSegmentationCropTest, FindsThePagesOfATurnedSpread)
{
    for(int turns = 0; turns < 4; ++turns) {
        const CSegmentationModels models(turns);
        CPassportCropSegmentatorImpl crop;
        const BObj::CPtr<IPassportCropHypothesis> found = crop.Crop(TurnedImage(Stacked, turns).Ptr(),
            PCM_PhotoSegmentation);
        ASSERT_NE(nullptr, found) << turns;
        const std::string name = "turns " + std::to_string(turns);
        ExpectCorners(TurnedCorners(CornersOf(Stacked.First), Stacked.Size, turns), *found->GetPageCrop(0),
            name + " page 0");
        ExpectCorners(TurnedCorners(CornersOf(Stacked.Second), Stacked.Size, turns), *found->GetPageCrop(1),
            name + " page 1");
    }
}

TEST(PassportSegmentationCropTest, ArrangementOfThePagesRenumbersTheCorners)
{
    struct CCase {
        const char* Name;
        const CSpread* Spread;
        std::array<int, 4> Order;
    };
    const CCase cases[] = {
        {"page 0 on top", &Stacked, {0, 1, 2, 3}},
        {"page 0 below", &StackedUpsideDown, {2, 3, 0, 1}},
        {"page 0 on the left", &SideBySide, {3, 0, 1, 2}},
    };
    const CSegmentationModels models(0);
    for(const CCase& test : cases) {
        CPassportCropSegmentatorImpl crop;
        const BObj::CPtr<IPassportCropHypothesis> found = crop.Crop(TurnedImage(*test.Spread, 0).Ptr(),
            PCM_PhotoSegmentation);
        ASSERT_NE(nullptr, found) << test.Name;
        ExpectCorners(Renumbered(CornersOf(test.Spread->First), test.Order), *found->GetPageCrop(0),
            std::string(test.Name) + " page 0");
        ExpectCorners(Renumbered(CornersOf(test.Spread->Second), test.Order), *found->GetPageCrop(1),
            std::string(test.Name) + " page 1");
    }
}

TEST(PassportSegmentationCropTest, ArrangementCodesAndPageWindows)
{
    struct CCodeCase {
        BObj::CPoint First;
        BObj::CPoint Second;
        int Code;
    };
    const CCodeCase codes[] = {
        {{100, 50}, {104, 150}, PAC_FirstAbove},
        {{100, 150}, {96, 50}, PAC_FirstBelow},
        {{50, 100}, {150, 90}, PAC_FirstLeft},
        {{150, 100}, {50, 110}, PAC_FirstRight},
        {{50, 50}, {80, 80}, PAC_Diagonal},
        {{80, 50}, {50, 80}, PAC_Diagonal},
    };
    for(const CCodeCase& test : codes) {
        EXPECT_EQ(test.Code, PagesArrangementCode(test.First, test.Second)) << test.First.x << " " << test.First.y;
    }

    // The median of 60, 40 / 0.94 and 100 * 0.5; of 220, 120 / 0.94 and 50.
    EXPECT_DOUBLE_EQ(50, EstimatePageScale({150, 80}, {150, 180}, {150, 140}));
    EXPECT_DOUBLE_EQ(120 / 0.94, EstimatePageScale({150, 80}, {150, 180}, {150, 300}));
    // Half sides R(50 * 1.42 * 2.5) = 178 and R(50 * 2.5) = 125.
    EXPECT_EQ(BObj::CRect(-28, -45, 328, 205), PageWindow({150, 80}, 50, true));
    EXPECT_EQ(BObj::CRect(25, -98, 275, 258), PageWindow({150, 80}, 50, false));

    struct CSizeCase {
        BObj::CSize Size;
        BObj::CSize Upscaled;
    };
    const CSizeCase sizes[] = {
        {{356, 250}, {427, 300}},
        {{250, 356}, {300, 427}},
        {{200, 200}, {300, 300}},
        {{400, 300}, {400, 300}},
        {{300, 700}, {300, 700}},
        {{200, 250}, {300, 375}}, // the narrower side is brought up, even when the height is below 300
    };
    for(const CSizeCase& test : sizes) {
        EXPECT_EQ(test.Upscaled, UpscaledPageSize(test.Size)) << test.Size.cx << " x " << test.Size.cy;
    }
}

TEST(PassportSegmentationCropTest, MaskDarknessIsThePageShareTimesTheWeight)
{
    struct CCase {
        float PageValue;
        float Weight;
        bool OnPageSide;
        float Darkness;
    };
    const CCase cases[] = {
        {0.0f, 1.0f, true, 0},      // no share: white
        {1.0f, 1.0f, true, 255},    // all of it: black
        {0.5f, 0.5f, true, 64},     // R(63.75)
        {0.1f, 0.01f, true, 0},     // R(0.255)
        {1.2f, 1.0f, true, 255},    // R(306) clamped
        {-0.5f, 1.0f, true, 0},     // clamped from below
        {1.0f, 1.0f, false, 0},     // beyond the dividing line: white
    };
    for(const CCase& test : cases) {
        EXPECT_EQ(test.Darkness, PageMaskDarkness(test.PageValue, test.Weight, test.OnPageSide))
            << test.PageValue << " " << test.Weight << " " << test.OnPageSide;
    }
}

TEST(PassportSegmentationCropTest, PagesWithoutWeightOrOnOneCentreFindNoSpread)
{
    const CSegmentationModels models(0);
    CSpread noFirstPage = Stacked;
    noFirstPage.First = BObj::CRect();
    CSpread noMarker = Stacked;
    noMarker.Marker = BObj::CRect();
    // Page 1 a ring around page 0: both centres fall on one point.
    const CSpread concentric{BObj::CSize(300, 260), BObj::CRect(100, 80, 200, 180), BObj::CRect(50, 30, 250, 230),
        BObj::CRect(60, 40, 80, 60)};
    for(const CSpread* spread : std::initializer_list<const CSpread*>{&noFirstPage, &noMarker, &concentric}) {
        CPassportCropSegmentatorImpl crop;
        EXPECT_EQ(nullptr, crop.Crop(TurnedImage(*spread, 0).Ptr(), PCM_PhotoSegmentation));
    }
    CPassportCropSegmentatorImpl crop;
    const BObj::CPtr<IImage> black = CnnTest::ColorImage(60, 40, [](int, int) { return Black; });
    EXPECT_EQ(nullptr, crop.Crop(black.Ptr(), PCM_PhotoSegmentation));
}

TEST(PassportSegmentationCropTest, NetworkOfTheModeAndOfTheImage)
{
    const CSegmentationModels models(0);
    const BObj::CPtr<IImage> spread = TurnedImage(Stacked, 0);
    CPassportCropSegmentatorImpl crop;
    // Only the photo network is there: a colour image in the image-chosen mode takes it.
    EXPECT_NE(nullptr, crop.Crop(spread.Ptr(), PCM_Segmentation));
    EXPECT_ANY_THROW(crop.Crop(spread.Ptr(), PCM_ScanSegmentation));
    // A gray image in the image-chosen mode takes the scan network.
    const BObj::CPtr<IImage> gray = TestSupport::MakeGrayImage(300, 260, [](int, int) { return 0; }, 300);
    EXPECT_ANY_THROW(crop.Crop(gray.Ptr(), PCM_Segmentation));
    models.SaveScanNetwork();
    EXPECT_NE(nullptr, crop.Crop(spread.Ptr(), PCM_ScanSegmentation));
}

TEST(PassportSegmentationCropTest, RefusesBadArguments)
{
    const CSegmentationModels models(0);
    CPassportCropSegmentatorImpl crop;
    const BObj::CPtr<IImage> spread = TurnedImage(Stacked, 0);
    EXPECT_NE("", InternalErrorSource([&] { crop.Crop(nullptr, PCM_PhotoSegmentation); }));
    for(const int mode : {int{PCM_Keypoints}, int{PCM_KeypointsOnly}, -1, 5}) {
        EXPECT_NE("", InternalErrorSource([&] { crop.Crop(spread.Ptr(), mode); })) << mode;
    }
    BObj::CPtr<IImage> unequal;
    CnnTest::ImageServices()->CreateColorImage(unequal, 300, 260, 300, 200);
    EXPECT_NE("", InternalErrorSource([&] { crop.Crop(unequal.Ptr(), PCM_PhotoSegmentation); }));
}
