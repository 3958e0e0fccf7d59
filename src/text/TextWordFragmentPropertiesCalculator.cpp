/*
 * Measures a word fragment in two steps that the caller runs in order. CalculateProperties finds
 * the main line, derives the frame from it, sorts the letters along that frame and takes spacing,
 * size and stroke statistics from the result. CalculateBaseLines then needs the normalized main
 * line of the first step, and either reuses the lines stored for the same letters or gathers
 * boundary pixels and runs the finder. Rectangles and boundaries are cached per letter, so
 * fragments that share letters also share the work.
 */
#include "text/TextWordFragmentPropertiesCalculator.h"
#include "text/AdvancedWordBaseLineFinder.h"
#include "toolset/ImageAccess.h"
#include "image/RunLine.h"
#include "brioobj/Sort.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Image {

namespace {

// Pairs a rectangle with its letter so that one sort keeps both arrays of the fragment in step.
struct CLetterRectRecord {
    CFloatRect Rect;
    BObj::CPtr<CTextLetter> Letter;
};

// A copy of row y of the gray image.
std::vector<BYTE> ReadRow(IGrayImageReader& reader, int y, int width)
{
    // The line is copied before it is released, so a caller can hold several rows while each
    // GetLine is still paired with its ReleaseLine.
    const BYTE* line = reader.GetLine(y);
    std::vector<BYTE> row(line, line + width);
    reader.ReleaseLine(y);
    return row;
}

// Turns a stored line set around when the fragment's main line points the
// other way: the lines change sign and the two sides trade places.
CBaseLinesCache::CLineSet OrientTo(CBaseLinesCache::CLineSet lines, const Zentrope::CLine2D& mainLine)
{
    lines.MainLine.Normalize(false);
    // Both normals have unit length, so d is the cosine between them: 1 for the same direction, -1
    // for the opposite one. Anything else would mean that the same letters gave two different main
    // lines.
    const double d = mainLine.a * lines.MainLine.a + mainLine.b * lines.MainLine.b;
    BObjAssert(std::fabs(std::fabs(d) - 1.0) <= 1e-12);
    if(d < 0) {
        // Negating a, b and c leaves the points of a line unchanged and turns its normal: (0, 1,
        // -50) and (0, -1, 50) both describe y = 50.
        for(Zentrope::CLine2D* line :
            {&lines.MainLine, &lines.MeanLine, &lines.AscenderLine, &lines.BaseLine, &lines.DescenderLine}) {
            line->a = -line->a;
            line->b = -line->b;
            line->c = -line->c;
        }
        // Seen from the turned main line, the side that held the mean and ascender lines is the
        // side of the base and descender lines, so the names have to change over.
        std::swap(lines.MeanLine, lines.BaseLine);
        std::swap(lines.AscenderLine, lines.DescenderLine);
    }
    // Relative to the offset, and absolute for a main line through the origin.
    BObjAssert(std::fabs(lines.MainLine.c - mainLine.c) <= 1e-12 * std::max(std::fabs(mainLine.c), 1.0));
    return lines;
}

} // namespace

size_t CBaseLinesCache::CKeyHash::operator()(const CKey& key) const noexcept
{
    // A sum does not depend on the order of the letters, which is needed because CKeyEqual ignores
    // order and equal keys must hash alike. Addresses are cut to 32 bits and multiplied and added
    // unsigned, so the arithmetic wraps. An address of 4003 leaves remainder 2 and adds 4 + 4003 =
    // 4007.
    std::uint32_t hash = 0;
    for(const BObj::CPtr<CTextLetter>& letter : key.Letters) {
        const auto p =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(letter.Ptr())));
        const auto remainder = static_cast<std::uint32_t>(p % 4001);
        hash += remainder * remainder + static_cast<std::uint32_t>(p);
    }
    return hash;
}

bool CBaseLinesCache::CKeyEqual::operator()(const CKey& a, const CKey& b) const noexcept
{
    if(a.Letters.Size() != b.Letters.Size()) {
        return false;
    }
    // With equal sizes, finding each letter of a in b is enough for equal sets, given that a
    // fragment lists no letter twice.
    for(const BObj::CPtr<CTextLetter>& letter : a.Letters) {
        if(!b.Letters.Has(letter)) {
            return false;
        }
    }
    return true;
}

