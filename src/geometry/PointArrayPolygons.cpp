/*
 * Finds chords, point containment, bounding boxes, overlap, signed distance and separating lines
 * for polygons held as point arrays. The chord functions share one template that collects where a
 * line meets the sides and leaves the choice of the two ends to GetChordEnds. The distance of two
 * convex polygons is that of the origin from the border of their Minkowski difference:
 * BuildMinkowskiDifference records the source of each side, GetConvexPolygonsDistance uses that
 * record to get from the nearest side back to an edge and a vertex, and GetSeparatingLine puts the
 * line between them. No state is kept between calls.
 */
#include "geometry/PointArrayPolygons.h"
#include "geometry/IntegerArithmetic.h"
#include "geometry/Numeric.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace Zentrope {

using namespace IntegerArithmetic;

namespace {

// Collects one point for each side that the line crosses or touches. A line through a vertex meets
// both sides there, so the vertex is collected twice; a line that only touches a corner can
// therefore still give a chord, one of zero length.
template<class TPoint>
bool IntersectLineWithOutline(const CLine2D& line, const TPoint* points, int count, CSegment2D& chord)
{
    CFloatPoints met;
    for(int i = 0; i < count; ++i) {
        const CFPoint p1(points[i]);
        const CFPoint p2(points[(i + 1) % count]);
        // A product of 0 goes on to the intersection, so a side with an end on the line counts as
        // met.
        if(SignedDistance(p1, line) * SignedDistance(p2, line) > 0) {
            continue;
        }
        const CHomogeneousPoint2D h = IntersectLines(CLine2D(p1, p2), line);
        // A side parallel to the line has no single meeting point. When the side lies on the line,
        // its two neighbours supply its ends instead.
        if(std::fabs(h.w) > CoreTolerance) {
            met.Add(CFPoint(h.x / h.w, h.y / h.w));
        }
    }
    if(met.Size() < 2) {
        return false;
    }
    chord = GetChordEnds(met, line);
    return true;
}

// The bounding boxes of the segments p1-p2 and q1-q2 overlap.
bool ExtentsOverlap(const CFPoint& p1, const CFPoint& p2, const CFPoint& q1, const CFPoint& q2) noexcept
{
    return std::max(std::min(p1.x, p2.x), std::min(q1.x, q2.x)) <= std::min(std::max(p1.x, p2.x), std::max(q1.x, q2.x))
        && std::max(std::min(p1.y, p2.y), std::min(q1.y, q2.y)) <= std::min(std::max(p1.y, p2.y), std::max(q1.y, q2.y));
}

BObj::CPoint Plus(const BObj::CPoint& p, const BObj::CPoint& q) noexcept
{
    return BObj::CPoint(Add32(p.x, q.x), Add32(p.y, q.y));
}

BObj::CPoint Minus(const BObj::CPoint& p, const BObj::CPoint& q) noexcept
{
    return BObj::CPoint(Sub32(p.x, q.x), Sub32(p.y, q.y));
}

// Positive when v is counterclockwise of u in a y-up frame, 0 when they are parallel or opposite;
// Dot then tells these two apart.
std::int64_t Cross(const BObj::CPoint& u, const BObj::CPoint& v) noexcept
{
    return Cross64(u.x, u.y, v.x, v.y);
}

std::int64_t Dot(const BObj::CPoint& u, const BObj::CPoint& v) noexcept
{
    return Dot64(u.x, u.y, v.x, v.y);
}

} // namespace

bool IntersectLineWithPolygon(const CLine2D& line, const CIntegerPoints& polygon, CSegment2D& chord)
{
    return IntersectLineWithOutline(line, polygon.GetPtr(), polygon.Size(), chord);
}

bool IntersectLineWithPolygon(const CLine2D& line, const CFloatPoints& polygon, CSegment2D& chord)
{
    return IntersectLineWithOutline(line, polygon.GetPtr(), polygon.Size(), chord);
}

