// The line finder's measures on bars of known geometry: a stroke's centre
// line, width and contrast, the edges at its sides with theirs, and the
// direction and distances of what it gives.
#include "GeometryTestSupport.h"
#include "image/LineFinder.h"
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <cmath>

namespace {

using namespace ImageTest;
using Image::CFloatPoint;
using Image::IFoundLine;

BObj::CArray<CPtr<IFoundLine>> findLines(const cv::Mat& page, int mode, double maxStrokeWidth = 4,
    double mergeAngle = 2, int gradientLevel = 255)
{
    const CPtr<Image::ILineFinderNewParams> params =
        BObj::CreateObject<Image::ILineFinderNewParams>(u"Image.LineFinderNewParams");
    const double scale = 1.0;
    params->SetScale(&scale);
    params->SetMinLength(20);
    params->SetMaxStrokeWidth(maxStrokeWidth);
    params->SetMergeGap(8);
    params->SetMergeOffset(2);
    params->SetMergeAngle(mergeAngle);
    params->SetGradientLevel(static_cast<BYTE>(gradientLevel));
    const CPtr<Image::ILineFinderNew> finder = BObj::CreateObject<Image::ILineFinderNew>(u"Image.LineFinderNew");
    finder->SetParams(params.Ptr());
    const CPtr<Image::IImage> image = GrayFromBrightness(page);
    finder->Find(image.Ptr(), &mode, nullptr);
    BObj::CArray<CPtr<IFoundLine>> lines;
    finder->GetLines(lines);
    return lines;
}

// A black bar of rows 50 ... 53 and columns 40 ... 199 (in the module's
// coordinates, pixel centres at halves: y 50 to 54, x 40 to 200) on white,
// with a gray band of brightness 128 on rows 47 ... 49 above it.
cv::Mat haloBar()
{
    cv::Mat page(110, 240, CV_8UC1, cv::Scalar(255));
    cv::rectangle(page, cv::Point(40, 47), cv::Point(199, 49), cv::Scalar(128), cv::FILLED);
    cv::rectangle(page, cv::Point(40, 50), cv::Point(199, 53), cv::Scalar(0), cv::FILLED);
    return page;
}

double middleY(const IFoundLine& line)
{
    return (line.GetFirst().y + line.GetSecond().y) / 2;
}

} // namespace

TEST(LineFinderGeometry, AStrokeRunsAlongTheBarsCentreWithItsWidthAndContrast)
{
    // The bar's edges y = 50 and y = 54 pair (the band's edge at y = 47 is 7
    // away, beyond the widest stroke of 4): centre line y = 52, width 4. The
    // contrast samples half the width and 2 more to either side, rows 48
    // (gray) and 56 (white), against the centre row (black):
    // (128 + 255) / 2 - 0 = 191.5.
    const BObj::CArray<CPtr<IFoundLine>> strokes = findLines(haloBar(), Image::LFM_Strokes, 4.5);
    ASSERT_EQ(strokes.Size(), 1);
    const IFoundLine& stroke = *strokes[0];
    EXPECT_TRUE(stroke.IsStroke());
    EXPECT_NEAR(middleY(stroke), 52.0, 0.3);
    EXPECT_NEAR(stroke.GetWidth(), 4.0, 0.3);
    EXPECT_DOUBLE_EQ(stroke.GetContrast(), 191.5);
    // From the left end to the right one.
    EXPECT_NEAR(stroke.GetFirst().x, 40.0, 1.5);
    EXPECT_NEAR(stroke.GetSecond().x, 200.0, 1.5);
    // A narrower limit than the bar leaves no stroke.
    EXPECT_TRUE(findLines(haloBar(), Image::LFM_Strokes, 3.5).IsEmpty());
}

TEST(LineFinderGeometry, EdgesLieOnTheBoundariesWithTheStepsAcrossThem)
{
    // Edges at y = 47 (white to gray), 50 (gray to black) and 54 (black to
    // white); the contrast is the difference of the rows 2 to either side:
    // |255 - 128| = 127 at 47 (rows 45, 49), |128 - 0| = 128 at 50 (rows 48,
    // 52), |0 - 255| = 255 at 54 (rows 52, 56).
    const BObj::CArray<CPtr<IFoundLine>> edges = findLines(haloBar(), Image::LFM_Edges);
    struct CExpected {
        double Y;
        double Contrast;
    };
    const CExpected expected[] = {{47, 127}, {50, 128}, {54, 255}};
    std::vector<const IFoundLine*> horizontal;
    for(const CPtr<IFoundLine>& edge : edges) {
        EXPECT_FALSE(edge->IsStroke());
        EXPECT_EQ(edge->GetWidth(), 0.0);
        if(edge->GetLength() > 100) {
            horizontal.push_back(edge.Ptr());
        }
    }
    std::sort(horizontal.begin(), horizontal.end(),
        [](const IFoundLine* a, const IFoundLine* b) { return middleY(*a) < middleY(*b); });
    ASSERT_EQ(horizontal.size(), 3u);
    for(std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].Y);
        EXPECT_NEAR(middleY(*horizontal[i]), expected[i].Y, 0.3);
        EXPECT_DOUBLE_EQ(horizontal[i]->GetContrast(), expected[i].Contrast);
        EXPECT_LT(horizontal[i]->GetFirst().x, horizontal[i]->GetSecond().x);
    }
    // With strokes as well, the paired edges give way to their stroke; the
    // band's edge stays.
    const BObj::CArray<CPtr<IFoundLine>> both = findLines(haloBar(), Image::LFM_EdgesAndStrokes, 4.5);
    int strokes = 0;
    int longEdges = 0;
    for(const CPtr<IFoundLine>& line : both) {
        strokes += line->IsStroke() ? 1 : 0;
        longEdges += !line->IsStroke() && line->GetLength() > 100 ? 1 : 0;
    }
    EXPECT_EQ(strokes, 1);
    EXPECT_EQ(longEdges, 1);
}