const CBaseLinesCache::CLineSet* CBaseLinesCache::Find(const BObj::CArray<BObj::CPtr<CTextLetter>>& letters) const
{
    const auto found = entries.find(CKey{letters});
    // The result points into the map, so it must not be used after Store has replaced the same
    // entry.
    return found == entries.end() ? nullptr : &found->second;
}

void CBaseLinesCache::Store(const BObj::CArray<BObj::CPtr<CTextLetter>>& letters, const CLineSet& lines)
{
    // emplace leaves an entry with an equal key as it is, so the old one has to be erased first.
    entries.erase(CKey{letters});
    entries.emplace(CKey{letters}, lines);
}

CTextWordFragmentPropertiesCalculator::CTextWordFragmentPropertiesCalculator(const BObj::CPtr<IImage>& grayImage)
    : profilesCache(new CLettersProfilesCache), baseLinesCache(new CBaseLinesCache),
      rectsCache(new CLettersSurroundingRectsCache), boundariesCache(new CLettersBoundariesCache), image(grayImage)
{
}

void CTextWordFragmentPropertiesCalculator::CalculateProperties(const BObj::CPtr<CTextWordFragment>& fragmentPtr)
{
    BObjAssert(fragmentPtr != nullptr);
    CTextWordFragment& fragment = *fragmentPtr;
    // Cleared before any work, so a fragment whose calculation breaks off does not pass for
    // computed. Text lines of an earlier run belong to the old main line.
    fragment.ArePropertiesComputed = 0;
    fragment.AreBaseLinesComputed = 0;
    const int n = fragment.Letters.Size();
    BObjAssert(n >= 1);
    // One centre fixes no direction, so a single letter gets the horizontal line through its
    // centre: a centre at y = 25 gives b = 1, c = -25 and angle 0.
    if(n == 1) {
        fragment.Centre = fragment.Letters[0]->Centre;
        fragment.MainLine = Zentrope::CLine2D();
        fragment.MainLine.b = 1.0;
        fragment.MainLine.c = -fragment.Centre.y;
    } else {
        CAdvancedWordBaseLineFinder finder;
        finder.FindMainLine(fragmentPtr);
        fragment.MainLine = finder.GetMainLine();
        fragment.Centre = finder.GetCentre();
    }
    const Zentrope::CLine2D& line = fragment.MainLine;
    // (a, b) is the line's unit normal, so the word runs along (b, -a), with sine -a and cosine b.
    // Frame and Angle must be set before calculateLetterRects, which relies on both.
    fragment.Frame = Zentrope::CRigidTransform2D(-line.a, line.b, fragment.Centre);
    fragment.Angle = std::atan2(-line.a, line.b);
    calculateLetterRects(fragment);

    // Spacing needs a pair of letters. For a single one n - 1 is zero, so the block is skipped and
    // these fields keep their values.
    if(n >= 2) {
        double positive = 0.0;
        double overlap = 0.0;
        double largest = 0.0;
        // The rectangles are sorted by left edge by now, so neighbours in the array are neighbours
        // along the word. Gaps of 4, -2 and 6 among four letters give MeanGap 10 / 3, MeanOverlap
        // 2 / 3 and MaxGap 6, as both means divide by all n - 1 pairs. MaxGap stays 0 when no gap
        // is positive.
        for(int i = 0; i + 1 < n; ++i) {
            const double gap = fragment.LetterRects[i + 1].left - fragment.LetterRects[i].right;
            if(gap > 0) {
                positive += gap;
            } else {
                overlap -= gap;
            }
            largest = std::max(largest, gap);
        }
        fragment.MeanGap = positive / (n - 1);
        fragment.MeanOverlap = overlap / (n - 1);
        fragment.MaxGap = largest;
        // The order by left edge need not be the order of the centres, so the extremes are
        // searched instead of taken from the first and last letter.
        double minX = DBL_MAX;
        double maxX = -DBL_MAX;
        for(const BObj::CPtr<CTextLetter>& letter : fragment.Letters) {
            const double x = fragment.Frame.Transform(letter->Centre).x;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
        }
        fragment.MeanPitch = (maxX - minX) / (n - 1);
    }

    double widths = 0.0;
    double heights = 0.0;
    for(const CFloatRect& rect : fragment.LetterRects) {
        widths += rect.Width();
        heights += rect.Height();
    }
    fragment.MeanLetterWidth = widths / n;
    fragment.MeanLetterHeight = heights / n;

    int measured = 0;
    double sum = 0.0;
    double squares = 0.0;
    double tolerances = 0.0;
    for(const BObj::CPtr<CTextLetter>& letter : fragment.Letters) {
        // Letters without a positive stroke width are left out of the mean and the spread alike.
        if(letter->StrokeWidth > 0) {
            ++measured;
            sum += letter->StrokeWidth;
            squares += letter->StrokeWidth * letter->StrokeWidth;
            tolerances += letter->StrokeWidthTolerance * letter->StrokeWidthTolerance;
        }
    }
    if(measured == 0) {
        // A negative mean marks a fragment without any measured letter; a real mean is positive.
        fragment.MeanStrokeWidth = -1.0;
        fragment.StrokeWidthSpread = 0.0;
    } else {
        const double k = measured;
        const double mean = sum / k;
        // The spread is the larger of two figures: the error of the mean that follows from the
        // tolerances, and the standard deviation of the widths. Widths 4 and 6 with tolerances 1
        // and 1 give mean 5, sqrt(2 / 4) = 0.71 and sqrt(26 - 25) = 1, so the spread is 1.
        const double spreadOfTolerances = std::sqrt(tolerances / (k * k));
        // Rounding can push the variance of nearly equal widths slightly below zero, where sqrt
        // would give NaN.
        const double variance = std::max(squares / k - mean * mean, 0.0);
        fragment.MeanStrokeWidth = mean;
        fragment.StrokeWidthSpread = std::max(spreadOfTolerances, std::sqrt(variance));
    }
    fragment.ArePropertiesComputed = 1;
}

