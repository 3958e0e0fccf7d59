// Integer and double polygons and polylines.
//
// The point list of each lives in a shared, reference-counted body that a
// holder copies only when it changes it (copy on write); a body keeps up to
// four points inline, so a quadrangle needs one allocation. Each holder
// caches its bounding rectangle; every change clears the cache.
//
// Reference counts are plain integers: a polygon and the copies that share
// its body stay on one thread.
#pragma once
#include "geometry/FPoint.h"
#include "geometry/Segment.h"
#include "brioobj/Errors.h"
#include "brioobj/FastArray.h"
#include "brioobj/Object.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"
#include <initializer_list>

namespace Zentrope::Geometry {

// Selects the convex-hull constructor: CPolygon(ConvexHull, points, count).
enum TConvexHull { ConvexHull };

namespace PolygonDetail {

// The shared point list; `TOwner` keeps the bodies of the four holder
// classes distinct types.
template<class TPoint, class TOwner>
class CPointsBody : public BObj::CFastObject, public BObj::CFastArray<TPoint, 4> {
};

// Bounds of a point list: integer ones with exclusive right and bottom
// (max + 1), double ones with the largest coordinates; (0, 0, 0, 0) when empty.
BObj::CRect ComputeBounds(const BObj::CFastArray<BObj::CPoint, 4>& points) noexcept;
CFloatRect ComputeBounds(const BObj::CFastArray<CFPoint, 4>& points) noexcept;

// The part common to the four holders: the body, the cached bounds and the
// flag telling whether they are valid.
template<class TPoint, class TRect, class TOwner>
class CPointsHolder {
public:
    using CBody = CPointsBody<TPoint, TOwner>;
    using CPoints = BObj::CFastArray<TPoint, 4>;

    // Copies share the body; there is no move, so a holder always has a body.
    CPointsHolder(const CPointsHolder&) = default;
    CPointsHolder& operator=(const CPointsHolder&) = default;
    ~CPointsHolder() = default;

    int GetCount() const { return body->Size(); }
    bool IsEmpty() const { return body->IsEmpty(); }
    // An index outside 0 .. count-1 is an internal error.
    const TPoint& GetPoint(int index) const { return (*body)[index]; }
    const CPoints& GetPoints() const { return *body; }

    // The body for modification: returned as it is when this holder is its
    // only owner, else replaced by a private copy first. The bounds cache is
    // not touched: a caller that changes points clears it first
    // (InvalidateBoundingRect).
    CBody& CopyOnWrite()
    {
        CBody& current = *body;
        if(current.RefCount() == 1) {
            return current;
        }
        BObj::CPtr<CBody> copy(new CBody);
        if(current.Size() > 4) {
            copy->SetBufferSize(current.Size());
        }
        copy->Add(current.GetPtr(), current.Size());
        body = copy;
        return *body;
    }
    void InvalidateBoundingRect() noexcept { boundsValid = false; }
    bool IsBoundingRectValid() const noexcept { return boundsValid; }

protected:
    explicit CPointsHolder(bool boundsAreValid) : body(new CBody), boundsValid(boundsAreValid) {}
    CPointsHolder(const TPoint* points, int count) : CPointsHolder(false)
    {
        BObjAssert(count >= 0);
        body->Add(points, count);
    }

    const TRect& cachedBounds() const
    {
        if(!boundsValid) {
            bounds = ComputeBounds(*body);
            boundsValid = true;
        }
        return bounds;
    }
    void setBounds(const TRect& rect, bool valid) const noexcept
    {
        bounds = rect;
        boundsValid = valid;
    }
    // Clears the bounds flag and returns the private body.
    CBody& modify()
    {
        boundsValid = false;
        return CopyOnWrite();
    }

    BObj::CPtr<CBody> body;
    mutable TRect bounds;
    mutable bool boundsValid;
};

} // namespace PolygonDetail

class CPolyline;

// A closed polygon of integer vertices; side i runs from vertex i to vertex
// (i + 1) mod n.
class CPolygon : public PolygonDetail::CPointsHolder<BObj::CPoint, BObj::CRect, CPolygon> {
public:
    // Empty, with valid bounds (0, 0, 0, 0). Inline, so that value types
    // holding a polygon can be made where only the headers are at hand.
    CPolygon() : CPointsHolder(true) {}
    // The pixel corners of the rectangle: (left, top), (right-1, top),
    // (right-1, bottom-1), (left, bottom-1), a corner given once when the
    // width or the height is 1. The rectangle becomes the valid bounds.
    explicit CPolygon(const BObj::CRect& rect);
    // The points in the given order.
    CPolygon(const BObj::CPoint* points, int count);
    // The polyline's points; its cached bounds are taken over.
    explicit CPolygon(const CPolyline& polyline);
    // The convex hull of the points in canonical form: strictly convex,
    // vertex 0 the least in the order y then x, counterclockwise in a y-up
    // frame. Exact integer arithmetic; no points give the empty polygon.
    CPolygon(TConvexHull, const BObj::CPoint* points, int count);

