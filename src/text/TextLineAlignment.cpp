/*
 * Replaces the text lines of words by lines that run towards a shared vanishing point, and cuts
 * image bands along such lines. Each word is matched to its nearest direction, and offsets
 * measured across the line towards that point show both how far the words of a group spread and
 * where a word's outer hull points lie. Words are aligned as copies, so the fragments passed in
 * keep their own lines.
 */
#include "text/TextLineAlignment.h"
#include "regions/RegionConvexHull.h"
#include "toolset/ImageHelpers.h"
#include "geometry/Numeric.h"
#include "geometry/PointArrayPolygons.h"
#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Image {

namespace {

void Negate(Zentrope::CLine2D& line)
{
    line.a = -line.a;
    line.b = -line.b;
    line.c = -line.c;
}

// The line through the point towards the direction, its normal turned to
// agree with the reference normal.
Zentrope::CLine2D LineTowards(const CFPoint& point, const Zentrope::CHomogeneousPoint2D& direction,
                              const Zentrope::CLine2D& reference)
{
    Zentrope::CLine2D line(Zentrope::CHomogeneousPoint2D(point), direction);
    // The sign of a distance depends on the normal, so without this turn the upper and lower sides
    // of a fragment could change places.
    if(line.a * reference.a + line.b * reference.b < 0.0) {
        Negate(line);
    }
    return line;
}

// The line through the point perpendicular to the line.
Zentrope::CLine2D Perpendicular(const Zentrope::CLine2D& line, const CFPoint& point)
{
    return Zentrope::LineThroughPoint(CFPoint(line.a, line.b), point);
}

// The signed distance from `line` of the point where the line through
// `point` and the direction meets `across`; false when they do not meet.
bool OffsetAcross(const CFPoint& point, const Zentrope::CHomogeneousPoint2D& direction, const Zentrope::CLine2D& across,
                  const Zentrope::CLine2D& line, double& offset)
{
    const Zentrope::CHomogeneousPoint2D x =
        Zentrope::IntersectLines(across, Zentrope::CLine2D(Zentrope::CHomogeneousPoint2D(point), direction));
    if(x.IsAtInfinity()) {
        return false;
    }
    offset = Zentrope::SignedDistance(x.ToPoint(), line);
    return true;
}

BObj::CPoint RoundedPoint(const CFPoint& p)
{
    return BObj::CPoint(Zentrope::Round(p.x), Zentrope::Round(p.y));
}

// Whether the words of one direction spread over more than one text line
// with a word between the outer ones: then their vanishing point gives
// them their text lines.
bool SpansSeveralLines(const CWordFragments& words, const BObj::CArray<int>& group,
                       const Zentrope::CHomogeneousPoint2D& direction)
{
    // The group must not be empty. The tallest word supplies both the origin of the measurement
    // and the letter height that the spread is compared with.
    int tallest = group[0];
    for(int i : group) {
        if(words[i]->MeanLetterHeight > words[tallest]->MeanLetterHeight) {
            tallest = i;
        }
    }
    const double height = words[tallest]->MeanLetterHeight;
    const CFPoint& centre = words[tallest]->Centre;
    const Zentrope::CLine2D line(Zentrope::CHomogeneousPoint2D(centre), direction);
    const Zentrope::CLine2D across = Perpendicular(line, centre);
    BObj::CArray<double> offsets;
    for(int i : group) {
        double offset = 0.0;
        if(!OffsetAcross(words[i]->Centre, direction, across, line, offset)) {
            return false;
        }
        offsets.Add(offset);
    }
    const double lo = *std::min_element(offsets.begin(), offsets.end());
    const double hi = *std::max_element(offsets.begin(), offsets.end());
    if(height > hi - lo) {
        return false;
    }
    // The middle word must be more than half a letter height away from both extremes. With height
    // 20 and offsets 0, 15 and 40 the open range is 10 to 30, so 15 passes; offsets 0, 5 and 40
    // fail, as the words form just two lines.
    return std::any_of(offsets.begin(), offsets.end(),
                       [&](double o) { return o > lo + height / 2 && o < hi - height / 2; });
}

} // namespace