TEST(LineFinderGeometry, DirectionsAndDistancesOfFoundLines)
{
    struct CCase {
        const char* Name;
        cv::Point From;
        cv::Point To;
        // Counterclockwise on the screen from the rightward direction, of
        // the line from its first (left or upper) end to its second.
        double Angle;
    };
    const CCase cases[] = {
        {"vertical", {100, 20}, {100, 140}, 90},
        {"falling to the right", {30, 30}, {130, 130}, 135},
        {"rising to the right", {30, 130}, {130, 30}, 45},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Name);
        cv::Mat page(160, 200, CV_8UC1, cv::Scalar(255));
        cv::line(page, c.From, c.To, cv::Scalar(0), 3, cv::LINE_AA);
        // The smoothed line of 3 spreads over about 5 pixels.
        const BObj::CArray<CPtr<IFoundLine>> strokes = findLines(page, Image::LFM_Strokes, 8);
        ASSERT_EQ(strokes.Size(), 1);
        const IFoundLine& line = *strokes[0];
        EXPECT_NEAR(line.GetAngle(), c.Angle, 1.0);
        const CFloatPoint first = line.GetFirst();
        const CFloatPoint second = line.GetSecond();
        EXPECT_LE(first.x, second.x);
        // A point 10 beyond the second end along the line is 10 from it; one
        // 10 aside from the middle is 10 from the line.
        const double length = line.GetLength();
        const double dx = (second.x - first.x) / length;
        const double dy = (second.y - first.y) / length;
        EXPECT_NEAR(line.GetDistance(CFloatPoint{second.x + 10 * dx, second.y + 10 * dy}), 10.0, 1e-9);
        EXPECT_NEAR(line.GetDistance(CFloatPoint{first.x - 10 * dx, first.y - 10 * dy}), 10.0, 1e-9);
        const double mx = (first.x + second.x) / 2;
        const double my = (first.y + second.y) / 2;
        EXPECT_NEAR(line.GetDistance(CFloatPoint{mx - 10 * dy, my + 10 * dx}), 10.0, 1e-9);
        BObj::CPoint a;
        BObj::CPoint b;
        line.GetEnds(a, b);
        EXPECT_EQ(a.x, static_cast<int>(std::lround(first.x)));
        EXPECT_EQ(b.y, static_cast<int>(std::lround(second.y)));
    }
}

TEST(LineFinderGeometry, AHairlineIsAStrokeOfWidthOne)
{
    // One black row, y = 60 ... 61: edges 1 apart pair into a stroke at 60.5.
    cv::Mat page(120, 200, CV_8UC1, cv::Scalar(255));
    cv::line(page, cv::Point(30, 60), cv::Point(170, 60), cv::Scalar(0), 1);
    const BObj::CArray<CPtr<IFoundLine>> strokes = findLines(page, Image::LFM_Strokes);
    ASSERT_EQ(strokes.Size(), 1);
    EXPECT_NEAR(strokes[0]->GetWidth(), 1.0, 0.3);
    EXPECT_NEAR(middleY(*strokes[0]), 60.5, 0.3);
}

TEST(LineFinderGeometry, APieceThatLeavesTheLinesBandAtOneEndIsNotJoined)
{
    // Dark below the boundary: flat from x = 20 to 120 at y = 50, then, 4
    // further on, a piece from (124, 50) to (224, 64), 8 degrees off. Within
    // a merge angle of 10 and a gap of 8, the flat line's far end is 14
    // across the longer piece, beyond the offset of 2 (+ 0.5), while its near
    // end is within: the two stay apart. A parallel piece 1 lower, both ends
    // within the offset, joins.
    const auto page = [](double farEnd, double nearEnd) {
        cv::Mat image(110, 250, CV_8UC1, cv::Scalar(255));
        cv::rectangle(image, cv::Point(20, 50), cv::Point(119, 90), cv::Scalar(0), cv::FILLED);
        const int shift = 4;
        const std::vector<cv::Point> piece = {{124 << shift, static_cast<int>(nearEnd * (1 << shift))},
            {224 << shift, static_cast<int>(farEnd * (1 << shift))}, {224 << shift, 90 << shift},
            {124 << shift, 90 << shift}};
        cv::fillPoly(image, std::vector<std::vector<cv::Point>>{piece}, cv::Scalar(0), cv::LINE_AA, shift);
        return image;
    };
    struct CCase {
        double FarEnd;
        double NearEnd;
        int Expected;
    };
    for(const CCase& c : {CCase{64, 50, 2}, CCase{51, 51, 1}}) {
        SCOPED_TRACE(c.FarEnd);
        int flat = 0;
        for(const CPtr<IFoundLine>& edge : findLines(page(c.FarEnd, c.NearEnd), Image::LFM_Edges, 4, 10)) {
            const double angle = edge->GetAngle();
            flat += (angle < 12 || angle > 168) && middleY(*edge) < 70 ? 1 : 0;
        }
        EXPECT_EQ(flat, c.Expected);
    }
}

