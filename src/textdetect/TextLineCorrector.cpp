/*
 * Uses perspective to straighten and join detected text lines. FindTextLinesVanishingPoints
 * reduces the lines to their axes and searches for points where many of them meet; correction and
 * merging take those points as input, so the search has to come first. All three steps share one
 * angle limit for deciding that a line points to a vanishing point. The points are homogeneous,
 * which lets parallel lines meet at infinity.
 */
#include "textdetect/TextLineCorrector.h"
#include "geometry/Intersections.h"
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
using Zentrope::Geometry::CFloatLine;
using Zentrope::Geometry::CFloatSegment;
using Zentrope::Geometry::CFloatVector;
using Zentrope::Geometry::CFPolygon;
using Zentrope::Geometry::Tolerance;

namespace {

// A direction within this angle of a point points to it.
constexpr double PointingAngle = std::numbers::pi / 12;
// The widest angle two candidate segments may meet at, and the widest angle
// the inliers of a finite point may fill.
constexpr double CandidateAngle = std::numbers::pi / 6;
constexpr double InlierSpan = std::numbers::pi / 6;
// A candidate lies farther than this share of each segment's length from it.
constexpr double CandidateDistanceShare = 0.2;
// Candidate pairs come from the first segments only.
constexpr int CandidateSegments = 30;
constexpr int MaxVanishingPoints = 5;
// Lines kept for the search: elongation at least this share of the greatest.
constexpr double ElongationShare = 0.2;
// Lines merge when their axes lie closer than this many mean box heights.
constexpr double MergeDistanceFactor = 1.2;

bool isFinite(const CVanishingPoint& point)
{
    // A point with w close to zero stands for a direction only, so ToPoint is called only after
    // this test has passed.
    return point.w > Tolerance;
}

CFloatLine lineToPoint(const CFPoint& from, const CVanishingPoint& point)
{
    return CFloatLine(CVanishingPoint(from), point);
}

double angleBetween(const CFloatLine& l1, const CFloatLine& l2)
{
    return std::acos(l1.GetAngleCosine(l2));
}

CFPoint quadrangleCenter(const std::array<CFPoint, 4>& quadrangle)
{
    CFPoint sum(0, 0);
    for(const CFPoint& p : quadrangle) {
        sum.Offset(p.x, p.y);
    }
    return CFPoint(sum.x / 4, sum.y / 4);
}

CFPolygon quadranglePolygon(const std::array<CFPoint, 4>& quadrangle)
{
    return CFPolygon::FromPoints(quadrangle.data(), static_cast<int>(quadrangle.size()));
}

double distance(const CFPoint& p, const CFPoint& q)
{
    return std::hypot(p.x - q.x, p.y - q.y);
}

double length(const CFloatSegment& segment)
{
    return distance(segment.first, segment.second);
}

// The residual of an inlier: its first end's squared distance from the line
// through the point and its midpoint.
double inlierResidual(const CFloatSegment& segment, const CVanishingPoint& point)
{
    // The line passes through the midpoint, so both ends lie equally far from it and measuring one
    // is enough.
    const double d = lineToPoint(MiddlePoint(segment.first, segment.second), point).GetSignedDistance(segment.first);
    return d * d;
}

bool isInsideRect(const BObj::CRect& rect, const CFPoint& p)
{
    return rect.left <= p.x && p.x <= rect.right - 1 && rect.top <= p.y && p.y <= rect.bottom - 1;
}

CFPoint intersection(const CFloatLine& l1, const CFloatLine& l2)
{
    CFPoint point;
    BObjAssert(Zentrope::Geometry::IntersectLines(l1, l2, point));
    return point;
}

// The projection of a or b onto the line, whichever has the smaller x (b's on equal x).
CFPoint projectionWithSmallerX(const CFloatLine& line, const CFPoint& a, const CFPoint& b)
{
    const CFPoint pa = line.ProjectPoint(a);
    const CFPoint pb = line.ProjectPoint(b);
    return pa.x < pb.x ? pa : pb;
}

// The first candidate from `from` on that is not used (no marks: none is)
// and that canMerge accepts, or -1.
template<class TCanMerge>
int findMergePartner(const BObj::CArray<CSegLinksTextLine>& candidates, const std::vector<bool>* used, int from,
                     TCanMerge canMerge)
{
    for(int k = from; k < candidates.Size(); ++k) {
        if((used == nullptr || !(*used)[static_cast<std::size_t>(k)]) && canMerge(candidates[k])) {
            return k;
        }
    }
    return -1;
}

} // namespace

