/*
 * Declares the region class that implements the IRegion interface over a CRunRegion. Queries read
 * the run lists directly, while changes build a new body and hand it to setBody. GetLine is the
 * exception among the queries: it fills a cache of encoded lines, which setBody marks as stale.
 * Operations with a second region reach its run lists through BodyOf, so both operands must be of
 * this class.
 */
#pragma once
#include "RunOps.h"
#include "image/Region.h"

namespace Image::Detail {

class CRegion : public IRegion {
public:
    CRegion() = default;
    // Takes the body as it is, without trimming or checking, so the caller passes a normalized
    // one.
    explicit CRegion(CRunRegion body);

    // The run lists of a region of this module (internal error for others).
    static const CRunRegion& BodyOf(const IRegion& region);

    void SetEmpty() override;
    void FillFromRuns(const DWORD* words, int lineCount, const BObj::CPoint& origin) override;
    void FillFromBitSets(const BObj::CDynamicBitSet* rows, int rowCount, const BObj::CPoint& origin) override;
    void FillFromRects(const BObj::CRect* rects, int count) override;
    void SetRect(const BObj::CRect& rect) override;
    void SetRunData(const CRegionRunData& data) override;
    void SetPolygon(const BObj::CPoint* corners, int count) override;
    BObj::CPtr<IRegion> Clone() const override;
    bool IsEqual(const IRegion& other) const override;
    void CopyFrom(const IRegion& other) override;
    void Shift(int dx, int dy) override;
    void Transpose() override;
    void Scale(const BObj::rational& xFactor, const BObj::rational& yFactor) override;
    void CutOutRect(const BObj::CRect& rect) override;
    void ClipToRect(const BObj::CRect& rect) override;
    void Intersect(const IRegion& other) override;
    void UniteWithRect(const BObj::CRect& rect) override;
    void Unite(const IRegion& other) override;
    void Subtract(const IRegion& other) override;
    void Grow(int dx, int dy) override;
    bool IsEmpty() const override;
    BObj::CRect GetBoundingRect() const override;
    void GetRunData(CRegionRunData& data) const override;
    int GetArea() const override;
    void GetEnclosingRectangle(BObj::CPoint corners[4]) const override;
    bool Contains(const IRegion& other) const override;
    bool Intersects(const IRegion& other) const override;
    bool IntersectsRect(const BObj::CRect& rect) const override;
    bool IsInsideRect(const BObj::CRect& rect) const override;
    bool ContainsPoint(const BObj::CPoint& point) const override;
    int GetAreaInRect(const BObj::CRect& rect) const override;
    int GetOverlapArea(const IRegion& other) const override;
    void GetPoints(BObj::CArray<BObj::CPoint>& points) const override;
    const DWORD* GetLine(int y) const override;
    void SplitIntoConnectedParts(BObj::CArray<BObj::CPtr<IRegion>>& parts, int mode) const override;

private:
    CRunRegion body;
    // Tells whether lineWords and lineStart match body; mutable because the const GetLine fills
    // them on demand.
    mutable bool linesReady = false;
    mutable std::vector<DWORD> lineWords;
    // Index in lineWords of the first word of each body row, counted from body.Top.
    mutable std::vector<std::size_t> lineStart;

    // Code that changes body must go through this method, or GetLine would return lines of the old
    // content.
    void setBody(CRunRegion newBody);
};

} // namespace Image::Detail
