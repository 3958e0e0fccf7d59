// SegLinks word merging: the pairwise merge test, the records' absorption
// of one another, the overlap test and the whole merging with its reading order.
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "textdetect/SegLinksMergeLine.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using namespace Image;
using Zentrope::Geometry::CFloatSegment;

namespace {

// A w x h rectangle about the centre, turned by the angle.
CSegLinksTextBox Box(double cx, double cy, double w, double h, double angle = 0)
{
    CSegLinksTextBox box;
    box.Polygon = RotateFPolygon(Zentrope::Geometry::CFPolygon(CFloatRect(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2)),
                                 angle, CFPoint(cx, cy));
    box.Center = CFPoint(cx, cy);
    box.Height = h;
    box.Angle = angle;
    return box;
}

// `count` square boxes of side `height` in a row from (x, y) (the row's
// left end, centre height), the row turned by the angle about its centre.
BObj::CArray<CSegLinksTextBox> RowBoxes(double x, double y, int count, double height = 20, double angle = 0)
{
    const double centre = x + count * height / 2;
    BObj::CArray<CSegLinksTextBox> boxes;
    for(int i = 0; i < count; ++i) {
        const double along = x + height / 2 + height * i - centre;
        boxes.Add(Box(centre + along * std::cos(angle), y + along * std::sin(angle), height, height, angle));
    }
    return boxes;
}

CSegLinksMergeLine Row(double x, double y, int count, double height = 20, double angle = 0,
                       const BObj::CArray<float>& classes = {})
{
    return CSegLinksMergeLine(RowBoxes(x, y, count, height, angle), classes);
}

CSegLinksTextLine LineOf(const BObj::CArray<CSegLinksTextBox>& boxes, const BObj::CArray<float>& classes = {})
{
    CSegLinksTextLine line;
    line.Boxes = boxes;
    line.ClassProbabilities = classes;
    CalculateSegLinksLineGeometry(line, boxes);
    return line;
}

void ExpectSegment(const CFloatSegment& expected, const CFloatSegment& actual)
{
    EXPECT_NEAR(expected.first.x, actual.first.x, 1e-9);
    EXPECT_NEAR(expected.first.y, actual.first.y, 1e-9);
    EXPECT_NEAR(expected.second.x, actual.second.x, 1e-9);
    EXPECT_NEAR(expected.second.y, actual.second.y, 1e-9);
}

BObj::CArray<CSegLinksTextLine> Merged(const BObj::CArray<CSegLinksTextLine>& lines)
{
    const auto image = TestSupport::MakeGrayImage(800, 600, [](int, int) { return 255; });
    BObj::CArray<CSegLinksTextLine> result;
    MergeSegLinksWords(CSegLinksMergeWordsParams(), result, lines, image.Ptr());
    return result;
}

std::vector<double> BoxCentresX(const CSegLinksTextLine& line)
{
    std::vector<double> xs;
    for(const CSegLinksTextBox& box : line.Boxes) {
        xs.push_back(std::round(box.Center.x));
    }
    return xs;
}

} // namespace

TEST(SegLinksMergeLineTest, CollinearPiecesMergeWhenClose)
{
    // Height 20, lengths 100 and 60: merged while the centres lie closer
    // than 20 * 2 + 160 / 2 = 120.
    const struct {
        double centreDistance;
        bool merged;
    } cases[] = {{100, true}, {118, true}, {122, false}, {200, false}};
    for(const auto& c : cases) {
        CSegLinksMergeLine a = Row(0, 100, 5);
        const CSegLinksMergeLine b = Row(50 + c.centreDistance - 30, 100, 3);
        EXPECT_EQ(c.merged, TryMergeSegLinksLines(CSegLinksMergeWordsParams(), a, b)) << c.centreDistance;
        EXPECT_EQ(c.merged ? 8 : 5, a.Boxes.Size());
        EXPECT_EQ(c.merged ? 2 : 1, a.MergeCount);
    }
}

TEST(SegLinksMergeLineTest, PiecesOfDifferentHeightsStayApart)
{
    // Thickness 10 against a row of squares: heights within a factor of 1.5 merge.
    const struct {
        double height;
        bool merged;
    } cases[] = {{14, true}, {16, false}, {7, true}, {6, false}};
    for(const auto& c : cases) {
        CSegLinksMergeLine a = Row(0, 50, 10, 10);
        const CSegLinksMergeLine b = Row(104, 50, 5, c.height);
        EXPECT_EQ(c.merged, TryMergeSegLinksLines(CSegLinksMergeWordsParams(), a, b)) << c.height;
    }
}

