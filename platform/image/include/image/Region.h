// Regions of pixels ("Image.Region"): sets of pixels held as run-length
// lines (RunLine.h). New regions are empty; a region serves one thread at a time. Bounding rectangles have
// exclusive right and bottom. Columns lie within the 16-bit run range
// [-32768, 32766]; an operation whose result leaves it is an internal error.
//
// Choices of this module:
//  - Grow(dx, dy) dilates by the rectangle [-dx, dx] x [-dy, dy] (every pixel
//    within dx columns and dy lines of a region pixel joins); negative amounts
//    erode by the same rectangle (a pixel stays when the whole rectangle
//    around it lies in the region). Each direction is applied on its own,
//    horizontal first.
//  - SplitIntoConnectedParts mode 0 joins pixels touching by a side or a
//    corner (8-connectivity), mode 1 only by a side; parts come in raster
//    order of their first pixel.
//  - SetPolygon fills the polygon's interior together with its whole border
//    (every pixel the closed outline passes through).
#pragma once
#include "image/Export.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rational.h"
#include "brioobj/Rect.h"

namespace BObj {
class CDynamicBitSet;
}

namespace Image {

using BObj::DWORD;

// The lines of a region as run words: LineCount lines from line Origin.y,
// each closed by a terminator, columns as stored (Origin.x is added).
struct IMAGE_EXPORT CRegionRunData {
    BObj::CPoint Origin;
    int LineCount = 0;
    BObj::CArray<DWORD> Words;
};

class IMAGE_EXPORT IRegion : public virtual BObj::IObject {
public:
    virtual void SetEmpty() = 0;
    // Line i of the region is line origin.y + i; every column gets origin.x
    // added. The words are checked: a line without terminator or with runs
    // that do not rise is an internal error. Null words with 0 lines empty it.
    virtual void FillFromRuns(const DWORD* words, int lineCount, const BObj::CPoint& origin) = 0;
    // Bit x of row r marks the pixel (origin.x + x, origin.y + r).
    virtual void FillFromBitSets(const BObj::CDynamicBitSet* rows, int rowCount, const BObj::CPoint& origin) = 0;
    virtual void FillFromRects(const BObj::CRect* rects, int count) = 0;
    virtual void SetRect(const BObj::CRect& rect) = 0;
    virtual void SetRunData(const CRegionRunData& data) = 0;
    // Null corners with count 0 empty the region.
    virtual void SetPolygon(const BObj::CPoint* corners, int count) = 0;
    virtual BObj::CPtr<IRegion> Clone() const = 0;
    virtual bool IsEqual(const IRegion& other) const = 0;
    virtual void CopyFrom(const IRegion& other) = 0;
    virtual void Shift(int dx, int dy) = 0;
    // Exchanges x and y.
    virtual void Transpose() = 0;
    // Scales by two positive factors: a pixel of the result belongs to it
    // when the source pixel under its centre does.
    virtual void Scale(const BObj::rational& xFactor, const BObj::rational& yFactor) = 0;
    // Removes the pixels inside the rectangle.
    virtual void CutOutRect(const BObj::CRect& rect) = 0;
    // Keeps the pixels inside the rectangle.
    virtual void ClipToRect(const BObj::CRect& rect) = 0;
    virtual void Intersect(const IRegion& other) = 0;
    virtual void UniteWithRect(const BObj::CRect& rect) = 0;
    virtual void Unite(const IRegion& other) = 0;
    virtual void Subtract(const IRegion& other) = 0;
    virtual void Grow(int dx, int dy) = 0;
    virtual bool IsEmpty() const = 0;
    // (0, 0, 0, 0) for an empty region.
    virtual BObj::CRect GetBoundingRect() const = 0;
    virtual void GetRunData(CRegionRunData& data) const = 0;
    virtual int GetArea() const = 0;
    // The corners of the smallest rotated rectangle around the pixels'
    // squares, in order around it; four zero points for an empty region.
    virtual void GetEnclosingRectangle(BObj::CPoint corners[4]) const = 0;
    // Every pixel of the other region lies in this one.
    virtual bool Contains(const IRegion& other) const = 0;
    // The regions share a pixel.
    virtual bool Intersects(const IRegion& other) const = 0;
    virtual bool IntersectsRect(const BObj::CRect& rect) const = 0;
    virtual bool IsInsideRect(const BObj::CRect& rect) const = 0;
    virtual bool ContainsPoint(const BObj::CPoint& point) const = 0;
    virtual int GetAreaInRect(const BObj::CRect& rect) const = 0;
    virtual int GetOverlapArea(const IRegion& other) const = 0;
    // Every pixel, line by line from the top, left to right.
    virtual void GetPoints(BObj::CArray<BObj::CPoint>& points) const = 0;
    // The runs of line y in image columns, terminator included; a line
    // outside the region is the terminator alone. Valid until the region changes.
    virtual const DWORD* GetLine(int y) const = 0;
    // Fills the empty array with the connected parts (see above).
    virtual void SplitIntoConnectedParts(BObj::CArray<BObj::CPtr<IRegion>>& parts, int mode) const = 0;
};

} // namespace Image
