// The spatial-pyramid visual-word descriptor: the pyramid's cells, the
// histograms with their normalisation, the working size, the dense grid,
// and whole calculations with small vocabularies.
#include "Vocabulary.h"
#include "retrieval/SpatialPyramidBoVWDescriptorCalculator.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace {

using BObj::CArray;
using BObj::CPtr;
using BObj::CRect;
using Image::CSpatialPyramidBoVWDescriptor;
using Image::CSpatialPyramidBoVWDescriptorParams;
using Image::CVisualWordRecord;
using Image::ISpatialPyramidBoVWDescriptorCalculator;
using RetrievalTests::Axis;
using RetrievalTests::Clusters;
using RetrievalTests::Floats;
using RetrievalTests::Ones;
using RetrievalTests::Pattern;
using TestSupport::InternalErrorSource;
using TestSupport::MakeGrayImage;

// Returns the cells by value, in the order the checks below index them: level 0 first, then each
// deeper level in turn. An error raised by BuildPyramidCells passes through to the caller, which
// the check of an unknown layout relies on.
CArray<CRect> Cells(int width, int height, int levels, int layout)
{
    CArray<CRect> cells;
    Image::BuildPyramidCells(width, height, levels, layout, cells);
    return cells;
}

TEST(SpatialPyramidCells, CountsPerLevelAndLayout)
{
    struct CCase {
        int levels;
        int layout;
        int cells;
    };
    // A grid level l has 2^l columns by 2^l rows, so three levels give 1 + 4 + 16 = 21 cells. The
    // other layout adds 2^l bands and 2^l strips per level, but only one cell at level 0, where a
    // band and a strip would both be the whole image: 1 + 4 + 8 + 16 = 29.
    for(const CCase item : {CCase{1, Image::PCL_Grid, 1}, CCase{2, Image::PCL_Grid, 5}, CCase{3, Image::PCL_Grid, 21},
                            CCase{1, Image::PCL_BandsAndStrips, 1}, CCase{2, Image::PCL_BandsAndStrips, 5},
                            CCase{3, Image::PCL_BandsAndStrips, 13}, CCase{4, Image::PCL_BandsAndStrips, 29}}) {
        EXPECT_EQ(Cells(1000, 620, item.levels, item.layout).Size(), item.cells)
            << item.levels << " levels, layout " << item.layout;
    }
    EXPECT_EQ(Cells(1000, 620, 1, Image::PCL_Grid)[0], CRect(0, 0, 1000, 620));
    // The two layouts are the only values accepted; 2 must raise an internal error instead of
    // giving an empty or partial list.
    EXPECT_EQ(InternalErrorSource([] { Cells(10, 10, 1, 2); }), "SpatialPyramidBoVWDescriptorCalculator");
}

TEST(SpatialPyramidCells, SplitsRoundHalvesUpAndTileEachLevel)
{
    // 7 x 5 at level 1: 7 / 2 rounds to 4, 5 / 2 to 3; columns outer, rows inner.
    const CArray<CRect> grid = Cells(7, 5, 2, Image::PCL_Grid);
    ASSERT_EQ(grid.Size(), 5);
    EXPECT_EQ(grid[1], CRect(0, 0, 4, 3));
    EXPECT_EQ(grid[2], CRect(0, 3, 4, 5));
    EXPECT_EQ(grid[3], CRect(4, 0, 7, 3));
    EXPECT_EQ(grid[4], CRect(4, 3, 7, 5));
    // Within a level the horizontal bands come before the vertical strips, and each of them spans
    // the full width or height. The split points are the same as in the grid, 4 across and 3 down.
    const CArray<CRect> bands = Cells(7, 5, 2, Image::PCL_BandsAndStrips);
    ASSERT_EQ(bands.Size(), 5);
    EXPECT_EQ(bands[1], CRect(0, 0, 7, 3));
    EXPECT_EQ(bands[2], CRect(0, 3, 7, 5));
    EXPECT_EQ(bands[3], CRect(0, 0, 4, 5));
    EXPECT_EQ(bands[4], CRect(4, 0, 7, 5));

    // Every pixel lies in exactly one cell of each grid level (levels 0..3
    // of 21 + 64 cells over an awkward size).
    const CArray<CRect> deep = Cells(101, 37, 4, Image::PCL_Grid);
    // 1 + 4 + 16 + 64 cells. The size is checked with ASSERT because the loops below index the
    // array up to this count.
    ASSERT_EQ(deep.Size(), 85);
    int first = 0;
    for(int level = 0; level < 4; ++level) {
        // A level's cells lie next to each other in the array, so first and count select them, and
        // first moves on by count after each level: 0, 1, 5, 21.
        const int count = (1 << level) * (1 << level);
        for(int y = 0; y < 37; ++y) {
            for(int x = 0; x < 101; ++x) {
                int holders = 0;
                for(int c = first; c < first + count; ++c) {
                    const CRect& cell = deep[c];
                    // The right and bottom edges are exclusive, so a pixel on a shared border
                    // belongs to the cell after it. Zero holders would mean a gap between cells,
                    // two an overlap.
                    holders += cell.left <= x && x < cell.right && cell.top <= y && y < cell.bottom ? 1 : 0;
                }
                ASSERT_EQ(holders, 1) << "level " << level << " pixel " << x << ", " << y;
            }
        }
        first += count;
    }
}

