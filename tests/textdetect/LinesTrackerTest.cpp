// The lines tracker end to end: detected word objects joined into text lines.
#include "SyntheticWords.h"
#include "support/ErrorChecks.h"
#include "textdetect/LinesTracker.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

using namespace Image;
using namespace LinesTrackerTest;

namespace {

using TWords = std::vector<BObj::CPtr<IDetectedObject>>;
using TLines = std::vector<std::vector<int>>;

const double Degree = std::numbers::pi / 180;

TLines Track(const TWords& words, const CLinesTrackerParams& params = {},
             const BObj::CArray<Zentrope::Geometry::CPolyline>& guides = {})
{
    const BObj::CPtr<ILineTracker> tracker = BObj::CreateObject<ILineTracker>(LineTrackerClassName);
    EXPECT_NE(nullptr, tracker);
    BObj::CArray<BObj::CArray<int>> lines;
    tracker->Track(params, *Collection(words), lines, guides);
    TLines result;
    for(const auto& line : lines) {
        result.emplace_back(line.begin(), line.end());
    }
    return result;
}

// The lines with their positions sorted, in order of their first position.
TLines Sorted(TLines lines)
{
    for(auto& line : lines) {
        std::sort(line.begin(), line.end());
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A row of words from x = 20 to about `right` around the y, each word
// following the curve y + bend * (x - middle)^2 when bent.
void AddRow(TWords& words, TLines& expected, double y, double right, double bendDegrees = 0)
{
    const double middle = (20 + right) / 2;
    // The curve turns by bendDegrees at the row's ends.
    const double radius = bendDegrees > 0 ? (right - middle) / std::tan(bendDegrees * Degree) : 0;
    expected.emplace_back();
    int k = 0;
    for(double x = 20; x < right;) {
        const double length = 40 + 20 * (k++ % 4);
        const double cx = x + length / 2;
        const double offset = cx - middle;
        const double cy = radius > 0 ? y + offset * offset / (2 * radius) : y;
        const double angle = radius > 0 ? std::atan(offset / radius) : 0;
        expected.back().push_back(static_cast<int>(words.size()));
        words.push_back(TurnedWord(cx, cy, length, 20, angle));
        x += length + 12;
    }
}

} // namespace

TEST(LinesTrackerTest, RowsOfWordsBecomeOneLineEach)
{
    // Three rows, the middle one bent by 4 degrees at its ends, and a column
    // of three words turned by 90 degrees beside them.
    TWords words;
    TLines expected;
    AddRow(words, expected, 40, 820);
    AddRow(words, expected, 90, 820, 4);
    AddRow(words, expected, 140, 820);
    expected.emplace_back();
    for(const double cy : {40, 110, 180}) {
        expected.back().push_back(static_cast<int>(words.size()));
        words.push_back(TurnedWord(900, cy, 60, 20, 90 * Degree));
    }
    // Guide polylines along the straight rows add evidence and are never part of a line.
    BObj::CArray<Zentrope::Geometry::CPolyline> guides;
    guides.Add(Zentrope::Geometry::CPolyline{{20, 40}, {420, 40}, {820, 40}});
    guides.Add(Zentrope::Geometry::CPolyline{{20, 140}, {820, 140}});
    for(const bool bridges : {false, true}) {
        CLinesTrackerParams params;
        params.RebuildWithBridges = bridges;
        const TLines lines = Track(words, params, bridges ? guides : BObj::CArray<Zentrope::Geometry::CPolyline>{});
        EXPECT_EQ(Sorted(expected), Sorted(lines)) << "bridges " << bridges;
        // The rows of the main direction come before the column across it.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(expected.back(), Sorted({lines.back()})[0]);
    }
}

TEST(LinesTrackerTest, ObjectsWithoutDirectionAreOneLineEach)
{
    const TWords words = {WordWithoutDirection(0, 0, 50, 20), WordWithoutDirection(60, 0, 110, 20),
                          WordWithoutDirection(0, 40, 50, 60)};
    EXPECT_EQ((TLines{{0}, {1}, {2}}), Track(words));
}

TEST(LinesTrackerTest, SingleWordIsALineWhenElongated)
{
    CLinesTrackerParams edgesOnly;
    edgesOnly.MiddleSegmentsWeight = 0;
    EXPECT_EQ((TLines{{0}}), Track({TurnedWord(100, 50, 80, 20, 0)}, edgesOnly));
    // Shorter than twice its height: no segment, no angle map, no line.
    EXPECT_EQ(TLines{}, Track({TurnedWord(100, 50, 30, 20, 0)}, edgesOnly));
    // Neither kind of segment weighed: no lines at all.
    CLinesTrackerParams none;
    none.MiddleSegmentsWeight = 0;
    none.EdgeSegmentsWeight = -1;
    EXPECT_EQ(TLines{}, Track({TurnedWord(100, 50, 80, 20, 0), TurnedWord(200, 50, 80, 20, 0)}, none));
}

TEST(LinesTrackerTest, DominantOrientationLeavesTheOtherGroupOut)
{
    // Two upright words above each other in one column, one horizontal word aside.
    const TWords words = {TurnedWord(300, 100, 80, 20, 0), TurnedWord(50, 60, 80, 20, 90 * Degree),
                          TurnedWord(50, 150, 80, 20, 90 * Degree)};
    CLinesTrackerParams params;
    params.DominantOrientationOnly = true;
    EXPECT_EQ((TLines{{1, 2}}), Sorted(Track(words, params)));
    params.DominantOrientationOnly = false;
    const TLines both = Track(words);
    ASSERT_EQ(2u, both.size());
    EXPECT_EQ((std::vector<int>{1, 2}), Sorted({both[0]})[0]);
    EXPECT_EQ((std::vector<int>{0}), both[1]);
}

TEST(LinesTrackerTest, SettingsOutOfRangeAreRefused)
{
    const TWords words = {TurnedWord(100, 50, 80, 20, 0)};
    const double nan = std::nan("");
    const struct {
        double middle;
        double edge;
        double threshold;
        double factor;
        const char* error;
    } cases[] = {
        {1e-12, 1, 0.3, 1.5, "ERR_LINES_TRACKER_WEIGHT_OUT_OF_RANGE"},
        {1, 2e9, 0.3, 1.5, "ERR_LINES_TRACKER_WEIGHT_OUT_OF_RANGE"},
        {nan, 1, 0.3, 1.5, "ERR_LINES_TRACKER_WEIGHT_OUT_OF_RANGE"},
        {1, 1, -0.1, 1.5, "ERR_LINES_TRACKER_MERGE_OUT_OF_RANGE"},
        {1, 1, nan, 1.5, "ERR_LINES_TRACKER_MERGE_OUT_OF_RANGE"},
        {1, 1, 0.3, HUGE_VAL, "ERR_LINES_TRACKER_MERGE_OUT_OF_RANGE"},
        {-5, 0, 0, 0, ""},
    };
    for(const auto& c : cases) {
        CLinesTrackerParams params;
        params.MiddleSegmentsWeight = c.middle;
        params.EdgeSegmentsWeight = c.edge;
        params.MergeThreshold = c.threshold;
        params.FinalMergeFactor = c.factor;
        EXPECT_EQ(c.error, TestSupport::CheckErrorId([&] { Track(words, params); }))
            << c.middle << " " << c.edge << " " << c.threshold << " " << c.factor;
    }
}

TEST(LinesTrackerTest, BrokenPreconditionsAreInternalErrors)
{
    const CLinesTracker tracker;
    BObj::CArray<BObj::CArray<int>> lines;
    const BObj::CArray<Zentrope::Geometry::CPolyline> guides;
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { tracker.Track({}, *Collection({}), lines, guides); }));
    lines.Add(BObj::CArray<int>{0});
    EXPECT_NE("", TestSupport::InternalErrorSource(
                      [&] { tracker.Track({}, *Collection({TurnedWord(100, 50, 80, 20, 0)}), lines, guides); }));
}

TEST(LinesTrackerTest, PageOfCloseRowsGivesOneLinePerRow)
{
    // Rows 20 apart: their grown quadrangles touch, so the page is one block
    // whose chains are merged across chunks.
    std::vector<int> rowOfWord;
    const TWords words = PageOfWords(150, 1000, &rowOfWord);
    TLines expected(rowOfWord.back() + 1);
    for(int i = 0; i < static_cast<int>(rowOfWord.size()); ++i) {
        expected[rowOfWord[i]].push_back(i);
    }
    EXPECT_EQ(Sorted(expected), Sorted(Track(words)));
}
