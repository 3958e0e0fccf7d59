// Completion of text line boxes by low-contrast bands: the cell grid, the
// contrast of cells and its threshold, the bands, band boxes along a line
// direction, their joining with word boxes, and the whole completion on a
// drawn sign.
#include "text/TextLineBoxCompletion.h"
#include "toolset/ImageHelpers.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using namespace Image;
using TestSupport::InternalErrorSource;

namespace {

const Zentrope::CHomogeneousPoint2D Horizontal(1, 0, 0, false);

BObj::CPtr<CTextWordBoundingBox> MakeBox(double x0, double y0, double x1, double y1, double letterHeight,
                                         double letterWidth = 8, bool inverted = false)
{
    BObj::CPtr<CTextWordBoundingBox> box(new CTextWordBoundingBox());
    box->Corners[0] = CFPoint(x0, y0);
    box->Corners[1] = CFPoint(x1, y0);
    box->Corners[2] = CFPoint(x1, y1);
    box->Corners[3] = CFPoint(x0, y1);
    SetBoxLinesFromCorners(*box);
    box->IsInverted = inverted;
    box->MeanLetterWidth = letterWidth;
    box->MeanLetterHeight = letterHeight;
    box->Region = CreateRectRegion(BObj::CRect(static_cast<int>(x0) + 1, static_cast<int>(y0) + 1,
                                               static_cast<int>(x1), static_cast<int>(y1)));
    return box;
}

BObj::CPtr<IRegion> RectsRegion(const std::vector<BObj::CRect>& rects)
{
    const BObj::CPtr<IRegion> region = CreateRegion();
    region->FillFromRects(rects.data(), static_cast<int>(rects.size()));
    return region;
}

struct CSpanXY {
    double x0;
    double y0;
    double x1;
    double y1;
};

// The bounds of the corners (for boxes along the horizontal).
CSpanXY CornerBounds(const CTextWordBoundingBox& box)
{
    CSpanXY s{1e9, 1e9, -1e9, -1e9};
    for(const CFPoint& p : box.Corners) {
        s.x0 = std::min(s.x0, p.x);
        s.y0 = std::min(s.y0, p.y);
        s.x1 = std::max(s.x1, p.x);
        s.y1 = std::max(s.y1, p.y);
    }
    return s;
}

void ExpectBounds(const CTextWordBoundingBox& box, const CSpanXY& expected)
{
    const CSpanXY s = CornerBounds(box);
    EXPECT_NEAR(expected.x0, s.x0, 1e-9);
    EXPECT_NEAR(expected.y0, s.y0, 1e-9);
    EXPECT_NEAR(expected.x1, s.x1, 1e-9);
    EXPECT_NEAR(expected.y1, s.y1, 1e-9);
}

BObj::CPtr<ITextOnNaturalScenesFinderParams> NewParams()
{
    auto params = BObj::CreateObject<ITextOnNaturalScenesFinderParams>(TextOnNaturalScenesFinderParamsClassName);
    EXPECT_NE(nullptr, params);
    return params;
}

// A sign in a scene: a 2 x 2 checkerboard of 60 and 200 all over, a plain
// strip of 200 in rows [24, 48), cut by a patch of the checkerboard in
// columns [140, 150). On the strip a found word, dark bars of 16 rows in
// columns [20, 64), and a faint missed word of bars 25 levels darker than
// the strip in columns [84, 128).
constexpr int SceneWidth = 200;
constexpr int SceneHeight = 72;

bool IsBar(int x, int y, int x0, int x1)
{
    return x >= x0 && x < x1 && (x - x0) % 8 < 4 && y >= 28 && y < 44;
}

BObj::CPtr<IImage> MakeSignScene()
{
    return TestSupport::MakeGrayImage(SceneWidth, SceneHeight, [](int x, int y) {
        const bool onStrip = y >= 24 && y < 48 && !(x >= 140 && x < 150);
        if(!onStrip) {
            return (x / 2 + y / 2) % 2 == 0 ? 200 : 60;
        }
        if(IsBar(x, y, 20, 64)) {
            return 40;
        }
        return IsBar(x, y, 84, 128) ? 175 : 200;
    });
}

// The found word's box: its bars pushed out by 5 pixels, its letter region the bars.
BObj::CPtr<CTextWordBoundingBox> MakeFoundWordBox()
{
    BObj::CPtr<CTextWordBoundingBox> box = MakeBox(15, 23, 69, 49, 16);
    std::vector<BObj::CRect> bars;
    for(int x = 20; x < 64; x += 8) {
        bars.emplace_back(x, 28, x + 4, 44);
    }
    box->Region = RectsRegion(bars);
    return box;
}

// Boxes, words and text lines as the finder holds them.
struct CLineSetup {
    CWordBoxes Boxes;
    CWordBoxMap Map;
    BObj::CArray<CTextLineWords> Lines;

