/*
 * Adds, subtracts, intersects and unites convex polygons in canonical form. The Minkowski
 * functions merge two side sequences by direction, and the overlap test asks whether the origin
 * lies in A + (-B). Intersection and union share one walk: it holds a current side of each
 * polygon, adds points to output and moves the indexes on until the outline closes, stop is set or
 * the step limit is passed. The member inside tells which boundary is the inner one, and
 * isIntersection must be set before the walk because the step rules read it. When the walk gives
 * no usable outline, containment tests choose the result.
 */
#include "geometry/ConvexPolygons.h"
#include "geometry/ConvexHull.h"
#include "geometry/FloatLine.h"
#include "geometry/Intersections.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace Zentrope::Geometry {

namespace {

// The value names the polygon whose boundary is the inner one at the current place. An
// intersection follows that boundary, a union follows the other one, so the same value makes
// advanceA and advanceB add points in opposite cases.
enum TInside {
    IN_Unknown = 0,
    IN_BoundaryOfA = 1,
    IN_BoundaryOfB = 2,
};

CFloatVector DirectionOf(const CFloatSegment& s) noexcept
{
    return CFloatVector(s.first, s.second);
}

bool AreParallel(const CFloatVector& u, const CFloatVector& v) noexcept
{
    // The cross product is not divided by the lengths, so the tolerance is absolute and grows
    // stricter for long vectors. Opposite directions count as parallel too.
    return std::fabs(CrossProduct(u, v)) <= Tolerance;
}

bool AreCodirectional(const CFloatVector& u, const CFloatVector& v) noexcept
{
    return AreParallel(u, v) && DotProduct(u, v) > 0;
}

// u aims at v: u's direction turns towards v's (cross = u x v beyond the
// tolerance) and u's head has not passed v's line (headSide, the side of
// u's head relative to that line).
bool Aims(double cross, int headSide) noexcept
{
    // A head on v's line (0) still aims. For u = (1, 0) and v = (0, 1) the cross product is 1: a
    // head at side 1 or 0 aims, a head at side -1 has passed.
    return cross > 0 ? headSide != -1 : headSide != 1;
}

// The side test of the polygon's side, remade only when the side changes.
inline const CFloatLineSideTest& SideTestOf(
    const CFPolygon& polygon, int index, CFloatLineSideTest& test, int& testIndex)
{
    // The index starts at -1, so the first use builds the test. The polygons do not change during
    // the object's life, so a cached test stays valid from one walk to the next.
    if(testIndex != index) {
        const int n = polygon.GetCount();
        BObjAssert(index >= 0 && index < n);
        const CFPoint* v = polygon.GetPoints().GetPtr();
        // Made in place: a copied temporary costs stalled loads on every step.
        std::construct_at(&test, v[index], v[index + 1 < n ? index + 1 : 0]);
        testIndex = index;
    }
    return test;
}

// 0: [0°, 90°], 1: (90°, 180°], 2: (180°, 270°], 3: (270°, 360°).
int Quadrant(const CFloatVector& v) noexcept
{
    // Sides that start at vertex 0, the least in y then x, run through these quadrants in rising
    // order, which lets MinkowskiSum compare quadrant numbers first. (-1, 0) falls in 1 and (0,
    // -1) in 2.
    if(v.y >= 0) {
        return v.x >= 0 ? 0 : 1;
    }
    return v.x <= 0 ? 2 : 3;
}

CFloatVector SideVector(const CFPolygon& polygon, int index)
{
    const int n = polygon.GetCount();
    return CFloatVector(polygon.GetPoint(index), polygon.GetPoint((index + 1) % n));
}

// The polygon lies strictly inside the other one. A walked polygon that met
// none of the other's sides lies inside it when its vertex 0 does; one
// without area is not walked, so each of its points is tested.
bool LiesStrictlyInside(const CFPolygon& inner, const CFPolygon& outer)
{
    if(inner.IsEmpty()) {
        return false;
    }
    // With one or two vertices all are tested; for a segment both ends suffice, because the outer
    // polygon is convex.
    const int tested = inner.GetCount() < 3 ? inner.GetCount() : 1;
    for(int k = 0; k < tested; ++k) {
        if(!IsPointInConvexPolygon(inner.GetPoint(k), outer, true)) {
            return false;
        }
    }
    return true;
}

} // namespace

