#include "FormFixtures.h"
#include "forms/SeparatorsIntersectionsExtractor.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>
#include <numbers>

namespace {

using namespace FormsTest;

// A form of 4 columns and 3 rows of fields (5 vertical, 4 horizontal
// separators), turned by 1.5 degrees, with short stubs: two vertical ones
// that touch a horizontal separator with one end only (hanging from the top
// line, standing on the bottom one) and a loose horizontal one inside a
// field. (A stub branching off a vertical separator is another matter: the
// line finder splits the separator at the branch, and the two pieces' common
// crossing with the stub makes a key point there.)
struct CForm {
    CRuledForm Ruled;
    std::vector<CFPoint> Crossings;
    std::vector<CFPoint> StubEnds;
};

CForm ruledForm()
{
    CForm form;
    form.Ruled.Width = 1100;
    form.Ruled.Height = 800;
    form.Ruled.Angle = 1.5 * std::numbers::pi / 180;
    const double xs[] = {100, 320, 540, 760, 980};
    const double ys[] = {120, 330, 520, 700};
    for(double x : xs) {
        form.Ruled.Lines.emplace_back(CFPoint(x, ys[0]), CFPoint(x, ys[3]));
    }
    for(double y : ys) {
        form.Ruled.Lines.emplace_back(CFPoint(xs[0], y), CFPoint(xs[4], y));
    }
    for(double x : xs) {
        for(double y : ys) {
            form.Crossings.push_back(form.Ruled.Place(CFPoint(x, y)));
        }
    }
    const std::pair<CFPoint, CFPoint> stubs[] = {{CFPoint(430, 120), CFPoint(430, 160)},
        {CFPoint(650, 700), CFPoint(650, 665)}, {CFPoint(200, 425), CFPoint(250, 425)}};
    for(const auto& [touching, loose] : stubs) {
        form.Ruled.Lines.emplace_back(touching, loose);
        form.StubEnds.push_back(form.Ruled.Place(touching));
        form.StubEnds.push_back(form.Ruled.Place(loose));
    }
    return form;
}

double nearestDistance(const CFPoint& p, const BObj::CArray<CFeaturePoint>& points)
{
    double best = 1e9;
    for(const CFeaturePoint& q : points) {
        best = std::min(best, std::hypot(q.Position.x - p.x, q.Position.y - p.y));
    }
    return best;
}

TEST(SeparatorsIntersections, FindsTheCrossingsOfARuledForm)
{
    const CForm form = ruledForm();
    BObj::CArray<CFeaturePoint> points;
    CFeaturePoint earlier;
    earlier.Position = Image::CFloatPoint{-5, -5};
    points.Add(earlier);
    Image::CSeparatorsIntersectionsExtractor extractor;
    extractor.Extract(form.Ruled.Render().Ptr(), points);
    EXPECT_EQ(points[0].Position.x, -5);
    points.DeleteAt(0);

    EXPECT_GT(extractor.GetGradientThreshold(), 0);
    for(const CFPoint& crossing : form.Crossings) {
        EXPECT_LE(nearestDistance(crossing, points), 2.0) << crossing.x << " " << crossing.y;
    }
    for(const CFeaturePoint& point : points) {
        double best = 1e9;
        for(const CFPoint& crossing : form.Crossings) {
            best = std::min(best, std::hypot(point.Position.x - crossing.x, point.Position.y - crossing.y));
        }
        EXPECT_LE(best, 2.0) << point.Position.x << " " << point.Position.y;
        EXPECT_EQ(point.Position.x, std::round(point.Position.x));
        EXPECT_EQ(point.Size, -1);
        EXPECT_EQ(point.Angle, -1);
    }
    for(const CFPoint& end : form.StubEnds) {
        EXPECT_GT(nearestDistance(end, points), 20.0) << end.x << " " << end.y;
    }
    EXPECT_EQ(points.Size(), static_cast<int>(form.Crossings.size()));
}

TEST(SeparatorsIntersections, TheExtractorOfTheFormFindsTheSameCrossings)
{
    const CForm form = ruledForm();
    const BObj::CPtr<Image::IImage> image = form.Ruled.Render();
    BObj::CArray<CFeaturePoint> direct;
    Image::CSeparatorsIntersectionsExtractor().Extract(image.Ptr(), direct);
    const auto extractor = Extractor(Image::FixedFormsFeaturesExtractorClassName);
    extractor->SetImage(image.Ptr(), nullptr);
    BObj::CArray<CFeaturePoint> found;
    extractor->DetectFeaturePoints(DetectorParams().Ptr(), found);
    ASSERT_EQ(found.Size(), direct.Size());
    for(int i = 0; i < found.Size(); ++i) {
        EXPECT_EQ(found[i].Position.x, direct[i].Position.x);
        EXPECT_EQ(found[i].Position.y, direct[i].Position.y);
    }
}

TEST(SeparatorsIntersections, BlankAndOneWayRuledImagesGiveNothing)
{
    BObj::CArray<CFeaturePoint> points;
    Image::CSeparatorsIntersectionsExtractor extractor;
    extractor.Extract(TestSupport::MakeGrayImage(400, 300, [](int, int) { return 0; }).Ptr(), points);
    EXPECT_TRUE(points.IsEmpty());
    CRuledForm lines{400, 300, 0.0, {{CFPoint(20, 100), CFPoint(380, 100)}, {CFPoint(20, 200), CFPoint(380, 200)}}};
    extractor.Extract(lines.Render().Ptr(), points);
    EXPECT_TRUE(points.IsEmpty());
    EXPECT_NE(TestSupport::InternalErrorSource([&] { extractor.Extract(nullptr, points); }), "");
}

// A level form of 5 vertical and 4 horizontal separators with a pen stroke
// 38 degrees off the vertical that crosses the second horizontal separator
// at (430, 330), halfway between two vertical ones. Against the downward
// vertical the separators' slants are about 0 and the stroke's 38: twice
// their mean stays far below 38, so the stroke is dropped and its crossing
// gives no key point.
TEST(SeparatorsIntersections, AStrokeSlantedFarFromTheVerticalMakesNoCrossing)
{
    CRuledForm form{1100, 800, 0.0, {}};
    const double xs[] = {100, 320, 540, 760, 980};
    const double ys[] = {120, 330, 520, 700};
    for(double x : xs) {
        form.Lines.emplace_back(CFPoint(x, ys[0]), CFPoint(x, ys[3]));
    }
    for(double y : ys) {
        form.Lines.emplace_back(CFPoint(xs[0], y), CFPoint(xs[4], y));
    }
    const double slant = 38 * std::numbers::pi / 180;
    const CFPoint across(430, 330);
    const CFPoint half(100 * std::sin(slant), 100 * std::cos(slant));
    form.Lines.emplace_back(CFPoint(across.x - half.x, across.y - half.y), CFPoint(across.x + half.x, across.y + half.y));

    BObj::CArray<CFeaturePoint> points;
    Image::CSeparatorsIntersectionsExtractor().Extract(form.Render().Ptr(), points);
    EXPECT_GT(nearestDistance(across, points), 20.0);
    for(double x : xs) {
        for(double y : ys) {
            EXPECT_LE(nearestDistance(CFPoint(x, y), points), 3.0) << x << " " << y;
        }
    }
    EXPECT_EQ(points.Size(), 20);
}

TEST(SeparatorsIntersections, AZeroExtensionIsAnInternalError)
{
    const CForm form = ruledForm();
    Image::CSeparatorsIntersectionsExtractor extractor;
    extractor.SeparatorExtension = 0;
    BObj::CArray<CFeaturePoint> points;
    EXPECT_NE(TestSupport::InternalErrorSource([&] { extractor.Extract(form.Ruled.Render().Ptr(), points); }), "");
}

TEST(SeparatorsIntersections, LineFinderSettings)
{
    // The gradient level is the complement of the threshold's low byte: 49
    // gives 206, 300 (low byte 44) gives 211, 511 (low byte 255) gives 0.
    struct CCase {
        int Threshold;
        int Level;
    };
    for(const CCase& c : {CCase{0, 255}, CCase{49, 206}, CCase{300, 211}, CCase{511, 0}}) {
        const BObj::CPtr<Image::ILineFinderNewParams> params = Image::CreateLineFinderParams(c.Threshold);
        EXPECT_EQ(params->GetGradientLevel(), c.Level) << c.Threshold;
        EXPECT_EQ(params->GetAngleTolerance(), 22);
        EXPECT_EQ(params->GetMinLength(), 17.0);
        EXPECT_EQ(params->GetMaxStrokeWidth(), 5.0);
    }
}

} // namespace