    // A new word with the box on a new line, or on the last line.
    void AddWord(const BObj::CPtr<CTextWordBoundingBox>& box, bool newLine = true)
    {
        BObj::CPtr<CTextWordFragment> word(new CTextWordFragment());
        if(newLine) {
            CTextLineWords line;
            line.Direction = Horizontal;
            Lines.Add(line);
        }
        Lines.Last().Words.Add(word);
        Boxes.Add(box);
        Map.Set(word.Ptr(), box);
    }
};

} // namespace

TEST(TextLineBoxCompletionTest, CellGridIsRowByRowAndChecksItsBounds)
{
    CIntegerCellGrid grid(3, 2, -1);
    EXPECT_EQ(-1, grid.GetCell(2, 1));
    grid.GetCell(2, 0) = 7;
    grid.GetCell(0, 1) = 9;
    EXPECT_EQ(7, grid.GetCell(2, 0));
    EXPECT_EQ(9, grid.GetCell(0, 1));
    EXPECT_EQ(-1, grid.GetCell(1, 1));
    const int outside[][2] = {{3, 0}, {-1, 0}, {0, 2}, {0, -1}};
    for(const auto& cell : outside) {
        EXPECT_NE("", InternalErrorSource([&] { grid.GetCell(cell[0], cell[1]); }))
            << cell[0] << ", " << cell[1];
    }
}

TEST(TextLineBoxCompletionTest, CellSizeFollowsTheMedianLetterHeight)
{
    struct CCase {
        int Width;
        int Height;
        int Median;
        int Cell;
        int Columns;
        int Rows;
    };
    const CCase cases[] = {
        {30, 17, 10, 8, 8, 5},   // 2 · 10 / 5 = 4, at least 8; half 4
        {64, 64, 40, 16, 8, 8},  // 2 · 40 / 5 = 16, half 8
        {65, 9, 42, 16, 9, 2},   // 84 / 5 = 16 (integer division); partial last cells
        {1, 1, 0, 8, 1, 1},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "median " << c.Median);
        const CContrastGrid grid = MakeContrastGrid(c.Width, c.Height, c.Median);
        EXPECT_EQ(c.Cell, grid.CellSize);
        EXPECT_EQ(c.Columns, grid.Cells.GetColumns());
        EXPECT_EQ(c.Rows, grid.Cells.GetRows());
        EXPECT_EQ(-1, grid.Threshold);
        EXPECT_EQ(-1, grid.Cells.GetCell(c.Columns - 1, c.Rows - 1));
    }
    const CContrastGrid grid = MakeContrastGrid(30, 17, 10);
    EXPECT_EQ(BObj::CRect(8, 4, 16, 12), grid.GetCellRect(2, 1));
}

