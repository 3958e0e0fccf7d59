/*
 * Holds one detected text as a box quadrangle, a line quadrangle and a confidence, and derives the
 * centre polyline from the box when asked. Creation, cloning and conversion all end in ResetCache,
 * which drops derived values and puts both quadrangles in normal order; the side numbers used for
 * the centre polyline rely on that order.
 */
#include "textdetect/FASTTextObject.h"
#include "geometry/Numeric.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"

namespace Image {

using namespace Zentrope::Geometry;

BOBJ_REGISTER_CLASS(CFASTTextObject, FASTTextObjectClassName);

namespace {

double SquaredLength(const CFPoint& a, const CFPoint& b)
{
    return Zentrope::Square(b.x - a.x) + Zentrope::Square(b.y - a.y);
}

void Convert(CQuadrangle& quadrangle, const ICoordinatesConverter* converter, bool flag)
{
    // The result goes to a separate quadrangle so that the source corners stay intact while they
    // are being read.
    CQuadrangle converted;
    CQuadrangle::ConvertByConverter(converted, quadrangle, converter, true, flag);
    quadrangle = converted;
}

} // namespace

BObj::CPtr<CFASTTextObject> CreateFASTTextObject(const CPolygon& boxQuadrangle, const CPolygon& lineQuadrangle,
    double confidence)
{
    BObj::CPtr<CFASTTextObject> object = BObj::CreateObject<CFASTTextObject>(FASTTextObjectClassName);
    BObjAssert(object != nullptr);
    object->quadrangle = ToQuadrangle(boxQuadrangle);
    object->lineQuadrangle = ToQuadrangle(lineQuadrangle);
    object->confidence = confidence;
    // The fields were set directly, so normal order and an empty cache have to be established
    // here.
    object->ResetCache();
    return object;
}

BObj::CPtr<IDetectedObject> CFASTTextObject::Clone() const
{
    return CreateFASTTextObject(FreshCopy(storedQuadrangle()), FreshCopy(lineQuadrangle), RequiredValue(confidence));
}

void CFASTTextObject::ResetCache()
{
    resetTextCache();
    centerPolyline.reset();
    NormalizeQuadrangle(storedQuadrangle());
    NormalizeQuadrangle(lineQuadrangle);
}

void CFASTTextObject::Serialize(BObj::CArchive& archive)
{
    archive.SerializeVersion(0);
    if(archive.IsStoring()) {
        archive << RequiredValue(confidence);
    } else {
        double stored = 0;
        archive >> stored;
        confidence = stored;
    }
    // The box must stay ahead of the line: both are stored alike, and nothing in the data tells
    // them apart.
    DetectedObjectArchive::SerializeQuadrangle(archive, storedQuadrangle());
    DetectedObjectArchive::SerializeQuadrangle(archive, lineQuadrangle);
}

void CFASTTextObject::CalculateCenterPolyline() const
{
    const CQuadrangle& box = storedQuadrangle();
    const CFPoint alongFirst = MiddleOfSide(box, 3);
    const CFPoint alongSecond = MiddleOfSide(box, 1);
    const CFPoint acrossFirst = MiddleOfSide(box, 0);
    const CFPoint acrossSecond = MiddleOfSide(box, 2);
    // Squared lengths order the segments as lengths would, without a root: for a box 100 long and
    // 20 thick, 10000 is compared with 400 and the long axis wins.
    if(SquaredLength(alongFirst, alongSecond) >= SquaredLength(acrossFirst, acrossSecond)) {
        centerPolyline = CPolyline{RoundPoint(alongFirst), RoundPoint(alongSecond)};
    } else {
        centerPolyline = CPolyline{RoundPoint(acrossFirst), RoundPoint(acrossSecond)};
    }
}

void CFASTTextObject::CalculateFloatCenterPolyline() const
{
    const std::optional<CPolyline> polyline = GetCenterPolyline();
    if(polyline.has_value()) {
        // The float polyline is built from the integer one, so its ends carry the same rounding.
        floatCenterPolyline = CFPolyline(*polyline);
    }
}

void CFASTTextObject::ConvertGeometry(const ICoordinatesConverter* converter, bool flag)
{
    Convert(storedQuadrangle(), converter, flag);
    Convert(lineQuadrangle, converter, flag);
    // Mapping can change the corner order and makes the old centre polyline stale, so the reset
    // has to follow both conversions.
    ResetCache();
}

} // namespace Image
