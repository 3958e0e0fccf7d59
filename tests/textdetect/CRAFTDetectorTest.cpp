// The CRAFT text detector end to end, on the small real test network, and
// the cleaning of its results.
#include "CraftTestNetwork.h"
#include "TextDetectTestSupport.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "textdetect/CRAFTDetector.h"
#include "textdetect/FASTTextObject.h"
#include "toolset/BWImageHelper.h"
#include "image/ImageServices.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <utility>
#include <string>
#include <vector>

using namespace Image;
using TestSupport::InternalErrorSource;
using Zentrope::Geometry::CPolyline;

namespace {

// A rectangle at scale 1 times numerator / denominator.
BObj::CRect Scaled(const BObj::CRect& rect, int numerator, int denominator)
{
    // Multiplying before dividing keeps the integer arithmetic exact: at 1/2 the rectangle (40,
    // 120, 108, 136) becomes (20, 60, 54, 68). A scale that doesn't divide the products evenly
    // would truncate them.
    return BObj::CRect(rect.left * numerator / denominator, rect.top * numerator / denominator,
        rect.right * numerator / denominator, rect.bottom * numerator / denominator);
}

// Dark bars on white paper at scale 1: a solid bar and a word of five
// characters two pixels apart; the images are 400 x 208 times the scale.
std::vector<BObj::CRect> Bars(int numerator, int denominator = 1)
{
    // The second rectangle is the union of the five character rectangles in Characters, so a
    // change to one list has to be made in the other too.
    return {Scaled(BObj::CRect(40, 40, 160, 56), numerator, denominator),
        Scaled(BObj::CRect(40, 120, 108, 136), numerator, denominator)};
}

// The solid bar and the characters of the word.
std::vector<BObj::CRect> Characters(int numerator, int denominator)
{
    std::vector<BObj::CRect> characters = {Scaled(BObj::CRect(40, 40, 160, 56), numerator, denominator)};
    // Left edges run 40, 54, 68, 82, 96; each character is 12 wide, so the last one ends at 108,
    // the right side of the word in Bars. The next left edge, 110, ends the loop.
    for(int left = 40; left < 108; left += 14) {
        characters.push_back(Scaled(BObj::CRect(left, 120, left + 12, 136), numerator, denominator));
    }
    return characters;
}

bool IsInk(int x, int y, int numerator, int denominator = 1)
{
    const std::vector<BObj::CRect> characters = Characters(numerator, denominator);
    return std::any_of(characters.begin(), characters.end(), [&](const BObj::CRect& r) { return r.PtInRect({x, y}); });
}

BObj::CPtr<IImage> Page(int numerator, int denominator = 1)
{
    // Ink is 255 and paper 0 in these gray images, the reverse of the colour image built further
    // down. Both sides scale like the bars, so 1/2 gives a 200 x 104 page.
    return TestSupport::MakeGrayImage(400 * numerator / denominator, 208 * numerator / denominator,
        [=](int x, int y) { return IsInk(x, y, numerator, denominator) ? 255 : 0; }, 300);
}

// The corners' extent: (min x, min y, max x, max y).
BObj::CRect Extent(const Zentrope::Geometry::CPolygon& quadrangle)
{
    // The extent starts as a single point and grows corner by corner, so the corner order doesn't
    // matter. Right and bottom are the largest corner coordinates themselves, not one past them.
    BObj::CRect extent(quadrangle.GetPoint(0), quadrangle.GetPoint(0));
    for(int i = 1; i < quadrangle.GetCount(); ++i) {
        const BObj::CPoint& p = quadrangle.GetPoint(i);
        extent = BObj::CRect(std::min(extent.left, p.x), std::min(extent.top, p.y), std::max(extent.right, p.x),
            std::max(extent.bottom, p.y));
    }
    return extent;
}

std::string DescribeAll(IDetectedObjects& objects)
{
    std::string text;
    for(int i = 0; i < objects.GetSize(); ++i) {
        const BObj::CRect e = Extent(objects.GetAt(i)->GetQuadrangle());
        text += "(" + std::to_string(e.left) + ", " + std::to_string(e.top) + ", " + std::to_string(e.right) + ", "
            + std::to_string(e.bottom) + ") ";
    }
    // The trailing word lets the caller append the expected bar, so a failure reads as the found
    // extents followed by the bar that was looked for.
    return text + "for ";
}

// Every bar has exactly one object whose quadrangle encloses it within the tolerance.
void ExpectBarsFound(IDetectedObjects& objects, const std::vector<BObj::CRect>& bars, int tolerance)
{
    // Equal counts together with one match for each bar rule out stray objects. The two bars are
    // at least 40 pixels apart vertically in the scales used here, far beyond the tolerances of 2
    // and 3, so one object can't match both.
    ASSERT_EQ(static_cast<int>(bars.size()), objects.GetSize());
    for(const BObj::CRect& bar : bars) {
        int found = 0;
        for(int i = 0; i < objects.GetSize(); ++i) {
            const BObj::CRect extent = Extent(objects.GetAt(i)->GetQuadrangle());
            // Each side is compared on its own and in both directions: a quadrangle may fall short
            // of the bar by the tolerance as well as exceed it.
            const bool near = std::abs(extent.left - bar.left) <= tolerance
                && std::abs(extent.top - bar.top) <= tolerance && std::abs(extent.right - bar.right) <= tolerance
                && std::abs(extent.bottom - bar.bottom) <= tolerance;
            if(near) {
                ++found;
                const auto* text = dynamic_cast<const CCRAFTTextObject*>(objects.GetAt(i));
                ASSERT_NE(nullptr, text);
                const auto center = text->GetCenterPolyline();
                ASSERT_TRUE(center.has_value());
                ASSERT_GE(center->GetCount(), 1);
                // For the solid bar at scale 1 this is (40 + 56) / 2 = 48. Only the first centre
                // point is held to it, which suffices for upright bars, whose centre line should
                // be level.
                const int middle = (bar.top + bar.bottom) / 2;
                EXPECT_NEAR(middle, center->GetPoint(0).y, tolerance);
                EXPECT_GT(text->GetConfidence(), 0.5);
            }
        }
        EXPECT_EQ(1, found) << DescribeAll(objects) << bar.left << ", " << bar.top << ", " << bar.right << ", "
                            << bar.bottom;
    }
}

CCRAFTPostProcessingPreset PresetA(const BObj::CSize& size, int textHeight)
{
    // Callers set up the model folder first, because the preset can take its working scale from
    // the target side stored with the model.
    return CreateCRAFTPresetA(size, textHeight);
}

} // namespace

