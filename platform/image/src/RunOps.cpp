/*
 * Does the arithmetic on pixel sets stored as sorted, half-open column runs per line. The line
 * functions unite, intersect and subtract two run lists in one forward pass, and Combine applies
 * them line by line to whole regions. They rely on runs in rising order with at least one free
 * column between neighbours, which AddRun keeps up by merging runs that touch. Operations that can
 * leave empty outer lines finish with Normalize, so Top and Bottom bound the real content. Columns
 * and lines are computed in long long and checked before they are narrowed to int.
 */
#include "RunOps.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <climits>
#include <new>
#include <numeric>
#include <stdexcept>

namespace Image {

// Returns the number of words in the line, terminator included, or 0 when it is null, malformed or
// unterminated within maxWords. An empty line returns 1, so 0 is free to mean failure.
int CheckRLELine(const BObj::DWORD* words, int maxWords, int minColumn, int maxColumn) noexcept
{
    if(words == nullptr) {
        return 0;
    }
    int previousEnd = minColumn - 1;
    bool first = true;
    for(int i = 0; i < maxWords; ++i) {
        const BObj::DWORD word = words[i];
        if(word == RLETerminator) {
            return i + 1;
        }
        const int start = RunStart(word);
        const int end = RunEnd(word);
        // Later runs must leave a gap after the previous one: after 2..5 a run 6..8 passes, while
        // 5..8 is refused because it should have been one run 2..8.
        const bool startOk = first ? start >= minColumn : start > previousEnd;
        if(!startOk || end <= start || end > maxColumn) {
            return 0;
        }
        previousEnd = end;
        first = false;
    }
    return 0;
}

} // namespace Image

