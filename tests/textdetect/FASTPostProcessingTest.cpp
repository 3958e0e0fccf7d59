// The FAST post-processing: score maps from the network output, components,
// the KD-tree matching of text lines to text boxes, the growth of the boxes
// back across their thickness and the final thickness filter.
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "vexml/TestSupport.h"
#include "textdetect/FASTPostProcessor.h"
#include "textdetect/FASTTextObject.h"
#include "math/KDTree.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace Image;
using Zentrope::Geometry::CSegment;

namespace {

struct CScoreRect {
    BObj::CRect Rect;
    int Score; // 0..255
};

// A map of the stored form (255 minus the score) with the rectangles' scores.
BObj::CPtr<IImage> MapOf(int width, int height, const std::vector<CScoreRect>& rects)
{
    return TestSupport::MakeGrayImage(width, height, [&](int x, int y) {
        int score = 0;
        for(const CScoreRect& r : rects) {
            if(r.Rect.PtInRect(BObj::CPoint(x, y))) {
                score = r.Score;
            }
        }
        return 255 - score;
    });
}

// The upright box quadrangle from (left, top) to (right, bottom) in normal order.
CQuadrangle Upright(int left, int top, int right, int bottom)
{
    return CQuadrangle({{left, top}, {right, top}, {right, bottom}, {left, bottom}}, true);
}

std::vector<BObj::CPoint> CornersOf(const Zentrope::Geometry::CPolygon& polygon)
{
    std::vector<BObj::CPoint> corners;
    for(int i = 0; i < polygon.GetCount(); ++i) {
        corners.push_back(polygon.GetPoint(i));
    }
    return corners;
}

void ExpectCorners(const std::vector<BObj::CPoint>& expected, const Zentrope::Geometry::CPolygon& polygon)
{
    EXPECT_EQ(expected, CornersOf(polygon));
}

// A 2-channel network output of the maps' scores (channel innermost), as the
// network gives it for a working image of width x height.
BObj::CPtr<VexML::CDnnBlob> OutputOf(int width, int height, const std::vector<CScoreRect>& lines,
                                     const std::vector<CScoreRect>& boxes)
{
    std::vector<float> values;
    for(int y = 0; y < height; ++y) {
        for(int x = 0; x < width; ++x) {
            for(const std::vector<CScoreRect>* rects : {&lines, &boxes}) {
                float score = 0;
                for(const CScoreRect& r : *rects) {
                    if(r.Rect.PtInRect(BObj::CPoint(x, y))) {
                        score = static_cast<float>(r.Score) / 255.0f;
                    }
                }
                values.push_back(score);
            }
        }
    }
    return VexMLTest::BlobOf(VexML::GetDefaultCpuMathEngine(), VexMLTest::ImageDesc(1, height, width, 2), values);
}

// A compound converter of one step: the identity of that size, or a scaling
// from the source size to the working size.
BObj::CPtr<ICompoundCoordinatesConverter> ConverterOf(const BObj::CSize& source, const BObj::CSize& working)
{
    const auto compound = BObj::CreateObject<ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
    const auto creator = BObj::CreateObject<ICoordinatesConvertersCreator>(u"Image.CoordinatesConvertersCreator");
    compound->AppendStep(source == working ? creator->CreateIdentityConverter(source).Ptr()
                                           : creator->CreateScaleConverter(source, working).Ptr());
    return compound;
}

std::vector<int> FirstLine(IImage* image)
{
    const BObj::CPtr<IGrayImageReader> reader = BObj::CheckedCast<IGrayImageReader>(image->GetReader());
    const BYTE* line = reader->GetLine(0);
    std::vector<int> bytes(line, line + image->GetInfo()->GetWidth());
    reader->ReleaseLine(0);
    return bytes;
}

struct CTestItem {
    BObj::CPoint Center;
    int Index = 0;
};

} // namespace

