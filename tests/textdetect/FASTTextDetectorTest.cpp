// The FAST text detector end to end: a small real network in the model
// store, synthetic pages of dark bars, the working image and the mapping of
// the found quadrangles back to the given image.
#include "TextDetectorNetworks.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "textdetect/FASTTextObject.h"
#include "brioobj/Archive.h"
#include "brioobj/Factory.h"
#include "brioobj/MemoryFile.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace Image;

namespace {

// A white gray page at 300 dpi with black bars.
BObj::CPtr<IImage> PageOf(int width, int height, const std::vector<BObj::CRect>& bars)
{
    return TestSupport::MakeGrayImage(
        width, height,
        [&](int x, int y) {
            for(const BObj::CRect& bar : bars) {
                if(bar.PtInRect(BObj::CPoint(x, y))) {
                    return 255;
                }
            }
            return 0;
        },
        300);
}

// The corners of the bar's pixel squares in normal order.
std::vector<BObj::CPoint> CornersOf(const BObj::CRect& bar)
{
    return {{bar.left, bar.top}, {bar.right, bar.top}, {bar.right, bar.bottom}, {bar.left, bar.bottom}};
}

bool IsNear(const BObj::CPoint& a, const BObj::CPoint& b, int tolerance)
{
    return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance;
}

// Every bar has exactly one object whose box corners lie within the tolerance
// of the bar's corners, and whose line quadrangle lies inside the box
// quadrangle (within the tolerance).
void ExpectBarsFound(const std::vector<BObj::CRect>& bars, const IDetectedObjects& objects, int tolerance)
{
    ASSERT_EQ(static_cast<int>(bars.size()), objects.GetSize());
    for(const BObj::CRect& bar : bars) {
        int matches = 0;
        for(int i = 0; i < objects.GetSize(); ++i) {
            const auto* text = dynamic_cast<const CFASTTextObject*>(objects.GetAt(i));
            ASSERT_NE(nullptr, text);
            const Zentrope::Geometry::CPolygon box = text->GetQuadrangle();
            const std::vector<BObj::CPoint> expected = CornersOf(bar);
            bool near = true;
            for(int c = 0; c < 4; ++c) {
                near = near && IsNear(expected[static_cast<std::size_t>(c)], box.GetPoint(c), tolerance);
            }
            if(!near) {
                continue;
            }
            ++matches;
            const BObj::CRect lineBounds = text->GetLineQuadrangle().GetBoundingRect();
            EXPECT_GE(lineBounds.left, bar.left - tolerance);
            EXPECT_GE(lineBounds.top, bar.top - tolerance);
            EXPECT_LE(lineBounds.right, bar.right + 1 + tolerance);
            EXPECT_LE(lineBounds.bottom, bar.bottom + 1 + tolerance);
            EXPECT_GT(text->GetConfidence(), 0.8);
        }
        EXPECT_EQ(1, matches) << "bar (" << bar.left << ", " << bar.top << ", " << bar.right << ", " << bar.bottom
                              << ")";
    }
}

// Bars 14 pixels high at places of a 256 x 160 page, and the same page twice as large.
const std::vector<BObj::CRect> Bars = {{20, 20, 120, 34}, {140, 60, 230, 74}, {30, 110, 200, 124}};

std::vector<BObj::CRect> Doubled(const std::vector<BObj::CRect>& bars)
{
    std::vector<BObj::CRect> doubled;
    for(const BObj::CRect& bar : bars) {
        doubled.emplace_back(2 * bar.left, 2 * bar.top, 2 * bar.right, 2 * bar.bottom);
    }
    return doubled;
}

} // namespace

TEST(FASTTextDetectorTest, FindsBarsOfAnImageAtItsOwnSize)
{
    const TextDetectTest::CDetectorModelFolder folder;
    folder.SaveFASTTextNetwork(CFASTTextMataparms{});
    CFASTTextDetector detector(BObj::rational(1));
    const BObj::CPtr<IDetectedObjects> objects = detector.Detect(PageOf(256, 160, Bars).Ptr());
    ASSERT_NE(nullptr, objects);
    ExpectBarsFound(Bars, *objects, 2);
    // An empty page gives an empty collection.
    EXPECT_EQ(0, detector.Detect(PageOf(256, 160, {}).Ptr())->GetSize());
}