// Merges the sides of both polygons in the order of their angles and chains them from the sum of
// the two least vertices, which is the least vertex of the result. Two unit squares at the origin
// have equal directions throughout, so each step joins two sides: (0, 0), (2, 0), (2, 2), (0, 2),
// then (0, 0) again, which is dropped.
CFPolygon MinkowskiSum(const CFPolygon& a, const CFPolygon& b)
{
    const int nA = a.GetCount();
    const int nB = b.GetCount();
    // A single vertex would give a side of length zero, which has no direction to sort by.
    BObjAssert(nA > 1 && nB > 1);
    BObj::CFastArray<CFPoint, 4> sum;
    sum.Add(CFPoint(a.GetPoint(0).x + b.GetPoint(0).x, a.GetPoint(0).y + b.GetPoint(0).y));
    int ia = 0;
    int ib = 0;
    while(ia < nA || ib < nB) {
        CFloatVector step;
        if(ia == nA) {
            step = SideVector(b, ib++);
        } else if(ib == nB) {
            step = SideVector(a, ia++);
        } else {
            const CFloatVector eA = SideVector(a, ia);
            const CFloatVector eB = SideVector(b, ib);
            const int quadrantA = Quadrant(eA);
            const int quadrantB = Quadrant(eB);
            if(quadrantA != quadrantB) {
                step = quadrantA < quadrantB ? SideVector(a, ia++) : SideVector(b, ib++);
            } else {
                BObjAssert(std::fabs(eA.x) + std::fabs(eA.y) > Tolerance);
                // Within one quadrant the directions differ by at most 90°, so the sign of the
                // cross product orders them. Dividing by the length of eA turns it into the
                // distance of eB's head from eA's line, which is what the tolerance is compared
                // with.
                const double k = CrossProduct(eA, eB) / std::sqrt(eA.x * eA.x + eA.y * eA.y);
                if(std::fabs(k) <= Tolerance) {
                    // Parallel sides become one step; two steps would leave a collinear middle
                    // vertex, which the canonical form forbids.
                    step = CFloatVector(eA.x + eB.x, eA.y + eB.y);
                    ++ia;
                    ++ib;
                } else if(k > 0) {
                    step = eA;
                    ++ia;
                } else {
                    step = eB;
                    ++ib;
                }
            }
        }
        const CFPoint& last = sum.Last();
        sum.Add(CFPoint(last.x + step.x, last.y + step.y));
    }
    // The sides of a closed polygon add up to zero, so the last point repeats the first.
    sum.DeleteLast();
    return CFPolygon::FromPoints(sum.GetPtr(), sum.Size());
}

// Negating both coordinates is a half turn, which keeps every left turn but moves the least
// vertex. The points are therefore rotated until the least one is first, as the merge in
// MinkowskiSum requires. For b = (0, 0), (1, 0), (0, 1) the reflected points are (0, 0), (-1, 0),
// (0, -1), and the order becomes (0, -1), (0, 0), (-1, 0).
CFPolygon MinkowskiDifference(const CFPolygon& a, const CFPolygon& b)
{
    BObj::CFastArray<CFPoint, 4> reflected;
    for(const CFPoint& p : b.GetPoints()) {
        reflected.Add(CFPoint(-p.x, -p.y));
    }
    int least = 0;
    for(int k = 1; k < reflected.Size(); ++k) {
        const CFPoint& p = reflected[k];
        if(p.y < reflected[least].y || (p.y == reflected[least].y && p.x < reflected[least].x)) {
            least = k;
        }
    }
    std::rotate(reflected.begin(), reflected.begin() + least, reflected.end());
    return MinkowskiSum(a, CFPolygon::FromPoints(reflected.GetPtr(), reflected.Size()));
}