TEST(CRAFTDetectorTest, FindsTheBarsWithoutResizing)
{
    // Declared before the detector so that it is destroyed after it; the preset and the detector
    // both look for the model while the folder exists.
    const CraftTest::CCraftModelFolder folder;
    // Text height 14 with glyph height 14: scale 1; 400 x 208 needs no rounding.
    const BObj::CPtr<CCRAFTDetector> detector(new CCRAFTDetector(PresetA({400, 208}, 14)));
    EXPECT_EQ(BObj::rational(1), detector->GetPreset().Scale);
    const BObj::CPtr<IDetectedObjects> objects = detector->Detect(Page(1).Ptr());
    ExpectBarsFound(*objects, Bars(1), 2);
    // The word's five characters make one line along it.
    for(int i = 0; i < objects->GetSize(); ++i) {
        const auto center = dynamic_cast<const CCRAFTTextObject*>(objects->GetAt(i))->GetCenterPolyline();
        // Tells the word from the solid bar by position: their tops lie near 120 and 40. Only the
        // word is expected to have a three-point centre line, running from left to right.
        if(Extent(objects->GetAt(i)->GetQuadrangle()).top > 100) {
            EXPECT_EQ(3, center->GetCount());
            EXPECT_LT(center->GetPoint(0).x, center->GetPoint(2).x);
        }
    }
}

TEST(CRAFTDetectorTest, FindsTheBarsInSourceCoordinatesAfterResizing)
{
    const CraftTest::CCraftModelFolder folder;
    // Text height 7: scale 2, the 200 x 104 page works at 400 x 208.
    const BObj::CPtr<CCRAFTDetector> detector(new CCRAFTDetector(PresetA({200, 104}, 7)));
    EXPECT_EQ(BObj::rational(2), detector->GetPreset().Scale);
    // The expected bars are (20, 20, 80, 28) and (20, 60, 54, 68). Results left in working
    // coordinates would be about twice as large and miss them by up to 80 pixels.
    ExpectBarsFound(*detector->Detect(Page(1, 2).Ptr()), Bars(1, 2), 2);
    // Text height 28: scale 1/2, the 800 x 416 page works at 400 x 208; one
    // working pixel is two source pixels here.
    const BObj::CPtr<CCRAFTDetector> halving(new CCRAFTDetector(PresetA({800, 416}, 28)));
    EXPECT_EQ(BObj::rational(1, 2), halving->GetPreset().Scale);
    // The expected bars are (80, 80, 320, 112) and (80, 240, 216, 272), so here the coordinates
    // have to be doubled on the way back. The tolerance of 3 source pixels is one and a half
    // working pixels.
    ExpectBarsFound(*halving->Detect(Page(2).Ptr()), Bars(2), 3);
}

