/*
 * Checks how vanishing points and the horizon angle are found on pages whose true geometry is
 * known. A helper renders a page, warps it by a homography and moves the text line boxes by the
 * same matrix, so the image and the lines handed to the finder agree; the expected result follows
 * from that matrix. Rotations must give parallel lines with a tilt, perspective a point. The last
 * tests leave the lines out, so that the finder has to turn to a detector model.
 */
#include "textdetect/SegLinksTestNetwork.h"
#include "TextPageRenderer.h"
#include "support/ErrorChecks.h"
#include "support/ModelFolder.h"
#include "support/TestImages.h"
#include "textdetect/VanishingPointFinder.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <cmath>
#include <numbers>
#include <vector>

using namespace Image;

namespace {

constexpr double Degree = std::numbers::pi / 180;
constexpr int PageWidth = 1000;
constexpr int PageHeight = 750;
constexpr int Paper = 240;

// A DejaVu page photographed under the homography: the darkness image and
// the quadrangles of its text lines carried along.
struct CPhotographedPage {
    BObj::CPtr<IImage> Image;
    BObj::CArray<CSegLinksDetectedLine> Lines;
};

// Groups glyph boxes into one box per text line. Taken in order of vertical centre, a glyph joins
// the current line while its centre is above that line's bottom, and starts a new one otherwise:
// with a bottom of 40, a centre at 38 joins and one at 40 does not. Without the sort, a late glyph
// of an upper line would be merged into a lower one.
std::vector<BObj::CRect> textLineBoxes(const RegionTests::CTextPage& page)
{
    std::vector<RegionTests::CRenderedGlyph> glyphs = page.Glyphs;
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const auto& a, const auto& b) { return a.Box.CenterPoint().y < b.Box.CenterPoint().y; });
    std::vector<BObj::CRect> lines;
    for(const RegionTests::CRenderedGlyph& glyph : glyphs) {
        if(glyph.Box.IsRectEmpty()) {
            continue;
        }
        if(lines.empty() || glyph.Box.CenterPoint().y >= lines.back().bottom) {
            lines.push_back(glyph.Box);
        } else {
            lines.back().UnionRect(BObj::CRect(lines.back()), glyph.Box);
        }
    }
    return lines;
}

CPhotographedPage photographed(const cv::Matx33d& homography)
{
    const RegionTests::CTextPage page =
        RegionTests::RenderTextPage(PageWidth, PageHeight, 20, RegionTests::FindPageFont());
    // Wraps the page's pixels without copying them, so the page has to outlive this matrix. The
    // const_cast serves the constructor, which takes a non-const pointer; the warp reads this
    // matrix and writes to another.
    const cv::Mat flat(PageHeight, PageWidth, CV_8UC1, const_cast<std::uint8_t*>(page.Pixels.data()));
    cv::Mat photo;
    // Without the inverse-map flag the matrix leads from the page to the photo, the direction
    // perspectiveTransform uses for the corners below; otherwise the quadrangles would miss the
    // text. Pixels from beyond the page get 240, which the inversion below turns into a faint 15.
    cv::warpPerspective(flat, photo, cv::Mat(homography), flat.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                        cv::Scalar(Paper));
    CPhotographedPage result;
    result.Image = TestSupport::MakeGrayImage(PageWidth, PageHeight,
                                              [&](int x, int y) { return 255 - photo.at<std::uint8_t>(y, x); });
    for(const BObj::CRect& box : textLineBoxes(page)) {
        const std::vector<cv::Point2d> corners{{double(box.left), double(box.top)},
                                               {double(box.right), double(box.top)},
                                               {double(box.right), double(box.bottom)},
                                               {double(box.left), double(box.bottom)}};
        std::vector<cv::Point2d> moved;
        cv::perspectiveTransform(corners, moved, cv::Mat(homography));
        CSegLinksDetectedLine line;
        for(std::size_t i = 0; i < 4; ++i) {
            line.Quadrangle[i] = CFPoint(moved[i].x, moved[i].y);
        }
        result.Lines.Add(line);
    }
    return result;
}

// The direction from the page's centre towards a point, in radians.
double directionFromCentre(double x, double y)
{
    // The y axis points down, so a positive angle lies below the centre (500, 375).
    return std::atan2(y - PageHeight / 2.0, x - PageWidth / 2.0);
}

BObj::CPtr<IVanishPointFinder> finder()
{
    return BObj::CreateObject<IVanishPointFinder>(VanishPointFinderClassName);
}

} // namespace

TEST(VanishingPointFinder, WorkingSize)
{
    struct CCase {
        BObj::CSize Image;
        BObj::CSize Working;
    };
    // The longer side becomes 500, whether that shrinks or enlarges, and the other follows in
    // proportion: 1000 * 500 / 3000 is 166.7, rounded to 167. For 1001 x 1 the short side would
    // round from 0.4995 to 0, but it is kept at 1.
    for(const CCase& c : std::vector<CCase>{{{2000, 1500}, {500, 375}},
                                            {{1000, 3000}, {167, 500}},
                                            {{300, 300}, {500, 500}},
                                            {{1001, 1}, {500, 1}}}) {
        const BObj::CSize working = VanishPointsWorkingSize(c.Image);
        EXPECT_EQ(working.cx, c.Working.cx);
        EXPECT_EQ(working.cy, c.Working.cy);
    }
    EXPECT_EQ(TestSupport::InternalErrorSource([] { VanishPointsWorkingSize(BObj::CSize(0, 10)); }),
              "VanishPointFinder");
}

