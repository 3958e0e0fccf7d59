#include "forms/SeparatorsIntersectionsExtractor.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace Image::SeparatorLines;
using Zentrope::Geometry::CFloatSegment;

CFloatSegment segment(double x0, double y0, double x1, double y1)
{
    return CFloatSegment(CFPoint(x0, y0), CFPoint(x1, y1));
}

// Crossings are computed, so compare them within rounding.
long countNear(const std::vector<CFPoint>& points, const CFPoint& p)
{
    return std::count_if(points.begin(), points.end(),
        [&p](const CFPoint& q) { return std::abs(q.x - p.x) < 1e-9 && std::abs(q.y - p.y) < 1e-9; });
}

TEST(SeparatorLines, SteepIncludesTheDiagonal)
{
    EXPECT_TRUE(IsSteep(segment(0, 0, 10, 10)));
    EXPECT_TRUE(IsSteep(segment(0, 0, 1, 10)));
    EXPECT_FALSE(IsSteep(segment(0, 0, 10, 9)));
}

TEST(SeparatorLines, SlantFilterDropsAnglesFromTwiceTheMean)
{
    // Angles to the downward vertical: atan(1/10), atan(2/10) and atan(3/100)
    // roughly 5.71, 11.31 and 1.72 degrees; the mean is 6.25, twice 12.5:
    // all kept. A fourth segment at 45 degrees raises the mean to 15.9 and
    // is itself dropped (45 >= 31.8).
    const std::vector<CFloatSegment> three{segment(0, 0, 1, 10), segment(0, 0, 2, 10), segment(0, 0, 3, 100)};
    EXPECT_EQ(FilterBySlant(three, CFPoint(0, 1)).size(), 3u);
    std::vector<CFloatSegment> four = three;
    four.push_back(segment(0, 0, 10, 10));
    const std::vector<CFloatSegment> kept = FilterBySlant(four, CFPoint(0, 1));
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[2], three[2]);
}

TEST(SeparatorLines, SlantFilterDropsAnAngleOfExactlyTwiceThePositiveMean)
{
    // Angles 0 and 90: the mean is 45, the limit 90, and 90 is dropped.
    const std::vector<CFloatSegment> segments{segment(5, 0, 5, 10), segment(0, 0, 10, 0)};
    const std::vector<CFloatSegment> kept = FilterBySlant(segments, CFPoint(0, 1));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0], segments[0]);
}

TEST(SeparatorLines, SlantFilterKeepsPerfectlyUprightLinesWhole)
{
    const std::vector<CFloatSegment> upright{segment(5, 0, 5, 10), segment(9, 3, 9, 40)};
    EXPECT_EQ(FilterBySlant(upright, CFPoint(0, 1)).size(), 2u);
    EXPECT_TRUE(FilterBySlant({}, CFPoint(1, 0)).empty());
}

TEST(SeparatorLines, SlantIsTheSameForEitherOrderOfTheEnds)
{
    // The line finder gives ends in either order. Slants of the three
    // steep segments: atan(1/10), atan(2/10) and atan(3/100), roughly 5.71,
    // 11.31 and 1.72 degrees, mean 6.25: all kept however their ends are
    // ordered (taken as directed, the reversed one would score 168.69, lift
    // the mean to 58.7 and be dropped). Flat ones against (1, 0) alike:
    // 5.71 and 0 degrees, and 45 degrees (twice the mean 16.9 is 33.8, so
    // it is dropped in either order). Level and upright segments given
    // right to left or bottom to top all score 0: the set stays whole.
    struct CCase {
        const char* Name;
        std::vector<CFloatSegment> Segments;
        CFPoint Reference;
        std::vector<bool> Kept;
    };
    const CCase cases[] = {
        {"steep", {segment(0, 0, 1, 10), segment(0, 0, 2, 10), segment(0, 0, 3, 100)}, CFPoint(0, 1),
            {true, true, true}},
        {"flat", {segment(0, 0, 10, 1), segment(0, 5, 40, 5), segment(0, 0, 10, 10)}, CFPoint(1, 0),
            {true, true, false}},
        {"upright", {segment(5, 0, 5, 10), segment(9, 3, 9, 40), segment(20, 0, 20, 80)}, CFPoint(0, 1),
            {true, true, true}},
        {"level", {segment(0, 5, 100, 5), segment(0, 50, 90, 50), segment(3, 90, 80, 90)}, CFPoint(1, 0),
            {true, true, true}},
    };
    for(const CCase& c : cases) {
        // Every choice of reversed segments (bit i reverses segment i).
        for(unsigned reversed = 0; reversed < (1u << c.Segments.size()); ++reversed) {
            std::vector<CFloatSegment> given = c.Segments;
            std::vector<CFloatSegment> expected;
            for(std::size_t i = 0; i < given.size(); ++i) {
                if((reversed >> i) & 1u) {
                    given[i] = CFloatSegment(given[i].second, given[i].first);
                }
                if(c.Kept[i]) {
                    expected.push_back(given[i]);
                }
            }
            EXPECT_EQ(FilterBySlant(given, c.Reference), expected) << c.Name << ", reversed " << reversed;
        }
    }
}