TEST(TextLineBoxCompletionTest, CellContrastIsTheSpreadOfTheFivePercentTails)
{
    // Cells of 8 every 4 pixels on a 16 x 8 image: 4 columns, 2 rows. Columns
    // [0, 8) are black and white halves, [8, 12) 100 with two dark outliers,
    // [12, 16) a plain 90.
    const auto image = TestSupport::MakeGrayImage(16, 8, [](int x, int y) {
        if(x < 8) {
            return x < 4 ? 0 : 255;
        }
        if(x < 12) {
            return (x == 9 && y < 2) ? 10 : 100;
        }
        return 90;
    });
    CContrastGrid grid = MakeContrastGrid(16, 8, 10);
    const BObj::CPtr<IRegion> grayPass = CreateRectRegion(BObj::CRect(0, 0, 16, 8));
    const BObj::CPtr<IRegion> none = CreateRegion();
    ComputeCellContrasts(*image, nullptr, *grayPass, *none, grid);
    // Column 1 covers x [4, 12): 32 pixels of 255 and 30 of 100 with 2 of 10
    // (t = 3): the two dark outliers stay inside the tail.
    // Column 2 covers x [8, 16): 100s, the outliers and 90s: spread 10.
    // Column 3 is clipped to x [12, 16): plain.
    // Row 1 holds rows [4, 8) only (the outliers are not in it).
    const int expected[2][4] = {{255, 155, 10, 0}, {255, 155, 10, 0}};
    for(int r = 0; r < 2; ++r) {
        for(int c = 0; c < 4; ++c) {
            EXPECT_EQ(expected[r][c], grid.Cells.GetCell(c, r)) << c << ", " << r;
        }
    }
    // Sorted values 0 0 10 10 155 155 255 255: index 2 · 8 / 3 = 5.
    EXPECT_EQ(155, grid.Threshold);
}

TEST(TextLineBoxCompletionTest, ThresholdComesFromCellsMeetingEitherPassAndTheSearchRegion)
{
    // A ramp of vertical stripes: cell column c holds levels whose spread grows with c.
    const auto image = TestSupport::MakeGrayImage(40, 8, [](int x, int) { return (x % 2) * (x / 4) * 25; });
    const BObj::CPtr<IRegion> none = CreateRegion();
    const BObj::CPtr<IRegion> left = CreateRectRegion(BObj::CRect(0, 0, 10, 2));
    const BObj::CPtr<IRegion> right = CreateRectRegion(BObj::CRect(30, 6, 40, 8));

    CContrastGrid all = MakeContrastGrid(40, 8, 10);
    ComputeCellContrasts(*image, nullptr, *left, *none, all);
    CContrastGrid both = MakeContrastGrid(40, 8, 10);
    ComputeCellContrasts(*image, nullptr, *left, *right, both);
    EXPECT_LT(all.Threshold, both.Threshold);
    EXPECT_EQ(all.Cells.GetCell(8, 1), both.Cells.GetCell(8, 1));

    // Cells the search region does not meet stay unset and do not count.
    CContrastGrid searched = MakeContrastGrid(40, 8, 10);
    const BObj::CPtr<IRegion> search = CreateRectRegion(BObj::CRect(0, 0, 20, 8));
    ComputeCellContrasts(*image, search.Ptr(), *left, *right, searched);
    EXPECT_EQ(all.Cells.GetCell(4, 0), searched.Cells.GetCell(4, 0));
    EXPECT_EQ(-1, searched.Cells.GetCell(5, 0));
    EXPECT_EQ(-1, searched.Cells.GetCell(9, 1));
    EXPECT_EQ(all.Threshold, searched.Threshold);

    // No measured cell meets a word.
    CContrastGrid missed = MakeContrastGrid(40, 8, 10);
    const BObj::CPtr<IRegion> far = CreateRectRegion(BObj::CRect(30, 0, 40, 8));
    EXPECT_NE("", InternalErrorSource([&] { ComputeCellContrasts(*image, search.Ptr(), *far, *none, missed); }));
    CContrastGrid noCells;
    EXPECT_NE("", InternalErrorSource([&] { ComputeCellContrasts(*image, nullptr, *left, *none, noCells); }));
}