bool DoConvexPolygonsIntersect(const CFPolygon& a, const CFPolygon& b)
{
    if(a.IsEmpty() || b.IsEmpty()) {
        return false;
    }
    // Single points are settled here because MinkowskiSum accepts only polygons with more than one
    // vertex.
    if(b.GetCount() == 1) {
        return IsPointInConvexPolygon(b.GetPoint(0), a, false);
    }
    if(a.GetCount() == 1) {
        return IsPointInConvexPolygon(a.GetPoint(0), b, false);
    }
    // The origin is in A + (-B) exactly when some point of A equals some point of B. The test is
    // not strict, so touching polygons intersect.
    return IsPointInConvexPolygon(CFPoint(0, 0), MinkowskiDifference(a, b), false);
}

CFPolygon IntersectConvexPolygons(const CFPolygon& a, const CFPolygon& b)
{
    CConvexPolygonIntersector intersector(a, b);
    return intersector.Intersect();
}

// Both results come from one object, since each walk resets its own state. Unit squares shifted by
// (0.5, 0.5) give 0.25 / 1.75 = 1/7; polygons that lie apart contribute both areas to the divisor.
double GetIntersectionOverUnion(const CFPolygon& a, const CFPolygon& b)
{
    CConvexPolygonIntersector intersector(a, b);
    BObj::CArray<CFPolygon> united;
    intersector.Union(united);
    double unionArea = 0;
    for(const CFPolygon& polygon : united) {
        unionArea += polygon.GetArea();
    }
    const double intersectionArea = intersector.Intersect().GetArea();
    return unionArea > 0 ? intersectionArea / unionArea : 0.0;
}

// CConvexPolygonIntersector

CConvexPolygonIntersector::CConvexPolygonIntersector(const CFPolygon& first, const CFPolygon& second) :
    polygonA(first), polygonB(second)
{
}

inline const CFloatLineSideTest& CConvexPolygonIntersector::sideTestOfEdgeA()
{
    return SideTestOf(polygonA, indexA, sideTestA, sideTestIndexA);
}

inline const CFloatLineSideTest& CConvexPolygonIntersector::sideTestOfEdgeB()
{
    return SideTestOf(polygonB, indexB, sideTestB, sideTestIndexB);
}

CFPolygon CConvexPolygonIntersector::Intersect()
{
    isIntersection = true;
    if(walk()) {
        BObjAssert(output.Size() <= 2 * (static_cast<long long>(polygonA.GetCount()) + polygonB.GetCount()));
        // One or two points mean contact at a point or along a segment, which has no area.
        if(output.Size() < 3) {
            return CFPolygon();
        }
        return CFPolygon::FromPoints(output.GetPtr(), output.Size());
    }
    // Reached when the walk was stopped or when a polygon has fewer than three vertices.
    if(LiesStrictlyInside(polygonA, polygonB)) {
        return polygonA;
    }
    if(LiesStrictlyInside(polygonB, polygonA)) {
        return polygonB;
    }
    return CFPolygon();
}

void CConvexPolygonIntersector::Union(BObj::CArray<CFPolygon>& result)
{
    BObjAssert(result.IsEmpty());
    isIntersection = false;
    // The outline may have fewer vertices than either polygon (two pentagons
    // can unite into a quadrangle); fewer than three points are no outline.
    // Polygons that only touch at a point can close the walk after one of
    // them: an outline without a vertex of each polygon outside the other is
    // not the union.
    if(walk() && output.Size() >= 3 && outlinePassesOutside(polygonA, polygonB)
        && outlinePassesOutside(polygonB, polygonA)) {
        result.Add(CFPolygon::FromPoints(output.GetPtr(), output.Size()));
        return;
    }
    if(LiesStrictlyInside(polygonA, polygonB)) {
        result.Add(polygonB);
        return;
    }
    if(LiesStrictlyInside(polygonB, polygonA)) {
        result.Add(polygonA);
        return;
    }
    // Neither polygon holds the other, so both are kept as separate parts. Empty ones are skipped,
    // and two empty polygons leave the array empty.
    if(!polygonA.IsEmpty()) {
        result.Add(polygonA);
    }
    if(!polygonB.IsEmpty()) {
        result.Add(polygonB);
    }
}