TEST(VanishingPointFinder, HorizonAngleTowardsAPoint)
{
    struct CCase {
        CFPoint Point;
        double Degrees;
    };
    // The expected angles fit atan((300 - y) / x), seen from (0, 300) and positive upwards to the
    // right: (500, 0) gives atan(0.6), or 30.96 degrees. For the last point, far to the left, both
    // terms are negative and the result is +5.
    for(const CCase& c : std::vector<CCase>{{{1e7, 300}, 0},
                                            {{1000, 300}, 0},
                                            {{500, 0}, 30.96375653},
                                            {{2000, 300 + 2000 * std::tan(10 * Degree)}, -10},
                                            {{-1e7, 300 + 1e7 * std::tan(5 * Degree)}, 5}}) {
        EXPECT_NEAR(HorizonAngleTowards(c.Point, 1000, 300) / Degree, c.Degrees, 1e-6);
    }
    // At x = 0 that quotient does not exist, whether the point is the reference itself or straight
    // above it, so both raise an internal error.
    EXPECT_FALSE(TestSupport::InternalErrorSource([] { HorizonAngleTowards(CFPoint(0, 300), 1000, 300); }).empty());
    EXPECT_FALSE(TestSupport::InternalErrorSource([] { HorizonAngleTowards(CFPoint(0, 0), 1000, 300); }).empty());
}

TEST(VanishingPointFinder, OnlyModeZero)
{
    const CPhotographedPage page = photographed(cv::Matx33d::eye());
    EXPECT_EQ(TestSupport::InternalErrorSource([&] { finder()->FindVanishPoints(page.Image.Ptr(), page.Lines, 1); }),
              "VanishPointFinder");
    EXPECT_EQ(TestSupport::InternalErrorSource([&] { finder()->FindVanishPoints(page.Image.Ptr(), 1); }),
              "VanishPointFinder");
}

// Tilted text lines stay parallel: the horizon angle is the tilt.
TEST(VanishingPointFinder, TiltOfARotatedPage)
{
    for(const double degrees : {3.0, -4.0}) {
        const cv::Mat rotation = cv::getRotationMatrix2D(cv::Point2f(PageWidth / 2.0f, PageHeight / 2.0f), degrees, 0.9);
        cv::Matx33d homography = cv::Matx33d::eye();
        // The 2 x 3 rotation fills the top two rows; the last row stays 0, 0, 1, so parallel lines
        // remain parallel. Positive degrees turn counterclockwise in OpenCV, which is also the
        // sign expected of the horizon angle.
        for(int r = 0; r < 2; ++r) {
            for(int c = 0; c < 3; ++c) {
                homography(r, c) = rotation.at<double>(r, c);
            }
        }
        const CPhotographedPage page = photographed(homography);
        const CVanishPoints points = finder()->FindVanishPoints(page.Image.Ptr(), page.Lines, 0);
        EXPECT_EQ(points.HorizontalKind, VPK_Parallel) << degrees;
        EXPECT_NEAR(points.HorizonAngle / Degree, degrees, 1.0);
        EXPECT_GT(points.HorizontalExtra, 0.5);
    }
}

// Text lines converging to the right: the point found lies in the direction
// of the true vanishing point, seen from the page's centre.
TEST(VanishingPointFinder, ConvergingLinesOfAPerspectivePhoto)
{
    const std::vector<cv::Point2f> flat{{0, 0}, {PageWidth, 0}, {PageWidth, PageHeight}, {0, PageHeight}};
    const std::vector<cv::Point2f> photo{{40, 30}, {960, 110}, {960, 640}, {40, 720}};
    const cv::Matx33d homography(cv::getPerspectiveTransform(flat, photo));
    // The first column divided by its last element is where the page's horizontal direction ends
    // up. The left edge is 690 high and the right one 530, so the top and bottom edges close by
    // 160 over 920 pixels and meet at x = 40 + 690 * 920 / 160 = 4007.5, y = 375.
    const double trueX = homography(0, 0) / homography(2, 0);
    const double trueY = homography(1, 0) / homography(2, 0);
    ASSERT_GT(trueX, PageWidth);
    const CPhotographedPage page = photographed(homography);
    const CVanishPoints points = finder()->FindVanishPoints(page.Image.Ptr(), page.Lines, 0);
    EXPECT_EQ(points.HorizontalKind, VPK_Found);
    EXPECT_NEAR(directionFromCentre(points.HorizontalPoint.x, points.HorizontalPoint.y) / Degree,
                directionFromCentre(trueX, trueY) / Degree, 1.0);
    // The error is taken relative to the true distance from the centre, about 3507 pixels. So far
    // out, a slight change in slope moves the crossing a long way, hence a quarter is allowed here
    // against one degree in direction.
    EXPECT_NEAR(std::hypot(points.HorizontalPoint.x - trueX, points.HorizontalPoint.y - trueY) /
                    std::hypot(trueX - PageWidth / 2.0, trueY - PageHeight / 2.0),
                0.0, 0.25);
    EXPECT_EQ(points.HorizonAngle, 0.0);
}

