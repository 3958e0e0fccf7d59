/*
 * Checks how line segments are turned into gray angle maps and how the maps of edges, middles and
 * guide lines are blended. Most cases feed parallel segments, so the map should hold one value
 * throughout, and a single number can be compared between maps. Reference values are measured by
 * building with one kind weighed, then set against blended results. Other cases collect segments
 * from word fragments first and pass them on to the builder. The rest cover inputs that give a
 * null map, very small areas, and arguments that raise an internal error.
 */
#include "LinesTrackerFixtures.h"
#include "textdetect/LinesTrackerAngleMapBuilder.h"
#include "math/AngleMapBuilder.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>
#include <cstdlib>

namespace {

using namespace Image;
using namespace LinesTrackerTest;
using TestSupport::InternalErrorSource;

// A group of the given size along (1, 0) with its mean height; the
// fragments do not matter to the map.
CLinesTrackerFragmentGroup Area(int width, int height, double meanHeight, CLinesTrackerPolylines guides = {})
{
    CLinesTrackerFragmentGroup group;
    group.Direction = CFloatVector(1, 0);
    group.Size = BObj::CSize(width, height);
    group.MeanHeight = meanHeight;
    group.GuideLines = guides;
    return group;
}

// Parallel segments across the area, rising by `rise` over 100 pixels.
CLinesTrackerSegments Parallel(int rise)
{
    // Five segments, at y 20, 60, 100, 140 and 180. Image y grows downwards, so the rise is
    // subtracted; with a rise of 20 the topmost segment ends at y 0, still inside a 200 x 200
    // area.
    CLinesTrackerSegments segments;
    for(int y = 20; y < 200; y += 40) {
        segments.Add(CSegment({50, y}, {150, y - rise}));
    }
    return segments;
}

std::vector<BYTE> PixelsOf(IImage* image)
{
    const auto info = image->GetInfo();
    const auto reader = BObj::CheckedCast<IGrayImageReader>(image->GetReader());
    std::vector<BYTE> pixels;
    for(int y = 0; y < info->GetHeight(); y++) {
        const BYTE* line = reader->GetLine(y);
        // The row is copied before it is released, so the returned pixels do not depend on the
        // reader.
        pixels.insert(pixels.end(), line, line + info->GetWidth());
        reader->ReleaseLine(y);
    }
    return pixels;
}

// The value every pixel of the map holds; a test failure when they differ.
int FlatValue(IImage* image)
{
    const std::vector<BYTE> pixels = PixelsOf(image);
    EXPECT_FALSE(pixels.empty());
    for(const BYTE pixel : pixels) {
        EXPECT_EQ(pixel, pixels.front());
    }
    // An empty image has already failed the check above; -1 lies outside the range of a byte, so
    // it cannot pass for a real pixel, and front() is not called on an empty vector.
    return pixels.empty() ? -1 : pixels.front();
}

BObj::CSize SizeOf(IImage* image)
{
    const auto info = image->GetInfo();
    return BObj::CSize(info->GetWidth(), info->GetHeight());
}

TEST(LinesTrackerAngleMap, EachKindAloneGivesItsOwnMapAtTheGroupSize)
{
    const CLinesTrackerFragmentGroup group = Area(200, 200, 10);
    // The two kinds get different slopes, 0 and 20 in 100, so the value of the map tells which
    // list it was built from.
    const BObj::CPtr<IImage> edge = CLinesTrackerAngleMapBuilder(1, 0).Build(Parallel(0), Parallel(20), group);
    const BObj::CPtr<IImage> middle = CLinesTrackerAngleMapBuilder(0, 1).Build(Parallel(0), Parallel(20), group);
    ASSERT_NE(edge, nullptr);
    ASSERT_NE(middle, nullptr);
    EXPECT_EQ(SizeOf(edge.Ptr()), BObj::CSize(200, 200));
    EXPECT_EQ(SizeOf(middle.Ptr()), BObj::CSize(200, 200));
    // Segments along the direction stand for the angle 0.
    EXPECT_EQ(FlatValue(edge.Ptr()), 127);
    // The absolute difference leaves open to which side of 127 a rising line moves the value.
    EXPECT_GT(std::abs(FlatValue(middle.Ptr()) - 127), 20);
}

TEST(LinesTrackerAngleMap, BothKindsBlendByTheirWeightsEdgeFirst)
{
    const CLinesTrackerFragmentGroup group = Area(200, 200, 10);
    // Measured with one weight at zero, these are the pure values of each kind, so the expected
    // blends below need no fixed gray levels.
    const int edge = FlatValue(CLinesTrackerAngleMapBuilder(1, 0).Build(Parallel(0), Parallel(20), group).Ptr());
    const int middle = FlatValue(CLinesTrackerAngleMapBuilder(0, 1).Build(Parallel(0), Parallel(20), group).Ptr());
    struct {
        double edgeWeight;
        double middleWeight;
    } const cases[] = {{1, 1}, {3, 1}, {1, 3}};
    for(const auto& c : cases) {
        const BObj::CPtr<IImage> map =
            CLinesTrackerAngleMapBuilder(c.edgeWeight, c.middleWeight).Build(Parallel(0), Parallel(20), group);
        ASSERT_NE(map, nullptr);
        // Weights 3 and 1 give a share of 0.75, so the map should hold 0.75 * edge + 0.25 *
        // middle. The unequal pairs would expose swapped weights, which 1 and 1 cannot. The
        // tolerance of 1 leaves room for rounding to whole gray levels.
        const double share = c.edgeWeight / (c.edgeWeight + c.middleWeight);
        EXPECT_NEAR(FlatValue(map.Ptr()), share * edge + (1 - share) * middle, 1.0) << c.edgeWeight;
    }
}

TEST(LinesTrackerAngleMap, GuideLinesBlendHalfAndHalfButNeverMakeAMapAlone)
{
    // Both pieces of the first guide rise 19 over 95 pixels, the same slope as 20 over 100, so
    // Parallel(20) can supply the reference value for the guide below.
    const CLinesTrackerPolylines guides = {CPolyline{{0, 60}, {95, 41}, {190, 22}}, CPolyline{{5, 5}}};
    const CLinesTrackerFragmentGroup guided = Area(200, 200, 10, guides);
    const int edge = FlatValue(CLinesTrackerAngleMapBuilder(1, 0).Build(Parallel(0), {}, Area(200, 200, 10)).Ptr());
    const int guide = FlatValue(CLinesTrackerAngleMapBuilder(1, 0).Build(Parallel(20), {}, Area(200, 200, 10)).Ptr());
    const BObj::CPtr<IImage> map = CLinesTrackerAngleMapBuilder(1, 0).Build(Parallel(0), {}, guided);
    ASSERT_NE(map, nullptr);
    EXPECT_NEAR(FlatValue(map.Ptr()), (edge + guide) / 2.0, 1.0);

    // With both weights zero there is no base map to blend the guides into. In the next check the
    // edges have segments but a negative weight, and the middles have a weight but no segments, so
    // again nothing remains.
    EXPECT_EQ(CLinesTrackerAngleMapBuilder(0, 0).Build(Parallel(0), Parallel(0), guided), nullptr);
    EXPECT_EQ(CLinesTrackerAngleMapBuilder(-1, 1).Build(Parallel(0), {}, guided), nullptr);
    // Guide polylines of one point each add no segment and no blending.
    const CLinesTrackerFragmentGroup points = Area(200, 200, 10, {CPolyline{{5, 5}}, CPolyline{{60, 9}}});
    EXPECT_EQ(FlatValue(CLinesTrackerAngleMapBuilder(1, 0).Build(Parallel(0), {}, points).Ptr()), edge);
}

TEST(LinesTrackerAngleMap, NoMapWithoutSegmentsOfTheWeighedKinds)
{
    // Squarish words with two-point centre lines give neither kind.
    const CLinesTrackerFragmentGroup group = Group({Word(0, 0, 15, 10), Word(30, 0, 45, 12), Word(0, 40, 12, 52)});
    CLinesTrackerSegments edges;
    CLinesTrackerSegments middles;
    CollectEdgeAndMiddleSegments(group, edges, middles);
    // Both weights are positive here, so the null result comes from the empty lists alone.
    EXPECT_EQ(CLinesTrackerAngleMapBuilder(1, 1).Build(edges, middles, group), nullptr);
    // Only middle segments, but only the edges weighed.
    EXPECT_EQ(CLinesTrackerAngleMapBuilder(1, 0).Build({}, Parallel(0), Area(200, 200, 10)), nullptr);
}

TEST(LinesTrackerAngleMap, WordsOfOneLineGiveAMapOfTheGroup)
{
    // Unlike the squarish words of the previous test, these are 40 x 10 and 50 x 11, long enough
    // to yield segments for a map.
    const CLinesTrackerFragmentGroup group = Group({Word(100, 50, 140, 60), Word(150, 50, 200, 61)});
    CLinesTrackerSegments edges;
    CLinesTrackerSegments middles;
    CollectEdgeAndMiddleSegments(group, edges, middles);
    const BObj::CPtr<IImage> map = CLinesTrackerAngleMapBuilder(1, 1).Build(edges, middles, group);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(SizeOf(map.Ptr()), group.Size);
}

TEST(LinesTrackerAngleMap, SmallGroupsAndFragmentsOfZeroHeightStillGetMaps)
{
    // Fewer than four pixels high or wide: the map is drawn at the smaller side.
    const BObj::CPtr<IImage> low = CLinesTrackerAngleMapBuilder(1, 1).Build(Parallel(0), {}, Area(200, 3, 1));
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(SizeOf(low.Ptr()), BObj::CSize(200, 3));
    // The segments start at y 20, below the three rows of this area, yet they still set its value.
    EXPECT_EQ(FlatValue(low.Ptr()), 127);
    // Before Build brings it to the group size, the map is reduced by 4 or by the smaller side if
    // that is less: here by 3, so 200 x 3 becomes 66 x 1. A fixed 4 would leave no rows.
    EXPECT_EQ(SizeOf(BuildSegmentAngleMap(Parallel(0), Area(200, 3, 1)).Ptr()), BObj::CSize(66, 1));
    const BObj::CPtr<IImage> narrow = CLinesTrackerAngleMapBuilder(1, 1).Build(Parallel(0), {}, Area(1, 200, 1));
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(SizeOf(narrow.Ptr()), BObj::CSize(1, 200));
    // A side of zero leaves nothing to draw on, so the result is null and not an error.
    EXPECT_EQ(CLinesTrackerAngleMapBuilder(1, 1).Build(Parallel(0), {}, Area(0, 200, 1)), nullptr);
    // Fragments of zero height: the map is not smoothed.
    const BObj::CPtr<IImage> flat = CLinesTrackerAngleMapBuilder(1, 0).Build(Parallel(0), {}, Area(200, 200, 0));
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(FlatValue(flat.Ptr()), 127);
}

TEST(LinesTrackerAngleMap, BlendingNeedsBothMapsAndWeightsAboveTheEpsilon)
{
    const CLinesTrackerFragmentGroup group = Area(200, 200, 10);
    const BObj::CPtr<IImage> map = BuildSegmentAngleMap(Parallel(0), group);
    ASSERT_NE(map, nullptr);
    // A large area is reduced by the full 4, so 200 becomes 50 on both sides.
    EXPECT_EQ(SizeOf(map.Ptr()), BObj::CSize(50, 50));
    EXPECT_NE(InternalErrorSource([&] { BlendAngleMaps(map.Ptr(), nullptr, 1, 1); }), "");
    EXPECT_NE(InternalErrorSource([&] { BlendAngleMaps(nullptr, map.Ptr(), 1, 1); }), "");
    EXPECT_NE(InternalErrorSource([&] { BlendAngleMaps(map.Ptr(), map.Ptr(), 1e-17, 1e-17); }), "");
    // Weights this small still count as positive when the builder picks its kinds, so both maps
    // get built and the blend then raises the error. Weights of exactly zero give null instead.
    EXPECT_NE(InternalErrorSource([&] {
        CLinesTrackerAngleMapBuilder(1e-17, 1e-17).Build(Parallel(0), Parallel(20), group);
    }), "");
    EXPECT_EQ(BuildSegmentAngleMap({}, group), nullptr);
}

} // namespace
