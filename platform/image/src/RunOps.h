// Run lists: the decoded form of run-length lines used inside the module.
#pragma once
#include "image/RunLine.h"
#include "brioobj/Rect.h"
#include <vector>

namespace Image::Detail {

using BObj::DWORD;

struct CRun {
    int Start;
    int End; // exclusive
    friend bool operator==(const CRun&, const CRun&) = default;
};
// Runs in increasing order, never touching or overlapping, none empty.
using CRunList = std::vector<CRun>;

// Decodes a line known to be well formed (terminated).
void DecodeLine(const DWORD* words, CRunList& runs);
// Encodes the runs and the terminator; the columns must fit the run range.
void AppendEncodedLine(const CRunList& runs, std::vector<DWORD>& words);
// Raises an internal error when a column lies outside the run range.
void CheckColumns(const CRunList& runs);

// Appends [start, end) after the runs (start not before the last run's
// start), merging with the last run when they touch or overlap.
void AddRun(CRunList& runs, int start, int end);

CRunList UniteRuns(const CRunList& a, const CRunList& b);
CRunList IntersectRuns(const CRunList& a, const CRunList& b);
CRunList SubtractRuns(const CRunList& a, const CRunList& b);
long long RunsArea(const CRunList& runs);

// A region as run lists of consecutive lines from Top; kept normalised:
// no empty line at either end, and Top 0 when empty.
class CRunRegion {
public:
    int Top = 0;
    std::vector<CRunList> Rows;

    bool IsEmpty() const { return Rows.empty(); }
    int Bottom() const { return Top + static_cast<int>(Rows.size()); }
    const CRunList* Row(int y) const;
    BObj::CRect Bounds() const;
    long long Area() const;
    void Normalize();
    void CheckColumns() const;

    static CRunRegion FromRect(const BObj::CRect& rect);
    void Shift(int dx, int dy);
    void Grow(int dx, int dy);
    CRunRegion Transposed() const;
    CRunRegion Scaled(int xn, int xd, int yn, int yd) const;
    bool ContainsPoint(int x, int y) const;
    // Labels of the connected parts in raster order of their first pixel.
    std::vector<CRunRegion> ConnectedParts(bool eightConnected) const;

    friend bool operator==(const CRunRegion&, const CRunRegion&) = default;
};

enum class TRunOperation { Unite, Intersect, Subtract };
CRunRegion Combine(const CRunRegion& a, const CRunRegion& b, TRunOperation operation);

} // namespace Image::Detail