TEST(TextLineBoxCompletionTest, LowBandsLeaveOutHighMiddleAndUnsetCells)
{
    // 40 x 24 pixels, cells of 8 every 4: 10 x 6 cells, threshold 100 (high
    // from 80, low below 70). Each case sets the cell rows 0 to 5.
    struct CCase {
        const char* Name;
        int Rows[6];
        int Bands;
    };
    const CCase cases[] = {
        {"a low area below high cells", {100, 100, 100, 10, 10, 10}, 1},
        {"cells in [0.7, 0.8) of the threshold are neither", {100, 100, 100, 75, 75, 75}, 0},
        {"cells at 0.8 of the threshold are high", {100, 100, 100, 80, 80, 80}, 0},
        {"cells just below 0.7 are low", {100, 100, 100, 69, 69, 69}, 1},
        {"everything low is one band", {0, 0, 0, 0, 0, 0}, 1},
        {"unset cells are not low", {-1, -1, -1, -1, -1, -1}, 0},
        {"unset cells above high cells are no band", {-1, -1, -1, 100, 100, 100}, 0},
        // Low rectangles span rows [8, 21), the high ones take out [4, 13)
        // and [16, 25): three rows, which a shrink by 4 empties.
        {"a band three pixels high vanishes", {100, 100, 10, 10, 100, 100}, 0},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CContrastGrid grid = MakeContrastGrid(40, 24, 10);
        grid.Threshold = 100;
        for(int r = 0; r < 6; ++r) {
            for(int col = 0; col < 10; ++col) {
                grid.Cells.GetCell(col, r) = c.Rows[r];
            }
        }
        CRegions bands;
        FindLowContrastBands(grid, bands);
        EXPECT_EQ(c.Bands, bands.Size());
    }
}

TEST(TextLineBoxCompletionTest, BandsComeBackGrownAndClippedToTheImage)
{
    // Low cells in the left-bottom corner block (cell columns 0..3, rows 3..5),
    // high elsewhere: low rectangles x [0, 21), y [12, 29); high cells take
    // out x >= 16 and y < 17; grown by 4 and clipped to 40 x 24.
    CContrastGrid grid = MakeContrastGrid(40, 24, 10);
    grid.Threshold = 100;
    for(int r = 0; r < 6; ++r) {
        for(int col = 0; col < 10; ++col) {
            grid.Cells.GetCell(col, r) = (col <= 3 && r >= 3) ? 0 : 100;
        }
    }
    CRegions bands;
    FindLowContrastBands(grid, bands);
    ASSERT_EQ(1, bands.Size());
    EXPECT_EQ(BObj::CRect(0, 13, 20, 24), bands[0]->GetBoundingRect());
    EXPECT_EQ(20 * 11, bands[0]->GetArea());
}

// The same 10 x 6 cells of 8 every 4 over 40 x 24, threshold 100. A cell at
// exactly 80 is high and cuts the low area: low rows 0 to 2 cover y [0, 17),
// high rows from 3 take out y >= 12, and the band grown by 4 ends at 16. Low
// cells of the first column alone (x [0, 9), the rest neither low nor high)
// are a band from the image's left edge.
TEST(TextLineBoxCompletionTest, BandsAtTheHighBoundAndInTheFirstColumn)
{
    struct CCase {
        const char* Name;
        int (*Value)(int column, int row);
        BObj::CRect Expected;
    };
    const CCase cases[] = {
        {"high cells at exactly 0.8", [](int, int row) { return row < 3 ? 10 : 80; }, BObj::CRect(0, 0, 40, 16)},
        {"low cells only in column 0", [](int column, int) { return column == 0 ? 10 : 75; }, BObj::CRect(0, 0, 13, 24)},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CContrastGrid grid = MakeContrastGrid(40, 24, 10);
        grid.Threshold = 100;
        for(int r = 0; r < 6; ++r) {
            for(int col = 0; col < 10; ++col) {
                grid.Cells.GetCell(col, r) = c.Value(col, r);
            }
        }
        CRegions bands;
        FindLowContrastBands(grid, bands);
        ASSERT_EQ(1, bands.Size());
        EXPECT_EQ(c.Expected, bands[0]->GetBoundingRect());
        EXPECT_EQ(c.Expected.Width() * c.Expected.Height(), bands[0]->GetArea());
    }
}

