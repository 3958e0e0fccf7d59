// The candidate cut lines of the several-cards crop and their eleven
// features, on small images whose gradients follow by hand from the Sobel
// coding (zero at 127, a full step of 200 gives 127 - 100).
#include "iddocs/QuintavalIDCropContext.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "toolset/BWImageHelper.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>

using namespace Image;
using TestSupport::InternalErrorSource;
using Zentrope::Geometry::CFloatLine;

namespace {

BObj::CPtr<IRegion> RectRegion(const BObj::CRect& rect)
{
    const BObj::CPtr<IRegion> region = BObj::CreateObject<IRegion>(u"Image.Region");
    region->SetRect(rect);
    return region;
}

// Rows of '#' from column 0, one row per width.
BObj::CPtr<IImage> RowsImage(const std::vector<int>& widths, int width)
{
    std::vector<std::string> rows;
    for(const int w : widths) {
        rows.push_back(std::string(static_cast<std::size_t>(w), '#') + std::string(static_cast<std::size_t>(width - w), '.'));
    }
    return TestSupport::MakeBlackWhiteImage(rows);
}

} // namespace

TEST(QuintavalLineFeaturesTest, FeaturesOfLinesOverAVerticalStep)
{
    // Darkness 0 left of column 10, 200 from it on; probability 204 (0.8) everywhere.
    const auto working = TestSupport::MakeGrayImage(20, 20, [](int x, int) { return x < 10 ? 0 : 200; }, 300);
    const auto probability = TestSupport::MakeGrayImage(20, 20, [](int, int) { return 204; }, 300);
    const CQuintavalIDCropFeatures calculator(working.Ptr(), probability.Ptr());
    const auto component = RectRegion(BObj::CRect(2, 2, 18, 18));
    // Across the step: Sobel -800, coded 27; along nothing, coded 127; strength 100.
    const double step = 101.0 / 128;
    const double flat = 1.0 / 128;
    const double strength = 100.0 / 255;
    struct CCase {
        const char* Name;
        CFloatLine Line;
        std::vector<double> Expected;
    };
    const CCase cases[] = {
        {"on the step", CFloatLine(1, 0, -10),
            {step, flat, 0.8, strength, step, flat, strength, 0.0, 0.0, 0.0, 0.8 - strength}},
        {"flat part", CFloatLine(1, 0, -4), {flat, flat, 0.8, 0.0, flat, flat, 0.0, 0.0, 0.0, 0.0, 0.8}},
        // 16 samples, 2 of them (columns 9 and 10) on the step: the gradient runs along the line.
        {"horizontal", CFloatLine(0, 1, -6),
            {flat, (14 * flat + 2 * step) / 16, 0.8, 2 * strength / 16, flat, step, strength, 1.0, 0.0,
                std::sqrt(14.0 * 2 / (16 * 16)) * (step - flat),
                std::sqrt((14 * 0.64 + 2 * (strength - 0.8) * (strength - 0.8)) / 16)}},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const VexML::CFloatVector features = calculator.GetFeatureVector(c.Line, *component);
        ASSERT_EQ(QuintavalLineFeaturesCount, features.Size());
        for(int i = 0; i < QuintavalLineFeaturesCount; ++i) {
            EXPECT_NEAR(c.Expected[static_cast<std::size_t>(i)], features[i], 1e-5) << "feature " << i;
        }
    }
    // A slanted line: |b| of the normalised line.
    EXPECT_NEAR(std::sqrt(0.5), calculator.GetFeatureVector(CFloatLine(1, 1, -20), *component)[7], 1e-6);
    // A line that misses the component's rectangle has no sample.
    EXPECT_NE("", InternalErrorSource([&] { calculator.GetFeatureVector(CFloatLine(1, 0, -19), *component); }));
    // Images of other kinds or sizes.
    const auto bw = RowsImage({3, 3, 3}, 20);
    EXPECT_NE("", InternalErrorSource([&] { CQuintavalIDCropFeatures(bw.Ptr(), probability.Ptr()); }));
    const auto small = TestSupport::MakeGrayImage(10, 20, [](int, int) { return 0; }, 300);
    EXPECT_NE("", InternalErrorSource([&] { CQuintavalIDCropFeatures(small.Ptr(), probability.Ptr()); }));
}

