// The text-line corrector: vanishing points of text lines, quadrangles
// rebuilt towards them and the two passes that merge lines on one text line.
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "textdetect/TextLineCorrector.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>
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

CSegLinksTextLine LineOf(const BObj::CArray<CSegLinksTextBox>& boxes)
{
    CSegLinksTextLine line;
    line.Boxes = boxes;
    CalculateSegLinksLineGeometry(line, boxes);
    return line;
}

// A horizontal line of square boxes of side 20 from x to x + 20 * count.
CSegLinksTextLine RowOf(double x, double y, int count)
{
    BObj::CArray<CSegLinksTextBox> boxes;
    for(int i = 0; i < count; ++i) {
        boxes.Add(Box(x + 10 + 20 * i, y, 20, 20));
    }
    return LineOf(boxes);
}

// The segment on the ray from p at the angle, between the two distances from p.
CFloatSegment RaySegment(const CFPoint& p, double angle, double near, double far)
{
    return CFloatSegment(CFPoint(p.x + far * std::cos(angle), p.y + far * std::sin(angle)),
                         CFPoint(p.x + near * std::cos(angle), p.y + near * std::sin(angle)));
}

const CVanishingPoint Horizontal(1, 0, 0);

void ExpectCorners(const std::array<CFPoint, 4>& expected, const std::array<CFPoint, 4>& actual)
{
    for(std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(expected[i].x, actual[i].x, 1e-9) << i;
        EXPECT_NEAR(expected[i].y, actual[i].y, 1e-9) << i;
    }
}

} // namespace

TEST(TextLineCorrectorTest, ParallelLinesGiveAPointAtInfinity)
{
    const auto image = TestSupport::MakeGrayImage(400, 300, [](int, int) { return 255; });
    const BObj::CArray<CSegLinksTextLine> lines = {RowOf(20, 50, 6), RowOf(40, 100, 8), RowOf(10, 150, 5),
                                                   RowOf(200, 200, 7)};
    BObj::CArray<CVanishingPoint> points;
    FindTextLinesVanishingPoints(image.Ptr(), lines, points);
    ASSERT_EQ(1, points.Size());
    EXPECT_LE(points[0].w, 1e-8);
    EXPECT_NE(0.0, points[0].x);
    EXPECT_EQ(0.0, points[0].y);

    // Found again for a non-empty array, the points are refused.
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { FindTextLinesVanishingPoints(image.Ptr(), lines, points); }));
    BObj::CArray<CVanishingPoint> none;
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { FindTextLinesVanishingPoints(nullptr, lines, none); }));
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { FindTextLinesVanishingPoints(image.Ptr(), {}, none); }));
}

TEST(TextLineCorrectorTest, OneLineGivesNoPointAndStaysAsItIs)
{
    const auto image = TestSupport::MakeGrayImage(400, 300, [](int, int) { return 255; });
    BObj::CArray<CSegLinksTextLine> lines = {LineOf({Box(100, 50, 20, 20, 0.1), Box(120, 52, 20, 20, 0.1)})};
    const std::array<CFPoint, 4> before = lines[0].Quadrangle;
    BObj::CArray<CVanishingPoint> points;
    FindTextLinesVanishingPoints(image.Ptr(), lines, points);
    EXPECT_TRUE(points.IsEmpty());
    CorrectTextLinesByVanishingPoints(image.Ptr(), lines, points);
    ExpectCorners(before, lines[0].Quadrangle);
}

