/*
 * Tests the helpers beneath the builder and the finder: scaling to a working size, feature
 * extraction, and the least-squares adjustment of a projective matrix. The adjustment tests map a
 * grid through a known matrix, turn the point pairs into equations, and check that the minimum
 * finder stays at the exact solution and improves a disturbed one.
 */
#include "OfficialDocumentImages.h"
#include "logos/OfficialDocumentFinder.h"
#include "logos/OfficialDocumentTools.h"
#include "math/ConjugateGradientMinimumFinder.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include <gtest/gtest.h>

namespace {

using TestSupport::InternalErrorSource;

TEST(OfficialDocumentTools, HalvingsToTheWorkingSize)
{
    // A side somewhat above 1400 is left alone: 1401 is not halved, and 3000 stops at 1500. 1800
    // is halved to 900, and 4000 goes through 2000 to 1000.
    const std::pair<int, int> cases[] = {{1400, 0}, {1401, 0}, {1800, 1}, {600, 0}, {3000, 1}, {4000, 2}, {1, 0}};
    for(const auto& [side, halvings] : cases) {
        EXPECT_EQ(Image::CountWorkingSizeHalvings(side, 1400), halvings) << side;
    }
    EXPECT_NE(InternalErrorSource([] { Image::CountWorkingSizeHalvings(0, 1400); }), "");
}

BObj::CSize sizeOf(const BObj::CPtr<Image::IImage>& image)
{
    return BObj::CSize(image->GetInfo()->GetWidth(), image->GetInfo()->GetHeight());
}

TEST(OfficialDocumentTools, PreparedImages)
{
    const auto large = TestSupport::MakeGrayImage(1600, 2000, [](int x, int y) { return (x * y) % 256; });
    // Without the flag the image is only halved, here once. With it the longer side becomes
    // exactly 1400: the factor is 0.7, which takes 1600 to 1120.
    EXPECT_EQ(sizeOf(Image::PrepareOfficialDocumentImage(large.Ptr(), 1400, false)), BObj::CSize(800, 1000));
    EXPECT_EQ(sizeOf(Image::PrepareOfficialDocumentImage(large.Ptr(), 1400, true)), BObj::CSize(1120, 1400));
    const auto small = TestSupport::MakeGrayImage(600, 400, [](int x, int) { return x % 256; });
    // An image that is small enough is handed back itself, neither copied nor enlarged, with
    // either flag.
    EXPECT_EQ(Image::PrepareOfficialDocumentImage(small.Ptr(), 1400, false), small);
    EXPECT_EQ(Image::PrepareOfficialDocumentImage(small.Ptr(), 1400, true), small);
}

TEST(OfficialDocumentTools, SIFTOnlyWithUnitDescriptors)
{
    EXPECT_EQ(Image::GetFeaturesMatchingDistance(0), 0.5);
    EXPECT_NE(InternalErrorSource([] { Image::GetFeaturesMatchingDistance(1); }), "");
    const auto page = LogosTest::ToImage(LogosTest::RenderDocumentTemplate());
    BObj::CArray<CFeaturePointWithDescriptor> features;
    EXPECT_NE(InternalErrorSource([&] { Image::ExtractOfficialDocumentFeatures(page.Ptr(), 100, 1, features); }), "");
    Image::ExtractOfficialDocumentFeatures(page.Ptr(), 100, 0, features);
    // Makes sure that the loop below has descriptors to check.
    ASSERT_GT(features.Size(), 50);
    EXPECT_LE(features.Size(), 100);
    for(const CFeaturePointWithDescriptor& feature : features) {
        double squares = 0;
        for(float v : feature.Descriptor->GetFloatData()) {
            squares += v * v;
        }
        EXPECT_NEAR(squares, 1.0, 1e-5);
    }
    // A blank image has no points: the array ends up empty.
    Image::ExtractOfficialDocumentFeatures(
        TestSupport::MakeGrayImage(300, 200, [](int, int) { return 0; }).Ptr(), 100, 0, features);
    // The array still held the points of the previous call, so this also shows that extraction
    // replaces its content.
    EXPECT_TRUE(features.IsEmpty());
}

// Points of a grid and their images under a projective matrix.
struct CPairs {
    BObj::CArray<CFeaturePoint> First;
    BObj::CArray<CFeaturePoint> Second;
};

// Maps 20 points with x from 40 to 640 and y from 30 to 450; w must not become 0 on them. With
// Warp, (40, 30) has w = 1.0023 and goes to about (69.24, 21.15).
CPairs mappedGrid(const double* h)
{
    CPairs pairs;
    for(int i = 0; i < 5; ++i) {
        for(int j = 0; j < 4; ++j) {
            const double x = 40.0 + 150 * i;
            const double y = 30.0 + 140 * j;
            const double w = h[6] * x + h[7] * y + h[8];
            CFeaturePoint p;
            p.Position = Image::CFloatPoint{x, y};
            CFeaturePoint q;
            q.Position = Image::CFloatPoint{(h[0] * x + h[1] * y + h[2]) / w, (h[3] * x + h[4] * y + h[5]) / w};
            pairs.First.Add(p);
            pairs.Second.Add(q);
        }
    }
    return pairs;
}

const double Warp[9] = {0.92, -0.08, 35, 0.05, 1.04, -12, 0.00011, -0.00007, 1};

// Passes on the first eight elements only; h[8] is not read and is taken to be 1.
double residualOf(const CPairs& pairs, const double* h)
{
    BObj::CArray<Image::CProjectiveEquation> rows;
    Image::BuildProjectiveTransformEquations(pairs.First, pairs.Second, rows);
    BObj::CArray<double> parameters;
    for(int i = 0; i < 8; ++i) {
        parameters.Add(h[i]);
    }
    return Image::CProjectiveEquationsFunction(rows).GetValue(parameters);
}

TEST(ProjectiveAdjustment, ExactTransformHasZeroResidualsAndStaysAfterOneStep)
{
    const CPairs pairs = mappedGrid(Warp);
    EXPECT_NEAR(residualOf(pairs, Warp), 0.0, 1e-16);
    BObj::CArray<Image::CProjectiveEquation> rows;
    Image::BuildProjectiveTransformEquations(pairs.First, pairs.Second, rows);
    // Each of the 20 pairs gives two equations, one per coordinate.
    EXPECT_EQ(rows.Size(), 40);
    const Image::CProjectiveEquationsFunction function(rows);
    Image::CConjugateGradientMinimumFinder<Image::CProjectiveEquationsFunction> finder(function, 8, 80, 1e-8, 1000);
    BObj::CArray<double> start;
    for(int i = 0; i < 8; ++i) {
        start.Add(Warp[i]);
    }
    EXPECT_TRUE(finder.FindMinimum(start, 10.0));
    // The start is already the minimum, so the finder has to stop after its first iteration.
    EXPECT_EQ(finder.GetIterationsCount(), 1);
    double model[9];
    std::copy(Warp, Warp + 9, model);
    Image::AdjustProjectiveModel(pairs.First, pairs.Second, 80, 10.0, model);
    for(int i = 0; i < 9; ++i) {
        // Exact equality: the adjustment may not disturb a perfect model even by rounding.
        EXPECT_EQ(model[i], Warp[i]);
    }
}

TEST(ProjectiveAdjustment, LowersTheResidualOfAPerturbedStartAndSetsH33)
{
    const CPairs pairs = mappedGrid(Warp);
    double model[9] = {0.95, -0.1, 33, 0.07, 1.0, -10, 0.0001, -0.00005, 2.0};
    model[8] = 1;
    const double before = residualOf(pairs, model);
    // A wrong last element shows that AdjustProjectiveModel sets it to 1 itself.
    model[8] = 2.0;
    Image::AdjustProjectiveModel(pairs.First, pairs.Second, 80, 10.0, model);
    EXPECT_EQ(model[8], 1.0);
    // The residual has to fall below a tenth of its starting value; reaching the exact matrix is
    // not required.
    EXPECT_LT(residualOf(pairs, model), before / 10);
    EXPECT_TRUE(Image::IsProjectiveMatrixNonSingular(model));
}

} // namespace