    // (min x, min y, max x + 1, max y + 1), cached.
    BObj::CRect GetBoundingRect() const { return cachedBounds(); }
    // 0 below three vertices; the shoelace sum in 64-bit integers.
    double GetArea() const;
    CSegment GetSide(int index) const;
    void Offset(int dx, int dy);
    // Rotates every vertex about the centre by the angle in radians, rounding
    // half away from zero.
    void Rotate(double angle, const BObj::CPoint& center);
    void Add(const BObj::CPoint& point);
    // The ray test: whether the point lies inside this simple polygon, by the
    // crossing number with half-open sides (IsPointInPolygon of the point
    // arrays); a point on the border is inside where the crossing through it
    // is the one that counts.
    bool Contains(const BObj::CPoint& point) const;
    // Vertex i for changing in place (private body, bounds cleared).
    BObj::CPoint& GetMutablePoint(int index);
};

// An open polyline of integer points; segment i runs from point i to point i + 1.
class CPolyline : public PolygonDetail::CPointsHolder<BObj::CPoint, BObj::CRect, CPolyline> {
public:
    // Empty, with valid bounds (0, 0, 0, 0).
    CPolyline();
    CPolyline(const BObj::CPoint* points, int count);
    CPolyline(std::initializer_list<BObj::CPoint> points);
    // The polygon's points; its cached bounds are taken over.
    explicit CPolyline(const CPolygon& polygon);

    BObj::CRect GetBoundingRect() const { return cachedBounds(); }
    // An index outside 0 .. count-2 is an internal error.
    CSegment GetSegment(int index) const;
    void Offset(int dx, int dy);
    void Add(const BObj::CPoint& point);
    // Removes point i; the following points move down.
    void DeleteAt(int index);
    // The points of the now private body for changing in place (bounds cleared).
    CPoints& GetPointsForModification();
};

// A closed polygon of double vertices.
class CFPolygon : public PolygonDetail::CPointsHolder<CFPoint, CFloatRect, CFPolygon> {
public:
    // Empty, with valid bounds (0, 0, 0, 0).
    CFPolygon();
    // (left, top), (right, top), (right, bottom), (left, bottom); the
    // rectangle becomes the valid bounds.
    explicit CFPolygon(const CFloatRect& rect);
    // The polygon's vertices as doubles, in order.
    explicit CFPolygon(const CPolygon& polygon);
    // The convex hull of the points in canonical form (tolerance 1e-8); no
    // points give the empty polygon.
    CFPolygon(const CFPoint* points, int count);
    static CFPolygon FromPolygon(CPolygon polygon);
    // The points in the given order, not reordered.
    static CFPolygon FromPoints(const CFPoint* points, int count);

    // (min x, min y, max x, max y), cached.
    const CFloatRect& GetBoundingRect() const { return cachedBounds(); }
    // The mean of the vertices; (0, 0) for an empty polygon.
    CFPoint GetCenter() const;
    double GetArea() const;
    void Rotate(double angle, const CFPoint& center);
    CFloatSegment GetSide(int index) const;
    // The vertices rounded half away from zero, then their integer hull.
    CPolygon Round() const;
    // The point lies in this canonical convex polygon or on its border.
    bool ContainsPoint(const CFPoint& point) const;

private:
    CFPolygon(const CFPoint* points, int count, bool inGivenOrder);
};

// An open polyline of double points.
class CFPolyline : public PolygonDetail::CPointsHolder<CFPoint, CFloatRect, CFPolyline> {
public:
    CFPolyline();
    // The polyline's points as doubles, in order.
    explicit CFPolyline(const CPolyline& polyline);

    const CFloatRect& GetBoundingRect() const { return cachedBounds(); }
};

} // namespace Zentrope::Geometry
