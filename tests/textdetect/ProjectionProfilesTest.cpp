// Flow-line profiles of the lines tracker: the area of a fragment across the
// strips between flow lines.
#include "support/ErrorChecks.h"
#include "textdetect/ProjectionProfiles.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

using namespace Image;
using Zentrope::Geometry::CFPolygon;

namespace {

CFPolygon Rectangle(double left, double top, double right, double bottom)
{
    return CFPolygon(CFloatRect(left, top, right, bottom));
}

std::vector<double> Values(const BObj::CArray<double>& values)
{
    return std::vector<double>(values.begin(), values.end());
}

std::vector<double> Values(const CLinesTrackerProfile& profile)
{
    std::vector<double> values;
    for(int i = 0; i < profile.Size(); ++i) {
        values.push_back(profile[i]);
    }
    return values;
}

// A horizontal flow line at y from x = 0 to x = width - 1, one point a pixel.
AngleMapBuilder::TPath HorizontalPath(int y, int width)
{
    AngleMapBuilder::TPath path;
    for(int x = 0; x < width; ++x) {
        path.Add(BObj::CPoint(x, y));
    }
    return path;
}

void ExpectValues(const std::vector<double>& expected, const std::vector<double>& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for(size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(expected[i], actual[i], 1e-9) << "bin " << i;
    }
}

} // namespace

TEST(ProjectionProfilesTest, StripHistogramOfAnUprightRectangle)
{
    const CFPolygon rectangle = Rectangle(0, 0, 10, 4);
    const struct {
        BObj::CPoint a;
        BObj::CPoint b;
        std::vector<double> bins;
    } cases[] = {
        {{5, 0}, {5, 4}, {10, 10, 10, 10}},
        // Upwards: the rectangle is turned half a turn about its centre.
        {{5, 4}, {5, 0}, {10, 10, 10, 10}},
        // Twice the height: the lower half of the strip is empty.
        {{5, 0}, {5, 8}, {20, 20, 0, 0}},
        // A segment of length 0, and one beyond the rectangle.
        {{5, 2}, {5, 2}, {0, 0, 0, 0}},
        {{5, 10}, {5, 14}, {0, 0, 0, 0}},
        {{5, -9}, {5, -5}, {0, 0, 0, 0}},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.y << " to " << c.b.x << "," << c.b.y);
        ExpectValues(c.bins, Values(GetStripHistogram(rectangle, c.a, c.b, 4)));
    }
}

TEST(ProjectionProfilesTest, StripHistogramOfATurnedRectangleHoldsItsArea)
{
    // A 30 x 6 rectangle turned by 20 degrees, with the strip along y through
    // its centre: the bins add up to its area and are symmetric about the middle.
    CFPolygon rectangle = Rectangle(35, 47, 65, 53);
    rectangle.Rotate(20 * std::numbers::pi / 180, CFPoint(50, 50));
    const std::vector<double> bins = Values(GetStripHistogram(rectangle, {50, 30}, {50, 70}, 8));
    double total = 0;
    for(const double bin : bins) {
        total += bin;
    }
    EXPECT_NEAR(180, total, 1e-6);
    for(size_t i = 0; i < bins.size() / 2; ++i) {
        EXPECT_NEAR(bins[i], bins[bins.size() - 1 - i], 1e-6);
    }
    EXPECT_NEAR(0, bins[0], 1e-9); // the corners reach y = 50 +- 8.0 only
    EXPECT_GT(bins[3], bins[2]);
}

TEST(ProjectionProfilesTest, StripHistogramNeedsFourCorners)
{
    const CFPoint triangle[] = {{0, 0}, {10, 0}, {5, 5}};
    const CFPolygon polygon = CFPolygon::FromPoints(triangle, 3);
    EXPECT_NE("", TestSupport::InternalErrorSource([&] { GetStripHistogram(polygon, {5, 0}, {5, 4}, 4); }));
    EXPECT_NE("", TestSupport::InternalErrorSource([&] {
                  GetStripHistogram(Rectangle(0, 0, 1, 1), {0, 0}, {0, 1}, 0);
              }));
}