TEST(SegLinksMergeLineTest, AbsorbingAMergedRecordCountsAllItsRecords)
{
    CSegLinksMergeLine a = Row(0, 100, 5, 20, 0, {0.2f, 0.8f});
    CSegLinksMergeLine b = Row(100, 100, 5, 20, 0, {0.4f, 0.6f});
    b.Absorb(Row(200, 100, 5, 20, 0, {0.5f, 0.5f}), 0, false);
    ASSERT_EQ(2, b.MergeCount);
    a.Absorb(b, 0, false);
    EXPECT_EQ(3, a.MergeCount);
    EXPECT_EQ(15, a.Boxes.Size());
    ASSERT_EQ(2, a.ClassProbabilities.Size());
    EXPECT_NEAR(1.1, a.ClassProbabilities[0], 1e-6);
    EXPECT_NEAR(1.9, a.ClassProbabilities[1], 1e-6);
    EXPECT_NEAR(300, a.Length, 1e-9);
    EXPECT_NEAR(150, a.Center.x, 1e-9);

    // Boxes replaced: one box per record; a record without classes takes zeros first.
    CSegLinksMergeLine c = Row(0, 100, 5);
    c.Absorb(Row(100, 100, 3, 20, 0, {0.25f, 0.75f}), 0, true);
    ASSERT_EQ(2, c.Boxes.Size());
    EXPECT_NEAR(100, c.Boxes[0].Height, 1e-9); // the longer side
    EXPECT_NEAR(50, c.Boxes[0].Center.x, 1e-9);
    EXPECT_NEAR(130, c.Boxes[1].Center.x, 1e-9);
    EXPECT_EQ((BObj::CArray<float>{0.25f, 0.75f}), c.ClassProbabilities);

    CSegLinksMergeLine d = Row(0, 100, 5, 20, 0, {1.0f});
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { d.Absorb(Row(100, 100, 3, 20, 0, {0.5f, 0.5f}), 0, false); }));
    EXPECT_NE("", TestSupport::InternalErrorSource([] { CSegLinksMergeLine({}, {}); }));
}

TEST(SegLinksMergeLineTest, MainAxisAndItsExtension)
{
    ExpectSegment(CFloatSegment(CFPoint(0, 10), CFPoint(100, 10)),
                  GetQuadrangleMainAxis({CFPoint(0, 0), CFPoint(100, 0), CFPoint(100, 20), CFPoint(0, 20)}));
    ExpectSegment(CFloatSegment(CFPoint(10, 0), CFPoint(10, 100)),
                  GetQuadrangleMainAxis({CFPoint(0, 0), CFPoint(20, 0), CFPoint(20, 100), CFPoint(0, 100)}));
    const struct {
        CFloatSegment axis;
        CFloatSegment extended;
    } cases[] = {
        {{CFPoint(0, 0), CFPoint(10, 5)}, {CFPoint(-10, -5), CFPoint(20, 10)}},
        {{CFPoint(10, 5), CFPoint(0, 0)}, {CFPoint(-10, -5), CFPoint(20, 10)}},
        {{CFPoint(0, 5), CFPoint(10, 0)}, {CFPoint(-10, 10), CFPoint(20, -5)}},
        {{CFPoint(5, 0), CFPoint(5, 10)}, {CFPoint(5, -10), CFPoint(5, 20)}},
    };
    for(const auto& c : cases) {
        ExpectSegment(c.extended, ExtendAxisSegment(c.axis));
    }
}

TEST(SegLinksMergeLineTest, OverlapIsMeasuredAgainstTheSmallerPiece)
{
    const CSegLinksMergeLine large = Row(0, 100, 10);
    const struct {
        double x;
        bool overlaps;
    } cases[] = {{188, true}, {180, true}, {192, false}, {60, true}};
    for(const auto& c : cases) {
        // 20 x 20: more than half of it inside up to x = 190.
        const CSegLinksMergeLine small = Row(c.x, 100, 1);
        EXPECT_EQ(c.overlaps, DoSegLinksLinesOverlap(large, small, 0.5)) << c.x;
        EXPECT_EQ(c.overlaps, DoSegLinksLinesOverlap(small, large, 0.5)) << c.x;
    }
}

TEST(SegLinksMergeLineTest, SingleLineComesOutAsItIs)
{
    const BObj::CArray<CSegLinksTextLine> result = Merged({LineOf(RowBoxes(10, 50, 4), {0.5f, 0.5f})});
    ASSERT_EQ(1, result.Size());
    EXPECT_EQ((std::vector<double>{20, 40, 60, 80}), BoxCentresX(result[0]));
    EXPECT_EQ((BObj::CArray<float>{0.5f, 0.5f}), result[0].ClassProbabilities);
    EXPECT_NEAR(80, result[0].Length, 1e-9);
}

