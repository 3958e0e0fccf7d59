/*
 * Finds where double segments and lines meet, and cuts chords of lines through closed outlines.
 * Each query first decides whether there is a meeting at all, then takes the point from the
 * homogeneous cross product and falls back to a midpoint when w is not above the tolerance.
 * Polygon and rectangle chords share one walk over the outline's edges.
 */
#include "geometry/Intersections.h"
#include "geometry/Polygon.h"
#include "brioobj/Array.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <cmath>

namespace Zentrope::Geometry {

namespace {

CFPoint Middle(const CFPoint& p, const CFPoint& q) noexcept
{
    return CFPoint((p.x + q.x) / 2, (p.y + q.y) / 2);
}

// The chord of the line through the closed outline of `count` points.
bool IntersectLineWithOutline(const CFloatLine& line, const CFPoint* points, int count, CFloatSegment& chord)
{
    BObj::CArray<CFPoint> met;
    for(int i = 0; i < count; ++i) {
        const CFPoint& p1 = points[i];
        // The modulo closes the outline: with four points, the last edge runs from point 3 back to
        // point 0.
        const CFPoint& p2 = points[(i + 1) % count];
        const double d1 = line.GetSignedDistance(p1);
        const double d2 = line.GetSignedDistance(p2);
        // An edge is skipped only when both ends are clear of the line on the same side. A line
        // through a vertex is therefore met by both adjoining edges, and the point is added twice.
        if(std::fabs(d1) >= Tolerance && std::fabs(d2) >= Tolerance && d1 * d2 >= 0) {
            continue;
        }
        // The intersection comes back with w >= 0, so comparing w without fabs is enough. An edge
        // that runs along the line contributes its middle.
        const CHomogeneousPoint h = IntersectLinesHomogeneous(CFloatLine(p1, p2), line);
        met.Add(h.w > Tolerance ? CFPoint(h.x / h.w, h.y / h.w) : Middle(p1, p2));
    }
    if(met.IsEmpty()) {
        return false;
    }
    // One hit gives a chord whose ends are equal; two hits keep the outline's order, not the order
    // along the line.
    if(met.Size() <= 2) {
        chord = CFloatSegment(met.First(), met.Last());
        return true;
    }
    // First and last are not enough here: the diagonal of the square (0,0), (2,0), (2,2), (0,2)
    // meets (0,0), (2,2), (2,2), (0,0), so the ends are chosen by their coordinate along the line.
    int least = 0;
    int greatest = 0;
    for(int k = 1; k < met.Size(); ++k) {
        const double s = line.GetProjectionCoordinate(met[k]);
        if(s < line.GetProjectionCoordinate(met[least])) {
            least = k;
        }
        if(s > line.GetProjectionCoordinate(met[greatest])) {
            greatest = k;
        }
    }
    chord = CFloatSegment(met[least], met[greatest]);
    return true;
}

} // namespace

bool HasIntersection(const CFloatSegment& segment, const CFloatLine& line) noexcept
{
    const double d1 = line.GetSignedDistance(segment.first);
    const double d2 = line.GetSignedDistance(segment.second);
    if(std::fabs(d1) < Tolerance || std::fabs(d2) < Tolerance) {
        return true;
    }
    // Ends near the line have already returned, so a plain sign comparison decides, without
    // forming a product.
    return (d1 < 0) != (d2 < 0);
}

bool IntersectSegments(const CFloatSegment& s1, const CFloatSegment& s2, CFPoint& point)
{
    if(!HasIntersection(s1, s2)) {
        return false;
    }
    // Degenerate segments must be handled before the lines are built, since a line needs two
    // distinct points.
    if(s1.IsDegenerate()) {
        point = Middle(s1.first, s1.second);
        return true;
    }
    if(s2.IsDegenerate()) {
        point = Middle(s2.first, s2.second);
        return true;
    }
    const CFloatLine line1(s1);
    const CFloatLine line2(s2);
    const CHomogeneousPoint h = IntersectLinesHomogeneous(line1, line2);
    if(h.w > Tolerance) {
        point = CFPoint(h.x / h.w, h.y / h.w);
        return true;
    }
    // Collinear overlap: the middle of the common part.
    BObjAssert(line1.IsSameLine(line2));
    // All four ends are measured along line1, so the direction of s2 does not matter. With s1 at 0
    // and 4 and s2 at 6 and 2, lo is 2, hi is 4 and the result lies at 3.
    const double t1 = line1.GetProjectionCoordinate(s1.first);
    const double t2 = line1.GetProjectionCoordinate(s1.second);
    const double t3 = line1.GetProjectionCoordinate(s2.first);
    const double t4 = line1.GetProjectionCoordinate(s2.second);
    const double lo = std::max(std::min(t1, t2), std::min(t3, t4));
    const double hi = std::min(std::max(t1, t2), std::max(t3, t4));
    point = Middle(line1.GetPointByProjectionCoordinate(lo), line1.GetPointByProjectionCoordinate(hi));
    return true;
}

bool IntersectSegmentWithLine(const CFloatSegment& segment, const CFloatLine& line, CFPoint& point)
{
    if(!HasIntersection(segment, line)) {
        return false;
    }
    const CHomogeneousPoint h = IntersectLinesHomogeneous(CFloatLine(segment), line);
    point = h.w > Tolerance ? CFPoint(h.x / h.w, h.y / h.w) : Middle(segment.first, segment.second);
    return true;
}

CFPoint GetIntersection(const CFloatSegment& segment, const CFloatLine& line)
{
    CFPoint point;
    if(!IntersectSegmentWithLine(segment, line, point)) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return point;
}

bool IntersectLineWithPolygon(const CFloatLine& line, const CFPolygon& polygon, CFloatSegment& chord)
{
    return IntersectLineWithOutline(line, polygon.GetPoints().GetPtr(), polygon.GetCount(), chord);
}

bool IntersectLineWithRect(const CFloatLine& line, const CFloatRect& rect, CFloatSegment& chord)
{
    const CFPoint corners[] = {CFPoint(rect.left, rect.top), CFPoint(rect.right, rect.top),
        CFPoint(rect.right, rect.bottom), CFPoint(rect.left, rect.bottom)};
    return IntersectLineWithOutline(line, corners, 4, chord);
}

CFloatSegment GetRectChord(const CFloatLine& line, const CFloatRect& rect)
{
    CFloatSegment chord;
    if(!IntersectLineWithRect(line, rect, chord)) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    return chord;
}

} // namespace Zentrope::Geometry