TEST(FASTPostProcessingTest, KDTreeFindsExactlyTheCentresInTheRectangleNodeBeforeLowerBeforeUpper)
{
    CKDTree<CTestItem> tree;
    // Root (50, 50); (20, 60) lower by x; (80, 40) upper by x; (30, 10) under
    // (20, 60) lower by y; (10, 70) under (20, 60) upper by y.
    const BObj::CPoint points[] = {{50, 50}, {20, 60}, {80, 40}, {30, 10}, {10, 70}};
    for(int i = 0; i < 5; ++i) {
        tree.Add(CTestItem{points[i], i});
    }
    BObj::CArray<CTestItem> found;
    tree.FindInRect(BObj::CRect(0, 0, 100, 100), found);
    std::vector<int> order;
    for(const CTestItem& item : found) {
        order.push_back(item.Index);
    }
    EXPECT_EQ((std::vector<int>{0, 1, 3, 4, 2}), order);

    // Against the plain scan on many points and rectangles (right and bottom exclusive).
    CKDTree<CTestItem> big;
    std::vector<BObj::CPoint> all;
    unsigned state = 7;
    const auto next = [&state](int range) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<unsigned>(range));
    };
    for(int i = 0; i < 500; ++i) {
        const int x = next(200);
        const int y = next(200);
        all.emplace_back(x, y);
        big.Add(CTestItem{all.back(), i});
    }
    for(int q = 0; q < 50; ++q) {
        const int left = next(190);
        const int top = next(190);
        const int right = left + 1 + next(60);
        const int bottom = top + 1 + next(60);
        const BObj::CRect rect(left, top, right, bottom);
        BObj::CArray<CTestItem> inRect;
        big.FindInRect(rect, inRect);
        std::vector<int> got;
        for(const CTestItem& item : inRect) {
            got.push_back(item.Index);
        }
        std::sort(got.begin(), got.end());
        std::vector<int> expected;
        for(int i = 0; i < 500; ++i) {
            if(rect.PtInRect(all[static_cast<std::size_t>(i)])) {
                expected.push_back(i);
            }
        }
        EXPECT_EQ(expected, got);
    }
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { big.FindInRect(BObj::CRect(5, 5, 5, 10), found); }));
}

TEST(FASTPostProcessingTest, ExpansionLengthensTheShorterPairOnly)
{
    // Horizontal sides 100 long, vertical sides 10 long: the vertical sides gain 2 at each end.
    const CQuadrangle wide = Upright(0, 0, 100, 10);
    ExpectCorners({{0, -2}, {100, -2}, {100, 12}, {0, 12}}, ExpandQuadrangle(wide, 0.3, false));
    ExpectCorners(CornersOf(wide), ExpandQuadrangle(wide, 0.0, false));
    // An 11-pixel side also gains 2 at each end (an odd pixel is dropped).
    ExpectCorners({{0, -2}, {100, -2}, {100, 13}, {0, 13}}, ExpandQuadrangle(Upright(0, 0, 100, 11), 0.3, false));
    // Upright: the horizontal sides are the shorter pair.
    ExpectCorners({{-2, 0}, {12, 0}, {12, 100}, {-2, 100}}, ExpandQuadrangle(Upright(0, 0, 10, 100), 0.3, true));
    // A turned rectangle grows along its sides' own directions.
    const CQuadrangle turned({{0, 0}, {60, 80}, {52, 86}, {-8, 6}}, true); // sides 100 and 10
    const CQuadrangle grown = ExpandQuadrangle(turned, 0.3, GetDistance31(turned) < GetDistance02(turned));
    EXPECT_NEAR(14.0, std::min(GetDistance02(grown), GetDistance31(grown)), 1.5);
    EXPECT_NEAR(100.0, std::max(GetDistance02(grown), GetDistance31(grown)), 1.5);
}

TEST(FASTPostProcessingTest, SegmentExtensionTruncatesAndKeepsDegenerateSegments)
{
    EXPECT_EQ(CSegment({-2, 0}, {12, 0}), ExtendSegment(CSegment({0, 0}, {10, 0}), 2));
    EXPECT_EQ(CSegment({5, 5}, {5, 5}), ExtendSegment(CSegment({5, 5}, {5, 5}), 3));
    EXPECT_EQ(CSegment({0, 0}, {10, 0}), ExtendSegment(CSegment({0, 0}, {10, 0}), 0));
    // (3, 4) of length 5 by 1: -0.6, -0.8 truncate to 0 at the start; 3.6, 4.8 to 3, 4 at the end.
    EXPECT_EQ(CSegment({0, 0}, {3, 4}), ExtendSegment(CSegment({0, 0}, {3, 4}), 1));
    EXPECT_EQ(CSegment({-3, -4}, {6, 8}), ExtendSegment(CSegment({0, 0}, {3, 4}), 5));
}