TEST(SegLinksMergeLineTest, OnlyPiecesOfFiveBoxesStartAMerge)
{
    // Two pieces of 3 boxes with a gap of 20 stay apart...
    EXPECT_EQ(2, Merged({LineOf(RowBoxes(0, 100, 3)), LineOf(RowBoxes(80, 100, 3))}).Size());
    // ...unless a piece of 5 boxes takes them in.
    const BObj::CArray<CSegLinksTextLine> result =
        Merged({LineOf(RowBoxes(0, 100, 3)), LineOf(RowBoxes(80, 100, 3)), LineOf(RowBoxes(160, 100, 5))});
    ASSERT_EQ(1, result.Size());
    EXPECT_EQ(11, result[0].Boxes.Size());
    EXPECT_NEAR(260, result[0].Length, 1e-9);
}

TEST(SegLinksMergeLineTest, MergedClassProbabilitiesAreMeansOfThePieces)
{
    // Two pieces: the mean of the two.
    BObj::CArray<CSegLinksTextLine> result =
        Merged({LineOf(RowBoxes(0, 100, 5), {0.2f, 0.8f}), LineOf(RowBoxes(120, 100, 3), {0.6f, 0.4f})});
    ASSERT_EQ(1, result.Size());
    ASSERT_EQ(2, result[0].ClassProbabilities.Size());
    EXPECT_NEAR(0.4, result[0].ClassProbabilities[0], 1e-6);
    EXPECT_NEAR(0.6, result[0].ClassProbabilities[1], 1e-6);

    // Four pieces, left to right: S1 (12 boxes), S2 (5), P (one wide box
    // 31 high) and Q (10 boxes 24 high). S1 takes S2; P is too thick for
    // them and Q too far. Q takes P, and then the merged S1 + S2: the result
    // is made of all four, and its probabilities are the mean of all four.
    BObj::CArray<CSegLinksTextBox> wide = {Box(370, 100, 40, 31)};
    result = Merged({LineOf(RowBoxes(0, 100, 12), {0.2f, 0.8f}), LineOf(RowBoxes(240, 100, 5), {0.4f, 0.6f}),
                     LineOf(wide, {1.0f, 0.0f}), LineOf(RowBoxes(395, 100, 10, 24), {0.6f, 0.4f})});
    ASSERT_EQ(1, result.Size());
    EXPECT_EQ(28, result[0].Boxes.Size());
    ASSERT_EQ(2, result[0].ClassProbabilities.Size());
    EXPECT_NEAR(0.55, result[0].ClassProbabilities[0], 1e-6);
    EXPECT_NEAR(0.45, result[0].ClassProbabilities[1], 1e-6);
}

TEST(SegLinksMergeLineTest, PieceOverlappingALargerOneIsDropped)
{
    // Too thick to merge with the row of 10 boxes, and more than half of the
    // row's area lies inside it: dropped, the row stays as it was.
    const CSegLinksTextLine row = LineOf(RowBoxes(0, 100, 10));
    const BObj::CArray<CSegLinksTextLine> result = Merged({LineOf(RowBoxes(20, 100, 5, 32)), row});
    ASSERT_EQ(1, result.Size());
    EXPECT_EQ(BoxCentresX(row), BoxCentresX(result[0]));
    EXPECT_EQ(row.Length, result[0].Length);
    EXPECT_EQ(row.Thickness, result[0].Thickness);
}

TEST(SegLinksMergeLineTest, LinesComeOutInReadingOrder)
{
    // Three pieces on one text line, too far apart to merge, given right to left.
    const BObj::CArray<CSegLinksTextLine> result =
        Merged({LineOf(RowBoxes(400, 100, 5)), LineOf(RowBoxes(200, 100, 5)), LineOf(RowBoxes(0, 100, 5))});
    ASSERT_EQ(3, result.Size());
    EXPECT_EQ(10, BoxCentresX(result[0]).front());
    EXPECT_EQ(210, BoxCentresX(result[1]).front());
    EXPECT_EQ(410, BoxCentresX(result[2]).front());

    // Two text lines, their pieces given out of order: line by line from the top.
    const BObj::CArray<CSegLinksTextLine> twoLines =
        Merged({LineOf(RowBoxes(400, 300, 5)), LineOf(RowBoxes(240, 100, 6)), LineOf(RowBoxes(0, 300, 7)),
                LineOf(RowBoxes(0, 100, 8))});
    ASSERT_EQ(4, twoLines.Size());
    std::vector<std::pair<double, int>> order;
    for(const CSegLinksTextLine& line : twoLines) {
        order.emplace_back(BoxCentresX(line).front(), line.Boxes.Size());
    }
    EXPECT_EQ((std::vector<std::pair<double, int>>{{10, 8}, {250, 6}, {10, 7}, {410, 5}}), order);
}