TEST(TextLineCorrectorTest, PointsInsideTheImageOrAmidTheirSegmentsAreRefused)
{
    // Segments on rays that meet at p = (200, 200).
    const CFPoint p(200, 200);
    BObj::CArray<CFloatSegment> left;
    for(const double d : {-0.1, -0.05, 0.0, 0.05, 0.1}) {
        left.Add(RaySegment(p, std::numbers::pi + d, 100, 180));
    }
    BObj::CArray<CFloatSegment> bothSides = left;
    for(const double d : {-0.07, 0.03, 0.08}) {
        bothSides.Add(RaySegment(p, d, 100, 180));
    }
    const struct {
        const char* name;
        int imageWidth;
        const BObj::CArray<CFloatSegment>* segments;
        bool found;
    } cases[] = {
        {"outside the image", 150, &left, true},
        {"inside the image", 400, &left, false},
        {"just right of the last pixel column", 200, &left, true},
        {"on the last pixel column", 202, &left, false},
        {"outside, segments on both sides", 150, &bothSides, false},
    };
    for(const auto& c : cases) {
        BObj::CArray<CVanishingPoint> points;
        FindVanishingPoints(BObj::CRect(0, 0, c.imageWidth, 400), *c.segments, points);
        ASSERT_EQ(c.found ? 1 : 0, points.Size()) << c.name;
        if(c.found) {
            const CFPoint found = points[0].ToPoint();
            EXPECT_NEAR(200, found.x, 1e-6) << c.name;
            EXPECT_NEAR(200, found.y, 1e-6) << c.name;
        }
    }
}

TEST(TextLineCorrectorTest, WhichSegmentsPointToAPoint)
{
    const CFloatSegment segment(CFPoint(0, 0), CFPoint(100, 0));
    const struct {
        CVanishingPoint point;
        bool points;
    } cases[] = {
        {{1, 0, 0}, true},      {{-3, 0, 0}, true},     {{0, 1, 0}, false},    {{300, 20, 1}, true},
        {{300, 100, 1}, false}, {{400, 0, 2}, true},    {{100, 0, 1}, false}, // on an end
        {{50, 0, 1}, false},                                                  // on the middle
    };
    for(const auto& c : cases) {
        EXPECT_EQ(c.points, DoesSegmentPointToVanishingPoint(segment, c.point))
            << c.point.x << " " << c.point.y << " " << c.point.w;
    }
}

TEST(TextLineCorrectorTest, AngularSpanAroundAPoint)
{
    const CFPoint p(0, 0);
    const struct {
        std::vector<double> directions;
        double span;
    } cases[] = {
        {{1.0}, 0},
        {{0, std::numbers::pi / 2}, std::numbers::pi / 2},
        {{std::numbers::pi - 0.1, -std::numbers::pi + 0.1}, 0.2},
        {{0, 2, 4}, 4},
    };
    for(const auto& c : cases) {
        BObj::CArray<CFloatSegment> segments;
        for(const double d : c.directions) {
            segments.Add(RaySegment(p, d, 10, 30));
        }
        EXPECT_NEAR(c.span, GetAngularSpanAroundPoint(segments, CVanishingPoint(0, 0, 1)), 1e-9);
    }
    EXPECT_NE("", TestSupport::InternalErrorSource([] {
                  GetAngularSpanAroundPoint({CFloatSegment(CFPoint(0, 0), CFPoint(1, 0))}, Horizontal);
              }));
}

TEST(TextLineCorrectorTest, CorrectionTurnsTheEdgesTowardsThePoint)
{
    const auto image = TestSupport::MakeGrayImage(400, 300, [](int, int) { return 255; });
    // A 100 x 20 line turned by 0.1 about (100, 50) becomes upright towards
    // the horizontal point at infinity; on both sides the corner of the
    // smaller x sets the edge.
    const double s = std::sin(0.1);
    const double c = std::cos(0.1);
    const double topY = 50 - 10 * c;
    const double bottomY = 50 + 10 * c;
    const double leftX = 100 - 50 * c - 10 * s;
    const double rightX = 100 + 50 * c - 10 * s;
    // A horizontal 100 x 20 line about (100, 50) and a point ahead on its axis.
    const double slope = 10.0 / 900;
    const struct {
        const char* name;
        CSegLinksTextLine line;
        CVanishingPoint point;
        std::array<CFPoint, 4> corners;
        double angle;
    } cases[] = {
        {"turned line, point at infinity", LineOf({Box(100, 50, 100, 20, 0.1)}), Horizontal,
         {CFPoint(leftX, topY), CFPoint(rightX, topY), CFPoint(rightX, bottomY), CFPoint(leftX, bottomY)}, 0},
        {"level line, point ahead", LineOf({Box(100, 50, 100, 20)}), CVanishingPoint(1000, 50, 1),
         {CFPoint(50, 40 - 50 * slope), CFPoint(150, 40 + 50 * slope), CFPoint(150, 60 - 50 * slope),
          CFPoint(50, 60 + 50 * slope)},
         0},
    };
    for(const auto& cs : cases) {
        BObj::CArray<CSegLinksTextLine> lines = {cs.line};
        CorrectTextLinesByVanishingPoints(image.Ptr(), lines, {CVanishingPoint(0, 1, 0), cs.point});
        SCOPED_TRACE(cs.name);
        ExpectCorners(cs.corners, lines[0].Quadrangle);
        EXPECT_NEAR(cs.angle, lines[0].Angle, 1e-7);
        EXPECT_EQ(cs.line.Length, lines[0].Length);
        EXPECT_EQ(cs.line.Thickness, lines[0].Thickness);
        EXPECT_EQ(cs.line.MeanBoxHeight, lines[0].MeanBoxHeight);
    }

    // More than pi/12 from every point's direction: the quadrangle stays.
    BObj::CArray<CSegLinksTextLine> lines = {LineOf({Box(100, 50, 100, 20, 0.3)})};
    const std::array<CFPoint, 4> before = lines[0].Quadrangle;
    CorrectTextLinesByVanishingPoints(image.Ptr(), lines, {Horizontal, CVanishingPoint(0, 1, 0)});
    ExpectCorners(before, lines[0].Quadrangle);
    EXPECT_EQ(0.3, lines[0].Angle);
}