TEST(CRAFTDetectorTest, TiltedBarGivesATiltedQuadrangleAndNothingCarriesOver)
{
    const CraftTest::CCraftModelFolder folder;
    // A bar of 160 x 16 pixels turned by 20 degrees about (200, 104).
    const double angle = 20 * std::numbers::pi / 180;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    std::vector<BObj::CPoint> corners;
    // Only the first pair names its type; the element type of the list is deduced from it, and the
    // remaining braces convert to that type.
    for(const auto& [dx, dy] : {std::pair{-80.0, -8.0}, {80.0, -8.0}, {80.0, 8.0}, {-80.0, 8.0}}) {
        // Rotates each offset about the centre and rounds to whole pixels. The offset (-80, -8)
        // gives x = 200 - 75.2 + 2.7 = 127.6 and y = 104 - 27.4 - 7.5 = 69.1, so the corner is
        // (128, 69).
        corners.emplace_back(static_cast<int>(std::lround(200 + dx * c - dy * s)),
            static_cast<int>(std::lround(104 + dx * s + dy * c)));
    }
    auto bar = BObj::CreateObject<IRegion>(u"Image.Region");
    bar->SetPolygon(corners.data(), 4);
    const BObj::CPtr<IImage> page = TestSupport::MakeGrayImage(400, 208,
        [&](int x, int y) { return bar->ContainsPoint({x, y}) ? 255 : 0; }, 300);
    const BObj::CPtr<CCRAFTDetector> detector(new CCRAFTDetector(PresetA({400, 208}, 14)));
    const BObj::CPtr<IDetectedObjects> objects = detector->Detect(page.Ptr());
    ASSERT_EQ(1, objects->GetSize());
    // Kept as a value of its own because the second detection below is compared with it.
    const Zentrope::Geometry::CPolygon quadrangle = objects->GetAt(0)->GetQuadrangle();
    for(const BObj::CPoint& corner : corners) {
        // The detector's corner order is left open: each true corner looks for the closest
        // quadrangle corner, measured by the larger of the x and y differences.
        int nearest = INT_MAX;
        for(int i = 0; i < 4; ++i) {
            const BObj::CPoint& q = quadrangle.GetPoint(i);
            nearest = std::min(nearest, std::max(std::abs(q.x - corner.x), std::abs(q.y - corner.y)));
        }
        // Neighbouring true corners differ by at least 15 pixels in one coordinate, so a
        // quadrangle corner within 3 of one can't also be within 3 of another. Passing for all
        // four therefore pairs them one to one.
        EXPECT_LE(nearest, 3) << corner.x << ", " << corner.y;
    }
    // A second detection on the same detector gives the same object.
    const BObj::CPtr<IDetectedObjects> again = detector->Detect(page.Ptr());
    ASSERT_EQ(1, again->GetSize());
    // Compared exactly and without a tolerance: anything left in the detector from the first run
    // that shifts a point by one pixel fails here.
    EXPECT_EQ(quadrangle.GetPoints(), again->GetAt(0)->GetQuadrangle().GetPoints());
    EXPECT_DOUBLE_EQ(objects->GetAt(0)->GetConfidence(), again->GetAt(0)->GetConfidence());
}