TEST(QuintavalLineFeaturesTest, LineRegionSkipsTheStartPixel)
{
    // The chord of x = 3 through (0, 0, 8, 6) runs from (3, 0) to (3, 5).
    const auto region = CreateLineRegion(CFloatLine(1, 0, -3), BObj::CRect(0, 0, 8, 6));
    EXPECT_EQ(BObj::CRect(3, 1, 4, 6), region->GetBoundingRect());
    EXPECT_EQ(5, region->GetArea());
}

TEST(QuintavalLineFeaturesTest, ProfileJumps)
{
    struct CCase {
        const char* Name;
        std::vector<int> Widths;
        std::vector<int> Jumps;
    };
    const CCase cases[] = {
        // 2 * 11 / 211 is above a tenth, 2 * 10 / 210 is not.
        {"100 then 111", {100, 111}, {1}},
        {"100 then 110", {100, 110}, {}},
        // Neither an empty row nor the row after it.
        {"after an empty row", {100, 0, 150}, {}},
        {"two steps", {50, 50, 80, 80, 40}, {2, 4}},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto image = RowsImage(c.Widths, 160);
        BObj::CPtr<IRegion> region;
        BWImageHelper::CreateRegionFromImage(region, image.Ptr());
        BObj::CArray<int> jumps;
        CQuintavalIDCropContext::FindProfileJumps(image.Ptr(), region.Ptr(), jumps);
        EXPECT_EQ(c.Jumps, std::vector<int>(jumps.begin(), jumps.end()));
    }
    // Only the image's pixels inside the region count: a region of the
    // first 60 columns sees 60 twice.
    const auto image = RowsImage({100, 111}, 160);
    BObj::CArray<int> jumps;
    CQuintavalIDCropContext::FindProfileJumps(image.Ptr(), RectRegion(BObj::CRect(0, 0, 60, 2)).Ptr(), jumps);
    EXPECT_TRUE(jumps.IsEmpty());
    // An empty region gives none; a filled output array and nulls are refused.
    CQuintavalIDCropContext::FindProfileJumps(image.Ptr(), BObj::CreateObject<IRegion>(u"Image.Region").Ptr(), jumps);
    EXPECT_TRUE(jumps.IsEmpty());
    jumps.Add(0);
    const auto region = RectRegion(BObj::CRect(0, 0, 100, 2));
    EXPECT_NE("", InternalErrorSource([&] { CQuintavalIDCropContext::FindProfileJumps(image.Ptr(), region.Ptr(), jumps); }));
    jumps.DeleteAll();
    EXPECT_NE("", InternalErrorSource([&] { CQuintavalIDCropContext::FindProfileJumps(nullptr, region.Ptr(), jumps); }));
    EXPECT_NE("", InternalErrorSource([&] { CQuintavalIDCropContext::FindProfileJumps(image.Ptr(), nullptr, jumps); }));
}

namespace {

// A context over a probability image whose document pixels are those of the
// rectangles (darkness 255), the working image the same.
CQuintavalIDCropContext ContextOf(int width, int height, const std::vector<BObj::CRect>& documents)
{
    const auto inside = [documents](int x, int y) {
        for(const BObj::CRect& r : documents) {
            if(x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
                return true;
            }
        }
        return false;
    };
    const auto probability = TestSupport::MakeGrayImage(width, height, [&](int x, int y) { return inside(x, y) ? 255 : 0; }, 300);
    return CQuintavalIDCropContext(probability.Ptr(), probability.Ptr(), nullptr);
}

std::vector<double> ColumnsOfVerticalLines(const BObj::CArray<CQuintavalCropLine>& lines, BYTE place)
{
    std::vector<double> columns;
    for(const CQuintavalCropLine& line : lines) {
        if(line.Place == place && std::fabs(line.Line.B()) < 1e-9) {
            columns.push_back(std::fabs(line.Line.C()));
        }
    }
    return columns;
}

} // namespace

