/*
 * Computes the properties of detected objects on demand, keeps them until a reset, and archives
 * point lists and optional numbers. The getters are const and fill mutable members through virtual
 * calculators, so concrete classes supply the calculation while the caching rule stays here. A
 * change of the stored geometry must be followed by a reset, or the getters go on returning values
 * of the old one. The three point-list functions share one template and differ in the counts they
 * accept.
 */
#include "detectedobjects/DetectedObjectBase.h"

namespace Image {

using namespace Zentrope::Geometry;

namespace {

// The getter protocol of a required property: compute while absent, then
// the value must be there.
template<class T, class TCalculate>
T Required(const std::optional<T>& value, TCalculate calculate)
{
    // `value` refers to the cached member that calculate fills; a copy would still be empty here.
    if(!value.has_value()) {
        calculate();
    }
    return RequiredValue(value);
}

template<class T, class TCalculate>
std::optional<T> Optional(const std::optional<T>& value, TCalculate calculate)
{
    if(!value.has_value()) {
        calculate();
    }
    return value;
}

} // namespace

BObj::CPtr<IRegion> CDetectedObjectBase::GetRegion() const
{
    // Null means not computed. If the calculator leaves it null, the caller gets null, with no
    // error, and the next call tries again.
    if(region.IsNull()) {
        CalculateRegion();
    }
    return region;
}

BObj::CRect CDetectedObjectBase::GetBoundingRect() const
{
    return Required(boundingRect, [this] { CalculateBoundingRect(); });
}

CFPolygon CDetectedObjectBase::GetFloatQuadrangle() const
{
    return Required(floatQuadrangle, [this] { CalculateFloatQuadrangle(); });
}

CPolygon CDetectedObjectBase::GetQuadrangle() const
{
    return Required(quadrangle, [this] { CalculateQuadrangle(); });
}

double CDetectedObjectBase::GetConfidence() const
{
    // confidence starts at -1, not empty, so the calculator runs only after the value has been
    // emptied.
    return Required(confidence, [this] { CalculateConfidence(); });
}

void CDetectedObjectBase::ConvertCoordinates(const ICoordinatesConverter* converter, bool flag)
{
    // The order matters: a getter called during the conversion may refill the cache from old
    // geometry, and the reset then discards that.
    ConvertGeometry(converter, flag);
    ResetCache();
}

void CDetectedObjectBase::resetObjectCache()
{
    region = nullptr;
    boundingRect.reset();
    floatQuadrangle.reset();
}

CFPolygon CDetectedTextObjectBase::GetFloatPolygon() const
{
    return Required(floatPolygon, [this] { CalculateFloatPolygon(); });
}

CPolygon CDetectedTextObjectBase::GetPolygon() const
{
    return Required(polygon, [this] { CalculatePolygon(); });
}

std::optional<CFPolygon> CDetectedTextObjectBase::GetFloatExtraShape1() const
{
    return Optional(floatExtraShape1, [this] { CalculateFloatExtraShape1(); });
}

std::optional<CPolygon> CDetectedTextObjectBase::GetExtraShape1() const
{
    return Optional(extraShape1, [this] { CalculateExtraShape1(); });
}

std::optional<CFPolygon> CDetectedTextObjectBase::GetFloatExtraShape2() const
{
    return Optional(floatExtraShape2, [this] { CalculateFloatExtraShape2(); });
}

std::optional<CPolygon> CDetectedTextObjectBase::GetExtraShape2() const
{
    return Optional(extraShape2, [this] { CalculateExtraShape2(); });
}

std::optional<CFPolyline> CDetectedTextObjectBase::GetFloatCenterPolyline() const
{
    return Optional(floatCenterPolyline, [this] { CalculateFloatCenterPolyline(); });
}

std::optional<CPolyline> CDetectedTextObjectBase::GetCenterPolyline() const
{
    // A centre polyline once set is returned without calculating, even after resetTextCache, which
    // skips it.
    return Optional(centerPolyline, [this] { CalculateCenterPolyline(); });
}

CFloatSegment CDetectedTextObjectBase::GetFloatBaseLine() const
{
    return Required(floatBaseLine, [this] { CalculateFloatBaseLine(); });
}

CSegment CDetectedTextObjectBase::GetBaseLine() const
{
    return Required(baseLine, [this] { CalculateBaseLine(); });
}

CFloatSegment CDetectedTextObjectBase::GetFloatTopLine() const
{
    return Required(floatTopLine, [this] { CalculateFloatTopLine(); });
}

CSegment CDetectedTextObjectBase::GetTopLine() const
{
    return Required(topLine, [this] { CalculateTopLine(); });
}

CFloatSegment CDetectedTextObjectBase::GetFloatMiddleLine() const
{
    return Required(floatMiddleLine, [this] { CalculateFloatMiddleLine(); });
}

CSegment CDetectedTextObjectBase::GetMiddleLine() const
{
    return Required(middleLine, [this] { CalculateMiddleLine(); });
}

std::optional<bool> CDetectedTextObjectBase::IsVertical() const
{
    // Empty is a valid answer, so a flag tells it from not computed. It is set after the call, so
    // a calculation that throws is repeated.
    if(!isVerticalCalculated) {
        CalculateVertical();
        isVerticalCalculated = true;
    }
    return vertical;
}

void CDetectedTextObjectBase::resetTextCache()
{
    resetObjectCache();
    floatPolygon.reset();
    polygon.reset();
    floatExtraShape1.reset();
    extraShape1.reset();
    floatExtraShape2.reset();
    extraShape2.reset();
    floatCenterPolyline.reset();
    floatBaseLine.reset();
    baseLine.reset();
    floatTopLine.reset();
    topLine.reset();
    floatMiddleLine.reset();
    middleLine.reset();
    vertical.reset();
    // Left true, it would make IsVertical return the emptied value without calculating.
    isVerticalCalculated = false;
}

namespace DetectedObjectArchive {

namespace {

constexpr int PointBytes = 8;

using CPoints = BObj::CFastArray<BObj::CPoint, 4>;

// Loading: the stored points, or ERR_BAD_ARCHIVE before anything is changed.
CPoints ReadPoints(BObj::CArchive& archive)
{
    int count = 0;
    archive >> count;
    // Checked before sizing, so a corrupt count cannot cause a huge allocation: with 80 bytes
    // left, 10 points pass and 11 do not.
    archive.CheckStoredCount(count, PointBytes);
    CPoints points;
    points.SetBufferSize(count);
    points.SetSize(count);
    for(BObj::CPoint& point : points) {
        archive >> point.x >> point.y;
    }
    return points;
}

// Stores the holder's points, or loads them into it when `accept` takes
// the stored points (ERR_BAD_ARCHIVE otherwise, the holder unchanged).
template<class THolder, class TAccept>
void SerializePoints(BObj::CArchive& archive, THolder& holder, TAccept accept)
{
    BObjAssert(archive.IsLoading() || archive.IsStoring());
    if(archive.IsStoring()) {
        // Storing goes through CopyOnWrite as well, which is why the holder cannot be const.
        const CPoints& points = holder.CopyOnWrite();
        holder.InvalidateBoundingRect();
        archive << points.Size();
        for(const BObj::CPoint& point : points) {
            archive << point.x << point.y;
        }
        return;
    }
    CPoints loaded = ReadPoints(archive);
    if(!accept(loaded)) {
        archive.GenerateBadArchive();
    }
    CPoints& points = holder.CopyOnWrite();
    // The points are replaced through a reference, which the holder does not see, so its cached
    // bounds are dropped explicitly.
    holder.InvalidateBoundingRect();
    points = std::move(loaded);
}

bool AnyCount(const CPoints&)
{
    return true;
}

} // namespace

void SerializeOptionalDouble(BObj::CArchive& archive, std::optional<double>& value)
{
    archive.SerializeVersion(0);
    if(archive.IsStoring()) {
        // The byte marks absence: 0.5 is stored as 0 and then the value, an empty optional as 1
        // alone.
        const BObj::BYTE empty = value.has_value() ? 0 : 1;
        archive << empty;
        if(value.has_value()) {
            archive << *value;
        }
        return;
    }
    BObj::BYTE empty = 0;
    archive >> empty;
    if(empty > 1) {
        archive.GenerateBadArchive();
    }
    // No value follows the 1, so reading on would take bytes of the next record.
    if(empty == 1) {
        value.reset();
        return;
    }
    // Read into a local, so a failed read leaves `value` unchanged.
    double stored = 0;
    archive >> stored;
    value = stored;
}

void SerializePointList(BObj::CArchive& archive, CPolygon& points)
{
    SerializePoints(archive, points, AnyCount);
}

void SerializePointList(BObj::CArchive& archive, CPolyline& points)
{
    SerializePoints(archive, points, AnyCount);
}

void SerializeQuadrangle(BObj::CArchive& archive, CQuadrangle& quadrangle)
{
    // The count is tested only on loading, once all points are read: 3 or 5 corners are refused,
    // while storing writes as many as there are.
    SerializePoints(archive, quadrangle, [](const CPoints& corners) { return corners.Size() == 4; });
}

} // namespace DetectedObjectArchive

} // namespace Image
