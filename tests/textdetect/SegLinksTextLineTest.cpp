// The geometry of SegLinks text lines: direction, quadrangle, length and
// thickness from the segments of a line.
#include "support/ErrorChecks.h"
#include "textdetect/SegLinksTextLine.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

using namespace Image;

namespace {

// A w x h rectangle about the centre, turned by the angle.
CSegLinksTextBox Box(double cx, double cy, double w, double h, double angle = 0)
{
    CSegLinksTextBox box;
    box.Polygon = Zentrope::Geometry::CFPolygon(CFloatRect(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2));
    box.Polygon.Rotate(angle, CFPoint(cx, cy));
    box.Center = CFPoint(cx, cy);
    box.Height = h;
    box.Angle = angle;
    return box;
}

void ExpectPoint(double x, double y, const CFPoint& point)
{
    EXPECT_NEAR(x, point.x, 1e-9);
    EXPECT_NEAR(y, point.y, 1e-9);
}

} // namespace

TEST(SegLinksTextLineTest, EdgeRankLeavesOutTheOutermostFifth)
{
    const struct {
        int boxes;
        int rank;
    } cases[] = {{1, 0}, {2, 0}, {3, 0}, {4, 1}, {8, 1}, {11, 2}, {13, 2}, {16, 3}};
    for(const auto& c : cases) {
        EXPECT_EQ(c.rank, SegLinksEdgeRank(c.boxes)) << c.boxes;
    }
}

TEST(SegLinksTextLineTest, SingleHorizontalBoxGivesItsOwnRectangle)
{
    const BObj::CArray<CSegLinksTextBox> boxes = {Box(50, 20, 40, 10)};
    CSegLinksTextLine line;
    line.Matrix[4] = 7;
    CalculateSegLinksLineGeometry(line, boxes);
    EXPECT_EQ(0.0, line.Angle);
    ExpectPoint(30, 15, line.Quadrangle[0]);
    ExpectPoint(70, 15, line.Quadrangle[1]);
    ExpectPoint(70, 25, line.Quadrangle[2]);
    ExpectPoint(30, 25, line.Quadrangle[3]);
    EXPECT_NEAR(40, line.Length, 1e-9);
    EXPECT_NEAR(10, line.Thickness, 1e-9);
    EXPECT_EQ(10, line.MeanBoxHeight);
    EXPECT_EQ(7, line.Matrix[4]); // the matrices and the boxes are not the geometry's
    EXPECT_TRUE(line.Boxes.IsEmpty());
}

TEST(SegLinksTextLineTest, TopAndBottomSkipTheOutermostBoxesWhileEndsTakeTheExtremes)
{
    // Four boxes side by side: k = 1, so the second highest top and the second lowest bottom.
    const BObj::CArray<CSegLinksTextBox> fourBoxes = {Box(10, 20, 20, 30), Box(30, 20, 20, 10), Box(50, 20, 20, 14),
                                                      Box(70, 20, 20, 18)};
    const std::array<CFPoint, 4> quadrangle = GetSegLinksLineQuadrangle(fourBoxes, 0);
    ExpectPoint(0, 11, quadrangle[0]);
    ExpectPoint(80, 11, quadrangle[1]);
    ExpectPoint(80, 29, quadrangle[2]);
    ExpectPoint(0, 29, quadrangle[3]);

    // Three boxes: k = 0, the extremes.
    const BObj::CArray<CSegLinksTextBox> threeBoxes = {Box(10, 20, 20, 30), Box(30, 20, 20, 10), Box(50, 20, 20, 14)};
    const std::array<CFPoint, 4> extremes = GetSegLinksLineQuadrangle(threeBoxes, 0);
    ExpectPoint(0, 5, extremes[0]);
    ExpectPoint(60, 35, extremes[2]);
}