// A vertex outside the other polygon must be a corner of the true union, so finding it in the
// output shows that the outline went round this polygon. Only the first such vertex is looked up,
// so the output is scanned at most once.
bool CConvexPolygonIntersector::outlinePassesOutside(const CFPolygon& polygon, const CFPolygon& other) const
{
    for(const CFPoint& vertex : polygon.GetPoints()) {
        if(!IsPointInConvexPolygon(vertex, other, false)) {
            for(const CFPoint& p : output) {
                if(IsSamePoint(p, vertex)) {
                    return true;
                }
            }
            return false;
        }
    }
    return true; // the polygon lies in the other one
}

// Takes one pair of sides per step, and either handles their meeting point or advances by aim. For
// the intersection of the unit square with its copy shifted by (0.5, 0.5), the walk adds (1, 0.5),
// (1, 1), (0.5, 1) and (0.5, 0.5); meeting (1, 0.5) again closes it. Returns false when stop was
// set or a polygon has no area, which sends the callers to the containment tests.
bool CConvexPolygonIntersector::walk()
{
    indexA = 0;
    indexB = 0;
    inside = IN_Unknown;
    stop = false;
    wrappedA = false;
    wrappedB = false;
    iterations = 0;
    output.DeleteAll();
    // A polygon without area (empty, a single point or a segment) has no
    // boundary to walk: the containment rules decide.
    if(polygonA.GetCount() < 3 || polygonB.GetCount() < 3) {
        return false;
    }
    // Room for the usual outputs, which have fewer points than both polygons.
    output.Grow(polygonA.GetCount() + polygonB.GetCount());
    for(;;) {
        ++iterations;
        edgeA = sideTestOfEdgeA().GetSegment();
        edgeB = sideTestOfEdgeB().GetSegment();
        // Side 1 is the left of A's edge, where A's interior lies; -1 is the outside and 0 the
        // line itself.
        const int bSide = sideTestOfEdgeA().GetSide(edgeB.second);
        CFPoint x;
        if(!AreApart(edgeA, edgeB) && IntersectSegments(edgeA, edgeB, x)) {
            if(processIntersection(x, bSide)) {
                // A handler can end the walk and set stop at once, as processOppositeOverlap does,
                // so stop still decides the result.
                return !stop;
            }
        } else {
            advanceByAim(bSide);
        }
        // Must come before isFinished, which reads the stop set here, and before the next step,
        // which needs both indexes in range.
        wrapIndexes();
        if(isFinished()) {
            return !stop;
        }
    }
}

// Not a pure query: when the outline has closed, it removes the repeated start point. Calling it
// right after adding a point lets the closure be seen before another vertex hides it.
inline bool CConvexPolygonIntersector::isFinished()
{
    if(output.Size() > 1 && IsSamePoint(output.Last(), output.First())) {
        output.DeleteLast();
        return true;
    }
    // For two quadrangles the limit is 16 steps. Passing it ends the walk without setting stop, so
    // the callers still look at the output.
    const long long limit = 2 * (static_cast<long long>(polygonA.GetCount()) + polygonB.GetCount());
    return iterations > limit || stop;
}

inline void CConvexPolygonIntersector::wrapIndexes()
{
    if(indexA >= polygonA.GetCount()) {
        indexA %= polygonA.GetCount();
        wrappedA = true;
    }
    if(indexB >= polygonB.GetCount()) {
        indexB %= polygonB.GetCount();
        wrappedB = true;
    }
    // One index has gone round and past its first side again while no point was found, so the walk
    // gives up.
    if(output.IsEmpty() && ((indexA >= 1 && wrappedA) || (indexB >= 1 && wrappedB))) {
        stop = true;
    }
}

