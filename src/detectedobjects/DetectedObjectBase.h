// The two abstract bases that implement the caching protocol of detected
// objects, and the archive records the text objects share.
//
// A getter calls its calculator while its cached value is absent; a required
// property still absent afterwards is an internal error. Optional text
// properties return their optional as the calculator left it (an empty one
// is asked for again next time), except IsVertical, which is computed once
// per reset even when it stays empty.
#pragma once
#include "detectedobjects/DetectedObjects.h"
#include "geometry/Quadrangle.h"
#include "brioobj/Archive.h"
#include "brioobj/Errors.h"

namespace Image {

// The value of a cached property that must be present (internal error otherwise).
template<class T>
const T& RequiredValue(const std::optional<T>& value)
{
    BObjAssert(value.has_value());
    return *value;
}

// Caches the properties of IDetectedObject. The quadrangle and the
// confidence are where the concrete classes keep their stored data.
class CDetectedObjectBase : public virtual IDetectedObject {
public:
    BObj::CPtr<IRegion> GetRegion() const override;
    BObj::CRect GetBoundingRect() const override;
    Zentrope::Geometry::CFPolygon GetFloatQuadrangle() const override;
    Zentrope::Geometry::CPolygon GetQuadrangle() const override;
    double GetConfidence() const override;
    // ConvertGeometry, then ResetCache.
    void ConvertCoordinates(const ICoordinatesConverter* converter, bool flag) override;

    // Empties the derived values (the stored data stay).
    virtual void ResetCache() = 0;

protected:
    virtual void CalculateRegion() const = 0;
    virtual void CalculateBoundingRect() const = 0;
    virtual void CalculateFloatQuadrangle() const = 0;
    virtual void CalculateQuadrangle() const = 0;
    virtual void CalculateConfidence() const = 0;
    // Maps the stored geometry through the converter.
    virtual void ConvertGeometry(const ICoordinatesConverter* converter, bool flag) = 0;

    // Releases the region and empties the rectangle and the float quadrangle.
    void resetObjectCache();

    mutable BObj::CPtr<IRegion> region;
    mutable std::optional<BObj::CRect> boundingRect;
    mutable std::optional<Zentrope::Geometry::CFPolygon> floatQuadrangle;
    mutable std::optional<CQuadrangle> quadrangle;
    mutable std::optional<double> confidence = -1.0;
};

// Caches the fifteen text properties on top of CDetectedObjectBase.
class CDetectedTextObjectBase : public IDetectedTextObject, public CDetectedObjectBase {
public:
    Zentrope::Geometry::CFPolygon GetFloatPolygon() const override;
    Zentrope::Geometry::CPolygon GetPolygon() const override;
    std::optional<Zentrope::Geometry::CFPolygon> GetFloatExtraShape1() const override;
    std::optional<Zentrope::Geometry::CPolygon> GetExtraShape1() const override;
    std::optional<Zentrope::Geometry::CFPolygon> GetFloatExtraShape2() const override;
    std::optional<Zentrope::Geometry::CPolygon> GetExtraShape2() const override;
    std::optional<Zentrope::Geometry::CFPolyline> GetFloatCenterPolyline() const override;
    std::optional<Zentrope::Geometry::CPolyline> GetCenterPolyline() const override;
    Zentrope::Geometry::CFloatSegment GetFloatBaseLine() const override;
    Zentrope::Geometry::CSegment GetBaseLine() const override;
    Zentrope::Geometry::CFloatSegment GetFloatTopLine() const override;
    Zentrope::Geometry::CSegment GetTopLine() const override;
    Zentrope::Geometry::CFloatSegment GetFloatMiddleLine() const override;
    Zentrope::Geometry::CSegment GetMiddleLine() const override;
    std::optional<bool> IsVertical() const override;

protected:
    virtual void CalculateFloatPolygon() const = 0;
    virtual void CalculatePolygon() const = 0;
    // Extra shapes and centre polylines: the base leaves them empty.
    virtual void CalculateFloatExtraShape1() const {}
    virtual void CalculateExtraShape1() const {}
    virtual void CalculateFloatExtraShape2() const {}
    virtual void CalculateExtraShape2() const {}
    virtual void CalculateFloatCenterPolyline() const {}
    virtual void CalculateCenterPolyline() const {}
    virtual void CalculateFloatBaseLine() const = 0;
    virtual void CalculateBaseLine() const = 0;
    virtual void CalculateFloatTopLine() const = 0;
    virtual void CalculateTopLine() const = 0;
    virtual void CalculateFloatMiddleLine() const = 0;
    virtual void CalculateMiddleLine() const = 0;
    // Sets `vertical` or leaves it empty; the getter marks it calculated.
    virtual void CalculateVertical() const = 0;

    // Empties every text property but the centre polyline (which one of the
    // concrete objects stores) and the object's derived values.
    void resetTextCache();

    mutable std::optional<Zentrope::Geometry::CFPolygon> floatPolygon;
    mutable std::optional<Zentrope::Geometry::CPolygon> polygon;
    mutable std::optional<Zentrope::Geometry::CFPolygon> floatExtraShape1;
    mutable std::optional<Zentrope::Geometry::CPolygon> extraShape1;
    mutable std::optional<Zentrope::Geometry::CFPolygon> floatExtraShape2;
    mutable std::optional<Zentrope::Geometry::CPolygon> extraShape2;
    mutable std::optional<Zentrope::Geometry::CFPolyline> floatCenterPolyline;
    mutable std::optional<Zentrope::Geometry::CPolyline> centerPolyline;
    mutable std::optional<Zentrope::Geometry::CFloatSegment> floatBaseLine;
    mutable std::optional<Zentrope::Geometry::CSegment> baseLine;
    mutable std::optional<Zentrope::Geometry::CFloatSegment> floatTopLine;
    mutable std::optional<Zentrope::Geometry::CSegment> topLine;
    mutable std::optional<Zentrope::Geometry::CFloatSegment> floatMiddleLine;
    mutable std::optional<Zentrope::Geometry::CSegment> middleLine;
    mutable std::optional<bool> vertical;
    mutable bool isVerticalCalculated = false;
};

namespace DetectedObjectArchive {

// Version 0, a byte 1 (empty) or 0 (a value follows), then the 8-byte value.
// Loading: any other byte is ERR_BAD_ARCHIVE.
void SerializeOptionalDouble(BObj::CArchive& archive, std::optional<double>& value);
// An int32 count, then each point as int32 x, int32 y. Storing and loading
// alike first make the point body private and mark the cached bounds
// invalid. Loading: a negative count, or more points than the archive can
// still hold, is ERR_BAD_ARCHIVE.
void SerializePointList(BObj::CArchive& archive, Zentrope::Geometry::CPolygon& points);
void SerializePointList(BObj::CArchive& archive, Zentrope::Geometry::CPolyline& points);
// A point list that must hold a quadrangle: loading four corners is
// required (ERR_BAD_ARCHIVE otherwise).
void SerializeQuadrangle(BObj::CArchive& archive, CQuadrangle& quadrangle);

} // namespace DetectedObjectArchive

} // namespace Image