namespace Image::Detail {

namespace {

// Integer division in C++ cuts toward zero, so a negative inexact quotient is lowered by one: -7 /
// 2 gives -3 and becomes -4. Coordinates may be negative, and without this they would round the
// other way than positive ones.
long long floorDiv(long long a, long long b)
{
    long long q = a / b;
    if((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

// Uses ceil(a / b) = -floor(-a / b); for 7 and 2 this is -floor(-3.5) = 4.
long long ceilDiv(long long a, long long b)
{
    return -floorDiv(-a, b);
}

// The first result coordinate whose centre maps at or after the source
// coordinate c under the scale n / d: ceil((2 n c - d) / (2 d)).
long long scaledBound(long long c, long long n, long long d)
{
    // At scale 1 / 2 the run 3..7 maps to ceil(4 / 4) = 1 and ceil(12 / 4) = 3. Using the same
    // function for start and end keeps neighbouring runs from overlapping.
    return ceilDiv(2 * n * c - d, 2 * d);
}

// Line storage of a region; exhausted memory raises the memory exception.
void resizeRows(std::vector<CRunList>& rows, long long count, const CRunList& value = CRunList())
{
    try {
        rows.assign(static_cast<std::size_t>(count), value);
    } catch(const std::bad_alloc&) {
        BObj::ThrowMemoryException();
    } catch(const std::length_error&) {
        BObj::ThrowMemoryException();
    }
}

// Start and exclusive end share this range, so an end may be at most RLEColumnLimit - 1.
int checkedColumn(long long value)
{
    if(value < -32768 || value > RLEColumnLimit - 1) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return static_cast<int>(value);
}

// The top line of `count` lines from `top`, when all of them lie in the int range.
int checkedTop(long long top, long long count)
{
    // top + count is the exclusive bottom, which must fit in an int too: INT_MAX - 1 with one line
    // passes, with two it fails.
    if(top < INT_MIN || top + count > INT_MAX) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return static_cast<int>(top);
}

} // namespace

// Reads up to the terminator with no length to stop it, so the line must already be known to have
// one.
void DecodeLine(const DWORD* words, CRunList& runs)
{
    runs.clear();
    for(; *words != RLETerminator; ++words) {
        runs.push_back(CRun{RunStart(*words), RunEnd(*words)});
    }
}

// The list is sorted, so its first start and last end bound all columns between them.
void CheckColumns(const CRunList& runs)
{
    if(!runs.empty()) {
        checkedColumn(runs.front().Start);
        checkedColumn(runs.back().End);
    }
}

// The columns are checked before the first word is added, so a bad line leaves words untouched. An
// empty list still writes its terminator, which keeps one encoded line per row.
void AppendEncodedLine(const CRunList& runs, std::vector<DWORD>& words)
{
    CheckColumns(runs);
    for(const CRun& run : runs) {
        words.push_back(MakeRunWord(run.Start, run.End));
    }
    words.push_back(RLETerminator);
}

// Appends a run, or widens the last one when the new run overlaps or touches it. Calls must come
// in rising order of start, because only the last run is looked at and its start is never lowered.
// Empty runs are ignored.
void AddRun(CRunList& runs, int start, int end)
{
    if(start >= end) {
        return;
    }
    if(!runs.empty() && start <= runs.back().End) {
        // The new run may lie inside the last one, so the larger end wins: 0..9 followed by 2..4
        // stays 0..9.
        runs.back().End = std::max(runs.back().End, end);
        return;
    }
    runs.push_back(CRun{start, end});
}

CRunList UniteRuns(const CRunList& a, const CRunList& b)
{
    CRunList result;
    result.reserve(a.size() + b.size());
    std::size_t i = 0;
    std::size_t j = 0;
    while(i < a.size() || j < b.size()) {
        // Takes whichever list has the smaller next start, which gives AddRun its rising order; an
        // exhausted list yields to the other.
        const CRun& next = (j >= b.size() || (i < a.size() && a[i].Start <= b[j].Start)) ? a[i++] : b[j++];
        AddRun(result, next.Start, next.End);
    }
    return result;
}

CRunList IntersectRuns(const CRunList& a, const CRunList& b)
{
    CRunList result;
    std::size_t i = 0;
    std::size_t j = 0;
    while(i < a.size() && j < b.size()) {
        const int start = std::max(a[i].Start, b[j].Start);
        const int end = std::min(a[i].End, b[j].End);
        if(start < end) {
            result.push_back(CRun{start, end});
        }
        // The run that ends first can't meet anything further, so only that list advances. With a
        // = 0..5, 8..12 and b = 3..10 the result is 3..5, 8..10. The gaps of the inputs survive,
        // so no merging is needed.
        if(a[i].End < b[j].End) {
            ++i;
        } else {
            ++j;
        }
    }
    return result;
}

// Walks each run of a and emits the pieces between the runs of b that cut it: 0..10 minus 2..4 and
// 6..7 gives 0..2, 4..6 and 7..10.
CRunList SubtractRuns(const CRunList& a, const CRunList& b)
{
    CRunList result;
    std::size_t j = 0;
    for(const CRun& run : a) {
        int start = run.Start;
        while(j < b.size() && b[j].End <= start) {
            ++j;
        }
        // A second index is used because one run of b can cut several runs of a. With a = 0..3,
        // 5..8 and b = 2..6, the run of b is needed for both, and the result is 0..2, 6..8.
        std::size_t k = j;
        while(k < b.size() && b[k].Start < run.End) {
            if(b[k].Start > start) {
                result.push_back(CRun{start, b[k].Start});
            }
            start = std::max(start, b[k].End);
            ++k;
        }
        if(start < run.End) {
            result.push_back(CRun{start, run.End});
        }
    }
    return result;
}

long long RunsArea(const CRunList& runs)
{
    long long area = 0;
    for(const CRun& run : runs) {
        area += run.End - run.Start;
    }
    return area;
}

const CRunList* CRunRegion::Row(int y) const
{
    if(y < Top || y >= Bottom()) {
        return nullptr;
    }
    return &Rows[static_cast<std::size_t>(y - Top)];
}

// Takes the vertical extent straight from Top and Bottom, so it is tight only for a normalized
// region.
BObj::CRect CRunRegion::Bounds() const
{
    if(IsEmpty()) {
        return BObj::CRect();
    }
    // Both starting values lie outside the valid column range, so the first non-empty row replaces
    // them.
    int left = RLEColumnLimit;
    int right = -32769;
    for(const CRunList& row : Rows) {
        if(!row.empty()) {
            left = std::min(left, row.front().Start);
            right = std::max(right, row.back().End);
        }
    }
    return BObj::CRect(left, Top, right, Bottom());
}

long long CRunRegion::Area() const
{
    long long area = 0;
    for(const CRunList& row : Rows) {
        area += RunsArea(row);
    }
    return area;
}

// Drops empty lines at both ends and keeps those in between. Top = 5 with an empty, a filled and
// an empty line becomes Top = 6 with one line. An empty region gets Top 0, whatever its position
// was.
void CRunRegion::Normalize()
{
    std::size_t first = 0;
    while(first < Rows.size() && Rows[first].empty()) {
        ++first;
    }
    std::size_t last = Rows.size();
    while(last > first && Rows[last - 1].empty()) {
        --last;
    }
    if(first == last) {
        Rows.clear();
        Top = 0;
        return;
    }
    // The tail goes first; erasing the front would shift the rows and make last point to the wrong
    // one.
    Rows.erase(Rows.begin() + static_cast<std::ptrdiff_t>(last), Rows.end());
    Rows.erase(Rows.begin(), Rows.begin() + static_cast<std::ptrdiff_t>(first));
    Top += static_cast<int>(first);
}

void CRunRegion::CheckColumns() const
{
    for(const CRunList& row : Rows) {
        Detail::CheckColumns(row);
    }
}

CRunRegion CRunRegion::FromRect(const BObj::CRect& rect)
{
    CRunRegion region;
    if(rect.IsRectEmpty()) {
        return region;
    }
    checkedColumn(rect.left);
    checkedColumn(rect.right);
    region.Top = rect.top;
    resizeRows(region.Rows, rect.Height(), CRunList{CRun{rect.left, rect.right}});
    return region;
}

void CRunRegion::Shift(int dx, int dy)
{
    if(IsEmpty()) {
        return;
    }
    // The new top is checked before any run is touched, but Top is assigned only after all columns
    // have passed.
    const int top = checkedTop(static_cast<long long>(Top) + dy, static_cast<long long>(Rows.size()));
    for(CRunList& row : Rows) {
        for(CRun& run : row) {
            run.Start = checkedColumn(static_cast<long long>(run.Start) + dx);
            run.End = checkedColumn(static_cast<long long>(run.End) + dx);
        }
    }
    Top = top;
}

// Moves each side outward by dx columns and dy lines, or inward for negative values, first along
// the lines and then across them. The two directions are independent and may differ in sign.
void CRunRegion::Grow(int dx, int dy)
{
    if(IsEmpty()) {
        return;
    }
    if(dx != 0) {
        for(CRunList& row : Rows) {
            CRunList grown;
            for(const CRun& run : row) {
                const long long start = static_cast<long long>(run.Start) - dx;
                const long long end = static_cast<long long>(run.End) + dx;
                // A run that shrinks to nothing is dropped: 5..8 with dx = -2 would become 7..6.
                // When growing, AddRun merges runs that now meet: 0..3 and 5..8 with dx = 1 become
                // -1..9.
                if(start < end) {
                    AddRun(grown, checkedColumn(start), checkedColumn(end));
                }
            }
            row.swap(grown);
        }
    }
    if(dy > 0) {
        CRunRegion grown;
        grown.Top = checkedTop(static_cast<long long>(Top) - dy, static_cast<long long>(Rows.size()) + 2LL * dy);
        resizeRows(grown.Rows, static_cast<long long>(Rows.size()) + 2LL * dy);
        for(std::size_t i = 0; i < grown.Rows.size(); ++i) {
            // Result line i collects the source lines i - 2dy .. i.
            CRunList united;
            const long long first = std::max(0LL, static_cast<long long>(i) - 2LL * dy);
            const long long last = std::min(static_cast<long long>(i), static_cast<long long>(Rows.size()) - 1);
            for(long long k = first; k <= last; ++k) {
                united = UniteRuns(united, Rows[static_cast<std::size_t>(k)]);
            }
            grown.Rows[i].swap(united);
        }
        *this = std::move(grown);
    } else if(dy < 0) {
        // Negated in long long, since -dy would overflow an int for INT_MIN.
        const std::size_t k = static_cast<std::size_t>(-static_cast<long long>(dy));
        CRunRegion eroded;
        if(Rows.size() > 2 * k) {
            eroded.Top = Top + static_cast<int>(k);
            resizeRows(eroded.Rows, static_cast<long long>(Rows.size() - 2 * k));
            for(std::size_t i = 0; i < eroded.Rows.size(); ++i) {
                CRunList common = Rows[i];
                for(std::size_t j = i + 1; j <= i + 2 * k && !common.empty(); ++j) {
                    common = IntersectRuns(common, Rows[j]);
                }
                eroded.Rows[i].swap(common);
            }
        }
        *this = std::move(eroded);
    }
    Normalize();
}

CRunRegion CRunRegion::Transposed() const
{
    CRunRegion result;
    if(IsEmpty()) {
        return result;
    }
    const BObj::CRect bounds = Bounds();
    // Lines become columns here, so the vertical extent must fit the much narrower column range.
    checkedColumn(bounds.top);
    checkedColumn(bounds.bottom);
    result.Top = bounds.left;
    resizeRows(result.Rows, bounds.Width());
    for(std::size_t r = 0; r < Rows.size(); ++r) {
        const int y = Top + static_cast<int>(r);
        for(const CRun& run : Rows[r]) {
            for(int x = run.Start; x < run.End; ++x) {
                AddRun(result.Rows[static_cast<std::size_t>(x - bounds.left)], y, y + 1);
            }
        }
    }
    result.Normalize();
    return result;
}

// Scales by xn / xd and yn / yd, giving each result pixel the value of the source pixel under its
// centre. The factors must be positive.
CRunRegion CRunRegion::Scaled(int xn, int xd, int yn, int yd) const
{
    if(xn <= 0 || xd <= 0 || yn <= 0 || yd <= 0) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    CRunRegion result;
    if(IsEmpty()) {
        return result;
    }
    const long long first = scaledBound(Top, yn, yd);
    const long long last = scaledBound(Bottom(), yn, yd);
    if(first < INT32_MIN || last > INT32_MAX) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    result.Top = static_cast<int>(first);
    resizeRows(result.Rows, last - first);
    for(long long y = first; y < last; ++y) {
        const long long source = floorDiv((2 * y + 1) * yd, 2 * static_cast<long long>(yn));
        const CRunList* row = Row(static_cast<int>(source));
        if(row == nullptr) {
            continue;
        }
        CRunList& target = result.Rows[static_cast<std::size_t>(y - first)];
        for(const CRun& run : *row) {
            const long long start = scaledBound(run.Start, xn, xd);
            const long long end = scaledBound(run.End, xn, xd);
            // A run that no result centre falls into disappears: 0..1 at scale 1 / 2 gives 0..0.
            if(start < end) {
                AddRun(target, checkedColumn(start), checkedColumn(end));
            }
        }
    }
    result.Normalize();
    return result;
}

bool CRunRegion::ContainsPoint(int x, int y) const
{
    const CRunList* row = Row(y);
    if(row == nullptr) {
        return false;
    }
    // Finds the first run that ends after x; only this one can hold it. For runs 2..5 and 8..10, x
    // = 5 lands on the second run, whose start 8 lies beyond it, so the answer is false.
    const auto it = std::upper_bound(row->begin(), row->end(), x,
        [](int value, const CRun& run) { return value < run.End; });
    return it != row->end() && it->Start <= x;
}

// Numbers all runs in raster order, joins touching runs of neighbouring lines with a union-find,
// then collects the runs of each root into a part. Runs on the same line are joined only through
// other lines, since a gap lies between them.
std::vector<CRunRegion> CRunRegion::ConnectedParts(bool eightConnected) const
{
    // Holds the number of runs before each row, so run i of row r has the index rowStart[r] + i.
    // Rows with 2, 1 and 3 runs give 0, 2, 3, 6.
    std::vector<std::size_t> rowStart(Rows.size() + 1, 0);
    for(std::size_t r = 0; r < Rows.size(); ++r) {
        rowStart[r + 1] = rowStart[r] + Rows[r].size();
    }
    std::vector<std::size_t> parent(rowStart.back());
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    const auto find = [&parent](std::size_t i) {
        while(parent[i] != i) {
            // Shortens the path on the way up by linking each visited run to its grandparent.
            parent[i] = parent[parent[i]];
            i = parent[i];
        }
        return i;
    };
    // A reach of 1 lets runs that meet at a corner count as touching: 0..3 above 3..5 joins with
    // reach 1 but not with 0.
    const int reach = eightConnected ? 1 : 0;
    for(std::size_t r = 1; r < Rows.size(); ++r) {
        const CRunList& above = Rows[r - 1];
        const CRunList& line = Rows[r];
        std::size_t j = 0;
        for(std::size_t i = 0; i < line.size(); ++i) {
            const CRun& run = line[i];
            // Runs above that end before this one can't touch later runs either, so j never goes
            // back. The scan below uses its own index, because a run above may also touch the next
            // run of this line.
            while(j < above.size() && above[j].End + reach <= run.Start) {
                ++j;
            }
            for(std::size_t k = j; k < above.size() && above[k].Start < run.End + reach; ++k) {
                const std::size_t a = find(rowStart[r] + i);
                const std::size_t b = find(rowStart[r - 1] + k);
                if(a != b) {
                    // The earlier run (in raster order) stays the root.
                    parent[std::max(a, b)] = std::min(a, b);
                }
            }
        }
    }
    std::vector<CRunRegion> parts;
    std::vector<std::size_t> partOfRoot(parent.size(), SIZE_MAX);
    for(std::size_t r = 0; r < Rows.size(); ++r) {
        const int y = Top + static_cast<int>(r);
        for(std::size_t i = 0; i < Rows[r].size(); ++i) {
            const std::size_t root = find(rowStart[r] + i);
            // The root is the first run of its part in raster order, so this line is the part's
            // top, and parts come out in the order of their first runs.
            if(partOfRoot[root] == SIZE_MAX) {
                partOfRoot[root] = parts.size();
                parts.emplace_back();
                parts.back().Top = y;
            }
            CRunRegion& part = parts[partOfRoot[root]];
            // Adds a row when the part reaches a new line and changes nothing for further runs on
            // the same line. The last row always receives a run, so the parts need no Normalize.
            part.Rows.resize(static_cast<std::size_t>(y - part.Top + 1));
            part.Rows.back().push_back(Rows[r][i]);
        }
    }
    return parts;
}

CRunRegion Combine(const CRunRegion& a, const CRunRegion& b, TRunOperation operation)
{
    if(operation == TRunOperation::Intersect && (a.IsEmpty() || b.IsEmpty())) {
        return CRunRegion();
    }
    if(operation == TRunOperation::Subtract && (a.IsEmpty() || b.IsEmpty())) {
        return a;
    }
    if(operation == TRunOperation::Unite && (a.IsEmpty() || b.IsEmpty())) {
        return a.IsEmpty() ? b : a;
    }
    int top = 0;
    int bottom = 0;
    switch(operation) {
        case TRunOperation::Unite:
            top = std::min(a.Top, b.Top);
            bottom = std::max(a.Bottom(), b.Bottom());
            break;
        case TRunOperation::Intersect:
            top = std::max(a.Top, b.Top);
            bottom = std::min(a.Bottom(), b.Bottom());
            break;
        case TRunOperation::Subtract:
            // Only lines of a can survive a subtraction, so lines of b outside them are not
            // visited.
            top = a.Top;
            bottom = a.Bottom();
            break;
    }
    CRunRegion result;
    if(top >= bottom) {
        return result;
    }
    // Stands in for a line that one operand doesn't have, so the line functions get a valid list
    // without a copy.
    static const CRunList empty;
    result.Top = top;
    resizeRows(result.Rows, static_cast<long long>(bottom) - top);
    for(int y = top; y < bottom; ++y) {
        const CRunList* ra = a.Row(y);
        const CRunList* rb = b.Row(y);
        const CRunList& la = ra != nullptr ? *ra : empty;
        const CRunList& lb = rb != nullptr ? *rb : empty;
        CRunList& target = result.Rows[static_cast<std::size_t>(y - top)];
        switch(operation) {
            case TRunOperation::Unite: target = UniteRuns(la, lb); break;
            case TRunOperation::Intersect: target = IntersectRuns(la, lb); break;
            case TRunOperation::Subtract: target = SubtractRuns(la, lb); break;
        }
    }
    result.Normalize();
    return result;
}

} // namespace Image::Detail