TEST(CRAFTDetectorTest, BlackAndWhiteAndColourImagesGiveTheSameBars)
{
    const CraftTest::CCraftModelFolder folder;
    const BObj::CPtr<CCRAFTDetector> detector(new CCRAFTDetector(PresetA({400, 208}, 14)));
    auto ink = BObj::CreateObject<IRegion>(u"Image.Region");
    for(const BObj::CRect& character : Characters(1, 1)) {
        // The region is built from the separate characters and not from the bars, so the two-pixel
        // gaps inside the word are present in this image as in the gray one.
        ink->UniteWithRect(character);
    }
    BObj::CPtr<IImage> blackWhite;
    BWImageHelper::CreateImageFromRegion(blackWhite, ink.Ptr(), BObj::CSize(400, 208), 300);
    // Makes sure the next detection really receives a black-and-white image; another kind would
    // let the test pass without covering that conversion.
    ASSERT_EQ(IK_BlackWhite, blackWhite->GetKind());
    ExpectBarsFound(*detector->Detect(blackWhite.Ptr()), Bars(1), 2);

    BObj::CPtr<IImage> colour;
    BObj::CreateObject<IImageServices>(u"Image.ImageServices")->CreateColorImage(colour, 400, 208, 300, 300);
    const auto writer = BObj::CheckedCast<IRGBImageWriter>(colour->GetWriter());
    for(int y = 0; y < 208; ++y) {
        // A line is borrowed from the writer and handed back with ReleaseLine before the next one
        // is taken.
        BObj::BYTE* line = writer->GetLine(y);
        for(int x = 0; x < 400; ++x) {
            // All three bytes of a pixel get the same value, so the order of the channels doesn't
            // matter. Ink is 0 here, and the detector has to arrive at the same bars as from gray
            // images with ink at 255.
            std::fill(line + 3 * x, line + 3 * x + 3, IsInk(x, y, 1) ? 0 : 255);
        }
        writer->ReleaseLine(y);
    }
    ExpectBarsFound(*detector->Detect(colour.Ptr()), Bars(1), 2);
}

TEST(CRAFTDetectorTest, ImagesNarrowerThanTheSideMultipleGiveNoObjects)
{
    const CraftTest::CCraftModelFolder folder;
    const BObj::CPtr<CCRAFTDetector> detector(new CCRAFTDetector(PresetA({400, 208}, 14)));
    // 15 is one pixel below the default side multiple of 16. The other side is long, and the image
    // is then turned around, so either side alone is enough for an empty result.
    EXPECT_EQ(0, detector->Detect(TestSupport::MakeGrayImage(15, 2000, [](int, int) { return 255; }).Ptr())->GetSize());
    EXPECT_EQ(0, detector->Detect(TestSupport::MakeGrayImage(2000, 15, [](int, int) { return 255; }).Ptr())->GetSize());
    // A blank page: nothing above the levels.
    EXPECT_EQ(0, detector->Detect(TestSupport::MakeGrayImage(64, 64, [](int, int) { return 0; }).Ptr())->GetSize());
    // A missing image is an internal error, whereas a narrow or blank one is valid input with an
    // empty result.
    EXPECT_NE("", InternalErrorSource([&] { detector->Detect(nullptr); }));
}

TEST(CRAFTDetectorTest, RefusesPresetsOutOfRange)
{
    CCRAFTPostProcessingPreset preset;
    // The default preset has to be accepted first; otherwise the refusals below could come from
    // some other field. No model folder is set up in this test, so constructing a detector must
    // not depend on one.
    EXPECT_EQ("", InternalErrorSource([&] { BObj::CPtr<CCRAFTDetector> detector(new CCRAFTDetector(preset)); }));
    // Pointers to members run the same two checks over the three thresholds that the constructor
    // limits.
    for(double CCRAFTPostProcessingPreset::*threshold : {&CCRAFTPostProcessingPreset::RegionThreshold,
            &CCRAFTPostProcessingPreset::AffinityThreshold, &CCRAFTPostProcessingPreset::PeakThreshold}) {
        // A fresh copy for each threshold keeps the other fields valid, so a refusal can only come
        // from the field under test.
        CCRAFTPostProcessingPreset bad = preset;
        // Just above 1 here and just below 0 next, so both ends of the permitted range are
        // covered.
        bad.*threshold = 1.01;
        EXPECT_NE("", InternalErrorSource([&] { BObj::CPtr<CCRAFTDetector> detector(new CCRAFTDetector(bad)); }));
        bad.*threshold = -0.01;
        EXPECT_NE("", InternalErrorSource([&] { BObj::CPtr<CCRAFTDetector> detector(new CCRAFTDetector(bad)); }));
    }
    preset.MinArea = -1;
    EXPECT_NE("", InternalErrorSource([&] { BObj::CPtr<CCRAFTDetector> detector(new CCRAFTDetector(preset)); }));
    // The mask threshold is not checked.
    preset.MinArea = 0;
    // Far above the limit of 1 that holds for the other thresholds. The minimum area went back to
    // 0 beforehand, so nothing else in the preset could be refused.
    preset.MaskThreshold = 3;
    EXPECT_EQ("", InternalErrorSource([&] { BObj::CPtr<CCRAFTDetector> detector(new CCRAFTDetector(preset)); }));
}