void AlignFragmentToDirection(CTextWordFragment& fragment, const Zentrope::CHomogeneousPoint2D& direction)
{
    BObjAssert(fragment.ArePropertiesComputed);
    const CFPoint c = fragment.Centre;
    const Zentrope::CLine2D line = LineTowards(c, direction, fragment.MainLine);
    const Zentrope::CLine2D across = Perpendicular(line, c);
    // The offsets of all hull points are taken on one perpendicular through the centre, following
    // the direction rather than the shortest way to the line. This way a point far along the word
    // is judged by where its own converging line crosses.
    double lo = DBL_MAX;
    double hi = -DBL_MAX;
    for(const BObj::CPtr<CTextLetter>& letter : fragment.Letters) {
        for(const BObj::CPoint& doubled : letter->HullPolygon) {
            double offset = 0.0;
            // Hull polygons hold doubled coordinates, so they are halved to match the fragment's
            // centre.
            const bool meets = OffsetAcross(CFPoint(doubled.x / 2.0, doubled.y / 2.0), direction, across, line, offset);
            BObjAssert(meets);
            lo = std::min(lo, offset);
            hi = std::max(hi, offset);
        }
    }
    BObjAssert(lo <= hi);
    // Stepping from the centre along the normal by the extreme offsets gives one point on each
    // outer line. The smaller offset is taken as the upper side, which relies on the normal
    // agreeing with the main line's.
    const CFPoint upper(c.x + lo * line.a, c.y + lo * line.b);
    const CFPoint lower(c.x + hi * line.a, c.y + hi * line.b);
    fragment.MeanLine = LineTowards(upper, direction, fragment.MainLine);
    fragment.AscenderLine = fragment.MeanLine;
    fragment.BaseLine = LineTowards(lower, direction, fragment.MainLine);
    fragment.DescenderLine = fragment.BaseLine;
    fragment.AreBaseLinesComputed = 1;
}

void AlignWordsToLines(const CLineDirections& directions, CTextWordFragmentPropertiesCalculator& calculator,
                       CWordFragments& words)
{
    BObj::CArray<int> indexes;
    for(const BObj::CPtr<CTextWordFragment>& word : words) {
        double angle = 0.0;
        indexes.Add(FindNearestLineDirection(*word, directions, angle));
    }
    for(int l = 0; l < directions.Size(); l++) {
        BObj::CArray<int> group;
        for(int i = 0; i < words.Size(); i++) {
            if(indexes[i] == l) {
                group.Add(i);
            }
        }
        // A direction that fails here gives up all its words: index -1 sends them to the branch
        // that keeps or computes their own lines.
        if(group.Size() <= 2 || !SpansSeveralLines(words, group, directions[l])) {
            for(int i : group) {
                indexes[i] = -1;
            }
        }
    }
    CWordFragments aligned;
    for(int i = 0; i < words.Size(); i++) {
        // The copy is what gets changed, so other holders of the original word see no new lines.
        BObj::CPtr<CTextWordFragment> copy(new CTextWordFragment(*words[i]));
        if(indexes[i] >= 0) {
            AlignFragmentToDirection(*copy, directions[indexes[i]]);
        } else if(!copy->AreBaseLinesComputed) {
            calculator.CalculateBaseLines(copy);
        }
        aligned.Add(copy);
    }
    words = std::move(aligned);
}

bool AreLineDirectionsCrossing(const CLineDirections& directions, int imageWidth, int imageHeight)
{
    BObjAssert(directions.Size() == 2);
    const Zentrope::CHomogeneousPoint2D centre(CFPoint(imageWidth / 2, imageHeight / 2));
    const Zentrope::CLine2D first(centre, directions[0]);
    const Zentrope::CLine2D second(centre, directions[1]);
    // For unit normals the sum is the cosine of the angle between the lines, and the absolute
    // value makes the way they point irrelevant. At 70° it is about 0.34 and passes; at 50° it is
    // about 0.64 and fails.
    return std::fabs(first.a * second.a + first.b * second.b) < 0.5;
}

CLineBandEntry GetLineBand(const CTextWordFragment& word, const CLineDirections& directions,
                           const BObj::CRect& imageRect)
{
    double angle = 0.0;
    const int k = FindNearestLineDirection(word, directions, angle);
    BObjAssert(k >= 0);
    const BObj::CPtr<CTextWordFragment> copy(new CTextWordFragment(word));
    AlignFragmentToDirection(*copy, directions[k]);
    CLineBandEntry entry;
    entry.Region = CreateRegion();
    BObjAssert(entry.Region != nullptr);
    Zentrope::CSegment2D base;
    Zentrope::CSegment2D mean;
    if(Zentrope::IntersectLineWithRect(copy->BaseLine, imageRect, base) &&
       Zentrope::IntersectLineWithRect(copy->MeanLine, imageRect, mean)) {
        // The two segments need not list their ends in the same order. Taking the convex hull of
        // the four corners gives an outline that does not cross itself either way.
        const BObj::CArray<BObj::CPoint> corners = {RoundedPoint(base.first), RoundedPoint(base.second),
                                                    RoundedPoint(mean.second), RoundedPoint(mean.first)};
        CHullPoints hull;
        CalculateConvexHullOfPoints(corners, hull);
        entry.Region->SetPolygon(hull.begin(), hull.Size());
    }
    entry.LetterHeight = word.MeanLetterHeight;
    entry.DirectionIndex = k;
    return entry;
}

} // namespace Image
