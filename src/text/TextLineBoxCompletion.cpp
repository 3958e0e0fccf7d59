#include "text/TextLineBoxCompletion.h"
#include "brioobj/Errors.h"

namespace Image {

CIntegerCellGrid::CIntegerCellGrid(int columnCount, int rowCount, int initialValue) :
    columns(columnCount), rows(rowCount)
{
    BObjAssert(columnCount >= 0 && rowCount >= 0);
    cells.assign(static_cast<std::size_t>(columnCount) * static_cast<std::size_t>(rowCount), initialValue);
}

int CIntegerCellGrid::index(int column, int row) const
{
    BObjAssert(0 <= column && column < columns && 0 <= row && row < rows);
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
    const int x0 = column * HalfCell();
    const int y0 = row * HalfCell();
    return BObj::CRect(x0, y0, x0 + CellSize, y0 + CellSize);
}

void CompleteTextLineBoxes(IImage&, CWordBoxes&, const CWordBoxMap&, const BObj::CArray<CTextLineWords>&,
                           const ITextOnNaturalScenesFinderParams&)
{
    BObj::GenerateInternalErrorHere();
}

void FillPassRegions(const CWordBoxes&, IRegion&, IRegion&) { BObj::GenerateInternalErrorHere(); }
CContrastGrid MakeContrastGrid(int, int, int) { BObj::GenerateInternalErrorHere(); }
void ComputeCellContrasts(IImage&, const IRegion*, const IRegion&, const IRegion&, CContrastGrid&)
{
    BObj::GenerateInternalErrorHere();
}
void FindLowContrastBands(const CContrastGrid&, CRegions&) { BObj::GenerateInternalErrorHere(); }
void MakeBandBoxes(const CRegions&, const CTextLineWords&, int, int, CWordBoxes&) { BObj::GenerateInternalErrorHere(); }
bool MakeBandBox(const BObj::CPtr<IRegion>&, const Zentrope::CHomogeneousPoint2D&, int, int, CTextWordBoundingBox&)
{
    BObj::GenerateInternalErrorHere();
}
void SetBoxLinesFromCorners(CTextWordBoundingBox&) { BObj::GenerateInternalErrorHere(); }
void MapBoxRegions(const CWordBoxes&, CBoxRegionMap&) { BObj::GenerateInternalErrorHere(); }
BObj::CPtr<IRegion> UnionBoxRegions(const CWordBoxes&, const CBoxRegionMap&) { BObj::GenerateInternalErrorHere(); }
void MergeLineBoxes(const CWordBoxes&, const CWordBoxes&, const CBoxRegionMap&, const IRegion&, const CTextLineWords&,
                    CBoxPointerSet&, CWordBoxes&)
{
    BObj::GenerateInternalErrorHere();
}
BObj::CPtr<CTextWordBoundingBox> MergeBoxGroup(const CWordBoxes&, const CWordBoxes&, const CTextLineWords&)
{
    BObj::GenerateInternalErrorHere();
}

} // namespace Image