TEST(FASTPostProcessingTest, ThicknessIsTheSmallerDistanceOfOppositeSides)
{
    const CQuadrangle box = Upright(10, 10, 60, 13);
    EXPECT_DOUBLE_EQ(3.0, GetDistance02(box));
    EXPECT_DOUBLE_EQ(50.0, GetDistance31(box));
    EXPECT_TRUE(IsThin(box, 4));
    EXPECT_FALSE(IsThin(box, 3));
    EXPECT_TRUE(IsThin(CQuadrangle(), 1));
}

TEST(FASTPostProcessingTest, ScoreMapsHoldTheClippedInvertedScoresOfTheirChannels)
{
    // Pixel by pixel, channel 0 then channel 1; a value that is not a number counts as score 0.
    const std::vector<float> values = {-1.0f, 0.5f, 2.0f, 0.25f, 1.0f, 0.0f, std::nanf(""), INFINITY};
    const auto blob = VexMLTest::BlobOf(VexML::GetDefaultCpuMathEngine(), VexMLTest::ImageDesc(1, 1, 4, 2), values);
    BObj::CPtr<IImage> first;
    BObj::CPtr<IImage> second;
    CreateFASTScoreMaps(blob.Ptr(), BObj::CSize(4, 1), first, second);
    EXPECT_EQ((std::vector<int>{255, 0, 0, 255}), FirstLine(first.Ptr()));
    EXPECT_EQ((std::vector<int>{128, 192, 255, 0}), FirstLine(second.Ptr()));
}

TEST(FASTPostProcessingTest, NetworkOutputsOfTheWrongFormAreRefused)
{
    auto& engine = VexML::GetDefaultCpuMathEngine();
    BObj::CPtr<IImage> first;
    BObj::CPtr<IImage> second;
    const auto threeChannels = VexMLTest::BlobOf(engine, VexMLTest::ImageDesc(1, 2, 2, 3), std::vector<float>(12));
    const auto twoChannels = VexMLTest::BlobOf(engine, VexMLTest::ImageDesc(1, 2, 2, 2), std::vector<float>(8));
    const auto ints = VexML::CDnnBlob::CreateBlob(engine, VexML::CT_Int, VexMLTest::ImageDesc(1, 2, 2, 2));
    using TestSupport::InternalErrorSource;
    EXPECT_NE("", InternalErrorSource([&] { CreateFASTScoreMaps(nullptr, BObj::CSize(2, 2), first, second); }));
    EXPECT_NE("",
              InternalErrorSource([&] { CreateFASTScoreMaps(threeChannels.Ptr(), BObj::CSize(2, 2), first, second); }));
    EXPECT_NE("",
              InternalErrorSource([&] { CreateFASTScoreMaps(twoChannels.Ptr(), BObj::CSize(4, 2), first, second); }));
    EXPECT_EQ("VexML::CDnnBlob::GetData",
              InternalErrorSource([&] { CreateFASTScoreMaps(ints.Ptr(), BObj::CSize(2, 2), first, second); }));
    const CFASTTextMataparms metaparams;
    EXPECT_NE("", InternalErrorSource([&] { CFASTPostProcessor(&metaparams, twoChannels.Ptr(), nullptr); }));
    const auto converter = ConverterOf(BObj::CSize(2, 2), BObj::CSize(2, 2));
    EXPECT_NE("", InternalErrorSource([&] { CFASTPostProcessor(nullptr, twoChannels.Ptr(), converter.Ptr()); }));
}