TEST(LineFinderGeometry, TheGradientLevelIsTheWeakestStepThatMakesALine)
{
    // A rule of brightness 215 on 255: steps of 40. The detector's gradient
    // bound is 255 - level: 39 at level 216 finds it, 41 at level 214 does not.
    cv::Mat page(120, 200, CV_8UC1, cv::Scalar(255));
    cv::rectangle(page, cv::Point(30, 60), cv::Point(170, 62), cv::Scalar(215), cv::FILLED);
    EXPECT_EQ(findLines(page, Image::LFM_Strokes, 4, 2, 216).Size(), 1);
    EXPECT_EQ(findLines(page, Image::LFM_Strokes, 4, 2, 214).Size(), 0);
}

TEST(LineFinderGeometry, StandardRefinementBreaksACircleIntoShortChords)
{
    // A ring of radius 50 around (100.5, 100.5), its outer edge at about
    // 51.5: a chord of it whose middle lies d nearer the centre than its
    // ends spans 2 * acos(1 - d / 51.5). Without
    // refinement the detector keeps its regions grown within the angle
    // tolerance as they are, chords reaching far inside; its standard
    // refinement breaks such arcs into straighter pieces, whose middles stay
    // near the circle.
    cv::Mat page(201, 201, CV_8UC1, cv::Scalar(255));
    cv::circle(page, cv::Point(100, 100), 50, cv::Scalar(0), 3, cv::LINE_AA);
    const auto deepest = [&](int refinement) {
        const CPtr<Image::ILineFinderNewParams> params =
            BObj::CreateObject<Image::ILineFinderNewParams>(u"Image.LineFinderNewParams");
        const double scale = 1.0;
        params->SetScale(&scale);
        params->SetRefinement(refinement);
        params->SetMergeGap(0);
        params->SetMergeAngle(0);
        const CPtr<Image::ILineFinderNew> finder = BObj::CreateObject<Image::ILineFinderNew>(u"Image.LineFinderNew");
        finder->SetParams(params.Ptr());
        const int mode = Image::LFM_Edges;
        finder->Find(GrayFromBrightness(page).Ptr(), &mode, nullptr);
        BObj::CArray<CPtr<IFoundLine>> lines;
        finder->GetLines(lines);
        double depth = 0;
        for(const CPtr<IFoundLine>& line : lines) {
            const double mx = (line->GetFirst().x + line->GetSecond().x) / 2 - 100.5;
            const double my = (line->GetFirst().y + line->GetSecond().y) / 2 - 100.5;
            const double ex = line->GetFirst().x - 100.5;
            const double ey = line->GetFirst().y - 100.5;
            // How much nearer the centre the middle is than the end.
            depth = std::max(depth, std::hypot(ex, ey) - std::hypot(mx, my));
        }
        return depth;
    };
    // The angle tolerance of 22 degrees lets an unrefined region follow the
    // ring over more than 40 degrees (a chord 51.5 * (1 - cos 20) = 3.1
    // deep); refined chords span less than 30 (51.5 * (1 - cos 15) = 1.75,
    // with a pixel's slack).
    EXPECT_GT(deepest(0), 3.1);
    EXPECT_LT(deepest(1), 2.5);
    EXPECT_LT(deepest(2), 2.5);
}

TEST(LineFinderGeometry, AMergeAngleOfZeroJoinsExactlyParallelPieces)
{
    // Two bars on rows 50 ... 53, columns 20 ... 99 and 104 ... 183: their
    // strokes lie on one line y = 52, 4 apart, and join within a gap of 8
    // even when no angle between pieces is allowed.
    cv::Mat page(110, 210, CV_8UC1, cv::Scalar(255));
    cv::rectangle(page, cv::Point(20, 50), cv::Point(99, 53), cv::Scalar(0), cv::FILLED);
    cv::rectangle(page, cv::Point(104, 50), cv::Point(183, 53), cv::Scalar(0), cv::FILLED);
    const BObj::CArray<CPtr<IFoundLine>> strokes = findLines(page, Image::LFM_Strokes, 4.5, 0);
    ASSERT_EQ(strokes.Size(), 1);
    EXPECT_EQ(strokes[0]->GetPiecesCount(), 2);
}