TEST(SpatialPyramidHistograms, BinsShareTheTotalCountAndEdgePointsFallInTheLastCell)
{
    // 10 x 10, two levels of the grid, two words. The point at x = 9.6 lies
    // in the image though it rounds to 10: it is held in the last column,
    // and the point at (-0.6, 9.7) in the first column's last row.
    const CArray<CRect> cells = Cells(10, 10, 2, Image::PCL_Grid);
    const CArray<CVisualWordRecord> records{
        {1.0, 1.0, 0}, {4.5, 1.0, 1}, {9.6, 2.0, 1}, {7.0, 8.0, 0}, {-0.6, 9.7, 1}};
    CArray<double> histograms;
    // A leftover value from an earlier use: the size check below fails if the histograms are
    // appended to the array instead of replacing its contents.
    histograms.Add(5.0);
    Image::BuildCellHistograms(records, cells, 2, histograms);
    // Each of the five points adds 1 / 5 = 0.2 to one bin per level. The division is by the count
    // of all points, not by the cell's own count, so the four quarters together sum to 1 and a
    // cell with few points keeps small values.
    const std::vector<double> expected{
        0.4, 0.6,  // the whole image
        0.2, 0.0,  // left top: (1, 1)
        0.0, 0.2,  // left bottom: (-0.6, 9.7) held at (0, 9)
        0.0, 0.4,  // right top: (4.5, 1) rounds to 5; (9.6, 2) held at (9, 2)
        0.2, 0.0,  // right bottom: (7, 8)
    };
    ASSERT_EQ(histograms.Size(), static_cast<int>(expected.size()));
    for(std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(histograms[static_cast<int>(i)], expected[i], 1e-12) << i;
    }

    // Without points there is no count to divide by, and the result must still be zeros of full
    // length: 5 cells by 3 words.
    Image::BuildCellHistograms({}, cells, 3, histograms);
    EXPECT_EQ(std::vector<double>(histograms.begin(), histograms.end()), std::vector<double>(15, 0.0));
}

TEST(SpatialPyramidWorkingImage, AreasWithinTheToleranceStay)
{
    struct CCase {
        int width;
        int height;
        int expectedWidth;
        int expectedHeight;
    };
    // The ratio of the image's area to the wanted 620000 decides. 1090 x 680 is about 1.20 times
    // it and 940 x 560 about 0.85, and both stay. 920 x 560 is about 0.83, so both sides are
    // multiplied by sqrt(620000 / 515200), about 1.097, which gives 1009 x 614.
    for(const CCase item : {CCase{1000, 620, 1000, 620}, CCase{1090, 680, 1090, 680}, CCase{940, 560, 940, 560}, CCase{920, 560, 1009, 614},
                            CCase{2000, 1240, 1000, 620}, CCase{500, 310, 1000, 620}}) {
        const CPtr<Image::IImage> image = MakeGrayImage(item.width, item.height, [](int, int) { return 0; });
        const CPtr<Image::IImage> scaled = Image::ScaleImageToArea(image.Ptr(), 620000);
        EXPECT_EQ(scaled->GetInfo()->GetWidth(), item.expectedWidth) << item.width;
        EXPECT_EQ(scaled->GetInfo()->GetHeight(), item.expectedHeight) << item.width;
        if(item.width == item.expectedWidth) {
            // An image that needs no scaling comes back as the same object, not as a copy.
            // Comparing widths is enough to pick these cases, since the scaled ones all change
            // their width.
            EXPECT_EQ(scaled.Ptr(), image.Ptr());
        }
    }
    const CPtr<Image::IImage> image = MakeGrayImage(4, 4, [](int, int) { return 0; });
    // An area below one pixel is refused.
    EXPECT_EQ(InternalErrorSource([&] { Image::ScaleImageToArea(image.Ptr(), 0.5); }), "SpatialPyramidBoVWDescriptorCalculator");
}