TEST(FASTPostProcessingTest, MapsWithoutHighScoresGiveNoBoxes)
{
    const BObj::CPtr<IImage> empty = MapOf(64, 32, {});
    BObj::CArray<CFASTTextBox> boxes;
    FindFASTTextBoxes(empty.Ptr(), empty.Ptr(), BObj::CRect(0, 0, 64, 32), boxes);
    EXPECT_TRUE(boxes.IsEmpty());
    // A large box without a line whose centre lies in it gives nothing either.
    FindFASTTextBoxes(MapOf(64, 32, {{{40, 20, 60, 30}, 255}}).Ptr(), MapOf(64, 32, {{{2, 2, 30, 30}, 255}}).Ptr(),
                      BObj::CRect(0, 0, 64, 32), boxes);
    EXPECT_TRUE(boxes.IsEmpty());
}

TEST(FASTPostProcessingTest, OneMatchGivesTheWholeBoxWithTheBoxMapsScore)
{
    const BObj::CPtr<IImage> lines = MapOf(120, 60, {{{20, 20, 90, 30}, 230}});
    const BObj::CPtr<IImage> boxes = MapOf(120, 60, {{{10, 15, 100, 35}, 200}});
    BObj::CArray<CFASTTextBox> found;
    FindFASTTextBoxes(lines.Ptr(), boxes.Ptr(), BObj::CRect(0, 0, 120, 60), found);
    ASSERT_EQ(1, found.Size());
    ExpectCorners({{10, 15}, {100, 15}, {100, 35}, {10, 35}}, found[0].BoxQuadrangle);
    ExpectCorners({{20, 20}, {90, 20}, {90, 30}, {20, 30}}, found[0].LineQuadrangle);
    EXPECT_FALSE(found[0].LengthenSides02); // wide: the vertical sides 1 and 3 grow
    // The box map's mean over the box quadrangle, its pixel edges included.
    EXPECT_GT(found[0].Confidence, 0.85 * 200 / 255);
    EXPECT_LE(found[0].Confidence, 200.0 / 255);
}

TEST(FASTPostProcessingTest, SeveralMatchesCutTheBoxToEachLineWithTheLineMapsScore)
{
    // Two lines in one box, one above the other; the box is tall, so the
    // horizontal sides (0 and 2) grow.
    const BObj::CPtr<IImage> lines = MapOf(100, 120, {{{20, 10, 40, 50}, 230}, {{60, 10, 80, 50}, 180}});
    const BObj::CPtr<IImage> boxes = MapOf(100, 120, {{{15, 5, 85, 100}, 255}});
    BObj::CArray<CFASTTextBox> found;
    FindFASTTextBoxes(lines.Ptr(), boxes.Ptr(), BObj::CRect(0, 0, 100, 120), found);
    ASSERT_EQ(2, found.Size());
    // The box cut to the bounding rectangle of each line quadrangle (corners at the pixel edges).
    ExpectCorners({{20, 10}, {41, 10}, {41, 51}, {20, 51}}, found[0].BoxQuadrangle);
    ExpectCorners({{20, 10}, {40, 10}, {40, 50}, {20, 50}}, found[0].LineQuadrangle);
    ExpectCorners({{60, 10}, {80, 10}, {80, 50}, {60, 50}}, found[1].LineQuadrangle);
    EXPECT_TRUE(found[0].LengthenSides02);
    EXPECT_TRUE(found[1].LengthenSides02);
    EXPECT_GT(found[0].Confidence, 0.85 * 230 / 255);
    EXPECT_LE(found[0].Confidence, 230.0 / 255);
    EXPECT_GT(found[1].Confidence, 0.85 * 180 / 255);
    EXPECT_LE(found[1].Confidence, 180.0 / 255);
}

TEST(FASTPostProcessingTest, LinesOverlappingTheirBoxByLessThanHalfOrThinnerThanTwoAreNotMatched)
{
    // The box: a bar with a thin tail down its left side, so that its
    // bounding rectangle reaches below the bar.
    const std::vector<CScoreRect> box = {{{10, 10, 60, 30}, 255}, {{10, 30, 12, 50}, 255}};
    const BObj::CRect mapRect(0, 0, 80, 60);
    BObj::CArray<CFASTTextBox> found;
    // Rows 20 to 29 of 20 inside the box: exactly half, matched.
    FindFASTTextBoxes(MapOf(80, 60, {{{20, 20, 40, 40}, 255}}).Ptr(), MapOf(80, 60, box).Ptr(), mapRect, found);
    EXPECT_EQ(1, found.Size());
    found.DeleteAll();
    // Rows 21 to 29: less than half.
    FindFASTTextBoxes(MapOf(80, 60, {{{20, 21, 40, 41}, 255}}).Ptr(), MapOf(80, 60, box).Ptr(), mapRect, found);
    EXPECT_TRUE(found.IsEmpty());
    // A line one pixel high lies inside the box but is too thin.
    FindFASTTextBoxes(MapOf(80, 60, {{{20, 20, 50, 21}, 255}}).Ptr(), MapOf(80, 60, box).Ptr(), mapRect, found);
    EXPECT_TRUE(found.IsEmpty());
}