bool IntersectLineWithRect(const CLine2D& line, const BObj::CRect& rect, CSegment2D& chord)
{
    if(rect.left >= rect.right || rect.top >= rect.bottom) {
        return false;
    }
    // The rectangle's right and bottom are exclusive, so the last pixel is one less; the outline
    // runs through pixel corners, not around the pixel area.
    const double right = static_cast<double>(rect.right) - 1;
    const double bottom = static_cast<double>(rect.bottom) - 1;
    const CFPoint corners[] = {CFPoint(rect.left, rect.top), CFPoint(right, rect.top), CFPoint(right, bottom),
        CFPoint(rect.left, bottom)};
    return IntersectLineWithOutline(line, corners, 4, chord);
}

CSegment2D GetChordEnds(const CFloatPoints& points, const CLine2D& line)
{
    BObjAssert(points.Size() >= 2);
    if(points.Size() == 2) {
        return CSegment2D(points[0], points[1]);
    }
    // Position along the line's direction (b, -a). It orders the points whatever the line's slope,
    // which comparing x or y alone would not do for vertical or horizontal lines.
    const auto along = [&line](const CFPoint& p) { return line.b * p.x - line.a * p.y; };
    int least = 0;
    int greatest = 0;
    for(int k = 1; k < points.Size(); ++k) {
        if(along(points[k]) < along(points[least])) {
            least = k;
        }
        if(along(points[k]) > along(points[greatest])) {
            greatest = k;
        }
    }
    return CSegment2D(points[least], points[greatest]);
}

bool IsPointInPolygon(const CFPoint& p, const CFloatPoints& polygon)
{
    const int n = polygon.Size();
    bool inside = false;
    for(int i = 0; i < n; ++i) {
        const CFPoint& v1 = polygon[i];
        const CFPoint& v2 = polygon[(i + 1) % n];
        const double dy1 = v1.y - p.y;
        const double dy2 = v2.y - p.y;
        // A vertex level with p counts as above it. Horizontal sides are thus skipped, and a
        // vertex on the ray is not counted twice when the outline passes through it. The two signs
        // differ from here on, so the division below cannot be by 0.
        if((dy1 >= 0) == (dy2 >= 0)) {
            continue;
        }
        if(v1.x >= p.x && v2.x >= p.x) {
            inside = !inside;
        } else if(v1.x < p.x && v2.x < p.x) {
            // The crossing's x at the height of p. With p = (0, 0), v1 = (-1, -1) and v2 = (3, 1)
            // it is (-1 * 1 + 1 * 3) / 2 = 1, which is right of p, so the side counts.
            continue;
        } else if((v1.x * dy2 - dy1 * v2.x) / (dy2 - dy1) >= p.x) {
            inside = !inside;
        }
    }
    return inside;
}

bool IsPointInPolygon(const BObj::CPoint& p, const CIntegerPoints& polygon)
{
    const int n = polygon.Size();
    bool inside = false;
    for(int i = 0; i < n; ++i) {
        const BObj::CPoint& v1 = polygon[i];
        const BObj::CPoint& v2 = polygon[(i + 1) % n];
        const bool above1 = v1.y >= p.y;
        const bool above2 = v2.y >= p.y;
        if(above1 == above2) {
            continue;
        }
        // The side meets the ray's line at or right of p when (v1 - p) x (v2 - p)
        // is 0 or has the sign of v2.y - v1.y; exact for any coordinates.
        const Int128 k = Cross128(Difference64(v1.x, p.x), Difference64(v1.y, p.y), Difference64(v2.x, p.x),
            Difference64(v2.y, p.y));
        // For p = (0, 0), an upward side from (1, -1) to (1, 1) gives k = 1 * 1 - (-1) * 1 = 2 and
        // is counted; the same side taken downward gives -2 and is counted too.
        if(above2 ? k >= 0 : k <= 0) {
            inside = !inside;
        }
    }
    return inside;
}

BObj::CRect GetBoundingRect(const CIntegerPoints& points)
{
    BObj::CRect r(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    for(const BObj::CPoint& p : points) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, Add32(p.x, 1));
        r.bottom = std::max(r.bottom, Add32(p.y, 1));
    }
    // With no points the box is still inverted, left being INT_MAX and right INT_MIN, and the
    // empty rectangle is returned in its place.
    return r.left < r.right && r.top < r.bottom ? r : BObj::CRect();
}

