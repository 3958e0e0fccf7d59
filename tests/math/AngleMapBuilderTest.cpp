// Angle maps built from segments, flow lines traced along them and the
// nearest-point lookups.
#include "support/TestImages.h"
#include "math/AngleMapBuilder.h"
#include "toolset/ImageAccess.h"
#include "toolset/ModuleServices.h"
#include "image/ImageServices.h"
#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <vector>

using namespace Image;
using namespace Image::AngleMapBuilder;
using BObj::CArray;
using BObj::CPoint;
using BObj::CSize;
using Zentrope::Geometry::CFloatVector;
using Zentrope::Geometry::CSegment;

namespace {

// Every byte of a gray image, row by row.
std::vector<BYTE> Pixels(IImage* image)
{
    const auto info = image->GetInfo();
    const auto reader = GetGrayImageReader(image);
    std::vector<BYTE> bytes;
    for(int y = 0; y < info->GetHeight(); y++) {
        const BYTE* line = reader->GetLine(y);
        bytes.insert(bytes.end(), line, line + info->GetWidth());
        reader->ReleaseLine(y);
    }
    return bytes;
}

BObj::CPtr<IImage> FilledMap(int width, int height, BYTE value)
{
    return TestSupport::MakeGrayImage(width, height, [value](int, int) { return value; });
}

// The map of one segment on a 200 x 100 image at scale 4 (a 50 x 25 map).
std::vector<BYTE> MapOfSegment(CPoint from, CPoint to, double normaliser = 0)
{
    BObj::CPtr<IImage> map;
    BuildAngleMap(map, CArray<CSegment>{CSegment(from, to)}, CFloatVector(1, 0), CSize(200, 100), 1.0, 4, normaliser,
        false);
    EXPECT_NE(map, nullptr);
    if(map == nullptr) {
        return {};
    }
    EXPECT_EQ(map->GetInfo()->GetWidth(), 50);
    EXPECT_EQ(map->GetInfo()->GetHeight(), 25);
    return Pixels(map.Ptr());
}

TPath HorizontalPath(int y, int from, int to)
{
    TPath path;
    for(int x = from; x <= to; x += 3) {
        path.Add(CPoint(x, y));
    }
    return path;
}

} // namespace

TEST(AngleMapBuilderTest, SegmentDirectionsGiveTheirBytes)
{
    struct CCase {
        CPoint from;
        CPoint to;
        BYTE expected;
    };
    const CCase cases[] = {
        {{0, 40}, {160, 40}, 127}, // along the reference
        {{160, 40}, {0, 40}, 127}, // backwards: pi folds to 0
        {{20, 90}, {100, 10}, 254}, // +pi/4
        {{20, 10}, {100, 90}, 0}, // -pi/4
    };
    for(const CCase& c : cases) {
        // One segment fills the whole map with its value.
        for(const BYTE pixel : MapOfSegment(c.from, c.to)) {
            ASSERT_EQ(pixel, c.expected) << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
        }
    }
}

TEST(AngleMapBuilderTest, ShortSegmentsCountWithAProportionalAngle)
{
    // Half the normaliser: half of +pi/4, about 191.
    const double length = std::sqrt(2.0) * 40;
    const auto pixels = MapOfSegment({40, 60}, {80, 20}, 2 * length);
    EXPECT_NEAR(pixels[0], 191, 1);
}

TEST(AngleMapBuilderTest, CrossingSegmentsAverageTheirValues)
{
    const CSize size(8, 8);
    std::vector<BYTE> mask(64, 0);
    TMapLines lines;
    for(int y = 0; y < 8; y++) {
        lines.Add(mask.data() + 8 * y);
    }
    CArray<int> indexMap;
    indexMap.Add(-1, 64);
    CArray<double> values{0.2};
    DrawSegment({0, 3}, {7, 3}, size, lines, indexMap, values);
    values.Add(0.4);
    // Reaches beyond the map: pixels outside are left out.
    DrawSegment({5, -4}, {5, 12}, size, lines, indexMap, values);
    ASSERT_EQ(values.Size(), 3);
    EXPECT_DOUBLE_EQ(values[2], 0.3);
    EXPECT_EQ(indexMap[3 * 8 + 5], 2);
    EXPECT_EQ(indexMap[3 * 8 + 1], 0);
    EXPECT_EQ(indexMap[6 * 8 + 5], 1);
    EXPECT_EQ(indexMap[6 * 8 + 6], -1);
    EXPECT_EQ(mask[3 * 8 + 5], 255);
    EXPECT_EQ(mask[0 * 8 + 5], 255);
    EXPECT_EQ(mask[0 * 8 + 4], 0);
}