TEST(TextLineBoxCompletionTest, BandBoxesNeedLetterHeightElongationAndFill)
{
    struct CCase {
        const char* Name;
        std::vector<BObj::CRect> Rects;
        bool Accepted;
    };
    // The median letter height is 20, the largest 25: heights in [16, 40].
    const CCase cases[] = {
        {"a long band of letter height", {{10, 10, 71, 31}}, true},
        {"too tall", {{10, 10, 111, 52}}, false},
        {"as tall as allowed", {{10, 10, 111, 51}}, true},
        {"too low", {{10, 10, 71, 25}}, false},
        {"not longer than tall", {{10, 10, 33, 31}}, false},
        {"an L shape fills too little of its bounds", {{10, 10, 80, 14}, {10, 14, 14, 31}}, false},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CTextWordBoundingBox box;
        EXPECT_EQ(c.Accepted, MakeBandBox(RectsRegion(c.Rects), Horizontal, 20, 25, box));
    }

    const BObj::CPtr<IRegion> band = CreateRectRegion(BObj::CRect(10, 10, 71, 31));
    CTextWordBoundingBox box;
    box.IsInverted = true;
    ASSERT_TRUE(MakeBandBox(band, Horizontal, 20, 25, box));
    // Pixel centres span x [10, 70] and y [10, 30].
    ExpectBounds(box, {10, 10, 70, 30});
    EXPECT_FALSE(box.IsInverted);
    EXPECT_DOUBLE_EQ(20, box.MeanLetterHeight);
    EXPECT_DOUBLE_EQ(20, box.MeanLetterWidth);
    EXPECT_EQ(band, box.Region);
    // Top and bottom lines one pixel inside, whichever way the frame turns.
    const double meanY = -box.MeanLine.c / box.MeanLine.b;
    const double baseY = -box.BaseLine.c / box.BaseLine.b;
    EXPECT_NEAR(11 + 29, meanY + baseY, 1e-9);
    EXPECT_NEAR(18, std::fabs(meanY - baseY), 1e-9);
}

TEST(TextLineBoxCompletionTest, BandBoxFollowsASlantedLineDirection)
{
    // A parallelogram band of 20 rows along the direction (2, 1).
    std::vector<BObj::CRect> rows;
    for(int x = 0; x < 80; ++x) {
        rows.emplace_back(x + 10, 10 + x / 2, x + 11, 10 + x / 2 + 20);
    }
    const Zentrope::CHomogeneousPoint2D direction(2, 1, 0, false);
    CTextWordBoundingBox box;
    ASSERT_TRUE(MakeBandBox(RectsRegion(rows), direction, 16, 20, box));
    // The long sides follow the direction.
    const CFPoint along(box.Corners[1].x - box.Corners[0].x, box.Corners[1].y - box.Corners[0].y);
    EXPECT_NEAR(0.5, along.y / along.x, 1e-9);
    const CFPoint opposite(box.Corners[2].x - box.Corners[3].x, box.Corners[2].y - box.Corners[3].y);
    EXPECT_NEAR(0.5, opposite.y / opposite.x, 1e-9);
    // Across the direction it is about as thick as the band (20 rows make 20 · 2 / √5).
    EXPECT_NEAR(20 * 2 / std::sqrt(5.0), box.MeanLetterHeight, 1.5);

    // A line through the centre and the centre itself as direction cannot be normalised.
    const CFPoint centre = CalculateRegionCentre(RectsRegion(rows).Ptr());
    EXPECT_NE("", InternalErrorSource([&] {
        MakeBandBox(RectsRegion(rows), Zentrope::CHomogeneousPoint2D(centre), 16, 20, box);
    }));
}

TEST(TextLineBoxCompletionTest, BoxLinesMoveOnePixelIntoTheBox)
{
    struct CCase {
        CFPoint Corners[4];
    };
    // The same box, corners listed clockwise and counterclockwise on screen.
    const CCase cases[] = {
        {{{10, 20}, {50, 20}, {50, 40}, {10, 40}}},
        {{{50, 40}, {10, 40}, {10, 20}, {50, 20}}},
    };
    for(const CCase& c : cases) {
        CTextWordBoundingBox box;
        for(int i = 0; i < 4; ++i) {
            box.Corners[i] = c.Corners[i];
        }
        SetBoxLinesFromCorners(box);
        const double meanY = -box.MeanLine.c / box.MeanLine.b;
        const double baseY = -box.BaseLine.c / box.BaseLine.b;
        EXPECT_NEAR(c.Corners[0].y < c.Corners[2].y ? 21 : 39, meanY, 1e-9);
        EXPECT_NEAR(c.Corners[0].y < c.Corners[2].y ? 39 : 21, baseY, 1e-9);
        EXPECT_TRUE(box.MeanLine.IsNormalized());
        EXPECT_DOUBLE_EQ(box.MeanLine.c, box.AscenderLine.c);
        EXPECT_DOUBLE_EQ(box.BaseLine.c, box.DescenderLine.c);
    }
}