BObj::CRect GetBoundingRect(const CFloatPoints& points)
{
    BObj::CRect r(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    for(const CFPoint& p : points) {
        r.left = std::min(r.left, FloorToInt(p.x));
        r.top = std::min(r.top, FloorToInt(p.y));
        r.right = std::max(r.right, CeilToInt(p.x));
        r.bottom = std::max(r.bottom, CeilToInt(p.y));
    }
    // Floor and ceiling agree on whole numbers, so the single point (2, 3) has no extent and gives
    // the empty rectangle, while (2.5, 3.5) gives (2, 3, 3, 4).
    return r.left < r.right && r.top < r.bottom ? r : BObj::CRect();
}

bool DoQuadranglesIntersect(const CFloatPoints& q1, const CFloatPoints& q2)
{
    BObjAssert(q1.Size() == 4 && q2.Size() == 4);
    // The vertex tests find one quadrangle inside the other, where no sides cross. The side tests
    // below find overlaps such as a plus sign, where neither holds a vertex of the other.
    for(int k = 0; k < 4; ++k) {
        if(IsPointInPolygon(q1[k], q2) || IsPointInPolygon(q2[k], q1)) {
            return true;
        }
    }
    for(int i = 0; i < 4; ++i) {
        const CFPoint& a1 = q1[i];
        const CFPoint& a2 = q1[(i + 1) % 4];
        const CLine2D lineI(a1, a2);
        for(int j = 0; j < 4; ++j) {
            const CFPoint& b1 = q2[j];
            const CFPoint& b2 = q2[(j + 1) % 4];
            if(SignedDistance(b1, lineI) * SignedDistance(b2, lineI) > 0) {
                continue;
            }
            const CLine2D lineJ(b1, b2);
            // Collinear sides pass both line tests; they meet only when
            // their extents overlap too.
            if(!(SignedDistance(a1, lineJ) * SignedDistance(a2, lineJ) > 0) && ExtentsOverlap(a1, a2, b1, b2)) {
                return true;
            }
        }
    }
    return false;
}

void BuildMinkowskiDifference(const CIntegerPoints& a, const CIntegerPoints& b, CIntegerPoints& v,
    BObj::CArray<int>& sources)
{
    v.DeleteAll();
    sources.DeleteAll();
    const int nA = a.Size();
    const int nB = b.Size();
    BObjAssert(nA > 0 && nB > 0);
    CIntegerPoints r;
    for(const BObj::CPoint& p : b) {
        r.Add(Minus(BObj::CPoint(0, 0), p));
    }
    // A single point has no sides to merge: the result is the other polygon moved by it, with nA
    // or nB vertices. The index 1 + k is nA + k with nA = 1, so the numbering of sources stays the
    // same.
    if(nA == 1) {
        for(int k = 0; k < nB; ++k) {
            v.Add(Plus(a[0], r[k]));
            sources.Add(1 + k);
        }
        return;
    }
    if(nB == 1) {
        for(int k = 0; k < nA; ++k) {
            v.Add(Plus(a[k], r[0]));
            sources.Add(k);
        }
        return;
    }
    // The index wraps, so the merge can run past the last vertex of R, whose walk begins at start
    // and not at 0.
    const auto sideOfA = [&a, nA](int i) { return Minus(a[(i + 1) % nA], a[i % nA]); };
    const auto sideOfR = [&r, nB](int j) { return Minus(r[(j + 1) % nB], r[j % nB]); };
    // The start in R: the first side that does not come before A's first
    // side after one that does.
    const BObj::CPoint firstA = sideOfA(0);
    int start = -1;
    bool seenBefore = false;
    // Two rounds are needed because the first side found may already lie after firstA; the change
    // from before to not before can then come only after the wrap. For A and B both the unit
    // square (0, 0), (1, 0), (1, 1), (0, 1), sides 1 and 2 of R come before, and start is 3.
    for(int j = 0; j < 2 * nB && start < 0; ++j) {
        const BObj::CPoint e = sideOfR(j);
        const std::int64_t cross = Cross(firstA, e);
        const bool before = cross < 0 || (cross == 0 && Dot(firstA, e) >= 0);
        if(before) {
            seenBefore = true;
        } else if(seenBefore) {
            start = j % nB;
        }
    }
    BObjAssert(start >= 0);
    BObj::CPoint p = Plus(a[0], r[start]);
    v.Add(p);
    p = Plus(p, firstA);
    v.Add(p);
    sources.Add(0);
    int ia = 1;
    int ib = start;
    BObj::CPoint previous = firstA;
    // Merges the remaining sides of A and R by direction, which keeps the outline convex. One side
    // is left over: it would lead back to v[0], so only its source is added after the loop.
    for(int step = 0; step < nA + nB - 2; ++step) {
        bool takeA = false;
        if(ia < nA) {
            if(ib == start + nB) {
                takeA = true;
            } else {
                const std::int64_t cross = Cross(sideOfA(ia), sideOfR(ib));
                // With a cross product of 0 the two sides point the same or opposite ways. A's
                // side is taken when it still goes forward from the previous side, so the walk
                // does not turn back too early.
                takeA = cross > 0 || (cross == 0 && Dot(previous, sideOfA(ia)) >= 1);
            }
        }
        if(takeA) {
            previous = sideOfA(ia);
            sources.Add(ia % nA);
            ++ia;
        } else {
            previous = sideOfR(ib);
            sources.Add(nA + ib % nB);
            ++ib;
        }
        p = Plus(p, previous);
        v.Add(p);
    }
    if(ia == nA - 1 && ib == start + nB) {
        sources.Add(nA - 1);
    } else if(ia == nA && ib == start + nB - 1) {
        sources.Add(nA + ib % nB);
    } else {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    BObjAssert(v.Size() == nA + nB && sources.Size() == nA + nB);
}

double GetConvexPolygonsDistance(const CIntegerPoints& a, const CIntegerPoints& b, CLine2D& separator)
{
    CIntegerPoints v;
    BObj::CArray<int> sources;
    BuildMinkowskiDifference(a, b, v, sources);
    const int nA = a.Size();
    const int nB = b.Size();
    const int m = v.Size();
    double best = DBL_MAX;
    int nearest = -1;
    for(int k = 0; k < m; ++k) {
        const CFPoint p1(v[k]);
        const CFPoint p2(v[(k + 1) % m]);
        const CLine2D line(p1, p2);
        // The distance to a side is at least |line.c|, so this side cannot improve on the best
        // one.
        if(line.c > best) {
            continue;
        }
        const double t1 = line.b * p1.x - line.a * p1.y;
        const double t2 = line.b * p2.x - line.a * p2.y;
        // When both ends lie on the same side of the origin's foot on the line, the nearer end is
        // the closest point: line.c = 3, t1 = 4 and t2 = 8 give sqrt(16 + 9) = 5. Otherwise the
        // foot is on the side and |line.c| is the distance.
        const double d = t1 * t2 > 0 ? std::sqrt(Square(std::min(std::fabs(t1), std::fabs(t2))) + Square(line.c))
                                     : std::fabs(line.c);
        if(d < best) {
            best = d;
            nearest = k;
        }
    }
    BObjAssert(nearest >= 0);
    // The edge of V's nearest side in its own polygon.
    const int source = sources[nearest];
    const bool edgeFromA = source < nA;
    BObj::CPoint p1;
    BObj::CPoint p2;
    if(edgeFromA) {
        p1 = a[source];
        p2 = a[(source + 1) % nA];
    } else {
        const int j = source - nA;
        BObjAssert(j < nB);
        p1 = b[j];
        p2 = b[(j + 1) % nB];
    }
    // The vertex of the other polygon at that side: the start of the next
    // side from the other polygon (its only vertex when it has one).
    const CIntegerPoints& other = edgeFromA ? b : a;
    BObj::CPoint q = other[0];
    if(other.Size() > 1) {
        bool found = false;
        // Walks on around V, wrapping at its end. For two equal unit squares the sources are 0, 7,
        // 1, 4, 2, 5, 3, 6: after side 0 of A comes 7, so q is b[3], and a[0] - b[3] is indeed
        // v[0].
        for(int step = 1; step <= m && !found; ++step) {
            const int next = sources[(nearest + step) % m];
            if(edgeFromA ? next >= nA : next < nA) {
                q = edgeFromA ? b[next - nA] : a[next];
                found = true;
            }
        }
        BObjAssert(found);
    }
    separator = GetSeparatingLine(p1, p2, q, edgeFromA);
    return IsPointInPolygon(BObj::CPoint(0, 0), v) ? -best : best;
}

// Takes the closest point of the edge to q, then the line through the middle between the two,
// perpendicular to their connection. The edge (0, 0)-(4, 0) of the first polygon and q = (2, -2)
// have the foot (2, 0), the normal (0, 1) and the line y + 1 = 0. Coinciding p1 and p2 are an
// internal error.
CLine2D GetSeparatingLine(const BObj::CPoint& p1, const BObj::CPoint& p2, const BObj::CPoint& q, bool edgeFromFirst)
{
    // The conversion to double comes before the subtraction, so distant coordinates cannot
    // overflow an int. (a, b) is the edge's left normal, which points into a counterclockwise
    // polygon.
    double a = static_cast<double>(p1.y) - p2.y;
    double b = static_cast<double>(p2.x) - p1.x;
    BObjAssert(std::fabs(a) + std::fabs(b) > CoreTolerance);
    const double length = std::sqrt(a * a + b * b);
    a /= length;
    b /= length;
    const double c = -(a * p1.x + b * p1.y);
    const double tq = b * q.x - a * q.y;
    const double u1 = (b * p1.x - a * p1.y) - tq;
    const double u2 = (b * p2.x - a * p2.y) - tq;
    CFPoint foot;
    // u1 and u2 are the edge's ends measured along it from q's projection. With equal signs q
    // projects beyond the edge and the nearer end is the foot.
    if(u1 * u2 > 0) {
        foot = std::fabs(u1) >= std::fabs(u2) ? CFPoint(p2) : CFPoint(p1);
    } else {
        foot = CFPoint(b * tq - a * c, -b * c - a * tq);
    }
    const CFPoint vertex(q);
    Geometry::CFloatVector normal(a, b);
    // When the vertex touches the edge there is no direction between them to normalise, and the
    // edge's own normal stays.
    if(std::fabs(foot.x - vertex.x) + std::fabs(foot.y - vertex.y) > CoreTolerance) {
        const double dx = foot.x - vertex.x;
        const double dy = foot.y - vertex.y;
        const double d = std::sqrt(dx * dx + dy * dy);
        normal = Geometry::CFloatVector(dx / d, dy / d);
    }
    // The direction from vertex to foot reverses when the polygons overlap, so the sign is set
    // from the edge's inward normal: along it when the edge is the first polygon's, against it
    // otherwise.
    const double alignment = normal.x * a + normal.y * b;
    if((edgeFromFirst && alignment < 0) || (!edgeFromFirst && alignment > 0)) {
        normal = Geometry::CFloatVector(-normal.x, -normal.y);
    }
    const CFPoint middle = MiddlePoint(foot, vertex);
    CLine2D separator;
    separator.a = normal.x;
    separator.b = normal.y;
    separator.c = -(normal.x * middle.x + normal.y * middle.y);
    return separator;
}

} // namespace Zentrope

namespace Image {

// The result has as many points as the input: neighbours that round to the same pixel stay as
// duplicates. (2.5, -2.5) becomes (3, -3).
Zentrope::CIntegerPoints RoundFloatPoints(const Zentrope::CFloatPoints& points)
{
    Zentrope::CIntegerPoints rounded;
    for(const CFPoint& p : points) {
        rounded.Add(BObj::CPoint(Zentrope::Round(p.x), Zentrope::Round(p.y)));
    }
    return rounded;
}

} // namespace Image
