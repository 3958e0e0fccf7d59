// "Image.Region": a pixel set held as run lists.
#include "Region.h"
#include "CvImage.h"
#include "image/RunLine.h"
#include "brioobj/DynamicBitSet.h"
#include "brioobj/Errors.h"
#include "brioobj/Registration.h"
#include <opencv2/imgproc.hpp>
#include <cmath>
#include <climits>

namespace Image::Detail {

namespace {

// The one-word line GetLine returns for a y outside the stored lines, so its caller can read up to
// a terminator there as well.
const DWORD terminatorLine[1] = {RLETerminator};

// Narrows a pixel or word count for the int-based interface; a total above INT_MAX becomes an
// internal error instead of a wrapped number. The callers pass sizes and areas, so only the upper
// end is tested.
int toInt(long long value)
{
    if(value > INT_MAX) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return static_cast<int>(value);
}

// Decodes lineCount encoded lines that stand one after another, moves them by origin and returns
// the trimmed result. maxWords limits the reading over all lines together, not per line. The
// result is built apart from any region, so malformed input fails before a caller's body is
// replaced.
CRunRegion bodyFromRunData(const DWORD* words, int lineCount, const BObj::CPoint& origin, int maxWords)
{
    CRunRegion body;
    // Every line takes at least its terminator word, and the lines must stay
    // within the row range.
    if(lineCount < 0 || (words == nullptr && lineCount > 0) || lineCount > maxWords
        || static_cast<long long>(origin.y) + lineCount > INT_MAX) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    body.Top = origin.y;
    body.Rows.resize(static_cast<std::size_t>(lineCount));
    int position = 0;
    for(int i = 0; i < lineCount; ++i) {
        // Columns are checked after the origin is added.
        const int count = CheckRLELine(words + position, maxWords - position, -32768, RLEColumnLimit - 1);
        // Zero means a malformed line or one with no terminator in the words that remain; a valid
        // empty line still counts 1.
        if(count == 0) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        CRunList& row = body.Rows[static_cast<std::size_t>(i)];
        // The count includes the terminator, so the loop stops one word short: a count of 3 yields
        // two runs.
        for(int k = 0; k + 1 < count; ++k) {
            const DWORD word = words[position + k];
            row.push_back(CRun{RunStart(word) + origin.x, RunEnd(word) + origin.x});
        }
        position += count;
    }
    // The words were in range before the shift, but origin.x may have carried a column out of it,
    // so the final positions are tested here.
    body.CheckColumns();
    body.Normalize();
    return body;
}

} // namespace

CRegion::CRegion(CRunRegion body) : body(std::move(body))
{
}

const CRunRegion& CRegion::BodyOf(const IRegion& region)
{
    // Casting the address gives null for another implementation of the interface, which leads to
    // the internal error below instead of a cast exception.
    const CRegion* own = dynamic_cast<const CRegion*>(&region);
    if(own == nullptr) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return own->body;
}

// Every change to an existing region ends here. The new body arrives by value and is complete
// before the old one is replaced, so an operand may be this same region. Clearing linesReady makes
// the next GetLine encode the lines again.
void CRegion::setBody(CRunRegion newBody)
{
    body = std::move(newBody);
    linesReady = false;
}

void CRegion::SetEmpty()
{
    setBody(CRunRegion());
}

void CRegion::FillFromRuns(const DWORD* words, int lineCount, const BObj::CPoint& origin)
{
    // The caller's data end where the last line's terminator is: each line
    // is checked within the largest line a run range can hold.
    setBody(bodyFromRunData(words, lineCount, origin, INT_MAX));
}

// Bit b of row r stands for the pixel (origin.x + b, origin.y + r). Rows without set bits are
// allowed; Normalize drops them at the top and bottom and keeps them in between.
void CRegion::FillFromBitSets(const BObj::CDynamicBitSet* rows, int rowCount, const BObj::CPoint& origin)
{
    if(rowCount < 0 || (rows == nullptr && rowCount > 0)) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    CRunRegion filled;
    filled.Top = origin.y;
    filled.Rows.resize(static_cast<std::size_t>(rowCount));
    for(int r = 0; r < rowCount; ++r) {
        const BObj::CDynamicBitSet& bits = rows[r];
        CRunList& row = filled.Rows[static_cast<std::size_t>(r)];
        // Bits come in rising order, as AddRun needs, and neighbours fuse: bits 3, 4 and 5 with
        // origin.x 10 give the single run 13..16, end excluded.
        for(int bit = bits.FindFirstElement(); bit != -1; bit = bits.FindNextElement(bit)) {
            AddRun(row, origin.x + bit, origin.x + bit + 1);
        }
    }
    filled.CheckColumns();
    filled.Normalize();
    setBody(std::move(filled));
}

// Unites the rectangles one by one, so overlaps and duplicates count once and empty rectangles add
// nothing. A count of zero leaves the region empty.
void CRegion::FillFromRects(const BObj::CRect* rects, int count)
{
    if(count < 0 || (rects == nullptr && count > 0)) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    CRunRegion united;
    for(int i = 0; i < count; ++i) {
        united = Combine(united, CRunRegion::FromRect(rects[i]), TRunOperation::Unite);
    }
    setBody(std::move(united));
}

void CRegion::SetRect(const BObj::CRect& rect)
{
    setBody(CRunRegion::FromRect(rect));
}

// Unlike FillFromRuns, the word array has a known size here, so a line that runs past it without a
// terminator is rejected.
void CRegion::SetRunData(const CRegionRunData& data)
{
    setBody(bodyFromRunData(data.Words.GetPtr(), data.LineCount, data.Origin, data.Words.Size()));
}

// Rasterizes the closed polygon into a byte mask that covers just its bounding box, then turns the
// non-zero pixels of each mask line back into runs.
void CRegion::SetPolygon(const BObj::CPoint* corners, int count)
{
    if(count < 0 || (corners == nullptr && count > 0)) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    if(count == 0) {
        SetEmpty();
        return;
    }
    // Corners are pixels while right and bottom are exclusive, hence the + 1: a single corner at
    // (4, 7) gives a 1 x 1 box instead of an empty one.
    BObj::CRect bounds(corners[0].x, corners[0].y, corners[0].x + 1, corners[0].y + 1);
    for(int i = 1; i < count; ++i) {
        bounds.UnionRect(bounds, BObj::CRect(corners[i].x, corners[i].y, corners[i].x + 1, corners[i].y + 1));
    }
    // The mask takes one byte per pixel, so this limit keeps it at 2^28 bytes or less, checked
    // before anything is allocated.
    if(bounds.Area() > (1LL << 28)) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    cv::Mat mask;
    GuardPixelWork([&] {
        mask = cv::Mat(bounds.Height(), bounds.Width(), CV_8UC1, cv::Scalar(0));
        std::vector<cv::Point> points;
        points.reserve(static_cast<std::size_t>(count));
        for(int i = 0; i < count; ++i) {
            points.emplace_back(corners[i].x - bounds.left, corners[i].y - bounds.top);
        }
        const std::vector<std::vector<cv::Point>> polygons{points};
        cv::fillPoly(mask, polygons, cv::Scalar(255), cv::LINE_8);
        // Drawing the closed outline over the fill makes sure that the edge pixels belong to the
        // region, also where the polygon has no interior, as with one or two corners.
        cv::polylines(mask, polygons, true, cv::Scalar(255), 1, cv::LINE_8);
    });
    CRunRegion filled;
    filled.Top = bounds.top;
    filled.Rows.resize(static_cast<std::size_t>(bounds.Height()));
    for(int y = 0; y < mask.rows; ++y) {
        const BObj::BYTE* row = mask.ptr<BObj::BYTE>(y);
        CRunList& runs = filled.Rows[static_cast<std::size_t>(y)];
        for(int x = 0; x < mask.cols; ++x) {
            if(row[x] != 0) {
                AddRun(runs, bounds.left + x, bounds.left + x + 1);
            }
        }
    }
    filled.CheckColumns();
    filled.Normalize();
    setBody(std::move(filled));
}

BObj::CPtr<IRegion> CRegion::Clone() const
{
    return BObj::CPtr<IRegion>(new CRegion(body));
}

bool CRegion::IsEqual(const IRegion& other) const
{
    return body == BodyOf(other);
}

// Copies the other body before setBody replaces this one, so copying a region onto itself is
// harmless.
void CRegion::CopyFrom(const IRegion& other)
{
    setBody(BodyOf(other));
}

// CRunRegion::Shift alters runs one at a time and may hit a column error midway. Working on a copy
// keeps this region whole in that case; Grow does the same.
void CRegion::Shift(int dx, int dy)
{
    CRunRegion moved = body;
    moved.Shift(dx, dy);
    setBody(std::move(moved));
}

void CRegion::Transpose()
{
    setBody(body.Transposed());
}

void CRegion::Scale(const BObj::rational& xFactor, const BObj::rational& yFactor)
{
    setBody(body.Scaled(xFactor.Numerator(), xFactor.Denominator(), yFactor.Numerator(), yFactor.Denominator()));
}

// Combine returns a new body, so the old one stays in place until the whole result exists. The
// other set operations below follow the same pattern.
void CRegion::CutOutRect(const BObj::CRect& rect)
{
    setBody(Combine(body, CRunRegion::FromRect(rect), TRunOperation::Subtract));
}

void CRegion::ClipToRect(const BObj::CRect& rect)
{
    setBody(Combine(body, CRunRegion::FromRect(rect), TRunOperation::Intersect));
}

void CRegion::Intersect(const IRegion& other)
{
    setBody(Combine(body, BodyOf(other), TRunOperation::Intersect));
}

void CRegion::UniteWithRect(const BObj::CRect& rect)
{
    setBody(Combine(body, CRunRegion::FromRect(rect), TRunOperation::Unite));
}

void CRegion::Unite(const IRegion& other)
{
    setBody(Combine(body, BodyOf(other), TRunOperation::Unite));
}

void CRegion::Subtract(const IRegion& other)
{
    setBody(Combine(body, BodyOf(other), TRunOperation::Subtract));
}

void CRegion::Grow(int dx, int dy)
{
    CRunRegion grown = body;
    grown.Grow(dx, dy);
    setBody(std::move(grown));
}

bool CRegion::IsEmpty() const
{
    return body.IsEmpty();
}

BObj::CRect CRegion::GetBoundingRect() const
{
    return body.Bounds();
}

// Writes the form that SetRunData reads: the encoded lines back to back, each with its terminator.
// An empty region gives zero lines and no words.
void CRegion::GetRunData(CRegionRunData& data) const
{
    // The runs already hold absolute columns, so the x origin is 0 and only the top line needs to
    // be passed on.
    data.Origin = BObj::CPoint(0, body.Top);
    data.LineCount = static_cast<int>(body.Rows.size());
    data.Words.DeleteAll();
    std::vector<DWORD> words;
    for(const CRunList& row : body.Rows) {
        AppendEncodedLine(row, words);
    }
    data.Words.Add(words.data(), toInt(static_cast<long long>(words.size())));
}

int CRegion::GetArea() const
{
    return toInt(body.Area());
}

// Finds the rectangle of least area, at any angle, around the region and rounds its vertices to
// whole coordinates. An empty region yields four default points, since there is nothing to pass to
// OpenCV.
void CRegion::GetEnclosingRectangle(BObj::CPoint corners[4]) const
{
    if(body.IsEmpty()) {
        for(int i = 0; i < 4; ++i) {
            corners[i] = BObj::CPoint();
        }
        return;
    }
    std::vector<cv::Point2f> points;
    for(std::size_t r = 0; r < body.Rows.size(); ++r) {
        const float y = static_cast<float>(body.Top + static_cast<int>(r));
        const CRunList& row = body.Rows[r];
        // A region of parts apart has lines without runs between them.
        if(row.empty()) {
            continue;
        }
        // Only the outer ends of a line can touch the enclosing rectangle, so inner runs are left
        // out. Pixels count as unit squares, hence y and y + 1: a lone pixel at (0, 0) gives the
        // corners of a 1 x 1 square.
        const float left = static_cast<float>(row.front().Start);
        const float right = static_cast<float>(row.back().End);
        points.insert(points.end(), {{left, y}, {left, y + 1}, {right, y}, {right, y + 1}});
    }
    cv::Point2f vertices[4];
    GuardPixelWork([&] { cv::minAreaRect(points).points(vertices); });
    for(int i = 0; i < 4; ++i) {
        corners[i] = BObj::CPoint(static_cast<int>(std::lround(vertices[i].x)), static_cast<int>(std::lround(vertices[i].y)));
    }
}

// The operands are swapped on purpose: other is contained when nothing of it remains after this
// region is taken away. An empty other is therefore contained in every region.
bool CRegion::Contains(const IRegion& other) const
{
    return Combine(BodyOf(other), body, TRunOperation::Subtract).IsEmpty();
}

bool CRegion::Intersects(const IRegion& other) const
{
    return !Combine(body, BodyOf(other), TRunOperation::Intersect).IsEmpty();
}

bool CRegion::IntersectsRect(const BObj::CRect& rect) const
{
    return GetAreaInRect(rect) > 0;
}

// The bounding box is enough here, because a rectangle that holds the box holds each run. An empty
// region counts as inside any rectangle.
bool CRegion::IsInsideRect(const BObj::CRect& rect) const
{
    return body.IsEmpty() || rect.IncludesRect(body.Bounds());
}

bool CRegion::ContainsPoint(const BObj::CPoint& point) const
{
    return body.ContainsPoint(point.x, point.y);
}

int CRegion::GetAreaInRect(const BObj::CRect& rect) const
{
    return toInt(Combine(body, CRunRegion::FromRect(rect), TRunOperation::Intersect).Area());
}

int CRegion::GetOverlapArea(const IRegion& other) const
{
    return toInt(Combine(body, BodyOf(other), TRunOperation::Intersect).Area());
}

// Replaces the array with one point per pixel, line by line from the top and left to right, so its
// length equals the area.
void CRegion::GetPoints(BObj::CArray<BObj::CPoint>& points) const
{
    points.DeleteAll();
    for(std::size_t r = 0; r < body.Rows.size(); ++r) {
        const int y = body.Top + static_cast<int>(r);
        for(const CRun& run : body.Rows[r]) {
            for(int x = run.Start; x < run.End; ++x) {
                points.Add(BObj::CPoint(x, y));
            }
        }
    }
}

// Returns the encoded line y, absolute columns included, encoding all lines on the first call
// after a change. The pointer leads into this region's own storage, so it must not be kept across
// a change of the region.
const DWORD* CRegion::GetLine(int y) const
{
    const CRunList* row = body.Row(y);
    if(row == nullptr) {
        return terminatorLine;
    }
    if(!linesReady) {
        lineStart.clear();
        lineWords.clear();
        for(const CRunList& line : body.Rows) {
            // Offsets are stored instead of pointers because lineWords may move while it grows.
            // Empty lines get an offset too, since their terminator takes a word.
            lineStart.push_back(lineWords.size());
            AppendEncodedLine(line, lineWords);
        }
        // Set only after the last line, so an error during encoding leaves the cache marked stale
        // and the next call starts over.
        linesReady = true;
    }
    return lineWords.data() + lineStart[static_cast<std::size_t>(y - body.Top)];
}

// Mode 0 also joins runs that meet only at a corner; mode 1 needs a shared edge. Each part becomes
// a region of its own, and the array is cleared only once the split has succeeded.
void CRegion::SplitIntoConnectedParts(BObj::CArray<BObj::CPtr<IRegion>>& parts, int mode) const
{
    if(mode != 0 && mode != 1) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    std::vector<CRunRegion> split = body.ConnectedParts(mode == 0);
    parts.DeleteAll();
    for(CRunRegion& part : split) {
        parts.Add(BObj::CPtr<IRegion>(new CRegion(std::move(part))));
    }
}

BOBJ_REGISTER_CLASS(CRegion, u"Image.Region");

} // namespace Image::Detail
