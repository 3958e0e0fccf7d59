// Completion of the word boxes of text lines with areas the letter stage
// missed: a robust contrast is measured in overlapping square cells of the
// gray image, the cells that meet the found words give the reference, and
// connected areas of low contrast become band boxes along each line's
// direction. Band boxes that touch word boxes of a line are joined with them
// into one box per connected group; those that touch none are added as boxes
// of their own.
#pragma once
#include "text/TextOnNaturalScenesFinderParams.h"
#include "text/TextWordBoundingBox.h"
#include "text/TextWordsBuilder.h"
#include "text/WordTextBoxes.h"
#include "image/Image.h"
#include "image/Region.h"
#include "brioobj/Array.h"
#include "brioobj/HashTable.h"
#include "brioobj/Map.h"
#include "brioobj/Rect.h"
#include <vector>

namespace Image {

// A two-dimensional grid of ints, cells row by row.
class CIntegerCellGrid {
public:
    CIntegerCellGrid() = default;
    // Negative counts are an internal error.
    CIntegerCellGrid(int columns, int rows, int initialValue);

    int GetColumns() const { return columns; }
    int GetRows() const { return rows; }
    // Cell (row · columns + column); a column outside [0, columns) or a row
    // outside [0, rows) is an internal error.
    int& GetCell(int column, int row);
    int GetCell(int column, int row) const;

private:
    int columns = 0;
    int rows = 0;
    std::vector<int> cells;

    int index(int column, int row) const;
};

// Contrast cells of an image: cell × cell squares placed every cell / 2
// pixels, cell (r, c) starting at (c · (cell / 2), r · (cell / 2)). Unset
// cells hold -1.
struct CContrastGrid {
    int Width = 0;
    int Height = 0;
    int CellSize = 0;
    CIntegerCellGrid Cells;
    int Threshold = -1;

    int HalfCell() const { return CellSize / 2; }
    // (x0, y0, x0 + cell, y0 + cell).
    BObj::CRect GetCellRect(int column, int row) const;
};

using CBoxRegionMap = BObj::CMap<const CTextWordBoundingBox*, BObj::CPtr<IRegion>>;
using CBoxPointerSet = BObj::CHashTable<const CTextWordBoundingBox*>;
using CRegions = BObj::CArray<BObj::CPtr<IRegion>>;

// Completes the boxes of every text line (nothing happens without text
// lines): absorbed word boxes are replaced by the group boxes, band boxes
// of their own follow. The gray image is of kind 1; an empty box array, a
// text line without words and a line word without a box are internal errors.
void CompleteTextLineBoxes(IImage& gray, CWordBoxes& boxes, const CWordBoxMap& map,
                           const BObj::CArray<CTextLineWords>& textLines,
                           const ITextOnNaturalScenesFinderParams& params);

// Every box's rounded corner polygon added to the region of its pass; no
// boxes is an internal error.
void FillPassRegions(const CWordBoxes& boxes, IRegion& grayPass, IRegion& invertedPass);
// The grid of an image for the median letter height: cell = max(8, 2 · med / 5),
// all cells unset.
CContrastGrid MakeContrastGrid(int width, int height, int medianLetterHeight);
// Cell values (spread between the darkest and the brightest 5 % of each
// cell's pixels, in cells the search region meets) and the threshold (the
// value at two thirds of the sorted values of the cells either pass region
// meets; no such cell is an internal error).
void ComputeCellContrasts(IImage& gray, const IRegion* searchRegion, const IRegion& grayPass,
                          const IRegion& invertedPass, CContrastGrid& grid);
// The connected areas of cells below 0.7 of the threshold, without the cells
// at 0.8 of it or above; unset cells are neither. Areas that vanish when
// shrunk by half a cell are dropped, the others come back grown by half a
// cell and clipped to the image.
void FindLowContrastBands(const CContrastGrid& grid, CRegions& bands);

// One band box per band that `MakeBandBox` accepts, in band order.
void MakeBandBoxes(const CRegions& bands, const CTextLineWords& line, int medianHeight, int largestHeight,
                   CWordBoxes& bandBoxes);
// The band's bounds in the frame of its centre and the direction, when the
// band is as tall as letters and longer than tall and fills its bounds.
bool MakeBandBox(const BObj::CPtr<IRegion>& band, const Zentrope::CHomogeneousPoint2D& direction, int medianHeight,
                 int largestHeight, CTextWordBoundingBox& box);
// Mean and ascender lines through corners 0 and 1, base and descender lines
// through corners 2 and 3, each moved one pixel into the box.
void SetBoxLinesFromCorners(CTextWordBoundingBox& box);
// Each box's region filled from its rounded corner polygon.
void MapBoxRegions(const CWordBoxes& boxes, CBoxRegionMap& map);
// A new region: the union of the boxes' regions in the map.
BObj::CPtr<IRegion> UnionBoxRegions(const CWordBoxes& boxes, const CBoxRegionMap& map);
// Joins the band boxes of one line with its word boxes; absorbed word boxes
// go to `removed`, group boxes and standalone band boxes to `newBoxes`.
void MergeLineBoxes(const CWordBoxes& lineBoxes, const CWordBoxes& bandBoxes, const CBoxRegionMap& boxRegions,
                    const IRegion& allBoxes, const CTextLineWords& line, CBoxPointerSet& removed,
                    CWordBoxes& newBoxes);
// The box over a group along the line direction, widened by a fifth of the
// first word box's letter width at both ends; its pass and letter size come
// from the first word box. Empty lists are an internal error.
BObj::CPtr<CTextWordBoundingBox> MergeBoxGroup(const CWordBoxes& bandBoxes, const CWordBoxes& wordBoxes,
                                               const CTextLineWords& line);

} // namespace Image