CFloatSegment GetTextLineAxis(const std::array<CFPoint, 4>& q)
{
    // The axis runs from the middle of the left side to the middle of the right: corners (0,0),
    // (10,0), (10,4), (0,4) give (0,2) to (10,2).
    return CFloatSegment(MiddlePoint(q[0], q[3]), MiddlePoint(q[1], q[2]));
}

// Picks the smallest angle first and applies the limit of 15 degrees last: angles of 10 and 4
// degrees give the second point, 20 and 18 give -1. Equal angles keep the earlier point, and an
// empty array gives -1.
int FindClosestVanishingPoint(const std::array<CFPoint, 4>& quadrangle, const BObj::CArray<CVanishingPoint>& points)
{
    const CFPoint centre = quadrangleCenter(quadrangle);
    const CFloatLine axis(GetTextLineAxis(quadrangle));
    int best = -1;
    double bestAngle = 0;
    for(int k = 0; k < points.Size(); ++k) {
        const double angle = angleBetween(lineToPoint(centre, points[k]), axis);
        if(best < 0 || angle < bestAngle) {
            best = k;
            bestAngle = angle;
        }
    }
    return best >= 0 && bestAngle <= PointingAngle ? best : -1;
}

bool DoesSegmentPointToVanishingPoint(const CFloatSegment& segment, const CVanishingPoint& point)
{
    const CFPoint middle = MiddlePoint(segment.first, segment.second);
    if(isFinite(point)) {
        // A point on the segment's ends or middle gives it no direction.
        const CFPoint p = point.ToPoint();
        if(Zentrope::Geometry::IsSamePoint(p, segment.first) || Zentrope::Geometry::IsSamePoint(p, segment.second)
           || Zentrope::Geometry::IsSamePoint(p, middle)) {
            return false;
        }
    }
    return angleBetween(lineToPoint(middle, point), CFloatLine(segment)) <= PointingAngle;
}

bool GetVanishingPointCandidate(const CFloatSegment& s1, const CFloatSegment& s2, CVanishingPoint& point)
{
    const CFloatLine l1(s1);
    const CFloatLine l2(s2);
    const auto onOneSide = [](const CFloatLine& line, const CFloatSegment& s) {
        // A positive product means that both ends lie strictly on the same side. Asked both ways,
        // this rejects segments that cross, touch or share a line, so the lines meet outside both
        // segments.
        return line.GetSignedDistance(s.first) * line.GetSignedDistance(s.second) > 0;
    };
    if(!onOneSide(l1, s2) || !onOneSide(l2, s1)) {
        return false;
    }
    const CVanishingPoint candidate = Zentrope::Geometry::IntersectLinesHomogeneous(l1, l2);
    // At infinity neither the angle at the point nor the distance from it has a meaning, so the
    // checks below are skipped.
    if(!isFinite(candidate)) {
        point = candidate;
        return true;
    }
    const CFPoint p = candidate.ToPoint();
    if(CFloatLine(p, s1.first).GetAngleCosine(CFloatLine(p, s2.first)) < std::cos(CandidateAngle)) {
        return false;
    }
    const auto isAway = [&p](const CFloatSegment& s) {
        const double nearer = std::min(distance(p, s.first), distance(p, s.second));
        // A segment 100 long must have its nearer end more than 20 away from the point.
        return nearer > CandidateDistanceShare * length(s);
    };
    if(!isAway(s1) || !isAway(s2)) {
        return false;
    }
    point = candidate;
    return true;
}