TEST(TextLineBoxCompletionTest, PassRegionsHoldTheRoundedCornersOfEachPass)
{
    CWordBoxes boxes;
    boxes.Add(MakeBox(9.5, 9.5, 20.4, 20.4, 10));
    boxes.Add(MakeBox(30, 10, 40, 20, 10, 8, true));
    const BObj::CPtr<IRegion> grayPass = CreateRegion();
    const BObj::CPtr<IRegion> invertedPass = CreateRegion();
    FillPassRegions(boxes, *grayPass, *invertedPass);
    EXPECT_EQ(BObj::CRect(10, 10, 21, 21), grayPass->GetBoundingRect());
    EXPECT_EQ(BObj::CRect(30, 10, 41, 21), invertedPass->GetBoundingRect());

    CBoxRegionMap map;
    MapBoxRegions(boxes, map);
    EXPECT_TRUE(map.Get(boxes[0].Ptr())->IsEqual(*grayPass));
    const BObj::CPtr<IRegion> united = UnionBoxRegions(boxes, map);
    EXPECT_EQ(grayPass->GetArea() + invertedPass->GetArea(), united->GetArea());

    EXPECT_NE("", InternalErrorSource([&] { FillPassRegions(CWordBoxes(), *grayPass, *invertedPass); }));
}

TEST(TextLineBoxCompletionTest, TwoWordBoxesJoinedThroughOneBandMakeOneGroupBox)
{
    // Word boxes [10, 50] and [90, 130] of letter height 20 (widths 8 and 6),
    // a band box [45, 95] between them; the second word is inverted.
    CWordBoxes words;
    words.Add(MakeBox(10, 20, 50, 42, 20, 8, false));
    words.Add(MakeBox(90, 20, 130, 42, 18, 6, true));
    CWordBoxes bands;
    bands.Add(MakeBox(45, 21, 95, 41, 20));
    CBoxRegionMap regions;
    MapBoxRegions(words, regions);
    const BObj::CPtr<IRegion> all = UnionBoxRegions(words, regions);
    CTextLineWords line;
    line.Direction = Horizontal;
    CBoxPointerSet removed;
    CWordBoxes newBoxes;
    MergeLineBoxes(words, bands, regions, *all, line, removed, newBoxes);

    ASSERT_EQ(1, newBoxes.Size());
    const CTextWordBoundingBox& group = *newBoxes[0];
    // Ends widened by 0.2 · 8 from the first word box.
    ExpectBounds(group, {10 - 1.6, 20, 130 + 1.6, 42});
    EXPECT_FALSE(group.IsInverted);
    EXPECT_DOUBLE_EQ(20, group.MeanLetterHeight);
    EXPECT_DOUBLE_EQ(8, group.MeanLetterWidth);
    // Letter regions of 39 x 21 pixels each and a band region of 49 x 19
    // that overlaps each of them by 4 x 19.
    EXPECT_EQ(2 * 39 * 21 + 49 * 19 - 2 * 4 * 19, group.Region->GetArea());
    EXPECT_TRUE(removed.Has(words[0].Ptr()));
    EXPECT_TRUE(removed.Has(words[1].Ptr()));

    // The group's pass and letter size come from its first word box.
    CWordBoxes reversed;
    reversed.Add(words[1]);
    reversed.Add(words[0]);
    const auto fromSecond = MergeBoxGroup(bands, reversed, line);
    EXPECT_TRUE(fromSecond->IsInverted);
    EXPECT_DOUBLE_EQ(18, fromSecond->MeanLetterHeight);
    ExpectBounds(*fromSecond, {10 - 1.2, 20, 130 + 1.2, 42});

    EXPECT_NE("", InternalErrorSource([&] { MergeBoxGroup(CWordBoxes(), words, line); }));
    EXPECT_NE("", InternalErrorSource([&] { MergeBoxGroup(bands, CWordBoxes(), line); }));
}