TEST(SpatialPyramidDenseGrid, PointsEveryEightPixelsStrictlyInside)
{
    CArray<CFeaturePoint> points;
    // The first column would be at x = 8, which is already outside a width of 8, so the grid is
    // empty.
    Image::CreateDenseGridPoints(8, 100, Image::PEK_BRISK, points);
    EXPECT_TRUE(points.IsEmpty());
    Image::CreateDenseGridPoints(25, 17, Image::PEK_BRISK, points);
    // Columns at 8, 16 and 24 and rows at 8 and 16 fit strictly inside 25 x 17. Points go row by
    // row, so index 3 starts the second row.
    ASSERT_EQ(points.Size(), 6);
    EXPECT_EQ(points[1].Position.x, 16.0);
    EXPECT_EQ(points[1].Position.y, 8.0);
    EXPECT_EQ(points[3].Position.x, 8.0);
    EXPECT_EQ(points[3].Position.y, 16.0);
    EXPECT_DOUBLE_EQ(points[0].Size, 16.0 * 12.0 / 31.0);
    EXPECT_EQ(points[0].Angle, -1.0);
    EXPECT_EQ(points[0].Octave, 0);
    Image::CreateDenseGridPoints(25, 17, Image::PEK_SIFT, points);
    // The point size depends on the extractor: about 6.19 for BRISK above and 1.51 here. The array
    // still holds the BRISK points when the call starts, so this also shows that they are
    // replaced.
    EXPECT_DOUBLE_EQ(points[0].Size, 16.0 / 10.60660171508789);
    EXPECT_EQ(points[0].Octave, 0);
    EXPECT_EQ(InternalErrorSource([&] { Image::CreateDenseGridPoints(25, 17, 2, points); }), "SpatialPyramidBoVWDescriptorCalculator");
}

CPtr<ISpatialPyramidBoVWDescriptorCalculator> Calculator()
{
    // Each call makes a new object without an image, so a caller that needs SetImage to last has
    // to keep the returned pointer.
    return BObj::CreateObject<ISpatialPyramidBoVWDescriptorCalculator>(
        u"Image.Analysis.SpatialPyramidBoVWDescriptorCalculator");
}

CPtr<Image::IImage> Texture(int width, int height)
{
    return MakeGrayImage(width, height, [](int x, int y) {
        // Values stay within 27..227, so the waves are never clipped to the byte range.
        return static_cast<int>(127 + 100 * std::sin(x * 0.21) * std::cos(y * 0.17 + x * 0.05));
    });
}

CSpatialPyramidBoVWDescriptorParams Params(int levels, int layout, int source, int kind,
                                           const CPtr<Image::IDescriptorsClustersPattern>& vocabulary)
{
    CSpatialPyramidBoVWDescriptorParams params;
    params.Levels = levels;
    params.CellLayout = layout;
    params.PointSource = source;
    params.ExtractorKind = kind;
    params.Vocabulary = vocabulary;
    return params;
}

double Sum(const CSpatialPyramidBoVWDescriptor& descriptor, int firstCell, int cells)
{
    double sum = 0;
    // Histograms are stored cell after cell with VocabularySize bins each. With 3 words, cells 1
    // to 4 are bins 3..14.
    for(int i = firstCell * descriptor.VocabularySize; i < (firstCell + cells) * descriptor.VocabularySize; ++i) {
        sum += descriptor.Histograms[i];
    }
    return sum;
}