TEST(QuintavalLineFeaturesTest, CandidateLinesOfComponents)
{
    // A plain rectangle: three centre lines per long edge, nothing else.
    {
        const CQuintavalIDCropContext context = ContextOf(60, 40, {{10, 10, 50, 30}});
        BObj::CArray<CQuintavalCropLine> lines;
        context.FindComponentLines(*RectRegion(BObj::CRect(10, 10, 50, 30)), lines);
        ASSERT_FALSE(lines.IsEmpty());
        for(const CQuintavalCropLine& line : lines) {
            EXPECT_EQ(CQuintavalCropLine::P_Centre, line.Place);
        }
        // The standing edges give x = 30, 33 and 27 (the centre and 3 pixels to either side).
        std::vector<double> columns = ColumnsOfVerticalLines(lines, CQuintavalCropLine::P_Centre);
        std::sort(columns.begin(), columns.end());
        columns.erase(std::unique(columns.begin(), columns.end(), [](double a, double b) { return std::fabs(a - b) < 1e-9; }),
            columns.end());
        EXPECT_EQ((std::vector<double>{27, 30, 33}), columns);
    }
    // Two touching blocks of heights 40 and 30: the column profile jumps at
    // their seam, the row profile where the lower block begins and ends.
    const std::vector<BObj::CRect> blocks = {{10, 10, 70, 50}, {70, 15, 120, 45}};
    const CQuintavalIDCropContext context = ContextOf(140, 60, blocks);
    BObj::CPtr<IRegion> component;
    BWImageHelper::CreateRegionFromImage(component, context.BlackWhiteProbabilityImage());
    BObj::CArray<CQuintavalCropLine> lines;
    context.FindComponentLines(*component, lines);
    const std::vector<double> seams = ColumnsOfVerticalLines(lines, CQuintavalCropLine::P_ProfileJump);
    ASSERT_FALSE(seams.empty());
    for(const double x : seams) {
        EXPECT_DOUBLE_EQ(70.0, x);
    }
    // Each candidate comes with its features and its pixels inside the blob.
    BObj::CArray<VexML::CFloatVector> features;
    BObj::CArray<BObj::CPtr<IRegion>> regions;
    context.FindCandidateLines(features, regions);
    ASSERT_EQ(lines.Size(), features.Size());
    ASSERT_EQ(lines.Size(), regions.Size());
    for(int i = 0; i < regions.Size(); ++i) {
        EXPECT_TRUE(component->Contains(*regions[i]));
        EXPECT_FALSE(regions[i]->IsEmpty());
    }
}

TEST(QuintavalLineFeaturesTest, MeanProbabilitySamplesEverySecondPixelOfEverySecondRow)
{
    const auto probability = TestSupport::MakeGrayImage(8, 4, [](int x, int y) { return 10 * x + y; }, 300);
    const CQuintavalIDCropContext context(probability.Ptr(), probability.Ptr(), nullptr);
    const auto piece = BObj::CreateObject<IRegion>(u"Image.Region");
    // Row 0: [0, 3) samples 0 and 2, the odd run length moves row 2's start:
    // [1, 4) samples 2 (darkness 22) only; row 1 is skipped.
    const BObj::CRect rects[] = {{0, 0, 3, 1}, {0, 1, 8, 2}, {1, 2, 4, 3}};
    piece->FillFromRects(rects, 3);
    EXPECT_EQ((0 + 20 + 22) / 3, context.GetMeanProbability(*piece));
    EXPECT_EQ(0, context.GetMeanProbability(*BObj::CreateObject<IRegion>(u"Image.Region")));
}
