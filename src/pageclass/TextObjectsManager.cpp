#include "pageclass/TextObjectsManager.h"
#include "geometry/FloatLine.h"
#include "geometry/Numeric.h"
#include "geometry/Segment.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace Image {

namespace {

using Zentrope::Geometry::CFloatLine;
using Zentrope::Geometry::CFloatSegment;
using Zentrope::Geometry::CPolygon;

constexpr double Epsilon = 2.220446049250313e-16;
constexpr double MinElongation = 2.0;
constexpr double MinSide = 4.0;
constexpr double LongElongation = 15.0;
constexpr double DefaultMedian = 10.0;
constexpr double PieceAdvance = 0.9;
constexpr double PieceInset = 0.1;
constexpr double Margin = 0.15;

double pointDistance(const BObj::CPoint& a, const BObj::CPoint& b)
{
    return std::hypot(static_cast<double>(b.x - a.x), static_cast<double>(b.y - a.y));
}

CFPoint cornerAt(const CPolygon& polygon, int index)
{
    const BObj::CPoint& p = polygon.GetPoint(index % polygon.GetCount());
    return CFPoint(p.x, p.y);
}

CFPoint middle(const CFPoint& a, const CFPoint& b)
{
    return CFPoint((a.x + b.x) / 2, (a.y + b.y) / 2);
}

double segmentsDistance(const CFloatSegment& a, const CFloatSegment& b)
{
    return std::sqrt(Zentrope::Geometry::GetDistance(a, b).GetSquared());
}

CQuadrangle quadrangleOf(const CPolygon& polygon, bool normalize)
{
    BObjAssert(polygon.GetCount() == 4);
    return CQuadrangle({polygon.GetPoint(0), polygon.GetPoint(1), polygon.GetPoint(2), polygon.GetPoint(3)}, normalize);
}

const IDetectedTextObject& textObject(const IDetectedObject* object)
{
    const IDetectedTextObject* text = dynamic_cast<const IDetectedTextObject*>(object);
    BObjAssert(text != nullptr);
    return *text;
}

bool passesFilter(const CPolygon& polygon)
{
    if(polygon.GetCount() != 4) {
        return false;
    }
    CPolygon normalized = polygon;
    if(!Zentrope::Geometry::NormalizeQuadrangle(normalized)) {
        return false;
    }
    const CQuadrangleMeasures measures(normalized);
    return measures.Elongation() > MinElongation && measures.SmallerSide() > MinSide;
}

// The four corners of one piece between the positions a and b of the centre line.
bool pieceCorners(const CFloatLine& centre, const CFloatLine& side1, const CFloatLine& side2, double a, double b,
                  BObj::CPoint (&corners)[4])
{
    const CFloatLine across[2] = {
        Zentrope::Geometry::GetPerpendicular(centre, centre.GetPointByProjectionCoordinate(a)),
        Zentrope::Geometry::GetPerpendicular(centre, centre.GetPointByProjectionCoordinate(b))};
    const CFloatLine* sides[2] = {&side1, &side2};
    int k = 0;
    for(const CFloatLine& line : across) {
        for(const CFloatLine* side : sides) {
            CFPoint point;
            if(!Zentrope::Geometry::IntersectLines(line, *side, point)) {
                return false;
            }
            corners[k++] = BObj::CPoint(Zentrope::Round(point.x), Zentrope::Round(point.y));
        }
    }
    return true;
}

// The polygons of the text objects that pass the filter (dropped from the
// copy last to first), as the objects give them: the objects running down
// the page into `vertical`, the others into `horizontal`.
void splitTextObjects(IDetectedObjects& textObjects, BObj::CArray<CQuadrangle>& vertical,
                      BObj::CArray<CQuadrangle>& horizontal)
{
    for(int i = textObjects.GetSize() - 1; i >= 0; --i) {
        if(!passesFilter(textObject(textObjects.GetAt(i)).GetPolygon())) {
            textObjects.DeleteAt(i);
        }
    }
    for(int i = 0; i < textObjects.GetSize(); ++i) {
        const IDetectedTextObject& object = textObject(textObjects.GetAt(i));
        (object.IsVertical().value_or(false) ? vertical : horizontal).Add(quadrangleOf(object.GetPolygon(), false));
    }
}

// Long quadrangles (elongation above 15) replaced by their usable pieces,
// appended after the kept ones.
void cutLongQuadrangles(BObj::CArray<CQuadrangle>& quadrangles)
{
    BObj::CArray<CQuadrangle> result;
    BObj::CArray<CQuadrangle> longOnes;
    std::vector<double> elongations;
    for(const CQuadrangle& quadrangle : quadrangles) {
        const double elongation = CQuadrangleMeasures(quadrangle).Elongation();
        if(elongation <= LongElongation) {
            result.Add(quadrangle);
            elongations.push_back(elongation);
        } else {
            longOnes.Add(quadrangle);
        }
    }
    std::sort(elongations.begin(), elongations.end());
    const double median = elongations.empty() ? DefaultMedian : elongations[elongations.size() / 2];
    for(const CQuadrangle& quadrangle : longOnes) {
        for(const CQuadrangle& piece : CutLongQuadrangle(quadrangle, median)) {
            const CQuadrangleMeasures measures(piece);
            if(measures.Elongation() > MinElongation && measures.SmallerSide() > MinSide) {
                result.Add(piece);
            }
        }
    }
    quadrangles = std::move(result);
}

// Sides `first` and first + 2 lengthened at both ends, the new corners normalised.
CQuadrangle withMargins(const CQuadrangle& quadrangle, int first)
{
    BObj::CPoint p1 = quadrangle.GetPoint(first);
    BObj::CPoint q1 = quadrangle.GetPoint((first + 1) % 4);
    BObj::CPoint p2 = quadrangle.GetPoint((first + 2) % 4);
    BObj::CPoint q2 = quadrangle.GetPoint((first + 3) % 4);
    LengthenSegment(p1, q1, Margin);
    LengthenSegment(p2, q2, Margin);
    return CQuadrangle({p1, q1, p2, q2}, true);
}

void addMargins(BObj::CArray<CQuadrangle>& quadrangles, int first)
{
    for(CQuadrangle& quadrangle : quadrangles) {
        quadrangle = withMargins(quadrangle, first);
    }
}

void sortByImportance(BObj::CArray<CQuadrangle>& quadrangles, const BObj::CPoint& pageCenter)
{
    struct CKeyed {
        double Importance;
        CQuadrangle Quadrangle;
    };
    std::vector<CKeyed> keyed;
    for(const CQuadrangle& quadrangle : quadrangles) {
        const BObj::CRect box = quadrangle.GetBoundingRect();
        const BObj::CPoint centre((box.left + box.right) / 2, (box.top + box.bottom) / 2);
        const double distance = pointDistance(pageCenter, centre);
        keyed.push_back(
            {quadrangle.GetArea() * CQuadrangleMeasures(quadrangle).Elongation() / (distance + Epsilon), quadrangle});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const CKeyed& a, const CKeyed& b) { return a.Importance > b.Importance; });
    quadrangles.DeleteAll();
    for(const CKeyed& item : keyed) {
        quadrangles.Add(item.Quadrangle);
    }
}

} // namespace