void CTextWordFragmentPropertiesCalculator::calculateLetterRects(CTextWordFragment& fragment)
{
    const int n = fragment.Letters.Size();
    double squares = 0.0;
    double largest = 0.0;
    // The deviation is the root mean square distance of the centres from the main line: distances
    // 3 and -4 give sqrt(12.5) = 3.54, with a maximum of 4.
    for(const BObj::CPtr<CTextLetter>& letter : fragment.Letters) {
        const double d = Zentrope::SignedDistance(letter->Centre, fragment.MainLine);
        squares += d * d;
        largest = std::max(largest, std::fabs(d));
    }
    fragment.CentreDeviation = std::sqrt(squares / n);
    fragment.MaxCentreDeviation = largest;

    BObj::CArray<CLetterRectRecord> records;
    for(const BObj::CPtr<CTextLetter>& letter : fragment.Letters) {
        records.Add(CLetterRectRecord{CalculateLetterRect(letter, fragment), letter});
    }
    BObj::QuickSort(records.GetPtr(), records.Size(),
                    [](const CLetterRectRecord& a, const CLetterRectRecord& b) { return a.Rect.left < b.Rect.left; });

    // The records now hold each letter with its rectangle, so both arrays can be emptied and
    // refilled in sorted order. Entry i of one belongs to entry i of the other.
    fragment.Letters.DeleteAll();
    fragment.LetterRects.DeleteAll();
    // Starts inverted, so the first rectangle replaces all sides.
    CFloatRect box(DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX);
    for(const CLetterRectRecord& record : records) {
        fragment.Letters.Add(record.Letter);
        fragment.LetterRects.Add(record.Rect);
        box.left = std::min(box.left, record.Rect.left);
        box.top = std::min(box.top, record.Rect.top);
        box.right = std::max(box.right, record.Rect.right);
        box.bottom = std::max(box.bottom, record.Rect.bottom);
    }
    fragment.BoundingRect = box;
    const Zentrope::CRigidTransform2D& frame = fragment.Frame;
    // BoundingRect is in frame coordinates. The inverse transform brings its corners back to the
    // image, where the box of a slanted word is a turned rectangle.
    fragment.BoundingQuadrangle = CFragmentQuadrangle{
        frame.InverseTransform(CFPoint(box.left, box.top)), frame.InverseTransform(CFPoint(box.right, box.top)),
        frame.InverseTransform(CFPoint(box.right, box.bottom)), frame.InverseTransform(CFPoint(box.left, box.bottom))};
}