TEST(FASTTextDetectorTest, FindsBarsOfAResizedImageInItsOwnCoordinates)
{
    const TextDetectTest::CDetectorModelFolder folder;
    folder.SaveFASTTextNetwork(CFASTTextMataparms{});
    const std::vector<BObj::CRect> bars = Doubled(Bars);
    // 512 x 320 at the scale 1/2: a working image of 256 x 160.
    CFASTTextDetector detector(BObj::rational(1, 2));
    const BObj::CPtr<IDetectedObjects> objects = detector.Detect(PageOf(512, 320, bars).Ptr());
    ExpectBarsFound(bars, *objects, 2);
    // 500 x 300 at the scale 1/2 gives 250 x 150, rounded to the stride: 256 x 160.
    const std::vector<BObj::CRect> near = {{40, 40, 240, 68}, {280, 120, 460, 148}};
    ExpectBarsFound(near, *detector.Detect(PageOf(500, 300, near).Ptr()), 3);
}

TEST(FASTTextDetectorTest, ScaleComesFromTheModelsTextHeight)
{
    const TextDetectTest::CDetectorModelFolder folder;
    folder.SaveFASTTextNetwork(CFASTTextMataparms{});
    EXPECT_EQ(BObj::rational(1, 2), CFASTTextDetector::CalculateScale(BObj::CSize(2000, 1000), 22));
    EXPECT_EQ(BObj::rational(18, 25), CFASTTextDetector::CalculateScale(BObj::CSize(4000, 3000), -1));
    EXPECT_EQ("ERR_FAST_TEXT_ZERO_TEXT_HEIGHT",
              TestSupport::CheckErrorId([] { CFASTTextDetector::CalculateScale(BObj::CSize(2000, 1000), 0); }));
}

TEST(FASTTextDetectorTest, ImageOfTheWorkingSizeIsUsedAsItIsAndSmallImagesGrowToOneStride)
{
    const auto creator = [] {
        return BObj::CreateObject<ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
    };
    const BObj::CPtr<IImage> page = PageOf(64, 32, {});
    const auto identity = creator();
    EXPECT_EQ(page, PrepareFASTWorkingImage(page.Ptr(), BObj::CSize(64, 32), identity.Ptr()));
    EXPECT_EQ(1, identity->GetStepsCount());
    BObj::CPoint point(17, 9);
    identity->ConvertPointBack(&point, true);
    EXPECT_EQ(BObj::CPoint(17, 9), point);

    const BObj::CPtr<IImage> small = TestSupport::MakeGrayImage(
        10, 10, [](int, int) { return 0; }, 300);
    const auto stretch = creator();
    const BObj::CPtr<IImage> working = PrepareFASTWorkingImage(small.Ptr(), BObj::CSize(32, 32), stretch.Ptr());
    const BObj::CPtr<IImageInfo> info = working->GetInfo();
    EXPECT_EQ(32, info->GetWidth());
    EXPECT_EQ(32, info->GetHeight());
    EXPECT_EQ(960, info->GetHorizontalResolution()); // 300 x 32 / 10
    EXPECT_EQ(BObj::CSize(32, 32), stretch->GetResultSize());
}

TEST(FASTTextDetectorTest, RefusesWhatItCannotWorkOn)
{
    const TextDetectTest::CDetectorModelFolder folder;
    folder.SaveFASTTextNetwork(CFASTTextMataparms{});
    const BObj::CPtr<IImage> page = PageOf(64, 32, {});
    using TestSupport::InternalErrorSource;
    EXPECT_NE("", InternalErrorSource([] { CFASTTextDetector(BObj::rational(1)).Detect(nullptr); }));
    EXPECT_NE("", InternalErrorSource([&] { CFASTTextDetector(BObj::rational(0)).Detect(page.Ptr()); }));
    EXPECT_NE("", InternalErrorSource([&] { CFASTTextDetector(BObj::rational(-1, 2)).Detect(page.Ptr()); }));
    // A detector cannot be stored.
    BObj::CPtr<CFASTTextDetector> detector(new CFASTTextDetector(BObj::rational(1)));
    EXPECT_NE("", InternalErrorSource([&] {
                  BObj::CMemoryFile file;
                  BObj::CArchive archive(file, BObj::CArchive::Storing);
                  detector->Serialize(archive);
              }));
}