CQuadrangleMeasures::CQuadrangleMeasures(const CPolygon& quadrangle)
{
    const int count = quadrangle.GetCount();
    BObjAssert(count > 0);
    double sides[4];
    for(int i = 0; i < 4; ++i) {
        sides[i] = pointDistance(quadrangle.GetPoint(i % count), quadrangle.GetPoint((i + 1) % count));
    }
    Width = (sides[0] + sides[2]) / 2;
    Height = (sides[1] + sides[3]) / 2;
}

double CQuadrangleMeasures::Elongation() const
{
    return std::max(Height / (Width + Epsilon), Width / (Height + Epsilon));
}

BObj::CArray<CQuadrangle> CutLongQuadrangle(const CPolygon& quadrangle, double median)
{
    const CFPoint p[4] = {cornerAt(quadrangle, 0), cornerAt(quadrangle, 1), cornerAt(quadrangle, 2),
                          cornerAt(quadrangle, 3)};
    const CFloatSegment s01(p[0], p[1]);
    const CFloatSegment s12(p[1], p[2]);
    const CFloatSegment s23(p[2], p[3]);
    const CFloatSegment s30(p[3], p[0]);
    const CQuadrangleMeasures measures(quadrangle);
    const bool horizontal = measures.Height <= measures.Width;
    const double thickness = horizontal ? segmentsDistance(s01, s23) : segmentsDistance(s30, s12);
    const double length = horizontal ? segmentsDistance(s30, s12) : segmentsDistance(s01, s23);
    const CFPoint start = horizontal ? middle(p[3], p[0]) : middle(p[0], p[1]);
    const CFPoint finish = horizontal ? middle(p[1], p[2]) : middle(p[2], p[3]);
    // A centre line of two nearly coinciding points is an internal error here.
    const CFloatLine centre(start, finish);
    const CFloatLine side1(horizontal ? s01 : s30);
    const CFloatLine side2(horizontal ? s23 : s12);

    BObj::CArray<CQuadrangle> pieces;
    const double pieceLength = thickness * median;
    const double step = pieceLength * PieceAdvance;
    if(!(step > 0)) {
        return pieces;
    }
    const int count = static_cast<int>(std::ceil(length / step));
    const double end = centre.GetProjectionCoordinate(finish);
    double s = centre.GetProjectionCoordinate(start) + PieceInset;
    for(int i = 0; i < count; ++i, s += step) {
        const double b = std::min(s + pieceLength, end) - PieceInset;
        BObj::CPoint corners[4];
        if(pieceCorners(centre, side1, side2, s, b, corners)) {
            pieces.Add(CQuadrangle({corners[0], corners[1], corners[2], corners[3]}, true));
        }
    }
    return pieces;
}