TEST(TextLineCorrectorTest, LinesTurnedEitherWayBeyondTheToleranceAreNotMerged)
{
    // A is level about the origin, B beside it turned by the angle; both
    // point to the one vanishing point (200, -10). Turned clockwise (a
    // negative angle) B lies as far from A's direction as turned the other way.
    const BObj::CArray<CVanishingPoint> points = {CVanishingPoint(200, -10, 1)};
    const CSegLinksTextLine a = LineOf({Box(0, 0, 100, 20)});
    const struct {
        double angle;
        bool merged;
    } cases[] = {{-0.3, false}, {-0.1, true}, {0.1, true}, {0.3, false}};
    for(const auto& c : cases) {
        const CSegLinksTextLine b = LineOf({Box(60, 9, 60, 20, c.angle)});
        EXPECT_EQ(c.merged, CanMergeTextLines(a, b, points)) << c.angle;
    }
}

TEST(TextLineCorrectorTest, TwoPassesJoinFourPiecesIntoOneLine)
{
    const auto image = TestSupport::MakeGrayImage(600, 300, [](int, int) { return 255; });
    // Along one text line: A, B, D, C from left to right, given as A, C, B, D.
    // The first pass joins A with B and C with D; the second the two halves.
    BObj::CArray<CSegLinksTextLine> lines = {RowOf(0, 50, 5), RowOf(400, 50, 5), RowOf(100, 50, 5),
                                             RowOf(200, 50, 10)};
    for(CSegLinksTextLine& line : lines) {
        line.ClassProbabilities = {0.5f, 0.5f};
    }
    MergeTextLines(image.Ptr(), lines, {Horizontal});
    ASSERT_EQ(1, lines.Size());
    ASSERT_EQ(25, lines[0].Boxes.Size());
    std::vector<double> order;
    for(const CSegLinksTextBox& box : lines[0].Boxes) {
        order.push_back(box.Center.x);
    }
    // A's boxes, B's, C's, then D's.
    EXPECT_EQ(10, order[0]);
    EXPECT_EQ(110, order[5]);
    EXPECT_EQ(410, order[10]);
    EXPECT_EQ(210, order[15]);
    EXPECT_TRUE(lines[0].ClassProbabilities.IsEmpty());
    EXPECT_NEAR(500, lines[0].Length, 1e-9);

    // Pieces far apart stay apart and keep what they had.
    BObj::CArray<CSegLinksTextLine> apart = {RowOf(0, 50, 5), RowOf(300, 50, 5)};
    apart[1].ClassProbabilities = {0.25f, 0.75f};
    MergeTextLines(image.Ptr(), apart, {Horizontal});
    ASSERT_EQ(2, apart.Size());
    EXPECT_EQ((BObj::CArray<float>{0.25f, 0.75f}), apart[1].ClassProbabilities);
}