// The head left behind is a corner of the result only while A's boundary is the followed one: the
// inner one for an intersection, the outer one for a union. It is taken from edgeA, which stays
// the edge of this step after the index moves.
inline void CConvexPolygonIntersector::advanceA()
{
    if(inside == (isIntersection ? IN_BoundaryOfA : IN_BoundaryOfB)) {
        output.Add(edgeA.second);
    }
    ++indexA;
}

inline void CConvexPolygonIntersector::advanceB()
{
    if(inside == (isIntersection ? IN_BoundaryOfB : IN_BoundaryOfA)) {
        output.Add(edgeB.second);
    }
    ++indexB;
}

// If just one edge aims at the other's line, that edge moves, since it can still reach a crossing.
// If both or neither do, the edge of the polygon not named by inside moves. With inside unknown,
// the sides of the heads decide.
inline void CConvexPolygonIntersector::advanceByAim(int bSide)
{
    // b x a is exactly -(a x b); the side of b's head relative to a's line is bSide.
    const double cross = CrossProduct(DirectionOf(edgeA), DirectionOf(edgeB));
    const bool turning = !(std::fabs(cross) < Tolerance);
    const bool aAims = turning && Aims(cross, sideTestOfEdgeB().GetSide(edgeA.second));
    const bool bAims = turning && Aims(-cross, bSide);
    if(aAims && !bAims) {
        advanceA();
    } else if(bAims && !aAims) {
        advanceB();
    } else if(inside == IN_BoundaryOfA) {
        advanceB();
    } else if(inside == IN_BoundaryOfB) {
        advanceA();
    } else if(bSide == 0 && sideTestOfEdgeB().GetSide(edgeA.second) == -1) {
        // b's head lies on a's line, so b is not outside A; a's head is
        // outside B: a is the edge to advance.
        advanceA();
    } else if(bSide != 1) {
        advanceB();
    } else {
        advanceA();
    }
}

CFloatSegment CConvexPolygonIntersector::sideOfA(int index) const
{
    const int n = polygonA.GetCount();
    // The double remainder also accepts the side before the first: for n = 4, index -1 gives (-1 +
    // 4) % 4 = 3, and index 4 gives 0.
    return polygonA.GetSide(((index % n) + n) % n);
}

CFloatSegment CConvexPolygonIntersector::sideOfB(int index) const
{
    const int n = polygonB.GetCount();
    return polygonB.GetSide(((index % n) + n) % n);
}