TEST(FASTPostProcessingTest, QuadranglesStayInsideTheMapBeforeGrowth)
{
    const BObj::CPtr<IImage> map = MapOf(50, 40, {{{30, 25, 50, 40}, 255}});
    BObj::CArray<CFASTTextBox> found;
    FindFASTTextBoxes(map.Ptr(), map.Ptr(), BObj::CRect(0, 0, 50, 40), found);
    ASSERT_EQ(1, found.Size());
    ExpectCorners({{30, 25}, {49, 25}, {49, 39}, {30, 39}}, found[0].BoxQuadrangle);
}

TEST(FASTPostProcessingTest, ResultGrowsBoxesMapsThemBackAndDropsThinOnes)
{
    const int w = 128;
    const int h = 64;
    const std::vector<CScoreRect> lines = {{{20, 12, 100, 20}, 255}, {{20, 40, 100, 43}, 255}};
    const std::vector<CScoreRect> boxes = {{{10, 10, 110, 20}, 255}, {{10, 39, 110, 44}, 255}};
    const auto blob = OutputOf(w, h, lines, boxes);
    CFASTTextMataparms metaparams;
    {
        const auto converter = ConverterOf(BObj::CSize(w, h), BObj::CSize(w, h));
        const BObj::CPtr<IDetectedObjects> objects =
            CFASTPostProcessor(&metaparams, blob.Ptr(), converter.Ptr()).GetResult();
        // The second line is 3 pixels thick: below MinBoxSize 4, its box is dropped.
        ASSERT_EQ(1, objects->GetSize());
        const auto* text = dynamic_cast<const CFASTTextObject*>(objects->GetAt(0));
        ASSERT_NE(nullptr, text);
        // 10 pixels high: 2 more at top and bottom; the length is kept.
        ExpectCorners({{10, 8}, {110, 8}, {110, 22}, {10, 22}}, text->GetQuadrangle());
        // The line, 8 high: 8 / 0.7 rounds to 11, growth 3, one pixel at each end.
        ExpectCorners({{20, 11}, {100, 11}, {100, 21}, {20, 21}}, text->GetLineQuadrangle());
        // The box map's mean over the box quadrangle, whose pixel edges lie outside the box.
        EXPECT_GT(text->GetConfidence(), 0.85);
        EXPECT_LE(text->GetConfidence(), 1.0);
    }
    {
        // From a source twice as large: pixels map back doubled, to the
        // second pixel of each pair (pixel centres 2x + 0.5, rounded).
        const auto converter = ConverterOf(BObj::CSize(2 * w, 2 * h), BObj::CSize(w, h));
        const BObj::CPtr<IDetectedObjects> objects =
            CFASTPostProcessor(&metaparams, blob.Ptr(), converter.Ptr()).GetResult();
        // The thin line is 6 thick in the source and kept now.
        ASSERT_EQ(2, objects->GetSize());
        ExpectCorners({{21, 17}, {221, 17}, {221, 45}, {21, 45}}, objects->GetAt(0)->GetQuadrangle());
    }
    {
        metaparams.ShrinkRatio = 0;
        const auto converter = ConverterOf(BObj::CSize(w, h), BObj::CSize(w, h));
        const BObj::CPtr<IDetectedObjects> objects =
            CFASTPostProcessor(&metaparams, blob.Ptr(), converter.Ptr()).GetResult();
        ASSERT_EQ(1, objects->GetSize());
        ExpectCorners({{10, 10}, {110, 10}, {110, 20}, {10, 20}}, objects->GetAt(0)->GetQuadrangle());
    }
}