TEST(SeparatorLines, SlantsBelowFiveDegreesAlwaysPass)
{
    // Three upright rulings and a fourth whose ends differ by a few pixels
    // across: atan(2/100) = 1.15, atan(8/100) = 4.57 and atan(9/100) = 5.14
    // degrees. Twice the mean (0.57, 2.29, 2.57) would cut each of them;
    // slants below 5 degrees pass whatever the mean.
    struct CCase {
        double Across;
        bool Kept;
    };
    for(const CCase& c : {CCase{2, true}, CCase{8, true}, CCase{9, false}}) {
        const std::vector<CFloatSegment> segments{
            segment(10, 0, 10, 100), segment(50, 0, 50, 100), segment(90, 5, 90, 105), segment(130, 0, 130 + c.Across, 100)};
        EXPECT_EQ(FilterBySlant(segments, CFPoint(0, 1)).size(), c.Kept ? 4u : 3u) << c.Across;
        // The same turned a quarter: flat rulings against (1, 0).
        std::vector<CFloatSegment> flat;
        for(const CFloatSegment& s : segments) {
            flat.emplace_back(CFPoint(s.first.y, s.first.x), CFPoint(s.second.y, s.second.x));
        }
        EXPECT_EQ(FilterBySlant(flat, CFPoint(1, 0)).size(), c.Kept ? 4u : 3u) << c.Across;
    }
}

TEST(SeparatorLines, GroupingComparesWithTheSeedOnly)
{
    // b lies 5.0 from the seed a and joins it; c lies 5.0 from b but 10
    // from a, so it seeds a line of its own.
    const std::vector<CFloatSegment> segments{
        segment(0, 0, 0, 100), segment(5, 0, 5, 100), segment(10, 0, 10, 100)};
    const std::vector<CSeparatorLine> lines = GroupSeparators(segments, true, 5.0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Segments.size(), 2u);
    EXPECT_EQ(lines[1].Segments.size(), 1u);
    EXPECT_EQ(lines[1].Start, CFPoint(10, 0));
    EXPECT_EQ(lines[1].End, CFPoint(10, 100));
}

TEST(SeparatorLines, GroupedLineEndsAreTheExtremeEnds)
{
    // Two collinear pieces of a flat line, the second given right to left;
    // the first piece is one of its own, ends as given.
    const std::vector<CFloatSegment> flat{segment(0, 50, 40, 50), segment(80, 51, 43, 50)};
    const std::vector<CSeparatorLine> lines = GroupSeparators(flat, false, 5.0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Start, CFPoint(0, 50));
    EXPECT_EQ(lines[0].End, CFPoint(80, 51));
    EXPECT_DOUBLE_EQ(lines[0].Length, std::hypot(80.0, 1.0));
    const std::vector<CSeparatorLine> single = GroupSeparators({segment(9, 5, 1, 5)}, false, 5.0);
    EXPECT_EQ(single[0].Start, CFPoint(9, 5));
}

// A grid of three vertical and two horizontal lines, and a short vertical
// stub whose crossing lies at its end.
struct CGrid {
    std::vector<CSeparatorLine> Steep;
    std::vector<CSeparatorLine> Flat;
};

CGrid gridWithStub()
{
    CGrid grid;
    grid.Steep = GroupSeparators({segment(100, 95, 100, 305), segment(200, 95, 200, 305), segment(300, 95, 300, 305),
                                     segment(250, 97, 250, 130)},
        true, 5.0);
    grid.Flat = GroupSeparators({segment(95, 100, 305, 100), segment(95, 300, 305, 300)}, false, 5.0);
    return grid;
}

TEST(SeparatorLines, CrossingsOfEveryPairOfSegments)
{
    const CGrid grid = gridWithStub();
    const std::vector<CFPoint> crossings = FindCrossings(grid.Steep, grid.Flat);
    ASSERT_EQ(crossings.size(), 7u);
    EXPECT_EQ(countNear({crossings[0]}, CFPoint(100, 100)), 1);
    EXPECT_EQ(countNear({crossings[1]}, CFPoint(100, 300)), 1);
    EXPECT_EQ(countNear({crossings[6]}, CFPoint(250, 100)), 1);
}

