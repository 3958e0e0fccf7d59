/*
 * Looks for stretches of low contrast that resemble text and uses them to extend or add word boxes
 * along the text lines. The contrast of overlapping grid cells is measured first, and the cells
 * touching known words set the threshold for all the others. Connected low cells form bands, which
 * are boxed along each line's direction and then joined with the word boxes they touch. Word boxes
 * absorbed by a group are only noted while the lines are worked through and leave the array at the
 * end, so every line is compared with the original boxes.
 */
#include "text/TextLineBoxCompletion.h"
#include "toolset/ImageHelpers.h"
#include "geometry/Numeric.h"
#include "geometry/PointArrayPolygons.h"
#include "regions/UndirectedGraph.h"
#include "text/TextLetter.h"
#include "toolset/ImageAccess.h"
#include "brioobj/Errors.h"
#include "brioobj/Sort.h"
#include <algorithm>
#include <array>
#include <cfloat>

namespace Image {

namespace {

constexpr int MinCellSize = 8;
// The darkest and the brightest share of a cell's pixels.
constexpr double ContrastTailShare = 0.05;
// Shares of the threshold: cells at or above the first are high, cells
// below the second low.
constexpr double HighContrastShare = 0.8;
constexpr double LowContrastShare = 0.7;
// A band box is as tall as letters, longer than tall and fills its bounds.
constexpr double MaxBandHeightToLargestLetter = 1.6;
constexpr double MinBandHeightToMedianLetter = 0.8;
constexpr double MinBandElongation = 1.2;
constexpr double MinBandFill = 0.5;
// Share of the first word's letter width added at both ends of a group box.
constexpr double GroupEndMargin = 0.2;

using CHistogram = std::array<int, 256>;

// The frame whose x axis follows the line through the origin and the
// direction; a line that cannot be normalised is an internal error.
Zentrope::CRigidTransform2D LineFrame(const CFPoint& origin, const Zentrope::CHomogeneousPoint2D& direction)
{
    const Zentrope::CLine2D line(Zentrope::CHomogeneousPoint2D(origin), direction);
    BObjAssert(line.IsNormalized());
    return Zentrope::CRigidTransform2D(-line.a, line.b, origin);
}

void Unite(CFrameSpan& united, const CFrameSpan& span)
{
    if(span.IsEmpty()) {
        return;
    }
    // An empty target is replaced rather than extended, so its unset bounds do not enter the
    // result. For two filled spans, adding two opposite corners is enough to cover the whole
    // rectangle.
    if(united.IsEmpty()) {
        united = span;
        return;
    }
    united.Add(CFPoint(span.x0, span.y0));
    united.Add(CFPoint(span.x1, span.y1));
}

// The corners of the frame rectangle (x0, y0) - (x1, y1) in image coordinates.
void SetFrameRectCorners(CTextWordBoundingBox& box, const Zentrope::CRigidTransform2D& frame, double x0, double y0,
                         double x1, double y1)
{
    // Other code relies on this order: corners 0 and 1 lie on the y0 side, 2 and 3 on the y1 side,
    // and 0-2 and 1-3 are the diagonals.
    box.Corners.SetSize(4);
    box.Corners[0] = frame.InverseTransform(CFPoint(x0, y0));
    box.Corners[1] = frame.InverseTransform(CFPoint(x1, y0));
    box.Corners[2] = frame.InverseTransform(CFPoint(x1, y1));
    box.Corners[3] = frame.InverseTransform(CFPoint(x0, y1));
}

BObj::CPtr<IRegion> MakeCornersRegion(const CTextWordBoundingBox& box)
{
    const Zentrope::CIntegerPoints corners = RoundFloatPoints(box.Corners);
    const BObj::CPtr<IRegion> region = CreateRegion();
    region->SetPolygon(corners.GetPtr(), corners.Size());
    return region;
}

// The line through p and q moved one pixel towards `towards`.
Zentrope::CLine2D MovedTowards(const CFPoint& p, const CFPoint& q, const CFPoint& towards)
{
    Zentrope::CLine2D line(p, q);
    // With a unit normal, lowering c by 1 shifts the line one pixel to its positive side. A point
    // at distance 30 is then at 29, and one at -30 is at -29.
    line.c += Zentrope::SignedDistance(towards, line) > 0 ? -1.0 : 1.0;
    return line;
}

// The first bin at which the running sum from the given end reaches the target, or -1.
int FirstBinReaching(const CHistogram& histogram, int target, bool fromTop)
{
    int sum = 0;
    for(int i = 0; i < 256; ++i) {
        const int bin = fromTop ? 255 - i : i;
        sum += histogram[static_cast<std::size_t>(bin)];
        if(sum >= target) {
            return bin;
        }
    }
    return -1;
}

// hi - lo of the 5 % tails; -1 for an empty histogram.
int HistogramContrast(const CHistogram& histogram)
{
    int total = 0;
    for(const int count : histogram) {
        total += count;
    }
    BObjAssert(total >= 0);
    if(total == 0) {
        return -1;
    }
    // For 200 pixels the target is 10. If the tenth pixel from the top falls in bin 220 and the
    // tenth from the bottom in bin 60, the contrast is 160. A few extreme pixels therefore do not
    // set the value, and reversing the bins would not change it.
    const int target = Zentrope::Round(ContrastTailShare * total);
    return FirstBinReaching(histogram, target, true) - FirstBinReaching(histogram, target, false);
}

// The histograms (bin 255 - p) of the cells of one cell row.
void FillRowHistograms(IGrayImageReader& reader, const CContrastGrid& grid, int row, std::vector<CHistogram>& histograms)
{
    const int half = grid.HalfCell();
    const int columns = grid.Cells.GetColumns();
    histograms.assign(static_cast<std::size_t>(columns), CHistogram{});
    const int y0 = row * half;
    const int yEnd = std::min(y0 + grid.CellSize, grid.Height);
    for(int y = y0; y < yEnd; ++y) {
        const BObj::BYTE* line = reader.GetLine(y);
        // Cells overlap, so a pixel may count in more than one column. With a cell size of 8 and a
        // step of 4, x = 5 belongs to column 0 (0 to 7) and to column 1 (4 to 11). Cells that
        // reach over the right edge are cut off there.
        for(int c = 0; c < columns; ++c) {
            CHistogram& histogram = histograms[static_cast<std::size_t>(c)];
            const int xEnd = std::min(c * half + grid.CellSize, grid.Width);
            for(int x = c * half; x < xEnd; ++x) {
                ++histogram[static_cast<std::size_t>(255 - line[x])];
            }
        }
        reader.ReleaseLine(y);
    }
}

BObj::CPtr<IRegion> MakeRectsRegion(const BObj::CArray<BObj::CRect>& rects)
{
    const BObj::CPtr<IRegion> region = CreateRegion();
    // Without rectangles the region stays as created, that is empty, and the later subtraction
    // then takes nothing away.
    if(!rects.IsEmpty()) {
        region->FillFromRects(rects.GetPtr(), rects.Size());
    }
    return region;
}

const BObj::CPtr<IRegion>& BoxRegion(const CBoxRegionMap& map, const BObj::CPtr<CTextWordBoundingBox>& box)
{
    return map.Get(box.Ptr());
}

} // namespace

CIntegerCellGrid::CIntegerCellGrid(int columnCount, int rowCount, int initialValue) :
    columns(columnCount), rows(rowCount)
{
    BObjAssert(columnCount >= 0 && rowCount >= 0);
    cells.assign(static_cast<std::size_t>(columnCount) * static_cast<std::size_t>(rowCount), initialValue);
}

int CIntegerCellGrid::index(int column, int row) const
{
    BObjAssert(0 <= column && column < columns && 0 <= row && row < rows);
    // Cells are stored row by row: with 5 columns, column 2 of row 1 is at 1 * 5 + 2 = 7.
    return row * columns + column;
}

int& CIntegerCellGrid::GetCell(int column, int row)
{
    return cells[static_cast<std::size_t>(index(column, row))];
}

int CIntegerCellGrid::GetCell(int column, int row) const
{
    return cells[static_cast<std::size_t>(index(column, row))];
}

BObj::CRect CContrastGrid::GetCellRect(int column, int row) const
{
    // Cells start half a cell apart but are a full cell wide, so neighbours overlap. The rectangle
    // is not clipped and may reach beyond the image at the right and bottom.
    const int x0 = column * HalfCell();
    const int y0 = row * HalfCell();
    return BObj::CRect(x0, y0, x0 + CellSize, y0 + CellSize);
}

void CompleteTextLineBoxes(IImage& gray, CWordBoxes& boxes, const CWordBoxMap& map,
                           const BObj::CArray<CTextLineWords>& textLines,
                           const ITextOnNaturalScenesFinderParams& params)
{
    // Without text lines the boxes stay as they are. This also comes before the steps that require
    // at least one box.
    if(textLines.IsEmpty()) {
        return;
    }
    const BObj::CPtr<IRegion> grayPass = CreateRegion();
    const BObj::CPtr<IRegion> invertedPass = CreateRegion();
    FillPassRegions(boxes, *grayPass, *invertedPass);

    BObj::CArray<int> heights;
    for(const BObj::CPtr<CTextWordBoundingBox>& box : boxes) {
        heights.Add(Zentrope::Round(box->MeanLetterHeight));
    }
    BObj::QuickSort<int>(heights.GetPtr(), heights.Size());
    // The upper median, which sets the cell size and the least band height; the largest height
    // bounds the bands from above. The array cannot be empty here, since FillPassRegions has
    // already required a box.
    const int medianHeight = heights[heights.Size() / 2];
    const int largestHeight = heights.Last();

    const BObj::CPtr<IImageInfo> info = gray.GetInfo();
    CContrastGrid grid = MakeContrastGrid(info->GetWidth(), info->GetHeight(), medianHeight);
    const BObj::CPtr<IRegion> searchRegion = params.GetSearchRegion();
    ComputeCellContrasts(gray, searchRegion.Ptr(), *grayPass, *invertedPass, grid);
    CRegions bands;
    FindLowContrastBands(grid, bands);

    CBoxRegionMap boxRegions;
    MapBoxRegions(boxes, boxRegions);
    // Both the region map and this union describe the boxes as they came in. They are not updated
    // while the lines are processed, so a new box made for one line does not affect the next.
    const BObj::CPtr<IRegion> allBoxes = UnionBoxRegions(boxes, boxRegions);
    CBoxPointerSet removed;
    CWordBoxes newBoxes;
    for(const CTextLineWords& line : textLines) {
        BObjAssert(!line.Words.IsEmpty());
        CWordBoxes lineBoxes;
        for(const BObj::CPtr<CTextWordFragment>& word : line.Words) {
            const BObj::CPtr<CTextWordBoundingBox>* box = map.Lookup(word.Ptr());
            BObjAssert(box != nullptr);
            lineBoxes.Add(*box);
        }
        CWordBoxes bandBoxes;
        MakeBandBoxes(bands, line, medianHeight, largestHeight, bandBoxes);
        MergeLineBoxes(lineBoxes, bandBoxes, boxRegions, *allBoxes, line, removed, newBoxes);
    }

    // The boxes that remain keep their order and the new ones follow. `removed` holds plain
    // addresses, which stay valid because `boxes` owns the objects until this point.
    CWordBoxes completed;
    for(const BObj::CPtr<CTextWordBoundingBox>& box : boxes) {
        if(!removed.Has(box.Ptr())) {
            completed.Add(box);
        }
    }
    for(const BObj::CPtr<CTextWordBoundingBox>& box : newBoxes) {
        completed.Add(box);
    }
    boxes = std::move(completed);
}

void FillPassRegions(const CWordBoxes& boxes, IRegion& grayPass, IRegion& invertedPass)
{
    BObjAssert(!boxes.IsEmpty());
    for(const BObj::CPtr<CTextWordBoundingBox>& box : boxes) {
        const BObj::CPtr<IRegion> region = MakeCornersRegion(*box);
        (box->IsInverted ? invertedPass : grayPass).Unite(*region);
    }
}

CContrastGrid MakeContrastGrid(int width, int height, int medianLetterHeight)
{
    BObjAssert(width >= 0 && height >= 0);
    CContrastGrid grid;
    grid.Width = width;
    grid.Height = height;
    // A median height of 30 gives 60 / 5 = 12, while 10 gives 4 and is raised to the minimum of 8.
    // The minimum also keeps the half cell, a divisor below, from becoming zero.
    grid.CellSize = std::max(MinCellSize, (2 * medianLetterHeight) / 5);
    const int half = grid.HalfCell();
    // Both counts are rounded up so that the last pixels get a cell. A width of 100 with a half
    // cell of 6 gives 105 / 6 = 17 columns, the last starting at 96. The initial -1 marks a cell
    // as not measured.
    grid.Cells = CIntegerCellGrid((width + half - 1) / half, (height + half - 1) / half, -1);
    return grid;
}

void ComputeCellContrasts(IImage& gray, const IRegion* searchRegion, const IRegion& grayPass,
                          const IRegion& invertedPass, CContrastGrid& grid)
{
    BObjAssert(grid.CellSize >= 1);
    const BObj::CPtr<IGrayImageReader> reader = GetGrayImageReader(&gray);
    BObj::CArray<int> wordCellValues;
    std::vector<CHistogram> histograms;
    for(int r = 0; r < grid.Cells.GetRows(); ++r) {
        FillRowHistograms(*reader, grid, r, histograms);
        for(int c = 0; c < grid.Cells.GetColumns(); ++c) {
            const BObj::CRect rect = grid.GetCellRect(c, r);
            // A cell outside the search region keeps its -1 and does not help to set the
            // threshold. A null region means that the whole image is searched.
            if(searchRegion != nullptr && !searchRegion->IntersectsRect(rect)) {
                continue;
            }
            int& value = grid.Cells.GetCell(c, r);
            value = HistogramContrast(histograms[static_cast<std::size_t>(c)]);
            if(grayPass.IntersectsRect(rect) || invertedPass.IntersectsRect(rect)) {
                wordCellValues.Add(value);
            }
        }
    }
    BObjAssert(!wordCellValues.IsEmpty());
    BObj::QuickSort<int>(wordCellValues.GetPtr(), wordCellValues.Size());
    // The value two thirds up the sorted contrasts of the word cells: of 9 values it is index 6,
    // the seventh smallest. At least one cell must touch a word, or there would be nothing to
    // choose from.
    grid.Threshold = wordCellValues[(2 * wordCellValues.Size()) / 3];
}

void FindLowContrastBands(const CContrastGrid& grid, CRegions& bands)
{
    BObjAssert(grid.CellSize >= 1);
    bands.SetSize(0);
    // Between the two bounds a cell counts as neither. With a threshold of 100, a contrast of 80
    // or more is high, one below 70 is low, and 75 goes into neither list.
    const int high = Zentrope::Round(HighContrastShare * grid.Threshold);
    const int low = Zentrope::Round(LowContrastShare * grid.Threshold);
    BObj::CArray<BObj::CRect> highRects;
    BObj::CArray<BObj::CRect> lowRects;
    for(int r = 0; r < grid.Cells.GetRows(); ++r) {
        for(int c = 0; c < grid.Cells.GetColumns(); ++c) {
            const int value = grid.Cells.GetCell(c, r);
            // An unset cell was never measured: it is neither low nor high.
            if(value < 0) {
                continue;
            }
            BObj::CRect rect = grid.GetCellRect(c, r);
            rect.right += 1;
            rect.bottom += 1;
            if(value >= high) {
                highRects.Add(rect);
            } else if(value < low) {
                lowRects.Add(rect);
            }
        }
    }
    const BObj::CPtr<IRegion> lowArea = MakeRectsRegion(lowRects);
    // High cells win wherever they overlap low ones, so a low area ends at the edge of a high cell
    // even though the cells themselves overlap.
    lowArea->Subtract(*MakeRectsRegion(highRects));
    lowArea->SplitIntoConnectedParts(bands, 0);

    const int half = grid.HalfCell();
    const BObj::CRect imageRect(0, 0, grid.Width, grid.Height);
    // Going backwards keeps the indexes still to be visited valid when a band is deleted.
    for(int i = bands.Size() - 1; i >= 0; --i) {
        // Shrinking is only a test, done on a clone because it changes the region in place. A part
        // too thin to survive it is dropped; the others are grown from their full shape, not from
        // the shrunken core, and may then pass the image edge, hence the clipping.
        const BObj::CPtr<IRegion> core = bands[i]->Clone();
        core->Grow(-half, -half);
        if(core->IsEmpty()) {
            bands.DeleteAt(i);
            continue;
        }
        bands[i]->Grow(half, half);
        bands[i]->ClipToRect(imageRect);
    }
}

void MakeBandBoxes(const CRegions& bands, const CTextLineWords& line, int medianHeight, int largestHeight,
                   CWordBoxes& bandBoxes)
{
    bandBoxes.SetSize(0);
    for(const BObj::CPtr<IRegion>& band : bands) {
        // Each line gets boxes of its own for the bands, since the direction of the line sets how
        // a box is turned. The box shares the band's region instead of copying it.
        BObj::CPtr<CTextWordBoundingBox> box(new CTextWordBoundingBox());
        if(MakeBandBox(band, line.Direction, medianHeight, largestHeight, *box)) {
            bandBoxes.Add(box);
        }
    }
}

bool MakeBandBox(const BObj::CPtr<IRegion>& band, const Zentrope::CHomogeneousPoint2D& direction, int medianHeight,
                 int largestHeight, CTextWordBoundingBox& box)
{
    BObj::CArray<BObj::CPoint> points;
    band->GetPoints(points);
    const Zentrope::CRigidTransform2D frame = LineFrame(CalculateRegionCentre(band.Ptr()), direction);
    CFrameSpan span;
    for(const BObj::CPoint& point : points) {
        span.Add(frame.Transform(CFPoint(point)));
    }
    const double w = span.x1 - span.x0;
    const double h = span.y1 - span.y0;
    // A band without width or height across the line is no band of text.
    if(span.IsEmpty()) {
        return false;
    }
    // With a median of 20 and a largest height of 30, h must be between 16 and 48. A band 20 high
    // then needs a width of at least 24, and at that width an area of at least 240 pixels to fill
    // half of its bounds. A refused band leaves `box` untouched.
    if(h > MaxBandHeightToLargestLetter * largestHeight || h < MinBandHeightToMedianLetter * medianHeight ||
       w / h < MinBandElongation || band->GetArea() / (w * h) < MinBandFill) {
        return false;
    }
    SetFrameRectCorners(box, frame, span.x0, span.y0, span.x1, span.y1);
    SetBoxLinesFromCorners(box);
    box.IsInverted = false;
    // No letters are known in a band, so its height across the line stands in for both letter
    // sizes.
    box.MeanLetterWidth = h;
    box.MeanLetterHeight = h;
    box.Region = band;
    return true;
}

void SetBoxLinesFromCorners(CTextWordBoundingBox& box)
{
    BObjAssert(box.Corners.Size() == 4);
    const auto& p = box.Corners;
    // Each line is moved one pixel inwards, towards a corner on the opposite side. This needs the
    // corner order set by SetFrameRectCorners; ascender and descender lines simply repeat the mean
    // and base lines.
    box.MeanLine = MovedTowards(p[0], p[1], p[2]);
    box.AscenderLine = box.MeanLine;
    box.BaseLine = MovedTowards(p[2], p[3], p[0]);
    box.DescenderLine = box.BaseLine;
}

void MapBoxRegions(const CWordBoxes& boxes, CBoxRegionMap& map)
{
    map.DeleteAll();
    for(const BObj::CPtr<CTextWordBoundingBox>& box : boxes) {
        // The key is the box's address, so the entry belongs to this very object and a box has to
        // be mapped before its region is asked for.
        map.Set(box.Ptr(), MakeCornersRegion(*box));
    }
}

BObj::CPtr<IRegion> UnionBoxRegions(const CWordBoxes& boxes, const CBoxRegionMap& map)
{
    const BObj::CPtr<IRegion> united = CreateRegion();
    for(const BObj::CPtr<CTextWordBoundingBox>& box : boxes) {
        united->Unite(*BoxRegion(map, box));
    }
    return united;
}

void MergeLineBoxes(const CWordBoxes& lineBoxes, const CWordBoxes& bandBoxes, const CBoxRegionMap& boxRegions,
                    const IRegion& allBoxes, const CTextLineWords& line, CBoxPointerSet& removed,
                    CWordBoxes& newBoxes)
{
    if(bandBoxes.IsEmpty()) {
        return;
    }
    CBoxRegionMap bandRegions;
    MapBoxRegions(bandBoxes, bandRegions);
    const BObj::CPtr<IRegion> lineUnion = UnionBoxRegions(lineBoxes, boxRegions);
    const int m = lineBoxes.Size();
    // Word boxes take vertices 0 to m - 1 and bands follow from m. With three word boxes, band 1
    // is vertex 4, and a component {0, 2, 4} turns words 0 and 2 into one box through that band.
    CUndirectedGraph graph(m + bandBoxes.Size());
    for(int i = 0; i < bandBoxes.Size(); ++i) {
        const BObj::CPtr<CTextWordBoundingBox>& band = bandBoxes[i];
        const IRegion& bandRegion = *BoxRegion(bandRegions, band);
        if(!allBoxes.Intersects(bandRegion) || !lineUnion->Intersects(bandRegion)) {
            newBoxes.Add(band);
            continue;
        }
        // Collected over all word boxes the band touches. A band that touches some but neither
        // joins one nor is left standing alone gets no box at all.
        bool isStandAlone = false;
        for(int j = 0; j < m; ++j) {
            if(!BoxRegion(boxRegions, lineBoxes[j])->Intersects(bandRegion)) {
                continue;
            }
            bool standAloneHere = false;
            if(CanJoinWordBox(*lineBoxes[j], *band, line.Direction, standAloneHere)) {
                graph.AddEdge(j, m + i);
            } else {
                isStandAlone = isStandAlone || standAloneHere;
            }
        }
        // One box of its own however many word boxes leave it standing alone.
        if(isStandAlone) {
            newBoxes.Add(band);
        }
    }

    BObj::CArray<BObj::CArray<int>> components;
    graph.FindConnectedComponents(components);
    for(const BObj::CArray<int>& component : components) {
        // A single word box stays as it is, and a single band was dealt with above. Edges only run
        // between a word box and a band, so a larger component holds at least one of each, as
        // MergeBoxGroup requires.
        if(component.Size() < 2) {
            continue;
        }
        CWordBoxes groupWords;
        CWordBoxes groupBands;
        for(const int v : component) {
            if(v < m) {
                groupWords.Add(lineBoxes[v]);
            } else {
                groupBands.Add(bandBoxes[v - m]);
            }
        }
        // The word boxes taken into the group are marked as removed below, since the new box
        // covers them and keeping both would list the same text twice.
        newBoxes.Add(MergeBoxGroup(groupBands, groupWords, line));
        for(const BObj::CPtr<CTextWordBoundingBox>& word : groupWords) {
            removed.Add(word.Ptr());
        }
    }
}

BObj::CPtr<CTextWordBoundingBox> MergeBoxGroup(const CWordBoxes& bandBoxes, const CWordBoxes& wordBoxes,
                                               const CTextLineWords& line)
{
    BObjAssert(!bandBoxes.IsEmpty() && !wordBoxes.IsEmpty());
    const CTextWordBoundingBox& first = *wordBoxes[0];
    BObjAssert(first.Corners.Size() == 4);
    // The diagonals of the first word box meet in its centre, which becomes the origin of the
    // frame. The first box also supplies the inversion flag and letter sizes, so the order of the
    // word boxes matters.
    const CFPoint centre = Zentrope::IntersectLines(Zentrope::CLine2D(first.Corners[0], first.Corners[2]),
                                                    Zentrope::CLine2D(first.Corners[1], first.Corners[3]))
                               .ToPoint();
    const Zentrope::CRigidTransform2D frame = LineFrame(centre, line.Direction);
    CFrameSpan united;
    for(const BObj::CPtr<CTextWordBoundingBox>& box : wordBoxes) {
        Unite(united, MapCorners(*box, frame));
    }
    for(const BObj::CPtr<CTextWordBoundingBox>& box : bandBoxes) {
        Unite(united, MapCorners(*box, frame));
    }
    BObjAssert(united.IsEmpty() == false);

    BObj::CPtr<CTextWordBoundingBox> group(new CTextWordBoundingBox());
    // Only the ends along the line are widened: a letter width of 30 adds 6 pixels at each end,
    // while the height stays that of the united corners.
    const double margin = GroupEndMargin * first.MeanLetterWidth;
    SetFrameRectCorners(*group, frame, united.x0 - margin, united.y0, united.x1 + margin, united.y1);
    SetBoxLinesFromCorners(*group);
    group->IsInverted = first.IsInverted;
    group->MeanLetterWidth = first.MeanLetterWidth;
    group->MeanLetterHeight = first.MeanLetterHeight;
    // A new region collects the parts, because uniting into one of the existing regions would
    // change the box it belongs to.
    group->Region = CreateRegion();
    for(const BObj::CPtr<CTextWordBoundingBox>& box : wordBoxes) {
        group->Region->Unite(*box->Region);
    }
    for(const BObj::CPtr<CTextWordBoundingBox>& box : bandBoxes) {
        group->Region->Unite(*box->Region);
    }
    return group;
}

} // namespace Image
