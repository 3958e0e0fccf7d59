// The line finder on drawn tables and the vanishing-point finder on drawn
// converging lines.
#include "GeometryTestSupport.h"
#include "image/SettingErrors.h"
#include "image/LineFinder.h"
#include <opencv2/imgproc.hpp>
#include <cmath>

namespace {

using namespace ImageTest;
using Image::CFloatPoint;
using Image::IFoundLine;

// Ends are in OpenCV's drawing coordinates, where whole numbers are pixel centres. The found lines
// have pixel centres at halves, so an end has to be moved by 0.5 before the two are compared, as
// matching does.
struct CDrawnLine {
    cv::Point A;
    cv::Point B;
};

// Gives the undirected angle in degrees, counterclockwise on the screen, so that swapping the ends
// of a slanted line changes nothing.
double angleOf(const CFloatPoint& a, const CFloatPoint& b)
{
    // Rows grow downwards, hence a.y - b.y. From (0, 0) to (100, 100) atan2 gives -45, which
    // becomes 135; with the ends swapped it gives 135 at once. A horizontal line may come out as 0
    // or as 180, and angleDifference treats the two as equal.
    double degrees = std::atan2(a.y - b.y, b.x - a.x) * 180 / CV_PI;
    return degrees < 0 ? degrees + 180 : degrees;
}

// Expects both angles within 0 to 180, as angleOf returns them; outside that range 180 - d could
// turn negative.
double angleDifference(double a, double b)
{
    // Directions wrap around at 180: for 179 and 1, d is 178 and the result is min(178, 2) = 2.
    const double d = std::fabs(a - b);
    return std::min(d, 180 - d);
}

// Searches the whole image with a new finder on each call, so nothing of an earlier search can
// affect the result. The test of repeated searches uses it as its reference for that reason.
BObj::CArray<CPtr<IFoundLine>> findLines(Image::IImage* image, Image::ILineFinderNewParams* params, int mode)
{
    const CPtr<Image::ILineFinderNew> finder = BObj::CreateObject<Image::ILineFinderNew>(u"Image.LineFinderNew");
    finder->SetParams(params);
    finder->Find(image, &mode, nullptr);
    BObj::CArray<CPtr<IFoundLine>> lines;
    finder->GetLines(lines);
    // Every search made through this helper also checks that the count and the returned array
    // agree.
    EXPECT_EQ(lines.Size(), finder->GetLinesCount());
    return lines;
}

// The distance of the point from the line through the found line.
double acrossDistance(const IFoundLine& line, const CFloatPoint& p)
{
    const CFloatPoint a = line.GetFirst();
    const CFloatPoint b = line.GetSecond();
    // The cross product is the length of the line times the height of the point above it, so
    // dividing by the length leaves the height. It measures to the endless line: a point far
    // beyond an end still gets 0 if it lies in the same direction. The line must not have zero
    // length.
    return std::fabs((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / line.GetLength();
}

// The found line that matches the drawn one: both drawn ends (pixel centres)
// within the distance across it, its direction within the angle, its ends
// within `reach` of the drawn ends (a crossing rule hides where a rule ends).
const IFoundLine* matching(const BObj::CArray<CPtr<IFoundLine>>& lines, const CDrawnLine& drawn, double distance,
    double degrees, double reach = 3.0)
{
    // A drawn end (40, 50) is the centre of its pixel, which is (40.5, 50.5) in the coordinates of
    // the found lines.
    const CFloatPoint a{drawn.A.x + 0.5, drawn.A.y + 0.5};
    const CFloatPoint b{drawn.B.x + 0.5, drawn.B.y + 0.5};
    for(const CPtr<IFoundLine>& line : lines) {
        // The distances across and the angle place the line but say nothing of its extent.
        // GetDistance measures to the piece between the ends, so a line that stops more than
        // `reach` short of a drawn end fails. A line that runs on past the drawn ends still
        // passes.
        if(acrossDistance(*line, a) <= distance && acrossDistance(*line, b) <= distance
            && angleDifference(line->GetAngle(), angleOf(a, b)) <= degrees
            && line->GetDistance(a) <= reach && line->GetDistance(b) <= reach) {
            // The first match wins. The plain pointer does not own the line, so the array passed
            // in has to outlive its use.
            return line.Ptr();
        }
    }
    return nullptr;
}

// Each call makes a new object, so a test can change its settings without touching those of
// another.
CPtr<Image::ILineFinderNewParams> tableParams()
{
    const CPtr<Image::ILineFinderNewParams> params =
        BObj::CreateObject<Image::ILineFinderNewParams>(u"Image.LineFinderNewParams");
    const double scale = 1.0;
    params->SetScale(&scale);
    params->SetMinLength(20);
    // Pieces up to 8 apart may be joined, which is enough to bridge the gap that a crossing rule
    // of about 3 pixels cuts into a line.
    params->SetMergeGap(8);
    params->SetMergeOffset(2);
    params->SetMergeAngle(2);
    return params;
}

// Four level rules, four upright ones and a slanted one must come back as exactly nine strokes, so
// a rule cut in two at a crossing would show in the count as well as in the matching.
TEST(LineFinder, FindsTheRulesOfADrawnTable)
{
    cv::Mat page(300, 420, CV_8UC1, cv::Scalar(255));
    std::vector<CDrawnLine> drawn;
    for(int y : {50, 120, 190, 260}) {
        drawn.push_back({{40, y}, {370, y}});
    }
    for(int x : {40, 150, 260, 370}) {
        drawn.push_back({{x, 50}, {x, 260}});
    }
    for(const CDrawnLine& line : drawn) {
        cv::line(page, line.A, line.B, cv::Scalar(0), 2);
    }
    // A slanted rule above the table, drawn smooth.
    drawn.push_back({{30, 15}, {390, 34}});
    // The slanted rule joins the list after the loop above, so it is drawn once and smoothly, yet
    // is counted and matched with the others. It falls 19 over 360, about 3 degrees, and stays
    // clear of the table's top rule at y = 50.
    cv::line(page, drawn.back().A, drawn.back().B, cv::Scalar(0), 2, cv::LINE_AA);
    const CPtr<Image::IImage> image = GrayFromBrightness(page);
    const BObj::CArray<CPtr<IFoundLine>> strokes = findLines(image.Ptr(), tableParams().Ptr(), Image::LFM_Strokes);
    EXPECT_EQ(strokes.Size(), static_cast<int>(drawn.size()));
    for(const CDrawnLine& line : drawn) {
        const IFoundLine* found = matching(strokes, line, 1.0, 0.5);
        // Stops the test here, since the lines below use the pointer; the message names the drawn
        // rule that was missed.
        ASSERT_NE(found, nullptr) << line.A.x << "," << line.A.y << " - " << line.B.x << "," << line.B.y;
        EXPECT_TRUE(found->IsStroke());
        // OpenCV's thickness of 2 is expected to measure about 3 pixels, with one pixel of slack
        // for the smooth rule and the plain ones alike.
        EXPECT_NEAR(found->GetWidth(), 3.0, 1.0);
        EXPECT_GT(found->GetContrast(), 100);
    }
    // The points run from the first end to the second through the joined pieces.
    const IFoundLine* rule = matching(strokes, drawn[1], 1.0, 0.5);
    BObj::CArray<CFloatPoint> points;
    rule->GetPoints(points);
    EXPECT_EQ(points.Size(), rule->GetPointsCount());
    // This is the rule at y = 120, which the uprights at x = 150 and 260 cross on its way, so its
    // line is joined from several pieces.
    EXPECT_GT(rule->GetPiecesCount(), 1);
    // Compared exactly: the outermost points are the ends of the line themselves, not values
    // computed anew.
    EXPECT_EQ(points.First().x, rule->GetFirst().x);
    EXPECT_EQ(points.Last().x, rule->GetSecond().x);

    // As edges, every rule gives its two sides half its width from its centre.
    const BObj::CArray<CPtr<IFoundLine>> edges = findLines(image.Ptr(), tableParams().Ptr(), Image::LFM_Edges);
    // A lower bound of 18, two sides for each of the nine rules; further edges are allowed.
    EXPECT_GE(edges.Size(), 2 * static_cast<int>(drawn.size()));
    // The sides lie about 1.5 from the centre line at y = 50.5, beyond the 1.0 allowed across, so
    // no edge may match the rule itself. The next check moves the drawn line up to row 49, centre
    // 49.5, which is within reach of the upper side at about 49.
    EXPECT_EQ(matching(edges, drawn[0], 1.0, 0.5), nullptr);
    EXPECT_NE(matching(edges, CDrawnLine{{40, 49}, {370, 49}}, 1.0, 0.5), nullptr);
    for(const CPtr<IFoundLine>& edge : edges) {
        EXPECT_FALSE(edge->IsStroke());
    }
}

// The ends of every found line, in order.
std::vector<double> endsOf(const BObj::CArray<CPtr<IFoundLine>>& lines)
{
    // Four numbers for each line, in the order the finder gives them. Comparing two such lists
    // with == demands the same lines in the same order with identical coordinates, without any
    // tolerance.
    std::vector<double> ends;
    for(const CPtr<IFoundLine>& line : lines) {
        ends.insert(ends.end(), {line->GetFirst().x, line->GetFirst().y, line->GetSecond().x, line->GetSecond().y});
    }
    return ends;
}

TEST(LineFinder, OneFinderSearchesImagesAndSettingsInTurnAsFreshOnes)
{
    // Two drawn pages of different sizes and a change of scale between the
    // searches: a finder used again finds what a new finder finds.
    cv::Mat wide(220, 400, CV_8UC1, cv::Scalar(255));
    cv::line(wide, {30, 40}, {360, 60}, cv::Scalar(0), 2, cv::LINE_AA);
    cv::rectangle(wide, {60, 90}, {300, 180}, cv::Scalar(0), 2);
    cv::Mat tall(330, 180, CV_8UC1, cv::Scalar(255));
    cv::line(tall, {20, 300}, {150, 20}, cv::Scalar(0), 2, cv::LINE_AA);
    cv::rectangle(tall, {30, 60}, {140, 250}, cv::Scalar(0), 2);
    const CPtr<Image::IImage> images[] = {GrayFromBrightness(wide), GrayFromBrightness(tall), GrayFromBrightness(wide)};
    const CPtr<Image::ILineFinderNewParams> params = tableParams();
    const CPtr<Image::ILineFinderNew> finder = BObj::CreateObject<Image::ILineFinderNew>(u"Image.LineFinderNew");
    finder->SetParams(params.Ptr());
    for(int i = 0; i < 3; ++i) {
        // The last search returns to the wide page at half the scale, so both the size and the
        // scale differ from the search before. The params are changed after SetParams and not set
        // again: the finder has to read the current values of the object it was given.
        if(i == 2) {
            const double scale = 0.5;
            params->SetScale(&scale);
        }
        const int mode = Image::LFM_EdgesAndStrokes;
        finder->Find(images[i].Ptr(), &mode, nullptr);
        BObj::CArray<CPtr<IFoundLine>> again;
        finder->GetLines(again);
        const BObj::CArray<CPtr<IFoundLine>> fresh = findLines(images[i].Ptr(), params.Ptr(), mode);
        // Two empty results would compare equal below, so the pages must yield lines at all.
        EXPECT_FALSE(fresh.IsEmpty()) << i;
        EXPECT_EQ(endsOf(again), endsOf(fresh)) << i;
    }
}

// The settings build up on one params object, so the order of the steps matters: the counts 4, 3,
// 2, 2 and 1 each include the limits set before.
TEST(LineFinder, SettingsFilterTheLines)
{
    cv::Mat page(200, 200, CV_8UC1, cv::Scalar(255));
    cv::line(page, {20, 40}, {180, 40}, cv::Scalar(0), 2);
    cv::line(page, {100, 60}, {110, 190}, cv::Scalar(0), 2, cv::LINE_AA);
    cv::line(page, {20, 100}, {60, 100}, cv::Scalar(0), 2);
    // A faint rule: 40 gray levels of contrast.
    cv::line(page, {20, 160}, {80, 160}, cv::Scalar(215), 2);
    const CPtr<Image::IImage> image = GrayFromBrightness(page);

    const CPtr<Image::ILineFinderNewParams> params = tableParams();
    EXPECT_EQ(findLines(image.Ptr(), params.Ptr(), Image::LFM_Strokes).Size(), 4);
    // The rules are about 160, 130, 40 and 60 long; a limit of 50 drops the one at y = 100.
    params->SetMinLength(50);
    EXPECT_EQ(findLines(image.Ptr(), params.Ptr(), Image::LFM_Strokes).Size(), 3);
    // The rule of brightness 215 on 255 has a contrast of 40 at most and goes; the black ones
    // stay.
    const double contrast = 100;
    params->SetMinContrast(&contrast);
    EXPECT_EQ(findLines(image.Ptr(), params.Ptr(), Image::LFM_Strokes).Size(), 2);
    // The steep rule leans 4.4 degrees from the vertical.
    params->SetFlatSlantLimit(10);
    params->SetSteepSlantLimit(5);
    EXPECT_EQ(findLines(image.Ptr(), params.Ptr(), Image::LFM_Strokes).Size(), 2);
    // The lean is atan(10 / 130) = 4.4 degrees, so a limit of 5 keeps the steep rule and 4 drops
    // it, leaving the level one.
    params->SetSteepSlantLimit(4);
    const BObj::CArray<CPtr<IFoundLine>> flat = findLines(image.Ptr(), params.Ptr(), Image::LFM_Strokes);
    ASSERT_EQ(flat.Size(), 1);
    BObj::CPoint first;
    BObj::CPoint second;
    flat[0]->GetEnds(first, second);
    // Row 40 has its centre at 40.5, which rounds to 41 in whole coordinates.
    EXPECT_NEAR(first.y, 41, 1);
    EXPECT_LT(first.x, second.x);

    // A region keeps the lines whose middle it holds.
    params->SetFlatSlantLimit(90);
    // Limits of 90 let every slant through again, while the minimum length and contrast stay in
    // force.
    params->SetSteepSlantLimit(90);
    const CPtr<Image::IRegion> region = BObj::CreateObject<Image::IRegion>(u"Image.Region");
    // The steep rule runs from y = 60 to 190, far out of this rectangle at both ends, but its
    // middle near (105.5, 125.5) is inside. The middles of the other rules are outside.
    region->SetRect(BObj::CRect(95, 100, 115, 150));
    const CPtr<Image::ILineFinderNew> finder = BObj::CreateObject<Image::ILineFinderNew>(u"Image.LineFinderNew");
    finder->SetParams(params.Ptr());
    const int mode = Image::LFM_EdgesAndStrokes;
    finder->Find(image.Ptr(), &mode, region.Ptr());
    ASSERT_EQ(finder->GetLinesCount(), 1);
    EXPECT_EQ(finder->GetParams().Ptr(), params.Ptr());

    // The gradient level counted down from 255: the faint rule needs a bound below 40.
    const CPtr<Image::ILineFinderNewParams> levels = tableParams();
    // A bound of 60 is above the faint rule's step of 40 and loses it; the bound of 10 further
    // down finds it. These params are new, so the short rule counts again.
    levels->SetGradientLevel(255 - 60);
    EXPECT_EQ(findLines(image.Ptr(), levels.Ptr(), Image::LFM_Strokes).Size(), 3);
    levels->SetGradientLevel(255 - 10);
    EXPECT_EQ(findLines(image.Ptr(), levels.Ptr(), Image::LFM_Strokes).Size(), 4);

    // An unknown mode fails with another error type than an unusable image, be it null or
    // black-and-white.
    const int badMode = 3;
    EXPECT_THROW(finder->Find(image.Ptr(), &badMode, nullptr), BObj::CCheckError);
    EXPECT_THROW(finder->Find(nullptr, &mode, nullptr), BObj::CInternalError);
    EXPECT_THROW(finder->Find(MakeBlackWhiteImage({"#."}).Ptr(), &mode, nullptr), BObj::CInternalError);
}

// Lines from the left side towards a point far to the right (pixel centres
// at whole values, as OpenCV draws).
cv::Mat convergingLines(const cv::Point2d& point, int count)
{
    cv::Mat page(300, 400, CV_8UC1, cv::Scalar(255));
    for(int i = 0; i < count; ++i) {
        // Spreads the starts evenly from y = 20 to 280 at x = 20, so count must be at least 2.
        const cv::Point2d start(20, 20 + i * 260.0 / (count - 1));
        const cv::Point2d way = point - start;
        // Ends each line at x = 360, whatever its slope. For the point (900, 120) t is 340 / 880 =
        // 0.386, and the first line goes from (20, 20) to about (360, 58.6), well short of the
        // point.
        const double t = 340 / way.x;
        const cv::Point2d end = start + way * t;
        // Sixteenths of a pixel keep the drawn directions exact.
        cv::line(page, cv::Point(cvRound(start.x * 16), cvRound(start.y * 16)),
            cv::Point(cvRound(end.x * 16), cvRound(end.y * 16)), cv::Scalar(0), 2, cv::LINE_AA, 4);
    }
    return page;
}

BObj::CArray<Image::CFloatSegment> segmentsOf(Image::IImage* image)
{
    // Apart from the scale the settings keep their defaults, unlike those of tableParams.
    const CPtr<Image::ILineFinderNewParams> params =
        BObj::CreateObject<Image::ILineFinderNewParams>(u"Image.LineFinderNewParams");
    const double scale = 1.0;
    params->SetScale(&scale);
    BObj::CArray<Image::CFloatSegment> segments;
    for(const CPtr<IFoundLine>& line : findLines(image, params.Ptr(), Image::LFM_EdgesAndStrokes)) {
        // The direction of a short piece is coarse: half a pixel across a length of 20 already
        // turns it by 1.4 degrees.
        if(line->GetLength() >= 20) {
            segments.Add(Image::CFloatSegment{line->GetFirst(), line->GetSecond()});
        }
    }
    return segments;
}

TEST(VPFinder, RecoversTheVanishingPointOfDrawnLines)
{
    const cv::Point2d point(900, 120);
    cv::Mat page = convergingLines(point, 8);
    // Two vertical edges and clutter that points elsewhere.
    cv::rectangle(page, cv::Rect(150, 60, 60, 200), cv::Scalar(90), cv::FILLED);
    cv::line(page, {250, 280}, {390, 240}, cv::Scalar(0), 2, cv::LINE_AA);
    const CPtr<Image::IImage> image = GrayFromBrightness(page);
    const BObj::CArray<Image::CFloatSegment> segments = segmentsOf(image.Ptr());
    const CPtr<Image::IVPFinder> finder = BObj::CreateObject<Image::IVPFinder>(u"Image.VPFinder");
    const BObj::CRect rect(0, 0, 400, 300);
    const Image::CVanishingPoint found = finder->FindVanishingPoint({}, segments, rect, 0);
    EXPECT_EQ(found.Kind, Image::VPK_Found);
    const double distance = std::hypot(point.x - 200, point.y - 150);
    // The page centre is about 700 from the point, so the result may be 14 pixels off. The 0.5
    // turns the drawn point into the coordinates of the found lines.
    EXPECT_LT(std::hypot(found.X - point.x - 0.5, found.Y - point.y - 0.5), 0.02 * distance) << found.X << ", " << found.Y;
    EXPECT_GT(found.Support, 0.5);

    // The crossing direction: the rectangle's sides are parallel.
    const Image::CVanishingPoint vertical = finder->FindVanishingPoint({}, segments, rect, 1);
    EXPECT_EQ(vertical.Kind, Image::VPK_Parallel);
    EXPECT_GT(vertical.Y, 1e6);
    // For a point this far away only its direction counts: seen from the page's middle at x = 200,
    // it may lean by at most 1 in 100 from straight down.
    EXPECT_LT(std::fabs(vertical.X - 200) / vertical.Y, 0.01);
}

TEST(VPFinder, TextLinesKindsAndModes)
{
    const CPtr<Image::IVPFinder> finder = BObj::CreateObject<Image::IVPFinder>(u"Image.VPFinder");
    const BObj::CRect rect(0, 0, 400, 300);
    // Text lines whose tops and bottoms meet at (-600, 150) and whose sides
    // meet far below at (200, 3000).
    const cv::Point2d left(-600, 150);
    const cv::Point2d below(200, 3000);
    BObj::CArray<Image::CFloatQuadrangle> lines;
    // Gives the point at the given x on the line through both points, which must differ in x. From
    // (-600, 150) through (100, 40), x = 300 gives y = 150 - 110 * 900 / 700 = 8.6.
    auto onWay = [](const cv::Point2d& from, const cv::Point2d& to, double x) {
        return from + (to - from) * ((x - from.x) / (to.x - from.x));
    };
    for(int i = 0; i < 6; ++i) {
        const cv::Point2d top0 = onWay(left, cv::Point2d(100, 40 + 40 * i), 100);
        const cv::Point2d top1 = onWay(left, cv::Point2d(100, 40 + 40 * i), 300);
        const cv::Point2d bottom0 = onWay(left, cv::Point2d(100, 60 + 40 * i), 100);
        const cv::Point2d bottom1 = onWay(left, cv::Point2d(100, 60 + 40 * i), 300);
        // The corners go round from the top left: top right, bottom right, bottom left.
        lines.Add(Image::CFloatQuadrangle{{{top0.x, top0.y}, {top1.x, top1.y}, {bottom1.x, bottom1.y}, {bottom0.x, bottom0.y}}});
    }
    const Image::CVanishingPoint found = finder->FindVanishingPoint(lines, {}, rect, 0);
    EXPECT_EQ(found.Kind, Image::VPK_Found);
    // The lines are computed rather than drawn, so the tolerance is tiny: a millionth of the 800
    // between the page's middle and the point.
    EXPECT_NEAR(found.X, left.x, 1e-6 * 800);
    EXPECT_NEAR(found.Y, left.y, 1e-6 * 800);
    EXPECT_NEAR(found.Support, 1.0, 1e-12);

    // Fewer than two lines: no point.
    const Image::CVanishingPoint none = finder->FindVanishingPoint({}, {Image::CFloatSegment{{0, 0}, {100, 0}}}, rect, 0);
    EXPECT_EQ(none.Kind, Image::VPK_NoLines);
    EXPECT_EQ(none.X, 0);
    // Tangents of a circle: no three of them meet.
    BObj::CArray<Image::CFloatSegment> scattered;
    for(int k = 0; k < 18; ++k) {
        // The touching points lie at 50 to 130 degrees and, opposite them, at 230 to 310, so each
        // tangent leans at most 40 degrees from the horizontal and suits the direction 0 asked
        // for.
        const double phi = ((k < 9 ? 50 : 230) + 10 * (k % 9)) * CV_PI / 180;
        const double tx = 200 + 100 * std::cos(phi);
        const double ty = 150 + 100 * std::sin(phi);
        // (dx, dy) is the radius turned by a right angle; 40 to either side of the touching point
        // makes a segment of 80.
        const double dx = -std::sin(phi);
        const double dy = std::cos(phi);
        scattered.Add(Image::CFloatSegment{{tx - 40 * dx, ty - 40 * dy}, {tx + 40 * dx, ty + 40 * dy}});
    }
    EXPECT_EQ(finder->FindVanishingPoint({}, scattered, rect, 0).Kind, Image::VPK_Disagreeing);
    // The directions used here are 0 and 1; 2 is refused even when there are no lines to look at.
    EXPECT_THROW(finder->FindVanishingPoint({}, {}, rect, 2), BObj::CCheckError);
}

} // namespace