TEST(SeparatorLines, ShortStubWithItsCrossingsAtOneEndIsIgnored)
{
    const CGrid grid = gridWithStub();
    const std::vector<CFPoint> crossings = FindCrossings(grid.Steep, grid.Flat);
    const std::vector<CFPoint> steep = FindIntersectionCandidates(grid.Steep, crossings, 10.0);
    EXPECT_EQ(steep.size(), 6u);
    EXPECT_EQ(countNear(steep, CFPoint(250, 100)), 0);
    // The stub's candidate stays among the flat line's candidates, but with
    // no steep seed near it no key point comes of it.
    const std::vector<CFPoint> flat = FindIntersectionCandidates(grid.Flat, crossings, 10.0);
    EXPECT_EQ(countNear(flat, CFPoint(250, 100)), 1);
    const std::vector<CFPoint> points = ClusterIntersections(steep, flat, 10.0);
    EXPECT_EQ(points.size(), 6u);
    EXPECT_EQ(countNear(points, CFPoint(250, 100)), 0);
}

TEST(SeparatorLines, TheEndZoneOfAShortStubIncludesTenPixels)
{
    // The stub's one crossing (256, 100) lies 10 (or 11) pixels below its
    // start: within the end zone of 10 it is ignored, beyond it contributes.
    // (Halves and quarters of the segments: the crossing is exact.)
    struct CCase {
        double StubStart;
        bool Contributes;
    };
    for(const CCase& c : {CCase{90, false}, CCase{89, true}}) {
        const std::vector<CSeparatorLine> steep = GroupSeparators(
            {segment(100, 0, 100, 400), segment(200, 0, 200, 400), segment(256, c.StubStart, 256, 130)}, true, 5.0);
        const std::vector<CSeparatorLine> flat = GroupSeparators({segment(0, 100, 512, 100)}, false, 5.0);
        const std::vector<CFPoint> crossings = FindCrossings(steep, flat);
        ASSERT_EQ(countNear(crossings, CFPoint(256, 100)), 1);
        const std::vector<CFPoint> candidates = FindIntersectionCandidates(steep, crossings, 10.0);
        EXPECT_EQ(countNear(candidates, CFPoint(256, 100)), c.Contributes ? 1 : 0) << c.StubStart;
    }
}

TEST(SeparatorLines, ACrossingLiesOnALineWithinASquaredDistanceOf1e16)
{
    // A long vertical line and points beside its middle: 7e-9 away (squared
    // 4.9e-17) counts as on it, 1.1e-8 away (squared 1.21e-16) does not.
    const std::vector<CSeparatorLine> lines = GroupSeparators({segment(100, 0, 100, 400)}, true, 5.0);
    const std::vector<CFPoint> candidates =
        FindIntersectionCandidates(lines, {CFPoint(100 + 7e-9, 200), CFPoint(100 + 1.1e-8, 300)}, 10.0);
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].y, 200);
}

TEST(SeparatorLines, ShortStubCrossingLinesNearBothEndsContributes)
{
    // A stub from y = 95 to 305 is not short here: shorten the other lines'
    // mean by adding a long one, and let the stub cross both flat lines.
    std::vector<CSeparatorLine> steep = GroupSeparators(
        {segment(100, 0, 100, 1000), segment(150, 95, 150, 305)}, true, 5.0);
    const std::vector<CSeparatorLine> flat =
        GroupSeparators({segment(95, 100, 305, 100), segment(95, 300, 305, 300)}, false, 5.0);
    const std::vector<CFPoint> crossings = FindCrossings(steep, flat);
    const std::vector<CFPoint> candidates = FindIntersectionCandidates(steep, crossings, 10.0);
    EXPECT_EQ(countNear(candidates, CFPoint(150, 100)), 1);
    EXPECT_EQ(countNear(candidates, CFPoint(150, 300)), 1);
}

TEST(SeparatorLines, NearbyCandidatesMergeIntoTheirMean)
{
    const std::vector<CFPoint> steep{CFPoint(100, 100), CFPoint(100, 100), CFPoint(104, 100), CFPoint(300, 300)};
    const std::vector<CFPoint> flat{CFPoint(102, 103), CFPoint(200, 200), CFPoint(309, 300)};
    const std::vector<CFPoint> points = ClusterIntersections(steep, flat, 10.0);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_DOUBLE_EQ(points[0].x, 101.5);
    EXPECT_DOUBLE_EQ(points[0].y, 100.75);
    EXPECT_EQ(points[1], CFPoint(304.5, 300));
    // A lone steep candidate gives nothing, and flat ones seed nothing.
    EXPECT_TRUE(ClusterIntersections({CFPoint(5, 5)}, {CFPoint(50, 50)}, 10.0).empty());
}

} // namespace
