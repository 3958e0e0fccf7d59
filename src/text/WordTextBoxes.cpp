/*
 * Fits a slanted quadrangle around each word's letter hulls, makes word boxes from the results and
 * thins out boxes of the two passes that overlap. The slant comes from a search in a frame aligned
 * with the word: letter vertices are sheared by trial angles, and the angle with the smallest sum
 * of letter widths wins. A second search lets the slant vary from the left end to the right, which
 * gives two separate side lines. Text boxes must be computed before word boxes are made, because
 * those copy the four corners, and the overlap removal then relies on the regions stored in the
 * boxes.
 */
#include "text/WordTextBoxes.h"
#include "toolset/ImageHelpers.h"
#include "geometry/Numeric.h"
#include "geometry/PointArrayPolygons.h"
#include "regions/RegionConvexHull.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <numbers>

namespace Image {

namespace {

// How far every letter vertex lies inside each side of the text box.
constexpr double BoxMargin = 5.0;
constexpr int CoarseStepDegrees = 3;
constexpr int CoarseAngles = 31;
constexpr int CoarseUprightIndex = 15;
constexpr int NarrowReachDegrees = 3;
constexpr double SlantTolerance = 3.0;
constexpr double SpreadDegrees = 10.0;
constexpr int SpreadSteps = 40;
constexpr int SpreadMiddleIndex = 20;
constexpr double SpreadTolerance = 1.0;

double TanDegrees(double degrees)
{
    return std::tan(degrees * std::numbers::pi / 180.0);
}

// Hull polygon vertices are kept at twice the image scale, so vertex (7, 4) stands for the point
// (3.5, 2). Skipping this step would double all distances to the word's lines.
CFPoint Halved(const BObj::CPoint& vertex)
{
    return CFPoint(vertex.x / 2.0, vertex.y / 2.0);
}

Zentrope::CRigidTransform2D WordFrame(const CTextWordFragment& word)
{
    const Zentrope::CLine2D middle = Zentrope::GetBisector(word.BaseLine, word.MeanLine, true);
    return Zentrope::CRigidTransform2D(-middle.a, middle.b, word.Centre);
}

CLetterShearRecord MakeShearRecord(const CTextLetter& letter, const Zentrope::CRigidTransform2D& frame)
{
    CLetterShearRecord record;
    for(const BObj::CPoint& vertex : letter.HullPolygon) {
        const CFPoint p = frame.Transform(Halved(vertex));
        // X is held in thousandths of a pixel because shears are whole thousandths: k · Y then has
        // the same unit as X and can be added without a division.
        record.X.push_back(Zentrope::Round(p.x) * 1000);
        record.Y.push_back(Zentrope::Round(p.y));
    }
    return record;
}

double SumOfWidths(const std::vector<CLetterShearRecord>& records, int k)
{
    double sum = 0;
    for(const CLetterShearRecord& record : records) {
        sum += GetShearedWidth(record, k);
    }
    return sum;
}

int ShearOf(double slope)
{
    // For example, 15 degrees has the tangent 0.26795 and becomes the shear 268.
    return Zentrope::Round(1000.0 * slope);
}

// The slant (degrees) under which the letters are narrowest.
double FindSlant(const std::vector<CLetterShearRecord>& records)
{
    std::vector<double> sums;
    // The 31 trial angles run from -45 to 45 degrees. Index 15 is -45 + 3 · 15 = 0, so upright
    // wins whenever its total width is within 3 pixels of the smallest and no worse angle lies
    // between them.
    for(int i = 0; i < CoarseAngles; ++i) {
        sums.push_back(SumOfWidths(records, ShearOf(TanDegrees(-45 + CoarseStepDegrees * i))));
    }
    const int coarse = -45 + CoarseStepDegrees * PickMinimumIndex(sums, SlantTolerance, CoarseUprightIndex);
    sums.clear();
    // Refines in steps of one degree around the coarse angle: a coarse 6 tries 3 to 9. The
    // preferred index -1 can never lie in the run, so the middle of the near-minimal run is taken.
    // The result stays within -48 to 48 degrees.
    for(int angle = coarse - NarrowReachDegrees; angle <= coarse + NarrowReachDegrees; ++angle) {
        sums.push_back(SumOfWidths(records, ShearOf(TanDegrees(angle))));
    }
    return coarse - NarrowReachDegrees + PickMinimumIndex(sums, SlantTolerance, -1);
}

// The change of slant from the leftmost to the rightmost letter centre
// (half of it on either side) under which the letters are narrowest.
double FindSlantSpread(const std::vector<CLetterShearRecord>& records, const std::vector<double>& centres, double slope,
                       double spread)
{
    // The centres must not be empty, since both iterators are dereferenced, and centres[j] must
    // belong to records[j].
    const auto [minIt, maxIt] = std::minmax_element(centres.begin(), centres.end());
    const double xMin = *minIt;
    const double xMax = *maxIt;
    // With one letter, or with all centres at the same x, there is no distance to spread the slant
    // over, and the division by xMax - xMin below would be by zero.
    if(!(xMax > xMin)) {
        return 0.0;
    }
    std::vector<double> sums;
    std::vector<double> spreads;
    for(int i = 0; i <= SpreadSteps; ++i) {
        const double s = i * (2 * spread / SpreadSteps) - spread;
        double sum = 0;
        for(std::size_t j = 0; j < records.size(); ++j) {
            // The shear is linear in the letter's position: slope - s at the leftmost centre,
            // slope in the middle and slope + s at the rightmost. Index 20 gives s = 0, so
            // parallel sides are preferred unless a spread saves more than 1 pixel in total.
            sum += GetShearedWidth(records[j], ShearOf((centres[j] - xMin) * 2 * s / (xMax - xMin) + slope - s));
        }
        sums.push_back(sum);
        spreads.push_back(s);
    }
    return spreads[static_cast<std::size_t>(PickMinimumIndex(sums, SpreadTolerance, SpreadMiddleIndex))];
}

Zentrope::CLine2D Moved(const Zentrope::CLine2D& line, double shift)
{
    Zentrope::CLine2D moved = line;
    // For a line with a unit normal, a point at signed distance d from the old line is at d -
    // shift from the new one.
    moved.c -= shift;
    return moved;
}

CFPoint Corner(const Zentrope::CLine2D& l1, const Zentrope::CLine2D& l2)
{
    return Zentrope::IntersectLines(l1, l2).ToPoint();
}

using CFragmentMap = BObj::CMap<const CTextWordFragment*, BObj::CPtr<CTextWordFragment>, CFragmentIdentityHash>;

} // namespace

void ComputeWordTextBoxes(BObj::CArray<BObj::CPtr<CTextWordFragment>>& words, BObj::CArray<CTextLineWords>& textLines)
{
    CFragmentMap copies;
    for(BObj::CPtr<CTextWordFragment>& word : words) {
        BObj::CPtr<CTextWordFragment> copy(new CTextWordFragment(*word));
        ComputeWordTextBox(*copy);
        // The key must be taken before the array entry is overwritten, because it is the address
        // of the original word. The text lines still point to the originals, and the second loop
        // uses these keys to switch them to the same copies.
        copies.Set(word.Ptr(), copy);
        word = copy;
    }
    for(CTextLineWords& line : textLines) {
        for(BObj::CPtr<CTextWordFragment>& word : line.Words) {
            word = copies.Get(word.Ptr());
        }
    }
}

void ComputeWordTextBox(CTextWordFragment& word)
{
    BObjAssert(word.ArePropertiesComputed != 0 && word.AreBaseLinesComputed != 0);
    Zentrope::CLine2D left;
    Zentrope::CLine2D right;
    // Only the directions of the side lines matter here; the vertex distances below decide where
    // they end up.
    FindWordSideLines(word, left, right);
    double maxBase = -DBL_MAX;
    double minMean = DBL_MAX;
    double minLeft = DBL_MAX;
    double maxRight = -DBL_MAX;
    for(const BObj::CPtr<CTextLetter>& letter : word.Letters) {
        for(const BObj::CPoint& vertex : letter->HullPolygon) {
            const CFPoint v = Halved(vertex);
            // The base line and the right side look for the largest distance, the mean line and
            // the left side for the smallest, so each line is pushed outwards. If the farthest
            // vertex is 2 pixels beyond the base line, the line moves by 2 + 5 = 7 and that vertex
            // ends up 5 pixels inside.
            maxBase = std::max(maxBase, Zentrope::SignedDistance(v, word.BaseLine));
            minMean = std::min(minMean, Zentrope::SignedDistance(v, word.MeanLine));
            minLeft = std::min(minLeft, Zentrope::SignedDistance(v, left));
            maxRight = std::max(maxRight, Zentrope::SignedDistance(v, right));
        }
    }
    const Zentrope::CLine2D base = Moved(word.BaseLine, maxBase + BoxMargin);
    const Zentrope::CLine2D mean = Moved(word.MeanLine, minMean - BoxMargin);
    const Zentrope::CLine2D a = Moved(left, minLeft - BoxMargin);
    const Zentrope::CLine2D b = Moved(right, maxRight + BoxMargin);
    // The corners run round the box: base-left, mean-left, mean-right, base-right. MakeWordBoxes
    // copies them by index, so a change of order reaches the boxes too.
    word.TextBoxQuadrangle.SetSize(0);
    word.TextBoxQuadrangle.Add(Corner(base, a));
    word.TextBoxQuadrangle.Add(Corner(mean, a));
    word.TextBoxQuadrangle.Add(Corner(mean, b));
    word.TextBoxQuadrangle.Add(Corner(base, b));
    word.HasTextBox = 1;
}

void FindWordSideLines(const CTextWordFragment& word, Zentrope::CLine2D& left, Zentrope::CLine2D& right)
{
    const Zentrope::CRigidTransform2D frame = WordFrame(word);
    std::vector<CLetterShearRecord> records;
    std::vector<double> centres;
    for(const BObj::CPtr<CTextLetter>& letter : word.Letters) {
        records.push_back(MakeShearRecord(*letter, frame));
        centres.push_back(frame.Transform(letter->Centre).x);
    }
    const double slant = FindSlant(records);
    const double slope = TanDegrees(slant);
    // Half the difference of the tangents 10 degrees to either side limits the search. For an
    // upright word it is tan 10° = 0.176, giving slopes from -0.176 to 0.176.
    const double spread = std::fabs(TanDegrees(slant + SpreadDegrees) - TanDegrees(slant - SpreadDegrees)) / 2;
    const double change = FindSlantSpread(records, centres, slope, spread);
    const double leftAngle = std::atan(slope - change);
    const double rightAngle = std::atan(slope + change);
    Zentrope::CLine2D inFrame;
    // The normal (cos, sin) of this angle describes points where x + slope · y is constant, the
    // same expression whose extent GetShearedWidth measures. The sign of the angle must therefore
    // match the sign of the shear.
    inFrame.a = std::cos(leftAngle);
    inFrame.b = std::sin(leftAngle);
    left = frame.InverseTransformLine(inFrame);
    inFrame.a = std::cos(rightAngle);
    inFrame.b = std::sin(rightAngle);
    right = frame.InverseTransformLine(inFrame);
}

double GetShearedWidth(const CLetterShearRecord& record, int k)
{
    BObjAssert(!record.X.empty() && record.X.size() == record.Y.size());
    long long smallest = LLONG_MAX;
    long long largest = LLONG_MIN;
    for(std::size_t i = 0; i < record.X.size(); ++i) {
        // The product is formed in 64 bits, as a large k times Y could overflow an int. Vertices
        // (0, 0) and (10, 20) in pixels give width 10 for k = 0, but 0 for k = -500, since -500 ·
        // 20 + 10000 = 0.
        const long long value = static_cast<long long>(k) * record.Y[i] + record.X[i];
        smallest = std::min(smallest, value);
        largest = std::max(largest, value);
    }
    return static_cast<double>(largest - smallest) / 1000.0;
}

int PickMinimumIndex(const std::vector<double>& values, double tolerance, int preferred)
{
    BObjAssert(!values.empty());
    int m = -1;
    double minimum = DBL_MAX;
    for(std::size_t i = 0; i < values.size(); ++i) {
        // The strict comparison keeps the first of equal minima. NaN never passes it, so a list of
        // only NaN ends at the check below.
        if(values[i] < minimum) {
            minimum = values[i];
            m = static_cast<int>(i);
        }
    }
    BObjAssert(m >= 0);
    int lo = m;
    // Neighbours are compared with the minimum itself, so the run cannot drift upwards step by
    // step. With {9, 5, 4, 6, 12} and tolerance 2 the run is 1 to 3: a preferred 3 is returned as
    // is, a preferred 0 gives the middle, 2.
    while(lo > 0 && values[static_cast<std::size_t>(lo - 1)] <= minimum + tolerance) {
        --lo;
    }
    int hi = m;
    while(hi + 1 < static_cast<int>(values.size()) && values[static_cast<std::size_t>(hi + 1)] <= minimum + tolerance) {
        ++hi;
    }
    return lo <= preferred && preferred <= hi ? preferred : (lo + hi) / 2;
}

void MakeWordBoxes(const BObj::CArray<BObj::CPtr<CTextWordFragment>>& words, CWordBoxes& boxes, CWordBoxMap& map)
{
    boxes.SetSize(0);
    map.DeleteAll();
    for(const BObj::CPtr<CTextWordFragment>& word : words) {
        BObjAssert(word->TextBoxQuadrangle.Size() == 4);
        BObj::CPtr<CTextWordBoundingBox> box(new CTextWordBoundingBox());
        for(int i = 0; i < 4; ++i) {
            box->Corners[i] = word->TextBoxQuadrangle[i];
        }
        box->MeanLine = word->MeanLine;
        box->AscenderLine = word->AscenderLine;
        box->BaseLine = word->BaseLine;
        box->DescenderLine = word->DescenderLine;
        // Words that are not from the first pass count as inverted; RemoveOverlappingBoxes only
        // ever compares boxes that differ in this flag.
        box->IsInverted = word->IsFirstPass == 0;
        box->MeanLetterWidth = word->MeanLetterWidth;
        box->MeanLetterHeight = word->MeanLetterHeight;
        box->Region = MakeWordLettersRegion(*word);
        boxes.Add(box);
        // The list and the map share one box object, so a change made through either is seen
        // through both.
        map.Set(word.Ptr(), box);
    }
}

BObj::CPtr<IRegion> MakeWordLettersRegion(const CTextWordFragment& word)
{
    const BObj::CPtr<IRegion> region = CreateRegion();
    for(const BObj::CPtr<CTextLetter>& letter : word.Letters) {
        region->Unite(*CalculateRegionConvexHull(letter->Region));
    }
    return region;
}

void RemoveOverlappingBoxes(CWordBoxes& boxes)
{
    // Removals are only marked at first, so indices and references into the array stay valid
    // during both loops.
    std::vector<bool> removed(static_cast<std::size_t>(boxes.Size()), false);
    for(int i = 0; i < boxes.Size(); ++i) {
        const CTextWordBoundingBox& a = *boxes[i];
        if(!a.IsInverted || removed[static_cast<std::size_t>(i)]) {
            continue;
        }
        for(int j = 0; j < boxes.Size(); ++j) {
            const CTextWordBoundingBox& b = *boxes[j];
            if(b.IsInverted || removed[static_cast<std::size_t>(j)]) {
                continue;
            }
            // Both tests must hold: slanted boxes with their margins can cross although the
            // letters themselves do not touch.
            if(!Zentrope::DoQuadranglesIntersect(a.Corners, b.Corners) || !a.Region->Intersects(*b.Region)) {
                continue;
            }
            if(a.Region->GetArea() < b.Region->GetArea()) {
                removed[static_cast<std::size_t>(i)] = true;
                // Once the inverted box has lost, it must not remove further gray boxes; those it
                // beat earlier stay removed. With area 300 it removes a gray box of 200, then goes
                // itself on meeting one of 400.
                break;
            }
            removed[static_cast<std::size_t>(j)] = true;
        }
    }
    CWordBoxes kept;
    for(int i = 0; i < boxes.Size(); ++i) {
        if(!removed[static_cast<std::size_t>(i)]) {
            kept.Add(boxes[i]);
        }
    }
    boxes = std::move(kept);
}

} // namespace Image
