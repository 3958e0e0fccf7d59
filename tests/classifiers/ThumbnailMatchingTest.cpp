#include "classifiers/ThumbnailImageProcessor.h"
#include "ThumbnailTestPages.h"
#include "support/TestImages.h"
#include <gtest/gtest.h>
#include <cmath>

using namespace Image;
using namespace ThumbnailTests;

namespace {

BObj::CPtr<CThumbnailImage> thumbnailOf(const CThumbnailImageProcessor& processor, IImage* gray)
{
    return new CThumbnailImage(gray, processor.BuildMask(gray).Ptr());
}

// A gray picture of a few dark blocks, moved by (dx, dy).
BObj::CPtr<IImage> blocks(int width, int height, int dx, int dy)
{
    return TestSupport::MakeGrayImage(
        width, height,
        [=](int x, int y) {
            const int u = x - dx;
            const int v = y - dy;
            const bool ink = (u >= 10 && u < 30 && v >= 8 && v < 14) || (u >= 12 && u < 50 && v >= 30 && v < 34) ||
                             (u >= 40 && u < 55 && v >= 45 && v < 58) || (u >= 8 && u < 20 && v >= 40 && v < 60);
            return ink ? 230 : 0;
        },
        8);
}

TEST(ThumbnailMatching, ScoreOfTheFeatures)
{
    struct CCase {
        double Overlap;
        double Correlation;
        double Score;
    };
    for(const CCase& c : {CCase{1, 1, 0.968932}, CCase{0, 0, 0.000335}, CCase{0.7, 0.85, 0.818409},
                          CCase{1, 0.5, 0.454543}, CCase{1, 0.84, 0.915}, CCase{1, 0.86, 0.925}}) {
        EXPECT_NEAR(ThumbnailMatchScore(c.Overlap, c.Correlation), c.Score,
                    c.Score > 0.9 && c.Score < 0.93 ? 5e-4 : 5e-7)
            << c.Overlap << " " << c.Correlation;
    }
    // Far beyond the steps the logistic functions are cut to 0 and 1.
    EXPECT_EQ(ThumbnailMatchScore(-10, -10), 0.0);
}

TEST(ThumbnailMatching, PaddingAndFFTSizes)
{
    struct CCase {
        int Side;
        int Padding;
        int FFTSize;
    };
    // 90 x 64 at full size, 40 x 28 reduced, and a one-pixel side.
    for(const CCase& c :
        {CCase{90, 38, 128}, CCase{64, 48, 128}, CCase{40, 24, 64}, CCase{28, 21, 64}, CCase{1, 1, 2}}) {
        EXPECT_EQ(ThumbnailPadding(c.Side), c.Padding) << c.Side;
        EXPECT_EQ(ThumbnailFFTSize(c.Side, c.Padding), c.FFTSize) << c.Side;
    }
    CThumbnailImageProcessor processor({});
    const BObj::CPtr<CThumbnailImage> thumbnail = thumbnailOf(processor, blocks(64, 90, 0, 0).Ptr());
    EXPECT_EQ(processor.ReduceImage(thumbnail->GetImage().Ptr())->GetInfo()->GetWidth(), 28);
    EXPECT_EQ(processor.ReduceImage(thumbnail->GetImage().Ptr())->GetInfo()->GetHeight(), 40);
}

TEST(ThumbnailMatching, IdenticalThumbnailsMatchInEveryMode)
{
    for(const int mode : {TAM_None, TAM_Reduced, TAM_FullSize}) {
        CThumbnailImageProcessor processor({});
        const BObj::CPtr<CThumbnailImage> a = thumbnailOf(processor, blocks(64, 90, 0, 0).Ptr());
        const BObj::CPtr<CThumbnailImage> b = thumbnailOf(processor, blocks(64, 90, 0, 0).Ptr());
        const CThumbnailMatch match = processor.MatchThumbnails(*a, *b, mode);
        EXPECT_EQ(match.Shift, BObj::CPoint(0, 0)) << mode;
        EXPECT_NEAR(match.Correlation, 1, 1e-12) << mode;
        EXPECT_EQ(match.Overlap, 1) << mode;
        EXPECT_NEAR(match.Score, 0.968932, 5e-7) << mode;
        // Only an aligning match caches the two thumbnails.
        EXPECT_EQ(processor.IsCached(*a), mode != TAM_None) << mode;
        EXPECT_EQ(processor.IsCached(*b), mode != TAM_None) << mode;
    }
}

TEST(ThumbnailMatching, FindsTheShiftBetweenMovedCopies)
{
    struct CCase {
        int Mode;
        int Dx;
        int Dy;
        int Tolerance;
    };
    for(const CCase& c : {CCase{TAM_FullSize, 5, -3, 0}, CCase{TAM_FullSize, -7, 6, 0}, CCase{TAM_Reduced, 6, 4, 1},
                          CCase{TAM_Reduced, -9, -2, 1}}) {
        CThumbnailImageProcessor processor({});
        const BObj::CPtr<CThumbnailImage> pattern = thumbnailOf(processor, blocks(64, 90, 0, 0).Ptr());
        const BObj::CPtr<CThumbnailImage> query = thumbnailOf(processor, blocks(64, 90, -c.Dx, -c.Dy).Ptr());
        const CThumbnailMatch match = processor.MatchThumbnails(*pattern, *query, c.Mode);
        EXPECT_LE(std::abs(match.Shift.x - c.Dx), c.Tolerance) << c.Mode << " " << c.Dx << " " << c.Dy;
        EXPECT_LE(std::abs(match.Shift.y - c.Dy), c.Tolerance) << c.Mode << " " << c.Dx << " " << c.Dy;
        if(c.Tolerance == 0) {
            EXPECT_NEAR(match.Correlation, 1, 1e-12);
            EXPECT_EQ(match.Overlap, 1);
        }
        // Without alignment the same pair hardly overlaps.
        EXPECT_LT(processor.MatchThumbnails(*pattern, *query, TAM_None).Score, match.Score);
    }
}

TEST(ThumbnailMatching, DifferentLayoutsScoreBelowSamplesOfOneLayout)
{
    CThumbnailImageProcessor processor({});
    const BObj::CPtr<CThumbnailImage> letter = processor.BuildThumbnail(LayoutPage(L_Letter, 0).Ptr());
    const BObj::CPtr<CThumbnailImage> otherLetter = processor.BuildThumbnail(LayoutPage(L_Letter, 3).Ptr());
    const BObj::CPtr<CThumbnailImage> table = processor.BuildThumbnail(LayoutPage(L_Table, 3).Ptr());
    const double same = processor.MatchThumbnails(*letter, *otherLetter, TAM_Reduced).Score;
    const double different = processor.MatchThumbnails(*letter, *table, TAM_Reduced).Score;
    EXPECT_GT(same, 0.5);
    EXPECT_LT(different, same - 0.3);
}

TEST(ThumbnailMatching, ForgettingDropsOnlyThatThumbnail)
{
    CThumbnailImageProcessor processor({});
    const BObj::CPtr<CThumbnailImage> a = thumbnailOf(processor, blocks(64, 90, 0, 0).Ptr());
    const BObj::CPtr<CThumbnailImage> b = thumbnailOf(processor, blocks(64, 90, 2, 1).Ptr());
    const CThumbnailMatch first = processor.MatchThumbnails(*a, *b, TAM_Reduced);
    processor.ForgetThumbnail(*b);
    EXPECT_TRUE(processor.IsCached(*a));
    EXPECT_FALSE(processor.IsCached(*b));
    // The cached spectrum of a gives the same answer as a fresh one.
    const CThumbnailMatch again = processor.MatchThumbnails(*a, *b, TAM_Reduced);
    EXPECT_EQ(again.Shift, first.Shift);
    EXPECT_EQ(again.Score, first.Score);
    processor.ClearCaches();
    EXPECT_FALSE(processor.IsCached(*a));
}

// A surface with one quadratic hill at a point: the peak is found there.
C2DMatrix<float> hill(int size, double cx, double cy)
{
    C2DMatrix<float> surface;
    surface.SetSize({size, size});
    for(int y = 0; y < size; ++y) {
        for(int x = 0; x < size; ++x) {
            const int dx = x < size / 2 ? x : x - size;
            const int dy = y < size / 2 ? y : y - size;
            surface.At(x, y) = static_cast<float>(1000 - (dx - cx) * (dx - cx) - 2 * (dy - cy) * (dy - cy));
        }
    }
    return surface;
}

TEST(ThumbnailMatching, CorrelationPeakIsRefinedInsideTheWindow)
{
    const auto [x, y] = FindCorrelationPeak(hill(32, 2.3, -1.4), 8, 8);
    EXPECT_NEAR(x, 2.3, 1e-3);
    EXPECT_NEAR(y, -1.4, 1e-3);
    // On the window's border the integer position comes back.
    const auto [bx, by] = FindCorrelationPeak(hill(32, 5.4, 0.3), 5, 5);
    EXPECT_EQ(bx, 5);
    EXPECT_EQ(by, 0);
    // A flat surface: the first position of the scan, unrefined.
    C2DMatrix<float> flat;
    flat.SetSize({16, 16});
    const auto [fx, fy] = FindCorrelationPeak(flat, 3, 3);
    EXPECT_EQ(fx, -3);
    EXPECT_EQ(fy, -3);
}

TEST(ThumbnailMatching, QuadraticMaximumNeedsADownwardForm)
{
    // z = a i^2 + 2b ij + c j^2 + d i + e j: the stationary point solves
    // 2a i + 2b j + d = 0, 2b i + 2c j + e = 0, a maximum when both
    // eigenvalues of [[2a, 2b], [2b, 2c]] are negative.
    struct CCase {
        double A, B, C, D, E;
        bool Found;
        double X0, Y0;
    };
    for(const CCase& c : {
            CCase{-1, 0, -2, 0.4, -0.8, true, 0.2, -0.2},
            CCase{-2, 0.5, -1, 1, 0.5, true, 5.0 / 14, 3.0 / 7},
            // Eigenvalues -1 and -3: equal diagonal, so the cross term alone
            // separates them.
            CCase{-1, 0.5, -1, 0.3, -0.6, true, 0, -0.3},
            CCase{1, 0, 2, 0.4, -0.8, false, 0, 0},
            CCase{-1, 0, 1, 0.4, -0.8, false, 0, 0},
            // Saddles with one strongly curved direction, either way round.
            CCase{-10, 0, 1, 0.4, -0.8, false, 0, 0},
            CCase{1, 0, -10, 0.4, -0.8, false, 0, 0},
            CCase{-1, 2, -1, 0.4, -0.8, false, 0, 0},
            CCase{-1, 1, -1, 0.4, -0.8, false, 0, 0}, // degenerate
        }) {
        double x0 = 0;
        double y0 = 0;
        EXPECT_EQ(FindQuadraticMaximum(c.A, c.B, c.C, c.D, c.E, x0, y0), c.Found) << c.A << " " << c.B << " " << c.C;
        if(c.Found) {
            EXPECT_NEAR(x0, c.X0, 1e-12) << c.A << " " << c.B << " " << c.C;
            EXPECT_NEAR(y0, c.Y0, 1e-12) << c.A << " " << c.B << " " << c.C;
        }
    }
}

TEST(ThumbnailMatching, AFitAWholePixelAwayKeepsTheIntegerPeak)
{
    // Around the best cell, z = -10 i^2 + 38 ij - 40 j^2 + i + 2j on the nine
    // cells (integers, so the fit is exact): its maximum lies at i = 1,
    // j = 0.5, a whole pixel off, so the integer peak is kept. Transposed,
    // the same holds for j.
    const int values[3][3] = {{-15, -11, -87}, {-42, 0, -38}, {-89, -9, -9}}; // [i + 1][j + 1]
    for(const bool transposed : {false, true}) {
        C2DMatrix<float> surface;
        surface.SetSize({16, 16});
        for(int i = -1; i <= 1; ++i) {
            for(int j = -1; j <= 1; ++j) {
                const int x = 3 + (transposed ? j : i);
                const int y = 14 + (transposed ? i : j); // row -2, wrapped
                surface.At(x, y) = static_cast<float>(1000 + values[i + 1][j + 1]);
            }
        }
        const auto [x, y] = FindCorrelationPeak(surface, 6, 6);
        EXPECT_EQ(x, 3) << transposed;
        EXPECT_EQ(y, -2) << transposed;
    }
}

TEST(ThumbnailMatching, PaddedMatrixHoldsThePixelsTopLeft)
{
    const BObj::CPtr<IImage> image = TestSupport::MakeGrayImage(3, 2, [](int x, int y) { return 10 * y + x + 1; });
    const C2DMatrix<float> matrix = FillPaddedMatrix(image.Ptr(), {4, 4});
    ASSERT_EQ(matrix.Size, BObj::CSize(4, 4));
    for(int y = 0; y < 4; ++y) {
        for(int x = 0; x < 4; ++x) {
            EXPECT_EQ(matrix.At(x, y), x < 3 && y < 2 ? 10 * y + x + 1 : 0) << x << " " << y;
        }
    }
}

TEST(ThumbnailMatching, ReducedSizeAndResolution)
{
    // max(1, round(n * 4/9)) for each side and for the resolution.
    struct CCase {
        int Width, Height, Resolution;
        int ReducedWidth, ReducedHeight, ReducedResolution;
    };
    const CThumbnailImageProcessor processor({});
    for(const CCase& c : {CCase{90, 64, 300, 40, 28, 133}, CCase{3, 90, 2, 1, 40, 1}, CCase{90, 2, 9, 40, 1, 4},
                          CCase{1, 1, 1, 1, 1, 1}}) {
        const BObj::CPtr<IImage> image =
            TestSupport::MakeGrayImage(c.Width, c.Height, [](int x, int y) { return (x * 7 + y * 13) % 256; }, c.Resolution);
        const BObj::CPtr<IImage> reduced = processor.ReduceImage(image.Ptr());
        EXPECT_EQ(reduced->GetInfo()->GetWidth(), c.ReducedWidth) << c.Width << " x " << c.Height;
        EXPECT_EQ(reduced->GetInfo()->GetHeight(), c.ReducedHeight) << c.Width << " x " << c.Height;
        EXPECT_EQ(reduced->GetInfo()->GetHorizontalResolution(), c.ReducedResolution) << c.Resolution;
    }
}

TEST(ThumbnailMatching, OverlapAndCorrelationAtAGivenShift)
{
    const CThumbnailImageProcessor processor({});
    // Two 10 x 10 squares of ink 100 and 200, the second 5 columns to the right.
    const BObj::CPtr<IImage> left =
        TestSupport::MakeGrayImage(30, 20, [](int x, int y) { return x >= 5 && x < 15 && y >= 5 && y < 15 ? 100 : 0; });
    const BObj::CPtr<IImage> right = TestSupport::MakeGrayImage(
        30, 20, [](int x, int y) { return x >= 10 && x < 20 && y >= 5 && y < 15 ? 200 : 0; });
    const CThumbnailImage a(left.Ptr(), processor.BuildMask(left.Ptr()).Ptr());
    const CThumbnailImage b(right.Ptr(), processor.BuildMask(right.Ptr()).Ptr());
    // Masks are the squares grown by one: 12 x 12.
    const auto [aligned, alignedOverlap] = processor.CompareAligned(a, b, {-5, 0});
    EXPECT_NEAR(aligned, 1, 1e-12);
    EXPECT_EQ(alignedOverlap, 1);
    const auto [unaligned, overlap] = processor.CompareAligned(a, b, {0, 0});
    EXPECT_DOUBLE_EQ(overlap, 7.0 * 12 / (17.0 * 12));
    // On each row of the common part (columns 9 to 15) the first has ink on
    // columns 9 to 14, the second on 10 to 15: a cosine of 5/6.
    EXPECT_NEAR(unaligned, 5.0 / 6, 1e-12);
}

} // namespace