// Finds the widest empty gap between neighbouring directions and returns the rest of the circle,
// so a group that straddles the seam at 180 degrees is measured as one. Directions of -175, 170
// and 178 degrees leave gaps of 345, 8 and, across the seam, 7; the span is 360 - 345 = 15. A
// single segment gives 0.
double GetAngularSpanAroundPoint(const BObj::CArray<CFloatSegment>& segments, const CVanishingPoint& point)
{
    BObjAssert(isFinite(point));
    BObjAssert(!segments.IsEmpty());
    const CFPoint p = point.ToPoint();
    std::vector<double> directions;
    for(const CFloatSegment& segment : segments) {
        const CFPoint m = MiddlePoint(segment.first, segment.second);
        directions.push_back(std::atan2(m.y - p.y, m.x - p.x));
    }
    std::sort(directions.begin(), directions.end());
    double gap = directions.front() + 2 * std::numbers::pi - directions.back();
    for(std::size_t i = 1; i < directions.size(); ++i) {
        gap = std::max(gap, directions[i] - directions[i - 1]);
    }
    return 2 * std::numbers::pi - gap;
}

// Tries each pair among the first 30 segments, at most 435 pairs, and scores its candidate against
// all segments. The input order therefore matters: FindTextLinesVanishingPoints puts the most
// elongated lines first. `point` stays as it was when no candidate survives.
bool FindBestVanishingPoint(const BObj::CRect& imageRect, const BObj::CArray<CFloatSegment>& segments,
                            CVanishingPoint& point)
{
    BObjAssert(!segments.IsEmpty());
    const int n = segments.Size();
    const int m = std::min(n, CandidateSegments);
    bool found = false;
    int bestInliers = 0;
    double bestResidual = 0;
    for(int i = 0; i < m; ++i) {
        for(int j = i + 1; j < m; ++j) {
            CVanishingPoint candidate;
            if(!GetVanishingPointCandidate(segments[i], segments[j], candidate)) {
                continue;
            }
            BObj::CArray<CFloatSegment> inliers;
            double residual = 0;
            for(const CFloatSegment& segment : segments) {
                if(DoesSegmentPointToVanishingPoint(segment, candidate)) {
                    inliers.Add(segment);
                    residual += inlierResidual(segment, candidate);
                }
            }
            // The candidate lies on the lines of the two segments that made it, so both must count
            // as inliers.
            BObjAssert(inliers.Size() >= 2);
            // Rejects a candidate supported by fewer than a third of the segments: of 10, 3
            // inliers fail (7 > 6) and 4 pass (6 <= 8).
            if(n - inliers.Size() > 2 * inliers.Size()) {
                continue;
            }
            // A finite point has to lie outside the image and see its inliers within 30 degrees;
            // neither test applies to a point at infinity.
            if(isFinite(candidate)
               && (isInsideRect(imageRect, candidate.ToPoint())
                   || GetAngularSpanAroundPoint(inliers, candidate) > InlierSpan)) {
                continue;
            }
            // More inliers win, then the smaller residual sum; on a full tie the earlier candidate
            // stays.
            if(!found || inliers.Size() > bestInliers || (inliers.Size() == bestInliers && residual < bestResidual)) {
                found = true;
                bestInliers = inliers.Size();
                bestResidual = residual;
                point = candidate;
            }
        }
    }
    return found;
}

void FindVanishingPoints(const BObj::CRect& imageRect, const BObj::CArray<CFloatSegment>& segments,
                         BObj::CArray<CVanishingPoint>& points)
{
    BObj::CArray<CFloatSegment> remaining = segments;
    for(int round = 0; round < MaxVanishingPoints && !remaining.IsEmpty(); ++round) {
        CVanishingPoint best;
        if(!FindBestVanishingPoint(imageRect, remaining, best)) {
            return;
        }
        points.Add(best);
        BObj::CArray<CFloatSegment> rest;
        for(const CFloatSegment& segment : remaining) {
            // The same test that chose the inliers removes them, at least two, so each round
            // searches fewer segments.
            if(!DoesSegmentPointToVanishingPoint(segment, best)) {
                rest.Add(segment);
            }
        }
        remaining = std::move(rest);
    }
}

