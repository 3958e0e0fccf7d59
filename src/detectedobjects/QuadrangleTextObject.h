// The calculators that the CRAFT and the FAST text objects share: both keep
// their geometry in a quadrangle and take their text lines from the sides of
// one (the text-lines quadrangle Q).
#pragma once
#include "detectedobjects/DetectedObjectBase.h"

namespace Image {

// The polygon as a quadrangle sharing its point body; anything but four
// corners is an internal error.
CQuadrangle ToQuadrangle(const Zentrope::Geometry::CPolygon& polygon);
// The middle of side i (from corner i to corner i + 1 mod 4).
CFPoint MiddleOfSide(const CQuadrangle& quadrangle, int side);
// Both coordinates rounded half away from zero.
BObj::CPoint RoundPoint(const CFPoint& point);
// A copy with a point body of its own.
Zentrope::Geometry::CPolygon FreshCopy(const Zentrope::Geometry::CPolygon& polygon);

class CQuadrangleTextObject : public CDetectedTextObjectBase {
protected:
    // Four corners at (0, 0), confidence 0.
    CQuadrangleTextObject();

    // Q: the quadrangle whose sides give the base, top and middle lines.
    virtual const CQuadrangle& GetTextLinesQuadrangle() const = 0;

    // The image module's region of the quadrangle's polygon.
    void CalculateRegion() const override;
    void CalculateBoundingRect() const override;
    void CalculateFloatQuadrangle() const override;
    // Stored data: asking to compute them is an internal error.
    void CalculateQuadrangle() const override;
    void CalculateConfidence() const override;
    void CalculatePolygon() const override;
    void CalculateFloatPolygon() const override;
    // Vertical text: side 3 of Q, else side 2.
    void CalculateBaseLine() const override;
    void CalculateFloatBaseLine() const override;
    // Vertical text: side 1 of Q, else side 0.
    void CalculateTopLine() const override;
    void CalculateFloatTopLine() const override;
    // Vertical text: from the middle of side 0 to that of side 2 of Q, else
    // from the middle of side 3 to that of side 1.
    void CalculateFloatMiddleLine() const override;
    // The float middle line rounded half away from zero.
    void CalculateMiddleLine() const override;
    // From the centre polyline's first and last points: vertical when the
    // horizontal extent is strictly below the vertical one; empty below two points.
    void CalculateVertical() const override;

    const CQuadrangle& storedQuadrangle() const { return RequiredValue(quadrangle); }
    CQuadrangle& storedQuadrangle();
    bool isVerticalText() const;
};

} // namespace Image
