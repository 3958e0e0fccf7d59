/*
 * Finds fragments close to a given one by looking them up in shared square cells. Adding a
 * fragment enters it in each cell its letter rectangles touch; a query computes the cells of its
 * own widened rectangles the same way and gathers the entries found there. The result is a list of
 * candidates: sharing a cell does not prove that two fragments lie within the margin.
 */
#include "text/WordFragmentsGrid.h"
#include <cmath>

namespace Image {

namespace {

constexpr int InitialHashSize = 31;

// Rounds towards minus infinity.
BObj::INT64 FloorDivide(BObj::INT64 value, int divisor)
{
    // Plain division truncates towards zero and would put -9 to 9 into one cell of size 10. Here
    // -1 gives (-1 - 9) / 10 = -1, and -10 also gives -1. The divisor must be positive.
    return value >= 0 ? value / divisor : (value - (divisor - 1)) / divisor;
}

} // namespace

CWordFragmentsGrid::CWordFragmentsGrid(int size) : cellSize(size), members(InitialHashSize), cells(InitialHashSize)
{
    BObjAssert(cellSize > 0);
}

void CWordFragmentsGrid::AddFragment(const BObj::CPtr<CTextWordFragment>& fragment)
{
    BObjAssert(fragment != nullptr);
    BObjAssert(members.Add(fragment.Ptr()));
    // This counted reference keeps the raw pointers in `members` and `cells` valid.
    fragments.Add(fragment);
    BObj::CArray<BObj::CPoint> covered;
    GetCoveredCells(*fragment, 0, covered);
    for(const BObj::CPoint& cell : covered) {
        cells.GetOrCreateValue(cell).Add(fragment.Ptr());
    }
}

void CWordFragmentsGrid::GetCoveredCells(const CTextWordFragment& fragment, int margin,
                                         BObj::CArray<BObj::CPoint>& result) const
{
    BObjAssert(margin >= 0 && margin <= MaxMargin);
    BObj::CHashTable<BObj::CPoint> covered(InitialHashSize);
    for(const BObj::CPtr<CTextLetter>& letter : fragment.Letters) {
        const BObj::CRect box = letter->Region->GetBoundingRect();
        // Widened in 64 bits, so no margin overflows a coordinate.
        const BObj::INT64 firstColumn = FloorDivide(static_cast<BObj::INT64>(box.left) - margin, cellSize);
        // The right edge is exclusive, hence the - 1. With cell size 10, a box from 5 to 20 covers
        // columns 0 to 1, and with margin 1 columns 0 to 2.
        const BObj::INT64 lastColumn = FloorDivide(static_cast<BObj::INT64>(box.right) + margin - 1, cellSize);
        const BObj::INT64 firstRow = FloorDivide(static_cast<BObj::INT64>(box.top) - margin, cellSize);
        const BObj::INT64 lastRow = FloorDivide(static_cast<BObj::INT64>(box.bottom) + margin - 1, cellSize);
        for(BObj::INT64 x = firstColumn; x <= lastColumn; ++x) {
            for(BObj::INT64 y = firstRow; y <= lastRow; ++y) {
                covered.Add(BObj::CPoint(static_cast<int>(x), static_cast<int>(y)));
            }
        }
    }
    result.DeleteAll();
    for(const BObj::CPoint& cell : covered) {
        result.Add(cell);
    }
}

void CWordFragmentsGrid::FindNeighbours(const CTextWordFragment& fragment, double margin,
                                        BObj::CArray<CTextWordFragment*>& neighbours) const
{
    BObjAssert(members.Has(&fragment));
    BObjAssert(margin >= 0.0 && margin <= MaxMargin);
    neighbours.DeleteAll();
    BObj::CArray<BObj::CPoint> covered;
    GetCoveredCells(fragment, static_cast<int>(std::ceil(margin)), covered);
    // Two fragments may share several cells; the set admits a neighbour once, while the array
    // keeps the order of discovery.
    CFragmentPointerSet found(InitialHashSize);
    for(const BObj::CPoint& cell : covered) {
        const BObj::CArray<CTextWordFragment*>* entries = cells.Lookup(cell);
        if(entries == nullptr) {
            continue;
        }
        for(CTextWordFragment* other : *entries) {
            if(other != &fragment && found.Add(other)) {
                neighbours.Add(other);
            }
        }
    }
}

} // namespace Image