TEST(TextLineBoxCompletionTest, BandBoxesThatJoinNoWordBox)
{
    struct CCase {
        const char* Name;
        CSpanXY Band;
        int NewBoxes;      // band boxes of their own
        bool WordRemoved;
    };
    // One word box [10, 50] x [20, 42] of letter height 20; another line's
    // box at [200, 240] x [20, 42] belongs to all boxes but not to this line.
    const CCase cases[] = {
        {"touching no box", {100, 21, 150, 41}, 1, false},
        {"touching a box of another line only", {190, 21, 230, 41}, 1, false},
        {"inside the word and thin: its own box", {20, 24, 40, 30}, 1, false},
        {"inside the word and tall: nothing", {20, 22, 40, 40}, 0, false},
        {"touching the word end at letter height: joined", {45, 21, 95, 41}, 1, true},
        {"touching the word end but thin: nothing", {45, 21, 95, 24}, 0, false},
        {"mostly over the word, thin and past its end: its own box", {12, 24, 56, 27}, 1, false},
    };
    for(const CCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CWordBoxes words;
        words.Add(MakeBox(10, 20, 50, 42, 20));
        CWordBoxes all = words;
        all.Add(MakeBox(200, 20, 240, 42, 20));
        CBoxRegionMap regions;
        MapBoxRegions(all, regions);
        const BObj::CPtr<IRegion> allRegion = UnionBoxRegions(all, regions);
        CWordBoxes bands;
        bands.Add(MakeBox(c.Band.x0, c.Band.y0, c.Band.x1, c.Band.y1, 20));
        CTextLineWords line;
        line.Direction = Horizontal;
        CBoxPointerSet removed;
        CWordBoxes newBoxes;
        MergeLineBoxes(words, bands, regions, *allRegion, line, removed, newBoxes);
        EXPECT_EQ(c.NewBoxes, newBoxes.Size());
        EXPECT_EQ(c.WordRemoved, removed.Has(words[0].Ptr()));
        if(!c.WordRemoved && c.NewBoxes == 1) {
            EXPECT_EQ(bands[0], newBoxes[0]);
        }
    }
}

TEST(TextLineBoxCompletionTest, BandStandingAloneInTwoWordBoxesIsAddedOnce)
{
    // Two overlapping word boxes of one line with a thin band inside both.
    CWordBoxes words;
    words.Add(MakeBox(10, 20, 80, 42, 20));
    words.Add(MakeBox(30, 20, 100, 42, 20));
    CBoxRegionMap regions;
    MapBoxRegions(words, regions);
    const BObj::CPtr<IRegion> all = UnionBoxRegions(words, regions);
    CWordBoxes bands;
    bands.Add(MakeBox(40, 24, 70, 30, 20));
    CTextLineWords line;
    line.Direction = Horizontal;
    CBoxPointerSet removed;
    CWordBoxes newBoxes;
    MergeLineBoxes(words, bands, regions, *all, line, removed, newBoxes);
    ASSERT_EQ(1, newBoxes.Size());
    EXPECT_EQ(bands[0], newBoxes[0]);
}

TEST(TextLineBoxCompletionTest, WordBoxGrowsOverTheFaintWordOfItsSign)
{
    const auto image = MakeSignScene();
    const auto params = NewParams();
    CLineSetup setup;
    setup.AddWord(MakeFoundWordBox());
    CompleteTextLineBoxes(*image, setup.Boxes, setup.Map, setup.Lines, *params);

    // The strip beyond the cut is a band box of its own: rows [24, 48) after
    // the 4-pixel growth, columns from the cut's last high cell to the edge.
    // The word box was absorbed; the band box of its own comes first (found
    // while the bands are tested), the group box after it.
    ASSERT_EQ(2, setup.Boxes.Size());
    const CTextWordBoundingBox& alone = *setup.Boxes[0];
    ExpectBounds(alone, {153, 25, 199, 47});
    EXPECT_FALSE(alone.IsInverted);

    // The word box and the strip up to the cut's high cells (pixels
    // [65, 139] x [25, 47]), widened by 0.2 · 8 at both ends.
    const CTextWordBoundingBox& group = *setup.Boxes[1];
    ExpectBounds(group, {15 - 1.6, 23, 139 + 1.6, 49});
    EXPECT_FALSE(group.IsInverted);
    EXPECT_DOUBLE_EQ(16, group.MeanLetterHeight);
    EXPECT_TRUE(group.Region->ContainsPoint(BObj::CPoint(100, 36)));
}