void FindTextLinesVanishingPoints(const IImage* image, const BObj::CArray<CSegLinksTextLine>& lines,
                                  BObj::CArray<CVanishingPoint>& points)
{
    BObjAssert(image != nullptr);
    BObjAssert(points.IsEmpty());
    BObjAssert(!lines.IsEmpty());
    struct CElongated {
        double Elongation;
        int Index;
    };
    BObj::CArray<CElongated> order;
    for(int i = 0; i < lines.Size(); ++i) {
        const double thickness = lines[i].Thickness;
        // A line of almost no thickness gets 0 instead of a huge ratio, which sorts it last.
        order.Add(CElongated{std::fabs(thickness) < 1e-20 ? 0.0 : lines[i].Length / thickness, i});
    }
    BObj::QuickSort(order, [](const CElongated& a, const CElongated& b) { return a.Elongation > b.Elongation; });
    BObj::CArray<CFloatSegment> axes;
    for(const CElongated& line : order) {
        // Relies on the sort for the greatest value: if that is 15, lines down to 3 are kept.
        if(line.Elongation >= ElongationShare * order.First().Elongation) {
            axes.Add(GetTextLineAxis(lines[line.Index].Quadrangle));
        }
    }
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    FindVanishingPoints(BObj::CRect(0, 0, info->GetWidth(), info->GetHeight()), axes, points);
}

// Turns the long sides towards the vanishing point about their midpoints and rebuilds the short
// sides perpendicular to the bisector. Only Quadrangle and Angle are written; the boxes, Length,
// Thickness and MeanBoxHeight keep their values.
void CorrectTextLineByVanishingPoint(CSegLinksTextLine& line, const CVanishingPoint& point)
{
    // This refers into the line, so all four new sides must be computed from the old corners
    // before the assignment below.
    std::array<CFPoint, 4>& q = line.Quadrangle;
    const CFloatLine top = lineToPoint(MiddlePoint(q[0], q[1]), point);
    const CFloatLine bottom = lineToPoint(MiddlePoint(q[3], q[2]), point);
    const CFloatLine middle = Zentrope::Geometry::GetBisector(top, bottom, false);
    // The smaller x on both sides: on the right the inner corner sets the edge.
    const CFloatLine left = Zentrope::Geometry::GetPerpendicular(middle, projectionWithSmallerX(middle, q[0], q[3]));
    // Right corners that project to x = 100 and x = 96 put the edge at 96.
    const CFloatLine right = Zentrope::Geometry::GetPerpendicular(middle, projectionWithSmallerX(middle, q[1], q[2]));
    q = {intersection(top, left), intersection(top, right), intersection(bottom, right), intersection(bottom, left)};
    const CFloatSegment axis = GetTextLineAxis(q);
    line.Angle = Zentrope::Geometry::GetSignedAngle(CFloatVector(1, 0), CFloatVector(axis.first, axis.second));
}

void CorrectTextLinesByVanishingPoints(const IImage* image, BObj::CArray<CSegLinksTextLine>& lines,
                                       const BObj::CArray<CVanishingPoint>& points)
{
    BObjAssert(image != nullptr);
    for(CSegLinksTextLine& line : lines) {
        const int k = FindClosestVanishingPoint(line.Quadrangle, points);
        if(k >= 0) {
            CorrectTextLineByVanishingPoint(line, points[k]);
        }
    }
}