TEST(AngleMapBuilderTest, SkippedSegmentsGiveNoMapAndStretchingRestoresTheSize)
{
    BObj::CPtr<IImage> map = FilledMap(1, 1, 0);
    // |pi/4| is above 0.5: skipped; a point segment counts for nothing.
    BuildAngleMap(map, CArray<CSegment>{CSegment({0, 0}, {40, 40}), CSegment({5, 5}, {5, 5})}, CFloatVector(1, 0),
        CSize(200, 100), 0.5, 4, 0, true);
    EXPECT_EQ(map, nullptr);

    BuildAngleMap(map, CArray<CSegment>{CSegment({0, 50}, {190, 50})}, CFloatVector(1, 0), CSize(200, 100), 1.0, 4, 0,
        true);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetInfo()->GetWidth(), 200);
    EXPECT_EQ(map->GetInfo()->GetHeight(), 100);
    EXPECT_EQ(Pixels(map.Ptr())[100 * 50 + 7], 127);

    EXPECT_THROW(BuildAngleMap(map, CArray<CSegment>(), CFloatVector(1, 0), CSize(200, 100), 1.0, 4, 0, false),
        BObj::CInternalError);
}

TEST(AngleMapBuilderTest, FlatMapGivesStraightPathsAcrossTheWidth)
{
    const auto map = FilledMap(31, 40, 127);
    TPaths paths;
    TraceLines(map.Ptr(), CFloatVector(1, 0), 10, paths, true);
    // Seeds at y = 0, 10, 20, 30 and 40; the last lies outside the map.
    ASSERT_EQ(paths.Size(), 4);
    for(int i = 0; i < 4; i++) {
        const TPath& path = paths[i];
        ASSERT_FALSE(path.IsEmpty());
        EXPECT_LT(path.First().x, 3);
        EXPECT_GE(path.Last().x, 31 - 3);
        for(int k = 0; k < path.Size(); k++) {
            ASSERT_EQ(path[k].y, 10 * i);
            if(k > 0) {
                ASSERT_EQ(path[k].x - path[k - 1].x, 3);
            }
        }
    }

    // Vertical tracing: seeds along x at the middle row.
    TPaths vertical;
    TraceLines(map.Ptr(), CFloatVector(0, 2), 10, vertical, true);
    // Spacing 10 / 2 = 5 along a width of 31: ceil(31 / 5 + 1) = 8 seeds, x = 0..35; 7 inside.
    ASSERT_EQ(vertical.Size(), 7);
    for(const TPath& path : vertical) {
        EXPECT_LT(path.First().y, 6);
        EXPECT_GE(path.Last().y, 40 - 6);
        EXPECT_EQ(path.First().x, path.Last().x);
    }
}

TEST(AngleMapBuilderTest, TiltedMapTurnsThePaths)
{
    // +pi/4 everywhere: the local direction is the reference turned by -pi/4,
    // which on the screen (y down) points up and to the right.
    const auto map = FilledMap(60, 60, 254);
    TPaths paths;
    TraceLines(map.Ptr(), CFloatVector(1, 0), 20, paths, true);
    ASSERT_FALSE(paths.IsEmpty());
    for(const TPath& path : paths) {
        for(int k = 1; k < path.Size(); k++) {
            ASSERT_GT(path[k].x, path[k - 1].x);
            ASSERT_LT(path[k].y, path[k - 1].y);
        }
    }
}

TEST(AngleMapBuilderTest, TracingPreconditions)
{
    const auto map = FilledMap(10, 10, 127);
    TPaths paths;
    EXPECT_THROW(TraceLines(nullptr, CFloatVector(1, 0), 5, paths, true), BObj::CInternalError);
    EXPECT_THROW(TraceLines(map.Ptr(), CFloatVector(1e-9, 0), 5, paths, true), BObj::CInternalError);
    EXPECT_THROW(TraceLines(map.Ptr(), CFloatVector(1, 0), 0, paths, true), BObj::CInternalError);
    EXPECT_THROW(TraceLines(map.Ptr(), CFloatVector(1, 0), 1e-300, paths, true), BObj::CInternalError);
    paths.Add(TPath{CPoint(1, 1)});
    EXPECT_THROW(TraceLines(map.Ptr(), CFloatVector(1, 0), 5, paths, true), BObj::CInternalError);
}

