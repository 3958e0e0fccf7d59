// The text object of the CRAFT detector ("Image.Analysis.CRAFTTextObject"):
// a quadrangle, the polyline through the middle of the text and a
// confidence. Base, top and middle lines come from the quadrangle's sides;
// the direction from the polyline's ends.
#pragma once
#include "detectedobjects/QuadrangleTextObject.h"

namespace Image {

inline constexpr const char16_t* CRAFTTextObjectClassName = u"Image.Analysis.CRAFTTextObject";

class CCRAFTTextObject : public CQuadrangleTextObject {
public:
    // Four corners at (0, 0), no polyline points, confidence 0 (for loading).
    CCRAFTTextObject();

    BObj::CPtr<IDetectedObject> Clone() const override;
    // Keeps the stored data and brings the quadrangle to normal order.
    void ResetCache() override;
    // Version 0; the confidence as an optional double; the quadrangle and the
    // centre polyline as point lists; then ResetCache (after storing too).
    void Serialize(BObj::CArchive& archive) override;

protected:
    const CQuadrangle& GetTextLinesQuadrangle() const override { return storedQuadrangle(); }
    // The polyline is stored: computing it is an internal error.
    void CalculateCenterPolyline() const override;
    void CalculateFloatCenterPolyline() const override;
    // The quadrangle's corners are mapped and normalised; the polyline's
    // points are mapped in place, in order.
    void ConvertGeometry(const ICoordinatesConverter* converter, bool flag) override;

private:
    friend BObj::CPtr<CCRAFTTextObject> CreateCRAFTTextObject(const Zentrope::Geometry::CPolygon&,
        const Zentrope::Geometry::CPolyline&, double);

    Zentrope::Geometry::CPolyline& storedCenterPolyline();
};

// The detector's way to make a CRAFT text object: the quadrangle (exactly
// four corners, any order; internal error otherwise) and the centre polyline
// are taken as they are (sharing their point bodies), the quadrangle brought
// to normal order.
BObj::CPtr<CCRAFTTextObject> CreateCRAFTTextObject(const Zentrope::Geometry::CPolygon& quadrangle,
    const Zentrope::Geometry::CPolyline& centerPolyline, double confidence);

} // namespace Image