TEST(SegLinksTextLineTest, SlantedLineIsMeasuredInItsOwnFrame)
{
    // One 40 x 10 box turned by 0.5 radians: the same length and thickness as upright.
    const double angle = 0.5;
    const BObj::CArray<CSegLinksTextBox> boxes = {Box(100, 100, 40, 10, angle)};
    CSegLinksDetectedLine line;
    CalculateSegLinksLineGeometry(line, boxes);
    EXPECT_NEAR(angle, line.Angle, 1e-12);
    EXPECT_NEAR(40, line.Length, 1e-9);
    EXPECT_NEAR(10, line.Thickness, 1e-9);
    // Left-top in the line's frame: the corner (-20, -5) from the centre, turned.
    ExpectPoint(100 - 20 * std::cos(angle) + 5 * std::sin(angle), 100 - 20 * std::sin(angle) - 5 * std::cos(angle),
                line.Quadrangle[0]);
}

TEST(SegLinksTextLineTest, CircularMeanOfTheBoxAngles)
{
    const double pi = std::numbers::pi;
    const struct {
        double first;
        double second;
        double direction;
    } cases[] = {{0.1, -0.1, 0.0}, {pi - 0.1, -pi + 0.1, pi}, {0.2, 0.4, 0.3}};
    for(const auto& c : cases) {
        const BObj::CArray<CSegLinksTextBox> boxes = {Box(0, 0, 20, 10, c.first), Box(25, 0, 20, 10, c.second)};
        CSegLinksDetectedLine line;
        CalculateSegLinksLineGeometry(line, boxes);
        // At +-pi the mean is pi or -pi, never 0.
        EXPECT_NEAR(c.direction, std::fabs(line.Angle), 1e-9) << c.first;
    }
}

TEST(SegLinksTextLineTest, TwoBoxesAreNeverElongatedEvenFarApart)
{
    const BObj::CArray<CSegLinksTextBox> boxes = {Box(0, 0, 20, 10, 0.05), Box(300, 300, 20, 10, 0.15)};
    EXPECT_FALSE(IsElongatedSegLinksLine(boxes));
    CSegLinksDetectedLine line;
    CalculateSegLinksLineGeometry(line, boxes);
    EXPECT_NEAR(0.1, line.Angle, 1e-9);
}

TEST(SegLinksTextLineTest, ElongatedLineFollowsItsCentresWhateverTheBoxAngles)
{
    // Three boxes 10 high, centres 30 apart along a line at 0.3 radians; the boxes claim 1.2.
    const double direction = 0.3;
    BObj::CArray<CSegLinksTextBox> boxes;
    for(int i = -1; i <= 1; ++i) {
        boxes.Add(Box(100 + 30 * i * std::cos(direction), 50 + 30 * i * std::sin(direction), 20, 10, 1.2));
    }
    EXPECT_TRUE(IsElongatedSegLinksLine(boxes));
    CSegLinksDetectedLine line;
    CalculateSegLinksLineGeometry(line, boxes);
    // The regression line's direction, in either sense.
    const double off = std::remainder(line.Angle - direction, std::numbers::pi);
    EXPECT_NEAR(0, off, 1e-9) << line.Angle;

    // Centres closer than the mean height: not elongated.
    const BObj::CArray<CSegLinksTextBox> close = {Box(0, 0, 8, 10), Box(4, 0, 8, 10), Box(8, 0, 8, 10)};
    EXPECT_FALSE(IsElongatedSegLinksLine(close));
}

TEST(SegLinksTextLineTest, RotatedPolygonIsACopy)
{
    const Zentrope::Geometry::CFPolygon square(CFloatRect(0, 0, 2, 2));
    const Zentrope::Geometry::CFPolygon turned = RotateFPolygon(square, std::numbers::pi / 2, CFPoint(0, 0));
    ExpectPoint(0, 0, turned.GetPoints()[0]);
    ExpectPoint(0, 2, turned.GetPoints()[1]);
    ExpectPoint(-2, 2, turned.GetPoints()[2]);
    EXPECT_NEAR(-2, turned.GetBoundingRect().left, 1e-9);
    ExpectPoint(2, 0, square.GetPoints()[1]);
    EXPECT_EQ(2, square.GetBoundingRect().right);
}

TEST(SegLinksTextLineTest, NoBoxIsAnInternalError)
{
    const BObj::CArray<CSegLinksTextBox> none;
    CSegLinksDetectedLine line;
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { GetSegLinksMeanBoxHeight(none); }));
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { GetSegLinksLineQuadrangle(none, 0); }));
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { CalculateSegLinksLineGeometry(line, none); }));
    EXPECT_FALSE(IsElongatedSegLinksLine(none));
}
