/*
 * Joins detected pieces of text into longer lines, removes pieces that lie over larger ones and
 * sorts what is left. MergeSegLinksWords drives it: each input line becomes a working record with
 * geometry recomputed from its boxes, the records are sorted by box count, then go through
 * mergeGreedily, dropOverlapping and OrderSegLinksLinesByWords. In the greedy pass
 * TryMergeSegLinksLines decides on each join and Absorb carries it out. Class probabilities stay
 * sums while records may still be taken in, with MergeCount as their divisor, and become means
 * only at the end of mergeGreedily.
 */
#include "textdetect/SegLinksMergeLine.h"
#include "text/TextLetter.h"
#include "text/TextWordFragment.h"
#include "text/TextWordsBuilder.h"
#include "toolset/ImageHelpers.h"
#include "geometry/ConvexPolygons.h"
#include "geometry/Line2D.h"
#include "geometry/Polygon.h"
#include "brioobj/Errors.h"
#include "brioobj/Sort.h"
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace Image {

using Zentrope::MiddlePoint;
using Zentrope::Geometry::CFloatSegment;
using Zentrope::Geometry::CFPolygon;

namespace {

// Merged pieces that share at least this share of the smaller one's area
// with a piece of more boxes are dropped.
constexpr double OverlapRatio = 0.5;

double distance(const CFPoint& p, const CFPoint& q)
{
    return std::hypot(p.x - q.x, p.y - q.y);
}

double length(const CFloatSegment& segment)
{
    return distance(segment.first, segment.second);
}

// The direction from the point of smaller x to the other (from the first on
// equal x, which gives pi/2).
double directionLeftToRight(const CFPoint& a, const CFPoint& b)
{
    if(a.x == b.x) {
        return std::numbers::pi / 2;
    }
    // With the ends sorted by x, the first argument's counterpart dx is positive, so the angle
    // stays between -pi/2 and pi/2 and swapping a and b changes nothing.
    const CFPoint& left = a.x < b.x ? a : b;
    const CFPoint& right = a.x < b.x ? b : a;
    return std::atan2(right.y - left.y, right.x - left.x);
}

CFPolygon quadranglePolygon(const std::array<CFPoint, 4>& quadrangle)
{
    return CFPolygon::FromPoints(quadrangle.data(), static_cast<int>(quadrangle.size()));
}

// The quadrangle's corners in the canonical convex order.
CFPolygon createQuadranglePolygon(const std::array<CFPoint, 4>& quadrangle)
{
    return CFPolygon(quadrangle.data(), static_cast<int>(quadrangle.size()));
}

// The quadrangle's corners rounded to integers, as a convex double polygon.
CFPolygon roundedQuadranglePolygon(const std::array<CFPoint, 4>& quadrangle)
{
    return CFPolygon::FromPolygon(quadranglePolygon(quadrangle).Round());
}

// Taken from Length and Thickness, not from the polygon, so the area limits in
// TryMergeSegLinksLines compare rectangles with rectangles.
double area(const CSegLinksTextLine& line)
{
    return line.Length * line.Thickness;
}

double elongation(const CSegLinksTextLine& line)
{
    return line.Length / line.Thickness;
}

// Some side of the quadrangle meets the segment.
bool doesQuadrangleMeet(const std::array<CFPoint, 4>& quadrangle, const CFloatSegment& segment)
{
    for(std::size_t i = 0; i < quadrangle.size(); ++i) {
        if(CFloatSegment(quadrangle[i], quadrangle[(i + 1) % quadrangle.size()]).Intersects(segment)) {
            return true;
        }
    }
    return false;
}

// For two pieces end to end, half the summed lengths is already the distance of their centres, so
// the thickness term is the gap allowed between them. With thicknesses 20 and 24 and lengths 100
// and 60 the limit is 20 * 2 + 160 / 2 = 120, which leaves a gap of just under 40.
bool isCloseEnough(const CSegLinksMergeWordsParams& p, const CSegLinksMergeLine& a, const CSegLinksMergeLine& b)
{
    return distance(a.Center, b.Center)
         < std::min(a.Thickness, b.Thickness) * p.HeightDistanceFactor + (a.Length + b.Length) / p.LengthDivisor;
}

bool isOfSimilarHeight(const CSegLinksMergeWordsParams& p, const CSegLinksMergeLine& a, const CSegLinksMergeLine& b)
{
    const auto within = [&p](double value, double reference) {
        return reference / p.HeightRatio < value && value < p.HeightRatio * reference;
    };
    return within(a.Thickness, b.Thickness) || within(a.Thickness, b.Length);
}

// The more elongated piece (capped) gives the axis the other's sides must meet.
bool areAligned(const CSegLinksMergeWordsParams& p, const CSegLinksMergeLine& a, const CSegLinksMergeLine& b)
{
    // The cap means that a need not be the longer one: at elongation 3 it gives the axis even
    // against a b of 8, because 3 exceeds 2.5. At elongation 2 against 5, b gives it.
    if(elongation(a) > std::min(p.AxisElongationLimit, elongation(b))) {
        return doesQuadrangleMeet(b.Quadrangle, ExtendAxisSegment(a.MainAxis));
    }
    return doesQuadrangleMeet(a.Quadrangle, ExtendAxisSegment(b.MainAxis));
}

// The line through the two centres must run within the tolerance of a's angle in every case. b's
// own angle is compared only when b is longer than ElongationLimit times its thickness: a piece 30
// long and 20 thick has 1.5 and passes whatever its angle.
bool areOfOneDirection(const CSegLinksMergeWordsParams& p, const CSegLinksMergeLine& a, const CSegLinksMergeLine& b)
{
    const double between = directionLeftToRight(a.Center, b.Center);
    return (std::fabs(a.Angle - b.Angle) <= p.AngleTolerance || elongation(b) <= p.ElongationLimit)
        && std::fabs(between - a.Angle) <= p.AngleTolerance;
}

// a's direction, or the mean weighted by the main axes' lengths when b's
// own direction can be trusted and b is not much thinner.
double mergedDirection(const CSegLinksMergeWordsParams& p, const CSegLinksMergeLine& a, const CSegLinksMergeLine& b)
{
    if(elongation(b) >= p.ElongationLimit && a.Thickness <= p.HeightFactor * b.Thickness) {
        // An axis of 300 at 0.10 and one of 100 at 0.02 give (30 + 2) / 400 = 0.08, so a short
        // piece turns a long line only a little.
        const double wa = length(a.MainAxis);
        const double wb = length(b.MainAxis);
        return (a.Angle * wa + b.Angle * wb) / (wa + wb);
    }
    return a.Angle;
}

// Measured on corners rounded to integers, unlike DoSegLinksLinesOverlap, which takes the corners
// as they are; the two can differ slightly for the same pair.
double intersectionArea(const CSegLinksMergeLine& a, const CSegLinksMergeLine& b)
{
    const CFPolygon pa = roundedQuadranglePolygon(a.Quadrangle);
    const CFPolygon pb = roundedQuadranglePolygon(b.Quadrangle);
    if(!Zentrope::Geometry::DoConvexPolygonsIntersect(pa, pb)) {
        return 0;
    }
    return Zentrope::Geometry::IntersectConvexPolygons(pa, pb).GetArea();
}

bool boxCountIsGreater(const CSegLinksMergeLine& a, const CSegLinksMergeLine& b)
{
    return a.Boxes.Size() > b.Boxes.Size();
}

// One merge round of the seed `cur`: it takes in unused merged records and
// unused later records until none is left that it can take.
void growSeed(const CSegLinksMergeWordsParams& p, CSegLinksMergeLine& cur, int seed,
              const BObj::CArray<CSegLinksMergeLine>& records, std::vector<bool>& used,
              const BObj::CArray<CSegLinksMergeLine>& merged, std::vector<bool>& mergedUsed)
{
    for(;;) {
        // Each successful join changes the seed's geometry, so both searches start again from the
        // beginning: a piece refused earlier may fit the grown line. At most one merged record and
        // one plain record are taken per pass, and each join uses one up, so the loop ends.
        bool tookMerged = false;
        for(int j = 0; j < merged.Size(); ++j) {
            if(!mergedUsed[static_cast<std::size_t>(j)] && TryMergeSegLinksLines(p, cur, merged[j])) {
                used[static_cast<std::size_t>(seed)] = true;
                mergedUsed[static_cast<std::size_t>(j)] = true;
                tookMerged = true;
                break;
            }
        }
        bool tookRecord = false;
        // Records before the seed are not tried again. As the records are sorted by box count,
        // those before it have had their own turn as seeds.
        for(int k = seed + 1; k < records.Size(); ++k) {
            if(!used[static_cast<std::size_t>(k)] && TryMergeSegLinksLines(p, cur, records[k])) {
                used[static_cast<std::size_t>(seed)] = true;
                used[static_cast<std::size_t>(k)] = true;
                tookRecord = true;
                break;
            }
        }
        if(!tookMerged && !tookRecord) {
            return;
        }
    }
}

// The merged records (class probabilities brought from sums to means) and
// the records nothing took, each in its order.
BObj::CArray<CSegLinksMergeLine> mergeGreedily(const CSegLinksMergeWordsParams& p,
                                               const BObj::CArray<CSegLinksMergeLine>& records)
{
    BObj::CArray<CSegLinksMergeLine> merged;
    std::vector<bool> mergedUsed;
    std::vector<bool> used(static_cast<std::size_t>(records.Size()), false);
    for(int i = 0; i < records.Size(); ++i) {
        // A piece with too few boxes starts no merge, but a larger seed can still take it in
        // through growSeed.
        if(used[static_cast<std::size_t>(i)] || records[i].Boxes.Size() < p.MinSeedBoxes) {
            continue;
        }
        // A copy grows, so a seed that joins nothing leaves its record untouched and unused, and
        // the last loop below passes it on.
        CSegLinksMergeLine cur = records[i];
        growSeed(p, cur, i, records, used, merged, mergedUsed);
        if(cur.MergeCount > 1) {
            merged.Add(std::move(cur));
            // Kept in step with merged, so that one index serves both; growSeed relies on it.
            mergedUsed.push_back(false);
        }
    }
    BObj::CArray<CSegLinksMergeLine> out;
    for(int j = 0; j < merged.Size(); ++j) {
        if(!mergedUsed[static_cast<std::size_t>(j)]) {
            CSegLinksMergeLine& line = merged[j];
            // The division waits until all seeds are done, because a later seed can still take in
            // a merged record and needs its sums together with its count. Three records with 0.8,
            // 0.6 and 0.4 for a class add up to 1.8 and give 0.6.
            for(float& probability : line.ClassProbabilities) {
                probability /= static_cast<float>(line.MergeCount);
            }
            out.Add(std::move(line));
        }
    }
    for(int i = 0; i < records.Size(); ++i) {
        if(!used[static_cast<std::size_t>(i)]) {
            out.Add(records[i]);
        }
    }
    return out;
}

// Drops the pieces that overlap a piece of more boxes (or the growing union
// of such pieces); the kept pieces stay as they are.
BObj::CArray<CSegLinksMergeLine> dropOverlapping(BObj::CArray<CSegLinksMergeLine> lines)
{
    if(lines.Size() < 2) {
        return lines;
    }
    // Sorting again is necessary: mergeGreedily returns the merged lines first and the untouched
    // ones after them, whatever their box counts.
    BObj::QuickSort(lines, boxCountIsGreater);
    std::vector<bool> dropped(static_cast<std::size_t>(lines.Size()), false);
    for(int i = 0; i < lines.Size(); ++i) {
        if(dropped[static_cast<std::size_t>(i)]) {
            continue;
        }
        // The copy serves as the growing union, and only its quadrangle matters here. The record
        // in lines keeps its own boxes, geometry and probabilities.
        CSegLinksMergeLine cur = lines[i];
        for(int k = i + 1; k < lines.Size(); ++k) {
            if(!dropped[static_cast<std::size_t>(k)] && DoSegLinksLinesOverlap(cur, lines[k], OverlapRatio)) {
                dropped[static_cast<std::size_t>(k)] = true;
                cur.Absorb(lines[k], cur.Angle, false);
            }
        }
    }
    BObj::CArray<CSegLinksMergeLine> kept;
    for(int i = 0; i < lines.Size(); ++i) {
        if(!dropped[static_cast<std::size_t>(i)]) {
            kept.Add(std::move(lines[i]));
        }
    }
    return kept;
}

// The word fragment the builder orders in place of the record, carrying its index.
void addSegLinksWordFragment(BObj::CArray<BObj::CPtr<CTextWordFragment>>& fragments,
                             const CSegLinksMergeLine& record, int index)
{
    BObj::CPtr<CTextWordFragment> fragment(new CTextWordFragment);
    fragment->Index = index;
    fragment->Centre = record.Center;
    // Taken from the main axis and not from the record's Angle, so the frame follows the longer
    // extent of the quadrangle.
    const double angle = directionLeftToRight(record.MainAxis.first, record.MainAxis.second);
    fragment->Frame = Zentrope::CRigidTransform2D(std::sin(angle), std::cos(angle), record.Center);
    // The fragment's rectangle lies in its own frame (along and across its
    // direction, origin at the centre), which is how the builder reads it.
    const CFPoint first = fragment->Frame.Transform(record.Quadrangle[0]);
    CFloatRect bounds(first.x, first.y, first.x, first.y);
    for(const CFPoint& corner : record.Quadrangle) {
        const CFPoint p = fragment->Frame.Transform(corner);
        bounds = CFloatRect(std::min(bounds.left, p.x), std::min(bounds.top, p.y), std::max(bounds.right, p.x),
                            std::max(bounds.bottom, p.y));
    }
    fragment->BoundingRect = bounds;
    fragment->MeanLetterHeight = record.MeanBoxHeight;
    for(const CSegLinksTextBox& box : record.Boxes) {
        const CFloatRect& rect = box.Polygon.GetBoundingRect();
        // One is added to the right and bottom edges after rounding, so that even a box narrower
        // than a pixel gives a region that is not empty: edges at 10.2 and 10.3 become 10 and 11.
        const BObj::CRect pixels(static_cast<int>(std::round(rect.left)), static_cast<int>(std::round(rect.top)),
                                 static_cast<int>(std::round(rect.right)) + 1,
                                 static_cast<int>(std::round(rect.bottom)) + 1);
        fragment->Letters.Add(BObj::CPtr<CTextLetter>(new CTextLetter(CreateRectRegion(pixels), 1)));
    }
    fragment->ArePropertiesComputed = 1;
    fragments.Add(fragment);
}

} // namespace

// MergeCount stays 1, which matches probabilities that stand for a single record. The boxes are
// copied into the record before the geometry is computed, since that step reads them.
CSegLinksMergeLine::CSegLinksMergeLine(const BObj::CArray<CSegLinksTextBox>& boxes,
                                       const BObj::CArray<float>& classProbabilities)
{
    BObjAssert(!boxes.IsEmpty());
    Boxes = boxes;
    ClassProbabilities = classProbabilities;
    CalculateSegLinksLineGeometry(*this, Boxes);
    updateAxes();
}

// Center and MainAxis are derived from Quadrangle, so this must follow each change of the
// geometry; the tests for distance, direction and alignment would otherwise use the old position.
// Corners (0,0), (10,0), (10,4), (0,4) give the centre (5,2) and the axis (0,2) to (10,2).
void CSegLinksMergeLine::updateAxes()
{
    CFPoint sum(0, 0);
    for(const CFPoint& p : Quadrangle) {
        sum.Offset(p.x, p.y);
    }
    Center = CFPoint(sum.x / 4, sum.y / 4);
    MainAxis = GetQuadrangleMainAxis(Quadrangle);
}

void CSegLinksMergeLine::Absorb(const CSegLinksMergeLine& other, double angle, bool replaceBoxes)
{
    if(replaceBoxes) {
        // Both boxes must be made from the quadrangles as they are before SetSegLinksLineGeometry
        // overwrites this record's.
        const CSegLinksTextBox own = CreateSegLinksLineBox(*this);
        Boxes = {own, CreateSegLinksLineBox(other)};
    } else {
        Boxes.Add(other.Boxes);
    }
    SetSegLinksLineGeometry(*this, Boxes, angle);
    updateAxes();
    // A record without probabilities starts from zeros when the other has some. The reverse case,
    // where only the other lacks them, ends in the assertion below.
    if(ClassProbabilities.IsEmpty() && !other.ClassProbabilities.IsEmpty()) {
        ClassProbabilities.Add(0.0f, other.ClassProbabilities.Size());
    }
    BObjAssert(ClassProbabilities.Size() == other.ClassProbabilities.Size());
    for(int i = 0; i < ClassProbabilities.Size(); ++i) {
        ClassProbabilities[i] += other.ClassProbabilities[i];
    }
    // The class probabilities are sums over every record taken in, so the
    // count grows by all of them: divided by it, the sums become means.
    MergeCount += other.MergeCount;
}

CFloatSegment GetQuadrangleMainAxis(const std::array<CFPoint, 4>& q)
{
    const CFloatSegment along(MiddlePoint(q[0], q[3]), MiddlePoint(q[1], q[2]));
    const CFloatSegment across(MiddlePoint(q[0], q[1]), MiddlePoint(q[2], q[3]));
    return length(along) >= length(across) ? along : across;
}

CFloatSegment ExtendAxisSegment(const CFloatSegment& axis)
{
    const CFPoint& p = axis.first;
    const CFPoint& q = axis.second;
    const double xl = std::min(p.x, q.x);
    const double xr = std::max(p.x, q.x);
    const double yt = std::min(p.y, q.y);
    const double yb = std::max(p.y, q.y);
    const double dx = xr - xl;
    const double dy = yb - yt;
    const CFPoint& right = p.x > q.x ? p : q;
    const CFPoint& left = p.x > q.x ? q : p;
    // dx and dy are extents without a sign, so the slope has to be chosen here; the wrong diagonal
    // would mirror the axis. The axis (10,20) to (14,22) has dx 4 and dy 2 and becomes (6,18) to
    // (18,24). For a vertical axis both branches give the same segment with its ends exchanged.
    if(right.y > left.y) {
        return CFloatSegment(CFPoint(xl - dx, yt - dy), CFPoint(xr + dx, yb + dy));
    }
    return CFloatSegment(CFPoint(xl - dx, yb + dy), CFPoint(xr + dx, yt - dy));
}

CSegLinksTextBox CreateSegLinksLineBox(const CSegLinksMergeLine& record)
{
    const std::array<CFPoint, 4>& q = record.Quadrangle;
    CSegLinksTextBox box;
    box.Polygon = quadranglePolygon(q);
    box.Center = record.Center;
    const CFloatSegment first(q[0], q[1]);
    const CFloatSegment second(q[1], q[2]);
    const CFloatSegment& longer = length(first) >= length(second) ? first : second;
    box.Height = length(longer);
    box.Angle = directionLeftToRight(longer.first, longer.second);
    return box;
}

// The four cheap tests on the pair come first, then two trial merges are measured: one from all
// the boxes and one from a single box per piece. Only the first can become the result. On refusal
// a is unchanged, which growSeed needs because it goes on with the same seed.
bool TryMergeSegLinksLines(const CSegLinksMergeWordsParams& p, CSegLinksMergeLine& a, const CSegLinksMergeLine& b)
{
    if(!isCloseEnough(p, a, b) || !isOfSimilarHeight(p, a, b) || !areAligned(p, a, b)
       || !areOfOneDirection(p, a, b)) {
        return false;
    }
    const double angle = mergedDirection(p, a, b);
    CSegLinksMergeLine appended = a;
    appended.Absorb(b, angle, false);
    CSegLinksMergeLine replaced = a;
    replaced.Absorb(b, angle, true);
    const double partsArea = area(a) + area(b);
    const double appendedArea = area(appended);
    const double replacedArea = area(replaced);
    // The larger trial must not enclose much empty space: parts of 1000 and 500 allow up to 2100.
    if(std::max(appendedArea, replacedArea) > p.MaxAreaGrowth * partsArea) {
        return false;
    }
    // A merge smaller than its parts is accepted only if b lies mostly inside a. With parts of
    // 1000 and 500, a trial below 1350 needs a common area of at least 450.
    if(std::min(appendedArea, replacedArea) < p.MinAreaShare * partsArea
       && intersectionArea(a, b) < p.MinAreaShare * area(b)) {
        return false;
    }
    a = std::move(appended);
    return true;
}

// Relative to the smaller piece, so a small piece inside a long line counts fully: with areas 4000
// and 600 and a ratio of 0.5, a common area of 300 is enough.
bool DoSegLinksLinesOverlap(const CSegLinksMergeLine& a, const CSegLinksMergeLine& b, double ratio)
{
    const CFPolygon pa = createQuadranglePolygon(a.Quadrangle);
    const CFPolygon pb = createQuadranglePolygon(b.Quadrangle);
    const double common = Zentrope::Geometry::IntersectConvexPolygons(pa, pb).GetArea();
    return common >= ratio * std::min(pa.GetArea(), pb.GetArea());
}

void OrderSegLinksLinesByWords(BObj::CArray<CSegLinksMergeLine>& lines)
{
    if(lines.IsEmpty()) {
        return;
    }
    const CTextWordsBuilder::CLetters noLetters;
    // The builder gets no letters and no image; it works only on the fragments made from the
    // lines.
    CTextWordsBuilder builder(noLetters, noLetters, BObj::CPtr<IImage>());
    CTextWordsBuilder::CWords fragments;
    for(int i = 0; i < lines.Size(); ++i) {
        addSegLinksWordFragment(fragments, lines[i], i);
    }
    builder.SetLineMode(2);
    CTextWordsBuilder::CDirections directions;
    builder.FitLines(fragments, directions);
    builder.SetLines(directions);
    builder.BuildWords(fragments);
    // The builder may only reorder the fragments here. One joined or dropped would lose a line.
    BObjAssert(fragments.Size() == lines.Size());
    BObj::CArray<CSegLinksMergeLine> ordered;
    for(const BObj::CPtr<CTextWordFragment>& fragment : fragments) {
        // Moving out of lines relies on each index coming up once.
        ordered.Add(std::move(lines[fragment->Index]));
    }
    lines = std::move(ordered);
}

// Only the boxes and class probabilities of the input lines are used; their stored geometry is
// computed afresh.
void MergeSegLinksWords(const CSegLinksMergeWordsParams& params, BObj::CArray<CSegLinksTextLine>& result,
                        const BObj::CArray<CSegLinksTextLine>& lines, const IImage* /*image*/)
{
    BObjAssert(result.IsEmpty());
    BObj::CArray<CSegLinksMergeLine> records;
    for(const CSegLinksTextLine& line : lines) {
        records.Add(CSegLinksMergeLine(line.Boxes, line.ClassProbabilities));
    }
    // The pieces with the most boxes must come first, since mergeGreedily takes its seeds in this
    // order and looks only at later records.
    BObj::QuickSort(records, boxCountIsGreater);
    BObj::CArray<CSegLinksMergeLine> kept = dropOverlapping(mergeGreedily(params, records));
    OrderSegLinksLinesByWords(kept);
    // The cast copies just the text line part; centre, main axis and merge count end here.
    for(const CSegLinksMergeLine& record : kept) {
        result.Add(static_cast<const CSegLinksTextLine&>(record));
    }
}

} // namespace Image