TEST(AngleMapBuilderTest, NearestPathDespiteAPoorEstimate)
{
    // Paths from top to bottom, crowded at the bottom: the estimate for a
    // point at y = 50 lands on path 8, the nearest is path 1.
    TPaths paths;
    for(int y : {0, 50, 52, 54, 56, 58, 60, 62, 64, 66}) {
        paths.Add(HorizontalPath(y, 0, 99));
    }
    CPoint nearest;
    EXPECT_EQ(FindNearestPath(CFPoint(31.2, 50.2), paths, nearest, -1), 1);
    EXPECT_EQ(nearest, CPoint(30, 50));
    EXPECT_EQ(FindNearestPath(CFPoint(31.2, 50.2), paths, nearest, 7), 1);
    EXPECT_EQ(FindNearestPath(CFPoint(95, 65), paths, nearest, 100), 9);
    EXPECT_EQ(nearest, CPoint(96, 66));
    EXPECT_EQ(FindNearestPath(CFPoint(1, 1), TPaths(), nearest, -1), -1);
    // Paths without points: the estimate uses the outermost ones that have points.
    TPaths sparse;
    sparse.Add(TPath());
    for(int y : {10, 20, 30}) {
        sparse.Add(HorizontalPath(y, 0, 99));
    }
    sparse.Add(TPath());
    EXPECT_EQ(FindNearestPath(CFPoint(40, 21), sparse, nearest, -1), 2);
    EXPECT_EQ(nearest, CPoint(39, 20));
    TPaths none;
    none.Add(TPath());
    none.Add(TPath());
    EXPECT_EQ(FindNearestPath(CFPoint(1, 1), none, nearest, -1), -1);
    EXPECT_EQ(FindNearestPath(CFPoint(1, 1), none, nearest, 0), -1);

    CPoint point;
    FindNearestPoint(point, CFPoint(44, 3), paths[0]);
    EXPECT_EQ(point, CPoint(45, 0));
    EXPECT_THROW(FindNearestPoint(point, CFPoint(1, 1), TPath()), BObj::CInternalError);
    double distance = 0;
    EXPECT_EQ(FindNearestPointIndex(CFPoint(1, 1), TPath(), distance), -1);
}

TEST(AngleMapBuilderTest, CompletionShiftsTheSourceBeforeTheTarget)
{
    // The scan along the source gets closest to (12, 20) at (12, 0) and
    // stops at the sixth miss after it, at (30, 0).
    TPath target = HorizontalPath(20, 12, 30);
    ExtendPathStart(target, HorizontalPath(0, 0, 60));
    ASSERT_EQ(target.Size(), 10 + 7);
    EXPECT_EQ(target[0], CPoint(-18, 20));
    EXPECT_EQ(target[9], CPoint(9, 20));
    EXPECT_EQ(target[10], CPoint(12, 20));

    // A source that never stops the scan leaves the target as it is.
    TPath unchanged = HorizontalPath(20, 12, 30);
    ExtendPathStart(unchanged, HorizontalPath(0, 0, 12));
    EXPECT_EQ(unchanged.Size(), 7);
}

TEST(AngleMapBuilderTest, SegmentsReachingTheEdgesOfTheIntegerRange)
{
    // Ends as far apart as two ints can be, along and across the reference
    // direction: the direction is measured without overflow and the drawn
    // part is what falls on the map.
    struct CCase {
        CPoint from;
        CPoint to;
        BYTE expected;
    };
    const CCase cases[] = {
        {{INT_MIN, 50}, {INT_MAX, 50}, 127},
        {{INT_MAX, 50}, {INT_MIN, 50}, 127},
    };
    for(const CCase& c : cases) {
        BObj::CPtr<IImage> map;
        BuildAngleMap(map, CArray<CSegment>{CSegment(c.from, c.to)}, CFloatVector(1, 0), CSize(200, 100), 1.0, 4, 0,
            false);
        ASSERT_NE(map, nullptr);
        const std::vector<BYTE> bytes = Pixels(map.Ptr());
        EXPECT_EQ(bytes.front(), c.expected);
        EXPECT_EQ(bytes.back(), c.expected);
    }
}