CFloatRect CTextWordFragmentPropertiesCalculator::CalculateLetterRect(const BObj::CPtr<CTextLetter>& letter,
                                                                      const CTextWordFragment& fragment)
{
    BObjAssert(letter != nullptr);
    // The extent is relative to the letter's centre, so one cached rectangle serves fragments that
    // round to the same direction; adding the centre's frame position places it. An extent from
    // -10 to 10 with the centre at x = 35 becomes 25 to 45.
    const CFloatRect extent = surroundingRect(letter, AngleToDirectionIndex(fragment.Angle));
    const CFPoint origin = fragment.Frame.Transform(letter->Centre);
    const CFloatRect rect(extent.left + origin.x, extent.top + origin.y, extent.right + origin.x,
                          extent.bottom + origin.y);
    BObjAssert(rect.Width() > 0 && rect.Height() > 0);
    return rect;
}

CFloatRect CTextWordFragmentPropertiesCalculator::surroundingRect(const BObj::CPtr<CTextLetter>& letter,
                                                                  int directionIndex)
{
    if(rectsCache->HasRect(letter.Ptr(), directionIndex)) {
        return rectsCache->GetRect(letter.Ptr(), directionIndex);
    }
    const double phi = DirectionIndexToAngle(directionIndex);
    const Zentrope::CRigidTransform2D rotation(std::sin(phi), std::cos(phi), Zentrope::Geometry::CFloatVector());
    CFloatRect extent(DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX);
    for(const BObj::CPoint& h : letter->HullPolygon) {
        // Hull points are in half pixels, hence the division by 2. With the centre at x = 20 and
        // direction angle 0, hull x from 20 to 60 becomes -10 to 10.
        const Zentrope::Geometry::CFloatVector v = rotation.TransformVector(
            Zentrope::Geometry::CFloatVector(h.x / 2.0 - letter->Centre.x, h.y / 2.0 - letter->Centre.y));
        extent.left = std::min(extent.left, v.x);
        extent.top = std::min(extent.top, v.y);
        extent.right = std::max(extent.right, v.x);
        extent.bottom = std::max(extent.bottom, v.y);
    }
    rectsCache->SetRect(letter, directionIndex, extent);
    return extent;
}