TEST(ProjectionProfilesTest, FragmentProfileWalksTheStripsItCovers)
{
    AngleMapBuilder::TPaths paths;
    for(const int y : {10, 20, 30}) {
        paths.Add(HorizontalPath(y, 100));
    }
    const struct {
        CFPolygon polygon;
        std::vector<double> profile;
    } cases[] = {
        // Inside strip 1 (y 10 to 20): bins of 2.5 rows, 20 wide.
        {Rectangle(40, 12, 60, 18), {0, 0, 0, 0, 10, 50, 50, 10, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Over strips 0 (from y = 0), 1 and 2.
        {Rectangle(40, 5, 60, 25), {0, 0, 50, 50, 50, 50, 50, 50, 50, 50, 0, 0, 0, 0, 0, 0}},
        // Into the last strip, which ends at the map height 40.
        {Rectangle(0, 28, 4, 38), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 10, 10, 10, 2}},
    };
    for(const auto& c : cases) {
        ExpectValues(c.profile, Values(GetFragmentProfile(c.polygon, paths, 4, 40)));
    }
}

TEST(ProjectionProfilesTest, FragmentProfileWithoutFlowLinesCoversTheMapHeight)
{
    const AngleMapBuilder::TPaths none;
    ExpectValues({0, 32, 32, 0}, Values(GetFragmentProfile(Rectangle(0, 12, 4, 28), none, 4, 40)));
}

TEST(ProjectionProfilesTest, StripHistogramTurnsEverySegmentDirectionDown)
{
    // The bins run from A to B whichever way the segment points.
    const struct {
        const char* what;
        CFPolygon polygon;
        BObj::CPoint a;
        BObj::CPoint b;
        std::vector<double> bins;
    } cases[] = {
        // A rectangle 10 wide and 2 high in the upper half of the strip.
        {"down", Rectangle(0, 0, 10, 2), {5, 0}, {5, 4}, {10, 10, 0, 0}},
        // Upwards the same area lies in the last two bins.
        {"up", Rectangle(0, 0, 10, 2), {5, 4}, {5, 0}, {0, 0, 10, 10}},
        // A rectangle 2 wide and 10 high, against horizontal segments.
        {"right", Rectangle(0, 0, 2, 10), {0, 5}, {4, 5}, {10, 10, 0, 0}},
        {"left", Rectangle(0, 0, 2, 10), {4, 5}, {0, 5}, {0, 0, 10, 10}},
        // A 4 x 4 square along its diagonal: a diamond whose width grows by
        // 2 per unit of the diagonal; bins of sqrt 2 hold 2, 8 - 2 and back.
        {"diagonal down", Rectangle(0, 0, 4, 4), {4, 0}, {0, 4}, {2, 6, 6, 2}},
        {"diagonal up", Rectangle(0, 0, 4, 4), {0, 4}, {4, 0}, {2, 6, 6, 2}},
        {"other diagonal up", Rectangle(0, 0, 4, 4), {4, 4}, {0, 0}, {2, 6, 6, 2}},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectValues(c.bins, Values(GetStripHistogram(c.polygon, c.a, c.b, 4)));
    }
}

TEST(ProjectionProfilesTest, FragmentProfileStoresOnlyTheStripsItCovers)
{
    // 200 flow lines 10 rows apart: a rectangle from y 1012 to 1018 lies in
    // strip 101 (between the lines at 1010 and 1020) alone.
    AngleMapBuilder::TPaths paths;
    for(int y = 10; y <= 2000; y += 10) {
        paths.Add(HorizontalPath(y, 100));
    }
    const CLinesTrackerProfile profile = GetFragmentProfile(Rectangle(40, 1012, 60, 1018), paths, 4, 2010);
    EXPECT_EQ(201 * 4, profile.Size());
    EXPECT_LE(profile.First(), 101 * 4);
    EXPECT_GE(profile.End(), 102 * 4);
    EXPECT_LE(profile.End() - profile.First(), 3 * 4);
    std::vector<double> expected(201 * 4, 0.0);
    const double strip[] = {10, 50, 50, 10};
    std::copy(std::begin(strip), std::end(strip), expected.begin() + 101 * 4);
    ExpectValues(expected, Values(profile));
}
