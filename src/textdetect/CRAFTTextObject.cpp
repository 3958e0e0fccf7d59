/*
 * Stores a detected text's quadrangle, centre polyline and confidence, and keeps them consistent
 * through creation, cloning, loading and coordinate mapping. Creation and loading both fill the
 * fields first and then call ResetCache, which puts the stored quadrangle in normal order. The
 * polyline is input here, so its float form is derived from it on request.
 */
#include "textdetect/CRAFTTextObject.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"

namespace Image {

using namespace Zentrope::Geometry;

BOBJ_REGISTER_CLASS(CCRAFTTextObject, CRAFTTextObjectClassName);

BObj::CPtr<CCRAFTTextObject> CreateCRAFTTextObject(const CPolygon& quadrangle, const CPolyline& centerPolyline,
    double confidence)
{
    BObj::CPtr<CCRAFTTextObject> object = BObj::CreateObject<CCRAFTTextObject>(CRAFTTextObjectClassName);
    BObjAssert(object != nullptr);
    object->quadrangle = ToQuadrangle(quadrangle);
    object->centerPolyline = centerPolyline;
    object->confidence = confidence;
    object->ResetCache();
    return object;
}

// An empty polyline rather than an unset one lets Serialize pass storedCenterPolyline on a new
// object.
CCRAFTTextObject::CCRAFTTextObject()
{
    centerPolyline = CPolyline();
}

CPolyline& CCRAFTTextObject::storedCenterPolyline()
{
    BObjAssert(centerPolyline.has_value());
    return *centerPolyline;
}

BObj::CPtr<IDetectedObject> CCRAFTTextObject::Clone() const
{
    const CPolyline& polyline = RequiredValue(centerPolyline);
    // Copying the points gives the clone its own body; the factory would otherwise share it, and
    // ConvertGeometry edits points in place.
    const CPolyline points(polyline.GetPoints().GetPtr(), polyline.GetCount());
    return CreateCRAFTTextObject(FreshCopy(storedQuadrangle()), points, RequiredValue(confidence));
}

void CCRAFTTextObject::ResetCache()
{
    resetTextCache();
    NormalizeQuadrangle(storedQuadrangle());
}

void CCRAFTTextObject::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    DetectedObjectArchive::SerializeOptionalDouble(archive, confidence);
    DetectedObjectArchive::SerializeQuadrangle(archive, storedQuadrangle());
    DetectedObjectArchive::SerializePointList(archive, storedCenterPolyline());
    ResetCache();
}

void CCRAFTTextObject::CalculateCenterPolyline() const
{
    BObj::GenerateInternalErrorHere();
}

void CCRAFTTextObject::CalculateFloatCenterPolyline() const
{
    floatCenterPolyline = CFPolyline(RequiredValue(centerPolyline));
}

void CCRAFTTextObject::ConvertGeometry(const ICoordinatesConverter* converter, bool flag)
{
    CQuadrangle converted;
    CQuadrangle::ConvertByConverter(converted, storedQuadrangle(), converter, true, flag);
    storedQuadrangle() = converted;
    CPolyline& polyline = storedCenterPolyline();
    // A null converter leaves the polyline as it is, although the quadrangle has already gone
    // through its own conversion.
    if(converter == nullptr) {
        return;
    }
    for(BObj::CPoint& point : polyline.GetPointsForModification()) {
        converter->ConvertPoint(&point, flag);
    }
}

} // namespace Image