// Not symmetric: the extended axis of a has to cross the quadrangle of b, and the reverse is not
// tested. MergeTextLines passes the line that stands earlier as a.
bool CanMergeTextLines(const CSegLinksTextLine& a, const CSegLinksTextLine& b,
                       const BObj::CArray<CVanishingPoint>& points)
{
    const CFloatSegment axisA = GetTextLineAxis(a.Quadrangle);
    const CFloatSegment axisB = GetTextLineAxis(b.Quadrangle);
    const double axesDistance = std::sqrt(Zentrope::Geometry::GetDistance(axisA, axisB).GetSquared());
    // The larger mean height sets the limit: heights of 10 and 20 allow axes less than 24 apart.
    // Written negated, the test also refuses a NaN distance.
    if(!(std::max(a.MeanBoxHeight, b.MeanBoxHeight) * MergeDistanceFactor > axesDistance)) {
        return false;
    }
    CFloatLine lineA(axisA);
    CFloatLine lineB(axisB);
    lineA.NormalizeDirection();
    lineB.NormalizeDirection();
    // Either way: a line turned clockwise from A is as far from it as one
    // turned counterclockwise.
    if(!(std::fabs(Zentrope::Geometry::GetSignedAngle(lineA.GetDirection(), lineB.GetDirection())) < PointingAngle)) {
        return false;
    }
    CFloatSegment chord;
    if(!Zentrope::Geometry::IntersectLineWithPolygon(lineA, quadranglePolygon(b.Quadrangle), chord)) {
        return false;
    }
    const int k = FindClosestVanishingPoint(a.Quadrangle, points);
    // A line that points to no vanishing point merges with nothing, and an empty `points` rules
    // out every merge.
    return k >= 0 && k == FindClosestVanishingPoint(b.Quadrangle, points);
}

// Recomputes the geometry from the joined boxes, so an earlier correction of a or b does not carry
// over. Class probabilities, matrices and line image stay at their defaults.
CSegLinksTextLine MergeTwoTextLines(const CSegLinksTextLine& a, const CSegLinksTextLine& b)
{
    CSegLinksTextLine merged;
    merged.Boxes = a.Boxes;
    merged.Boxes.Add(b.Boxes);
    CalculateSegLinksLineGeometry(merged, merged.Boxes);
    return merged;
}

// Joins lines greedily: the first partner that fits is taken, not the best one, so the result
// depends on the order of the lines. The image is only checked for null.
void MergeTextLines(const IImage* image, BObj::CArray<CSegLinksTextLine>& lines,
                    const BObj::CArray<CVanishingPoint>& points)
{
    BObjAssert(image != nullptr);
    if(lines.Size() < 2) {
        return;
    }
    // First pass: each line joins a merged line, or a later line, or stays alone.
    BObj::CArray<CSegLinksTextLine> merged;
    std::vector<bool> used(static_cast<std::size_t>(lines.Size()), false);
    for(int i = 0; i < lines.Size(); ++i) {
        if(used[static_cast<std::size_t>(i)]) {
            continue;
        }
        used[static_cast<std::size_t>(i)] = true;
        const CSegLinksTextLine& line = lines[i];
        const int m = findMergePartner(merged, nullptr, 0, [&](const CSegLinksTextLine& member) {
            return CanMergeTextLines(member, line, points);
        });
        if(m >= 0) {
            // Replaced in place, so the lines that follow are compared with the grown geometry.
            merged[m] = MergeTwoTextLines(merged[m], line);
            continue;
        }
        const int j = findMergePartner(lines, &used, i + 1, [&](const CSegLinksTextLine& later) {
            return CanMergeTextLines(line, later, points);
        });
        if(j >= 0) {
            used[static_cast<std::size_t>(j)] = true;
            merged.Add(MergeTwoTextLines(line, lines[j]));
        } else {
            merged.Add(line);
        }
    }
    // Second pass: each merged line joins at most one later one.
    BObj::CArray<CSegLinksTextLine> result;
    std::vector<bool> taken(static_cast<std::size_t>(merged.Size()), false);
    for(int m = 0; m < merged.Size(); ++m) {
        if(taken[static_cast<std::size_t>(m)]) {
            continue;
        }
        taken[static_cast<std::size_t>(m)] = true;
        // Lines that grew in the first pass may now fit each other. Results are not compared
        // again: if three fit together, the first two join and the third stays separate.
        const int k = findMergePartner(merged, &taken, m + 1, [&](const CSegLinksTextLine& later) {
            return CanMergeTextLines(merged[m], later, points);
        });
        if(k >= 0) {
            taken[static_cast<std::size_t>(k)] = true;
            result.Add(MergeTwoTextLines(merged[m], merged[k]));
        } else {
            result.Add(merged[m]);
        }
    }
    // The array is replaced only at the end, because `line` in the first pass refers into it.
    lines = std::move(result);
}

} // namespace Image