TEST(TextLineBoxCompletionTest, UnmeasuredCellsOutsideTheSearchRegionMakeNoBand)
{
    // The search region ends before the cut: the cells beyond it are never
    // measured. They must not join the strip into one area that is too tall
    // for a band; the word box still grows and no band appears beyond.
    const auto image = MakeSignScene();
    const auto params = NewParams();
    params->SetSearchRegion(CreateRectRegion(BObj::CRect(0, 0, 120, SceneHeight)));
    CLineSetup setup;
    setup.AddWord(MakeFoundWordBox());
    CompleteTextLineBoxes(*image, setup.Boxes, setup.Map, setup.Lines, *params);
    ASSERT_EQ(1, setup.Boxes.Size());
    // The strip's measured low cells end with the column [116, 124) (+1),
    // grown by 4: pixels up to 128.
    ExpectBounds(*setup.Boxes[0], {15 - 1.6, 23, 128 + 1.6, 49});
}

TEST(TextLineBoxCompletionTest, BoxesStayWithoutTextLinesAndBandsRepeatPerLine)
{
    const auto image = MakeSignScene();
    const auto params = NewParams();
    CLineSetup setup;
    setup.AddWord(MakeFoundWordBox());
    const BObj::CPtr<CTextWordBoundingBox> original = setup.Boxes[0];
    const BObj::CArray<CTextLineWords> noLines;
    CompleteTextLineBoxes(*image, setup.Boxes, setup.Map, noLines, *params);
    ASSERT_EQ(1, setup.Boxes.Size());
    EXPECT_EQ(original, setup.Boxes[0]);
    ExpectBounds(*setup.Boxes[0], {15, 23, 69, 49});

    // A second line in the checkerboard above the sign: the band beyond the
    // cut touches neither line and becomes a box once per line.
    setup.AddWord(MakeBox(20, 2, 60, 18, 16));
    CompleteTextLineBoxes(*image, setup.Boxes, setup.Map, setup.Lines, *params);
    int beyondCut = 0;
    for(const BObj::CPtr<CTextWordBoundingBox>& box : setup.Boxes) {
        beyondCut += CornerBounds(*box).x0 > 150 ? 1 : 0;
    }
    EXPECT_EQ(2, beyondCut);
}

TEST(TextLineBoxCompletionTest, BrokenLinesAreInternalErrors)
{
    const auto image = MakeSignScene();
    const auto params = NewParams();
    {
        CLineSetup setup;
        setup.AddWord(MakeFoundWordBox());
        CWordBoxes none;
        EXPECT_NE("", InternalErrorSource(
                          [&] { CompleteTextLineBoxes(*image, none, setup.Map, setup.Lines, *params); }));
    }
    {
        CLineSetup setup;
        setup.AddWord(MakeFoundWordBox());
        setup.Lines.Add(CTextLineWords{Horizontal, {}});
        EXPECT_NE("", InternalErrorSource(
                          [&] { CompleteTextLineBoxes(*image, setup.Boxes, setup.Map, setup.Lines, *params); }));
    }
    {
        CLineSetup setup;
        setup.AddWord(MakeFoundWordBox());
        setup.Lines[0].Words.Add(BObj::CPtr<CTextWordFragment>(new CTextWordFragment()));
        EXPECT_NE("", InternalErrorSource(
                          [&] { CompleteTextLineBoxes(*image, setup.Boxes, setup.Map, setup.Lines, *params); }));
    }
}