TEST(SpatialPyramidDescriptor, DenseSiftWordsFillEveryLevel)
{
    // The checks below use sums over whole cells, so they hold whichever of the three words a
    // point is nearest to.
    const CPtr<Image::IDescriptorsClustersPattern> words = Pattern(Clusters(
        {{1.0, Axis(128, 0, 200.0f)}, {1.0, Axis(128, 64, 200.0f)}, {1.0, Floats(std::vector<float>(128, 20.0f))}}));
    const CPtr<ISpatialPyramidBoVWDescriptorCalculator> calculator = Calculator();
    calculator->SetImage(Texture(1000, 620).Ptr());
    CSpatialPyramidBoVWDescriptor descriptor;
    calculator->Calculate(Params(2, Image::PCL_Grid, Image::PPS_DenseGrid, Image::PEK_SIFT, words), descriptor);
    EXPECT_EQ(descriptor.VocabularySize, 3);
    EXPECT_EQ(descriptor.Levels, 2);
    ASSERT_EQ(descriptor.Histograms.Size(), 3 * 5);
    // Grid points all lie inside: each level shares out the whole count.
    EXPECT_NEAR(Sum(descriptor, 0, 1), 1.0, 1e-9);
    EXPECT_NEAR(Sum(descriptor, 1, 4), 1.0, 1e-9);
    // The quarters hold about a quarter of the points each.
    for(int cell = 1; cell < 5; ++cell) {
        // The split need not be exact. Points every 8 pixels over 1000 x 620 make 77 rows, of
        // which 38 lie above the middle at 310, so upper cells hold about 0.247 and lower ones
        // 0.253.
        EXPECT_NEAR(Sum(descriptor, cell, 1), 0.25, 0.02) << cell;
    }

    // SIFT descriptors against a vocabulary of binary words.
    const CPtr<Image::IDescriptorsClustersPattern> binary = Pattern(Clusters({{1.0, Ones(512, 3)}}));
    // The descriptor type is checked against the vocabulary during Calculate, so an object that
    // has just worked still refuses a mismatched request.
    EXPECT_EQ(InternalErrorSource([&] {
        calculator->Calculate(Params(1, Image::PCL_Grid, Image::PPS_DenseGrid, Image::PEK_SIFT, binary), descriptor);
    }),
              "SpatialPyramidBoVWDescriptorCalculator");
}

TEST(SpatialPyramidDescriptor, BlankImageGivesZerosOfTheFullLength)
{
    const CPtr<Image::IDescriptorsClustersPattern> words =
        Pattern(Clusters({{1.0, Ones(512, 3)}, {1.0, Ones(512, 300)}}));
    const CPtr<ISpatialPyramidBoVWDescriptorCalculator> calculator = Calculator();
    // A uniform image gives the detector nothing to find, so the calculation runs with no points
    // at all.
    calculator->SetImage(MakeGrayImage(800, 600, [](int, int) { return 0; }).Ptr());
    CSpatialPyramidBoVWDescriptor descriptor;
    calculator->Calculate(Params(3, Image::PCL_BandsAndStrips, Image::PPS_Detected, Image::PEK_BRISK, words),
                          descriptor);
    // The length depends only on the request, 2 words by 13 cells, so a blank image still yields a
    // descriptor of the same shape as others made with these parameters.
    EXPECT_EQ(std::vector<double>(descriptor.Histograms.begin(), descriptor.Histograms.end()),
              std::vector<double>(2 * 13, 0.0));
}

TEST(SpatialPyramidDescriptor, BrokenRequestsAreInternalErrors)
{
    const CPtr<Image::IDescriptorsClustersPattern> words = Pattern(Clusters({{1.0, Ones(512, 3)}}));
    CSpatialPyramidBoVWDescriptor descriptor;
    // A fresh calculator is used here because Calculate must fail when SetImage was never called,
    // even though the request itself is valid.
    EXPECT_EQ(InternalErrorSource([&] {
        Calculator()->Calculate(Params(1, Image::PCL_Grid, Image::PPS_DenseGrid, Image::PEK_BRISK, words), descriptor);
    }),
              "SpatialPyramidBoVWDescriptorCalculator");
    const CPtr<ISpatialPyramidBoVWDescriptorCalculator> calculator = Calculator();
    EXPECT_EQ(InternalErrorSource([&] { calculator->SetImage(nullptr); }), "SpatialPyramidBoVWDescriptorCalculator");
    // The same object accepts a proper image after refusing null. Having one set means the
    // failures below come from the parameters.
    calculator->SetImage(MakeGrayImage(64, 64, [](int, int) { return 0; }).Ptr());
    // Each row spoils one field and keeps the others valid: the level count, the vocabulary, the
    // layout, the point source, then the extractor kind above and below its range. The kind is
    // checked for detected and for dense points.
    const CSpatialPyramidBoVWDescriptorParams broken[] = {
        Params(0, Image::PCL_Grid, Image::PPS_DenseGrid, Image::PEK_BRISK, words),
        Params(1, Image::PCL_Grid, Image::PPS_DenseGrid, Image::PEK_BRISK, nullptr),
        Params(1, 2, Image::PPS_DenseGrid, Image::PEK_BRISK, words),
        Params(1, Image::PCL_Grid, 2, Image::PEK_BRISK, words),
        Params(1, Image::PCL_Grid, Image::PPS_Detected, 2, words),
        Params(1, Image::PCL_Grid, Image::PPS_DenseGrid, -1, words),
    };
    for(const CSpatialPyramidBoVWDescriptorParams& params : broken) {
        EXPECT_EQ(InternalErrorSource([&] { calculator->Calculate(params, descriptor); }), "SpatialPyramidBoVWDescriptorCalculator");
    }
}

} // namespace
