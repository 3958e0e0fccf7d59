// The text object of the FAST text detector ("Image.Analysis.FASTTextObject"):
// a box quadrangle (the object's geometry), a line quadrangle whose sides
// give the base, top and middle lines, and a confidence. The centre polyline
// is derived from the box quadrangle.
#pragma once
#include "detectedobjects/QuadrangleTextObject.h"

namespace Image {

inline constexpr const char16_t* FASTTextObjectClassName = u"Image.Analysis.FASTTextObject";

class CFASTTextObject : public CQuadrangleTextObject {
public:
    // Both quadrangles with four corners at (0, 0), confidence 0 (for loading).
    CFASTTextObject() = default;

    const CQuadrangle& GetLineQuadrangle() const { return lineQuadrangle; }

    BObj::CPtr<IDetectedObject> Clone() const override;
    // Empties every derived value, the centre polyline included, and brings
    // both quadrangles to normal order.
    void ResetCache() override;
    // Version 0; the confidence as a plain double; the box quadrangle, then
    // the line quadrangle as point lists. No cache reset.
    void Serialize(BObj::CArchive& archive) override;

protected:
    const CQuadrangle& GetTextLinesQuadrangle() const override { return lineQuadrangle; }
    // Two points: of the segments joining the middles of sides 3 and 1 and of
    // sides 0 and 2 of the box, the longer (the first on a tie), its ends
    // rounded half away from zero.
    void CalculateCenterPolyline() const override;
    void CalculateFloatCenterPolyline() const override;
    // Both quadrangles are mapped corner by corner and normalised.
    void ConvertGeometry(const ICoordinatesConverter* converter, bool flag) override;

private:
    friend BObj::CPtr<CFASTTextObject> CreateFASTTextObject(const Zentrope::Geometry::CPolygon&,
        const Zentrope::Geometry::CPolygon&, double);

    CQuadrangle lineQuadrangle;
};

// The detector's way to make a FAST text object: both quadrangles must have
// exactly four corners (internal error otherwise), in any order; they are
// brought to normal order.
BObj::CPtr<CFASTTextObject> CreateFASTTextObject(const Zentrope::Geometry::CPolygon& boxQuadrangle,
    const Zentrope::Geometry::CPolygon& lineQuadrangle, double confidence);

} // namespace Image
