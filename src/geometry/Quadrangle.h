// Quadrangles: integer polygons of exactly four corners, their canonical
// corner order and convexity, and their mapping through coordinates
// converters.
#pragma once
#include "geometry/Polygon.h"
#include "brioobj/Errors.h"
#include "brioobj/Object.h"
#include "image/CoordinatesConverter.h"
#include <initializer_list>

namespace Zentrope::Geometry {

// Puts the four corners in the order of increasing angle around their mean
// (measured from the direction (1, 0) with GetSignedAngle), starting at the
// corner with the least x + y (ties: the least y): top-left, top-right,
// bottom-right, bottom-left in image coordinates. False, with the corners
// unchanged, when a corner lies at the mean; otherwise whether the result is
// convex. A polygon without four corners is an internal error.
bool NormalizeQuadrangle(CPolygon& quadrangle);
// Whether the four corners in their order make a convex quadrangle turning
// like the normalised order; coinciding opposite corners give false.
bool IsConvexQuadrangle(const CPolygon& quadrangle);

} // namespace Zentrope::Geometry

namespace Image {

// An object that gives the four corners of a quadrangle by index (0 to 3).
class IQuadrangleCornerSource : public virtual BObj::IObject {
public:
    virtual void GetCorner(int index, BObj::CPoint& corner) const = 0;
};

// A polygon of exactly four integer corners.
class CQuadrangle : public Zentrope::Geometry::CPolygon {
public:
    // Four corners at (0, 0).
    CQuadrangle() : CPolygon(fourZeroCorners, 4) {}
    // Exactly four corners (internal error otherwise), in the list's order,
    // normalised when the flag is set (the normalisation's answer is dropped).
    CQuadrangle(std::initializer_list<BObj::CPoint> corners, bool normalize) :
        CPolygon(corners.begin(), static_cast<int>(corners.size()))
    {
        BObjAssert(corners.size() == 4);
        if(normalize) {
            Normalize();
        }
    }

    // Corner i is what the source gives for index i; a missing source is an
    // internal error.
    static void FromCornerSource(CQuadrangle& result, const IQuadrangleCornerSource* source);
    // A copy of the quadrangle (sharing its body) whose corners, when a
    // converter is given, are each mapped in place by the converter with the
    // flag, then normalised when `normalize` is set.
    static void ConvertByConverter(CQuadrangle& result, const CQuadrangle& quadrangle,
        const ICoordinatesConverter* converter, bool normalize, bool converterFlag);
    // The same with the converter's way back.
    static void ConvertBackByConverter(CQuadrangle& result, const CQuadrangle& quadrangle,
        const ICoordinatesConverter* converter, bool normalize, bool converterFlag);

    bool Normalize() { return Zentrope::Geometry::NormalizeQuadrangle(*this); }
    bool IsConvex() const { return Zentrope::Geometry::IsConvexQuadrangle(*this); }

    // A quadrangle keeps its four corners.
    void Add(const BObj::CPoint& point) = delete;

private:
    static constexpr BObj::CPoint fourZeroCorners[4] = {};
};

} // namespace Image