void CollectLetterBoundary(const CTextLetter& letter, IImage& image, BObj::CArray<CLetterBoundaryRecord>& records)
{
    BObjAssert(letter.Region != nullptr);
    records.SetSize(0);
    const int width = image.GetInfo()->GetWidth();
    const int height = image.GetInfo()->GetHeight();
    // Two clones are made because Grow and Subtract change a region in place and the letter's own
    // region must stay whole. A stroke two pixels wide has no interior left after the erosion, so
    // all of it is boundary.
    const BObj::CPtr<IRegion> boundary = letter.Region->Clone();
    const BObj::CPtr<IRegion> inner = letter.Region->Clone();
    inner->Grow(-1, -1);
    boundary->Subtract(*inner);
    BObjAssert(boundary->GetArea() >= 1);
    const BObj::CPtr<IGrayImageReader> reader = GetGrayImageReader(&image);
    const double sign = letter.Polarity == 0 ? -1.0 : 1.0;
    const BObj::CRect box = boundary->GetBoundingRect();
    // Letters lie inside the image; the Sobel neighbours are clamped at its border.
    BObjAssert(box.left >= 0 && box.top >= 0 && box.right <= width && box.bottom <= height);
    for(int y = box.top; y < box.bottom; ++y) {
        const DWORD* run = boundary->GetLine(y);
        if(*run == RLETerminator) {
            continue;
        }
        const std::vector<BYTE> t = ReadRow(*reader, std::max(y - 1, 0), width);
        const std::vector<BYTE> m = ReadRow(*reader, y, width);
        const std::vector<BYTE> b = ReadRow(*reader, std::min(y + 1, height - 1), width);
        for(; *run != RLETerminator; ++run) {
            for(int x = RunStart(*run); x < RunEnd(*run); ++x) {
                const int l = std::max(x - 1, 0);
                const int r = std::min(x + 1, width - 1);
                // The Sobel sums weight the middle row or column by 2. Values of 10 in the left
                // column and 20 in the right one give gx = 20 + 10 + 10 = 40, gy = 0 and the unit
                // vector (1, 0), negated for polarity 0.
                const double gx = 2.0 * (m[r] - m[l]) + (t[r] - t[l]) + (b[r] - b[l]);
                const double gy = 2.0 * (b[x] - t[x]) + (b[l] - t[l]) + (b[r] - t[r]);
                const double magnitude = std::sqrt(gx * gx + gy * gy);
                CLetterBoundaryRecord record;
                record.Pixel = BObj::CPoint(x, y);
                // A flat spot has no direction. Skipping the division avoids 0 / 0 and leaves the
                // record's initial Dx and Dy.
                if(magnitude > 2.220446049250313e-16) {
                    record.Dx = sign * gx / magnitude;
                    record.Dy = sign * gy / magnitude;
                }
                records.Add(record);
            }
        }
    }
}

void CTextWordFragmentPropertiesCalculator::collectBoundaries(const CTextWordFragment& fragment)
{
    for(const BObj::CPtr<CTextLetter>& letter : fragment.Letters) {
        if(boundariesCache->HasLetter(letter.Ptr())) {
            continue;
        }
        // The image is needed just for letters not cached yet, so a fragment of known letters gets
        // past this loop without one.
        BObjAssert(image != nullptr);
        BObj::CArray<CLetterBoundaryRecord> records;
        CollectLetterBoundary(*letter, *image, records);
        boundariesCache->SetBoundaries(letter, records);
    }
}

void CTextWordFragmentPropertiesCalculator::CalculateBaseLines(const BObj::CPtr<CTextWordFragment>& fragmentPtr)
{
    BObjAssert(fragmentPtr != nullptr && baseLinesCache != nullptr);
    CTextWordFragment& fragment = *fragmentPtr;
    BObjAssert(fragment.MainLine.IsNormalized());
    if(const CBaseLinesCache::CLineSet* stored = baseLinesCache->Find(fragment.Letters)) {
        // OrientTo works on a copy, so the cache entry keeps the orientation it was stored with.
        const CBaseLinesCache::CLineSet lines = OrientTo(*stored, fragment.MainLine);
        fragment.BaseLine = lines.BaseLine;
        fragment.DescenderLine = lines.DescenderLine;
        fragment.MeanLine = lines.MeanLine;
        fragment.AscenderLine = lines.AscenderLine;
        fragment.AreBaseLinesComputed = 1;
        return;
    }
    // The finder receives the boundaries cache, so the fragment's letters must be in it before the
    // search starts.
    collectBoundaries(fragment);
    CAdvancedWordBaseLineFinder finder;
    finder.FindBaseLines(fragmentPtr, boundariesCache, profilesCache);
    fragment.BaseLine = finder.GetBaseLine();
    fragment.DescenderLine = finder.GetDescenderLine();
    fragment.MeanLine = finder.GetMeanLine();
    fragment.AscenderLine = finder.GetAscenderLine();
    fragment.AreBaseLinesComputed = 1;
    // The main line is stored with the text lines because a later hit needs it to tell which way
    // they were oriented.
    baseLinesCache->Store(fragment.Letters,
                          CBaseLinesCache::CLineSet{fragment.MainLine, fragment.MeanLine, fragment.AscenderLine,
                                                    fragment.BaseLine, fragment.DescenderLine});
}

} // namespace Image