TEST(CRAFTDetectorTest, RepeatedCenterPointsAreRemovedInNewObjects)
{
    const BObj::CPtr<IDetectedObjects> objects = CreateDetectedObjects();
    const Zentrope::Geometry::CPolygon box = TextDetectTest::Box(0, 0, 10, 4);
    // Repeats stand both at the start and in the middle. Five points shrink to (1, 1), (5, 1), (9,
    // 2).
    const auto repeated = CreateCRAFTTextObject(box, {{1, 1}, {1, 1}, {5, 1}, {5, 1}, {9, 2}}, 0.75);
    const auto clean = CreateCRAFTTextObject(box, {{1, 1}, {5, 1}}, 0.5);
    objects->Add(repeated.Ptr());
    objects->Add(clean.Ptr());
    RemoveRepeatedCenterPoints(*objects);
    ASSERT_EQ(2, objects->GetSize());
    const auto* replaced = dynamic_cast<const CCRAFTTextObject*>(objects->GetAt(0));
    ASSERT_NE(nullptr, replaced);
    // The cleaned object takes the same place in the collection but is a new one; the original
    // isn't edited. Both sides are compared as interface pointers.
    EXPECT_NE(static_cast<const IDetectedObject*>(repeated.Ptr()), objects->GetAt(0));
    const auto center = replaced->GetCenterPolyline();
    ASSERT_EQ(3, center->GetCount());
    EXPECT_EQ(BObj::CPoint(1, 1), center->GetPoint(0));
    EXPECT_EQ(BObj::CPoint(5, 1), center->GetPoint(1));
    EXPECT_EQ(BObj::CPoint(9, 2), center->GetPoint(2));
    // The replacement must carry over the confidence and the quadrangle; only the centre line
    // differs.
    EXPECT_DOUBLE_EQ(0.75, replaced->GetConfidence());
    EXPECT_EQ(repeated->GetQuadrangle().GetPoints(), replaced->GetQuadrangle().GetPoints());
    // An object without repeats stays in place as the very same object.
    EXPECT_EQ(static_cast<const IDetectedObject*>(clean.Ptr()), objects->GetAt(1));

    // A FAST object in the collection is an internal error: the cleaning accepts CRAFT text
    // objects only.
    objects->Add(CreateFASTTextObject(box, box, 0.5).Ptr());
    EXPECT_NE("", InternalErrorSource([&] { RemoveRepeatedCenterPoints(*objects); }));
}

TEST(CRAFTDetectorTest, ObjectsWithZeroLengthSidesAreRemovedInOrder)
{
    const CPolyline middle{{0, 2}, {10, 2}};
    EXPECT_FALSE(HasZeroLengthSide(CreateCRAFTTextObject(TextDetectTest::Box(0, 0, 10, 4), middle, 1).Ptr()));
    // The second and third corners coincide, so the side between them has length zero although the
    // other three sides don't.
    const auto flat = CreateCRAFTTextObject(TextDetectTest::Corners({{0, 0}, {10, 0}, {10, 0}, {0, 4}}), middle, 1);
    EXPECT_TRUE(HasZeroLengthSide(flat.Ptr()));

    const BObj::CPtr<IDetectedObjects> objects = CreateDetectedObjects();
    const auto first = CreateCRAFTTextObject(TextDetectTest::Box(0, 0, 10, 4), {{0, 2}, {10, 2}}, 1);
    const auto last = CreateCRAFTTextObject(TextDetectTest::Box(20, 0, 30, 4), {{20, 2}, {30, 2}}, 1);
    // The same flat object is added twice, at the front and between the two good ones, so removal
    // has to cope with indexes that shift and with one object held in two places.
    objects->Add(flat.Ptr());
    objects->Add(first.Ptr());
    objects->Add(flat.Ptr());
    objects->Add(last.Ptr());
    RemoveObjectsWithZeroLengthSides(*objects);
    ASSERT_EQ(2, objects->GetSize());
    // Identity is checked as well as the count, which shows that the survivors are the original
    // objects in their original order.
    EXPECT_EQ(static_cast<const IDetectedObject*>(first.Ptr()), objects->GetAt(0));
    EXPECT_EQ(static_cast<const IDetectedObject*>(last.Ptr()), objects->GetAt(1));
}

TEST(CRAFTDetectorTest, CompoundConvertersStartWithoutSteps)
{
    const BObj::CPtr<ICompoundCoordinatesConverter> converter = CreateCompoundCoordinatesConverter();
    ASSERT_NE(nullptr, converter);
    EXPECT_EQ(0, converter->GetStepsCount());
}