bool CConvexPolygonIntersector::processIntersection(const CFPoint& x, int bSide)
{
    const bool ea1 = IsSamePoint(x, edgeA.first);
    const bool ea2 = IsSamePoint(x, edgeA.second);
    const bool eb1 = IsSamePoint(x, edgeB.first);
    const bool eb2 = IsSamePoint(x, edgeB.second);
    BObjAssert(!(ea1 && ea2) && !(eb1 && eb2));
    // A meeting at an end of an edge does not tell by itself whether the boundaries cross, so it
    // has rules of its own.
    if(ea1 || ea2 || eb1 || eb2) {
        return processVertex(x, ea1, ea2, eb1, eb2);
    }
    if(bSide == -1) {
        // B leaves A.
        output.Add(x);
        BObjAssert(inside != IN_BoundaryOfA);
        inside = IN_BoundaryOfA;
        if(!isIntersection) {
            // The crossing just added may be the start point. Adding the head first would bury it
            // and the closure would be missed.
            if(isFinished()) {
                return true;
            }
            output.Add(edgeB.second);
        }
        ++indexB;
        return false;
    }
    if(bSide == 1) {
        // B enters A.
        output.Add(x);
        BObjAssert(inside != IN_BoundaryOfB);
        ++indexA;
        inside = IN_BoundaryOfB;
        if(!isIntersection) {
            if(isFinished()) {
                return true;
            }
            output.Add(edgeA.second);
        }
        return false;
    }
    // The edges overlap along one line.
    const CFloatVector da = DirectionOf(edgeA);
    const CFloatVector db = DirectionOf(edgeB);
    BObjAssert(AreParallel(da, db));
    if(DotProduct(da, db) < 0) {
        return processOppositeOverlap();
    }
    // The overlap ends for both edges at once, so both move on, and the next pair of sides must
    // show which boundary is inner.
    if(IsSamePoint(edgeA.second, edgeB.second)) {
        output.Add(edgeA.second);
        ++indexA;
        ++indexB;
        inside = IN_Unknown;
        return false;
    }
    // The edge whose head is nearer to x ends first and turns left into the other polygon, so its
    // boundary becomes the inner one. With A from 0 to 4, B from 1 to 3 and x = 2, the squares are
    // 4 and 1: the intersection takes 3, the union 4. Squares keep the order without roots.
    const double toHeadA = GetDistance(x, edgeA.second).GetSquared();
    const double toHeadB = GetDistance(x, edgeB.second).GetSquared();
    BObjAssert(std::min(toHeadA, toHeadB) > Tolerance * Tolerance * Tolerance * Tolerance);
    if(toHeadA >= toHeadB) {
        output.Add(isIntersection ? edgeB.second : edgeA.second);
        inside = IN_BoundaryOfB;
    } else {
        output.Add(isIntersection ? edgeA.second : edgeB.second);
        inside = IN_BoundaryOfA;
    }
    ++indexA;
    ++indexB;
    return false;
}

// Sorts the contact by which ends lie at x. The order of the cases matters: the tests for a single
// tail or head rely on the shared ends having been handled before them.
bool CConvexPolygonIntersector::processVertex(const CFPoint& x, bool ea1, bool ea2, bool eb1, bool eb2)
{
    const CFloatVector da = DirectionOf(edgeA);
    const CFloatVector db = DirectionOf(edgeB);
    if((ea1 && eb2) || (ea2 && eb1)) {
        // The tail of one edge is the head of the other.
        inside = IN_Unknown;
        if(!AreParallel(da, db)) {
            output.Add(x);
        }
        // The edge whose head is at x is used up. After it moves on, both tails lie at x and
        // processCommonTail decides.
        if(ea2) {
            ++indexA;
        } else {
            ++indexB;
        }
        return false;
    }
    // Positive when B's edge points to the left of A's edge, negative when it points to the right.
    const double theta = GetSignedAngle(da, db);
    if(ea2 && eb2) {
        // Both heads.
        BObjAssert(!AreCodirectional(da, db));
        // If the next side of one polygon continues the other's edge in the same direction, x is a
        // middle point of a straight side of the union and is left out.
        const bool sidesMerge = !isIntersection
            && (AreCodirectional(DirectionOf(sideOfB(indexB + 1)), da)
                || AreCodirectional(DirectionOf(sideOfA(indexA + 1)), db));
        if(!sidesMerge) {
            output.Add(x);
        }
        ++indexA;
        ++indexB;
        inside = IN_Unknown;
        return false;
    }
    if(ea1 && eb1) {
        return processCommonTail(theta);
    }
    BObjAssert(!AreParallel(da, db));
    if(ea1 || eb1) {
        // The tail of exactly one edge.
        if(!isIntersection) {
            // The union has a corner here only if the edge that starts at x leaves the other
            // polygon: A's edge does so when B's lies to its left, B's edge when theta is
            // negative. A point equal to the last one is not added twice.
            if((output.IsEmpty() || !IsSamePoint(x, output.Last())) && ((ea1 && theta > 0) || (eb1 && theta < 0))) {
                output.Add(x);
            }
            if(isFinished()) {
                return true;
            }
        }
        const double s = sideTestOfEdgeA().GetLine().GetSignedDistance(edgeB.second);
        BObjAssert(std::fabs(s) > Tolerance);
        // B's head to the right of A's edge means that B runs outside, so A's boundary is the
        // inner one and B moves; otherwise the roles are swapped.
        if(s <= 0) {
            inside = IN_BoundaryOfA;
            advanceB();
        } else {
            inside = IN_BoundaryOfB;
            advanceA();
        }
        return false;
    }
    // The head of exactly one edge.
    if(isIntersection || (ea2 && theta < 0) || (eb2 && theta > 0)) {
        output.Add(x);
    }
    if(ea2) {
        ++indexA;
    } else {
        ++indexB;
    }
    // At the next step x is the tail of the new edge, and the rules for tails then set the inner
    // boundary.
    inside = IN_Unknown;
    return false;
}

