/*
 * Derives the region, bounds, polygon, text lines and direction of a text object whose geometry is
 * a four-corner quadrangle. The calculators fill cached fields and read their inputs mostly
 * through getters, so one value can draw on another. The base, top and middle lines are taken from
 * sides of the quadrangle that the derived class supplies, and the text direction picks the sides.
 * That direction comes from the centre polyline, so a derived class must not build the polyline
 * from these lines, or the calculation would go round in a circle.
 */
#include "detectedobjects/QuadrangleTextObject.h"
#include "geometry/Line2D.h"
#include "geometry/Numeric.h"
#include "brioobj/Factory.h"
#include <cstdlib>

namespace Image {

using namespace Zentrope::Geometry;

namespace {

CFloatSegment ToFloat(const CSegment& segment)
{
    return CFloatSegment(CFPoint(segment.first), CFPoint(segment.second));
}

} // namespace

CFPoint MiddleOfSide(const CQuadrangle& quadrangle, int side)
{
    const CSegment segment = quadrangle.GetSide(side);
    return Zentrope::MiddlePoint(CFPoint(segment.first), CFPoint(segment.second));
}

BObj::CPoint RoundPoint(const CFPoint& point)
{
    return BObj::CPoint(Zentrope::Round(point.x), Zentrope::Round(point.y));
}

CQuadrangle ToQuadrangle(const CPolygon& polygon)
{
    BObjAssert(polygon.GetCount() == 4);
    CQuadrangle result;
    // Only the polygon part is assigned, so the count check above is what ensures that the result
    // has four corners.
    static_cast<CPolygon&>(result) = polygon;
    return result;
}

CPolygon FreshCopy(const CPolygon& polygon)
{
    return CPolygon(polygon.GetPoints().GetPtr(), polygon.GetCount());
}

CQuadrangleTextObject::CQuadrangleTextObject()
{
    // Both stored values are set here because their calculators raise an internal error, so they
    // must never be left empty.
    quadrangle = CQuadrangle();
    confidence = 0.0;
}

CQuadrangle& CQuadrangleTextObject::storedQuadrangle()
{
    BObjAssert(quadrangle.has_value());
    return *quadrangle;
}

// An unknown direction counts as horizontal.
bool CQuadrangleTextObject::isVerticalText() const
{
    const std::optional<bool> isVertical = IsVertical();
    return isVertical.has_value() && *isVertical;
}

void CQuadrangleTextObject::CalculateRegion() const
{
    BObj::CPtr<IRegion> newRegion = BObj::CreateObject<IRegion>(u"Image.Region");
    BObjAssert(newRegion != nullptr);
    const CPolygon corners = GetQuadrangle();
    newRegion->SetPolygon(corners.GetPoints().GetPtr(), corners.GetCount());
    region = newRegion;
}

void CQuadrangleTextObject::CalculateBoundingRect() const
{
    boundingRect = GetQuadrangle().GetBoundingRect();
}

void CQuadrangleTextObject::CalculateFloatQuadrangle() const
{
    floatQuadrangle = CFPolygon(GetQuadrangle());
}

void CQuadrangleTextObject::CalculateQuadrangle() const
{
    BObj::GenerateInternalErrorHere();
}

void CQuadrangleTextObject::CalculateConfidence() const
{
    BObj::GenerateInternalErrorHere();
}

void CQuadrangleTextObject::CalculatePolygon() const
{
    polygon = static_cast<const CPolygon&>(storedQuadrangle());
}

void CQuadrangleTextObject::CalculateFloatPolygon() const
{
    floatPolygon = CFPolygon(GetPolygon());
}

void CQuadrangleTextObject::CalculateBaseLine() const
{
    // With corners (0, 0), (100, 0), (100, 20), (0, 20), horizontal text takes side 2, from (100,
    // 20) to (0, 20). The base line thus runs right to left, while the top line, side 0, runs left
    // to right.
    baseLine = GetTextLinesQuadrangle().GetSide(isVerticalText() ? 3 : 2);
}

void CQuadrangleTextObject::CalculateFloatBaseLine() const
{
    floatBaseLine = ToFloat(GetBaseLine());
}

void CQuadrangleTextObject::CalculateTopLine() const
{
    topLine = GetTextLinesQuadrangle().GetSide(isVerticalText() ? 1 : 0);
}

void CQuadrangleTextObject::CalculateFloatTopLine() const
{
    floatTopLine = ToFloat(GetTopLine());
}

void CQuadrangleTextObject::CalculateFloatMiddleLine() const
{
    const CQuadrangle& lines = GetTextLinesQuadrangle();
    if(isVerticalText()) {
        floatMiddleLine = CFloatSegment(MiddleOfSide(lines, 0), MiddleOfSide(lines, 2));
    } else {
        // For a box with corners (0, 0), (100, 0), (100, 20), (0, 20) this gives the line from (0,
        // 10) to (100, 10).
        floatMiddleLine = CFloatSegment(MiddleOfSide(lines, 3), MiddleOfSide(lines, 1));
    }
}

void CQuadrangleTextObject::CalculateMiddleLine() const
{
    const CFloatSegment line = GetFloatMiddleLine();
    middleLine = CSegment(RoundPoint(line.first), RoundPoint(line.second));
}

void CQuadrangleTextObject::CalculateVertical() const
{
    const std::optional<CPolyline> polyline = GetCenterPolyline();
    if(!polyline.has_value() || polyline->GetCount() < 2) {
        return;
    }
    const BObj::CPoint& first = polyline->GetPoint(0);
    const BObj::CPoint& last = polyline->GetPoint(polyline->GetCount() - 1);
    // The coordinates are widened before subtracting, since the difference of two ints can
    // overflow. Equal extents, as between (0, 0) and (30, 30), count as horizontal.
    const long long width = std::llabs(static_cast<long long>(last.x) - first.x);
    const long long height = std::llabs(static_cast<long long>(last.y) - first.y);
    vertical = width < height;
}

} // namespace Image