void LengthenSegment(BObj::CPoint& p, BObj::CPoint& q, double fraction)
{
    const double length = pointDistance(p, q);
    if(!(length > 0)) {
        return;
    }
    const int r = Zentrope::Round(length * fraction);
    if(r == 0) {
        return;
    }
    const double dx = (q.x - p.x) / length * r;
    const double dy = (q.y - p.y) / length * r;
    p = BObj::CPoint(Zentrope::Round(p.x - dx), Zentrope::Round(p.y - dy));
    q = BObj::CPoint(Zentrope::Round(q.x + dx), Zentrope::Round(q.y + dy));
}

double GetRectAspectRatio(const BObj::CRect& rect)
{
    const int height = rect.bottom - rect.top;
    BObjAssert(height >= 1);
    return static_cast<double>(rect.right - rect.left) / height;
}

BObj::CPtr<IDetectedObjects> CopyTextObjects(const IArray<IDetectedObject>* objects)
{
    BObjAssert(objects != nullptr);
    const BObj::CPtr<IDetectedObjects> copy = CreateDetectedObjects();
    for(int i = 0; i < objects->GetSize(); ++i) {
        const IDetectedObject* object = objects->GetAt(i);
        if(dynamic_cast<const IDetectedTextObject*>(object) != nullptr) {
            copy->Add(object->Clone().Ptr());
        }
    }
    return copy;
}

CTextObjectsManager::CTextObjectsManager(const IArray<IDetectedObject>* objects, IImage* image) : PageImage(image)
{
    BObjAssert(image != nullptr);
    BObjAssert(objects != nullptr);
    splitTextObjects(*CopyTextObjects(objects), VerticalQuads, HorizontalQuads);
    cutLongQuadrangles(HorizontalQuads);
    cutLongQuadrangles(VerticalQuads);
    addMargins(VerticalQuads, 0);
    addMargins(HorizontalQuads, 3);

    BObj::CRect bounds(0, 0, 0, 0);
    for(const BObj::CArray<CQuadrangle>* list : {&HorizontalQuads, &VerticalQuads}) {
        for(const CQuadrangle& quadrangle : *list) {
            bounds.UnionRect(BObj::CRect(bounds), quadrangle.GetBoundingRect());
        }
    }
    pageCenter = BObj::CPoint((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2);
    sortByImportance(HorizontalQuads, pageCenter);
    sortByImportance(VerticalQuads, pageCenter);
}

} // namespace Image