// Compares the two corners at the shared vertex. The angle pi - alpha is A's interior angle and pi
// - beta is B's. For a square corner of A, alpha is 90°, so an edge of B at theta = 45° runs
// inside A and B's boundary is the inner one.
bool CConvexPolygonIntersector::processCommonTail(double theta)
{
    constexpr double pi = std::numbers::pi;
    const CFloatVector da = DirectionOf(edgeA);
    const CFloatVector db = DirectionOf(edgeB);
    const CFloatVector previousA = DirectionOf(sideOfA(indexA - 1));
    const CFloatVector previousB = DirectionOf(sideOfB(indexB - 1));
    const double alpha = GetSignedAngle(previousA, da);
    const double beta = GetSignedAngle(previousB, db);
    // Holds because every vertex of a canonical polygon is a strict left turn.
    BObjAssert(alpha > 0 && alpha < pi && beta > 0 && beta < pi);
    if(theta > 0 && theta < pi - alpha) {
        inside = IN_BoundaryOfB;
        advanceA();
    } else if(theta < 0 && -theta < pi - beta) {
        inside = IN_BoundaryOfA;
        advanceB();
    } else if(AreParallel(previousB, da) && !AreCodirectional(previousB, da)) {
        inside = IN_BoundaryOfA;
        advanceB();
    } else if(!AreParallel(previousA, db) || AreCodirectional(previousA, db)) {
        // No order of the two boundaries follows from this vertex, so the containment tests take
        // over.
        stop = true;
    } else {
        inside = IN_BoundaryOfB;
        advanceA();
    }
    return false;
}

bool CConvexPolygonIntersector::processOppositeOverlap()
{
    // With stop unset, walk() returns true and Intersect() does not try the containment tests.
    if(isIntersection) {
        // The polygons lie on opposite sides of the shared line.
        return true;
    }
    // No outline yet, so this starts it: in a union, naming one polygon in inside makes the
    // advance of the other add its head as the first point.
    if(output.IsEmpty()) {
        if(!IsSamePoint(edgeB.first, edgeA.second)) {
            inside = IN_BoundaryOfB;
            advanceA();
        } else {
            inside = IN_BoundaryOfA;
            advanceB();
        }
        return false;
    }
    const CFPoint last = output.Last();
    const bool tailAIsLast = IsSamePoint(edgeA.first, last);
    const bool tailBIsLast = IsSamePoint(edgeB.first, last);
    // The outline would leave along both edges from the same point, so the walk is given up and
    // Union() goes on to the containment tests.
    if(tailAIsLast && tailBIsLast) {
        stop = true;
        return true;
    }
    // The outline arrived along A. The rest of A's edge borders B, so the outline passes to B's
    // head and follows B from there; the next case mirrors this.
    if(tailAIsLast) {
        BObjAssert(!IsSamePoint(edgeA.first, edgeB.second));
        inside = IN_BoundaryOfA;
        advanceB();
        return false;
    }
    if(tailBIsLast) {
        BObjAssert(!IsSamePoint(edgeA.second, edgeB.first));
        inside = IN_BoundaryOfB;
        advanceA();
        return false;
    }
    BObj::GenerateInternalError(__FILE__, __LINE__);
}

} // namespace Zentrope::Geometry
