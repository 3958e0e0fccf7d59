// Detected objects: what the text detectors find. An object stores a
// quadrangle in image coordinates and a confidence; everything else a
// consumer asks of it (region, bounding rectangle, double corners and, for
// text, polygon, centre polyline, base, top and middle lines, direction) is
// derived on first request and cached until the geometry changes
// (ConvertCoordinates). The detectors return their objects in the collection
// "Image.Analysis.DetectedObjects".
//
// Getters write caches: one object serves one thread at a time, and the
// values they return share point bodies with the cache, so they stay on the
// thread that read them.
#pragma once
#include "geometry/Polygon.h"
#include "geometry/Segment.h"
#include "image/CoordinatesConverter.h"
#include "image/Region.h"
#include "brioobj/Array.h"
#include "brioobj/Ptr.h"
#include "brioobj/Rect.h"
#include <optional>

namespace Image {

inline constexpr const char16_t* DetectedObjectsClassName = u"Image.Analysis.DetectedObjects";

// The indexed array of borrowed items.
template<class T>
class IArray : public virtual BObj::IObject {
public:
    virtual int GetSize() const = 0;
    // Item `index` as a borrowed pointer (null items are null); an index
    // outside 0 .. size - 1 is an internal error.
    virtual T* GetAt(int index) const = 0;
};

// One detected object.
class IDetectedObject : public virtual BObj::IObject {
public:
    // The image module's region covering the quadrangle; may be null.
    virtual BObj::CPtr<IRegion> GetRegion() const = 0;
    // (min x, min y, max x + 1, max y + 1) of the four corners.
    virtual BObj::CRect GetBoundingRect() const = 0;
    virtual Zentrope::Geometry::CFPolygon GetFloatQuadrangle() const = 0;
    // Four corners in normal order: corner 0 has the least x + y (ties: the
    // least y), the others follow by increasing angle around the centre
    // (top-left, top-right, bottom-right, bottom-left for an upright box).
    virtual Zentrope::Geometry::CPolygon GetQuadrangle() const = 0;
    virtual double GetConfidence() const = 0;
    // Maps the stored geometry through the converter's point mapping
    // (ConvertPoint with the flag), then drops every cached value.
    virtual void ConvertCoordinates(const ICoordinatesConverter* converter, bool flag) = 0;
    // A new object of the same class holding copies of the stored data.
    virtual BObj::CPtr<IDetectedObject> Clone() const = 0;
};

// A detected text object. Extra shapes 1 and 2 are slots no object of this
// system fills: they stay empty.
class IDetectedTextObject : public virtual IDetectedObject {
public:
    virtual Zentrope::Geometry::CFPolygon GetFloatPolygon() const = 0;
    virtual Zentrope::Geometry::CPolygon GetPolygon() const = 0;
    virtual std::optional<Zentrope::Geometry::CFPolygon> GetFloatExtraShape1() const = 0;
    virtual std::optional<Zentrope::Geometry::CPolygon> GetExtraShape1() const = 0;
    virtual std::optional<Zentrope::Geometry::CFPolygon> GetFloatExtraShape2() const = 0;
    virtual std::optional<Zentrope::Geometry::CPolygon> GetExtraShape2() const = 0;
    virtual std::optional<Zentrope::Geometry::CFPolyline> GetFloatCenterPolyline() const = 0;
    virtual std::optional<Zentrope::Geometry::CPolyline> GetCenterPolyline() const = 0;
    virtual Zentrope::Geometry::CFloatSegment GetFloatBaseLine() const = 0;
    virtual Zentrope::Geometry::CSegment GetBaseLine() const = 0;
    virtual Zentrope::Geometry::CFloatSegment GetFloatTopLine() const = 0;
    virtual Zentrope::Geometry::CSegment GetTopLine() const = 0;
    virtual Zentrope::Geometry::CFloatSegment GetFloatMiddleLine() const = 0;
    virtual Zentrope::Geometry::CSegment GetMiddleLine() const = 0;
    // Whether the text runs vertically; empty when the centre polyline has
    // fewer than two points.
    virtual std::optional<bool> IsVertical() const = 0;
};

using CDetectedObjectArray = BObj::CArray<BObj::CPtr<IDetectedObject>>;

// A collection of detected objects; it holds one reference per item, items
// may be null.
class IDetectedObjects : public IArray<IDetectedObject> {
public:
    // Appends the object (null is accepted).
    virtual void Add(IDetectedObject* object) = 0;
    // Releases item `index` and moves the following items down; an index
    // outside the array is an internal error.
    virtual void DeleteAt(int index) = 0;
    // ConvertCoordinates on every item that is not null, first to last.
    virtual void ConvertCoordinates(const ICoordinatesConverter* converter, bool flag) = 0;
    // A new collection of clones of the items (nulls stay null).
    virtual BObj::CPtr<IDetectedObjects> Clone() const = 0;
    virtual const CDetectedObjectArray& GetObjectArray() const = 0;
    // The same array, for removing, reordering or replacing items in place.
    virtual CDetectedObjectArray& GetObjectArrayForUpdate() = 0;
};

// A new, empty "Image.Analysis.DetectedObjects" collection.
BObj::CPtr<IDetectedObjects> CreateDetectedObjects();

} // namespace Image