TEST(VanishingPointFinder, TextLinesFoundHereNeedTheDetectorsModel)
{
    const TestSupport::CModelFolder models("vanishing-point-models");
    const CPhotographedPage page = photographed(cv::Matx33d::eye());
    try {
        // Called without lines, the finder needs its detector, whose model was not put into the
        // folder; the exception must name that file. Reaching the next line means that nothing was
        // thrown.
        finder()->FindVanishPoints(page.Image.Ptr(), 0);
        ADD_FAILURE() << "no error";
    } catch(const BObj::CFileException& e) {
        EXPECT_EQ(e.FileName(), BObj::CUnicodeString(u"SegLinksIDsMnv2.cnnmodel"));
    }
}

namespace {

// Six lines of dots standing for text lines, 110 pixels apart (far enough
// for the test network's cells to keep them apart), on a page seen under the
// homography. The dots are too small for the line finder: whatever direction
// is found comes from the text lines.
BObj::CPtr<IImage> photographedDotLines(const cv::Matx33d& homography)
{
    cv::Mat flat(PageHeight, PageWidth, CV_8UC1, cv::Scalar(0));
    for(int line = 0; line < 6; ++line) {
        for(int x = 80; x < PageWidth - 80; x += 16) {
            cv::circle(flat, cv::Point(x, 92 + 110 * line), 4, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
        }
    }
    cv::Mat photo;
    cv::warpPerspective(flat, photo, cv::Mat(homography), flat.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                        cv::Scalar(0));
    // The dots are drawn bright on black, so this already is a darkness image and is not inverted,
    // unlike the rendered page.
    return TestSupport::MakeGrayImage(PageWidth, PageHeight, [&](int x, int y) { return photo.at<std::uint8_t>(y, x); });
}

} // namespace

// Without text lines of its own the finder detects them with the identity
// documents' SegLinks model (here the small test network under its name) and
// merges their words: the lines of a turned page give its tilt, those of a
// page seen in perspective converge where the page's lines do.
TEST(VanishingPointFinder, FindsTheTextLinesItselfWithTheDetector)
{
    const TextDetectTest::CDetectorModelFolder models;
    SegLinksTest::CNetworkSettings settings;
    settings.InputSize = 512;
    // The model has to be in the folder before the finder first needs it.
    SegLinksTest::SaveNetwork(models, 7, settings);
    for(const double degrees : {3.0, -4.0}) {
        SCOPED_TRACE(degrees);
        const cv::Mat rotation = cv::getRotationMatrix2D(cv::Point2f(PageWidth / 2.0f, PageHeight / 2.0f), degrees, 0.9);
        cv::Matx33d homography = cv::Matx33d::eye();
        for(int r = 0; r < 2; ++r) {
            for(int c = 0; c < 3; ++c) {
                homography(r, c) = rotation.at<double>(r, c);
            }
        }
        const BObj::CPtr<IImage> page = photographedDotLines(homography);
        const CVanishPoints points = finder()->FindVanishPoints(page.Ptr(), 0);
        EXPECT_EQ(points.HorizontalKind, VPK_Parallel);
        EXPECT_NEAR(points.HorizonAngle / Degree, degrees, 1.0);
        // Without the detector's lines the page shows no direction.
        EXPECT_EQ(finder()->FindVanishPoints(page.Ptr(), BObj::CArray<CSegLinksDetectedLine>(), 0).HorizontalKind,
                  VPK_NoLines);
    }
    const std::vector<cv::Point2f> flat{{0, 0}, {PageWidth, 0}, {PageWidth, PageHeight}, {0, PageHeight}};
    // These are the corners of the earlier perspective test, so the true point is again (4007.5,
    // 375). Its direction is checked here, but not its distance.
    const std::vector<cv::Point2f> photo{{40, 30}, {960, 110}, {960, 640}, {40, 720}};
    const cv::Matx33d homography(cv::getPerspectiveTransform(flat, photo));
    const double trueX = homography(0, 0) / homography(2, 0);
    const double trueY = homography(1, 0) / homography(2, 0);
    const CVanishPoints points = finder()->FindVanishPoints(photographedDotLines(homography).Ptr(), 0);
    EXPECT_EQ(points.HorizontalKind, VPK_Found);
    EXPECT_NEAR(directionFromCentre(points.HorizontalPoint.x, points.HorizontalPoint.y) / Degree,
                directionFromCentre(trueX, trueY) / Degree, 1.0);
}
