#include "iddocs/IDReaderLocationProcessor.h"
#include "geometry/ConvexPolygons.h"
#include "geometry/FloatLine.h"
#include "geometry/Intersections.h"
#include "geometry/Numeric.h"
#include <algorithm>
#include <cmath>

namespace Image::IDReader {

using Zentrope::Geometry::CFPolygon;

namespace {

// The grid's cell width in single precision, widened.
const double CellWidth = static_cast<double>(0.02f);

// The centre coordinate of grid column (or row) i, computed in single
// precision.
double cellCentre(int i)
{
    const float centre = 0.02f * static_cast<float>(i) + 0.01f;
    return static_cast<double>(centre);
}

// The page image's size as the normalisation takes it.
CFPoint normalised(const CFPoint& point, const IImage& pageImage)
{
    const BObj::CPtr<IImageInfo> info = pageImage.GetInfo();
    const double width = static_cast<float>(info->GetWidth());
    const double height = static_cast<float>(info->GetHeight());
    return CFPoint(point.x / width, point.y / height);
}

// The polygon in the canonical convex form the convex-polygon algorithms
// and the point test take.
CFPolygon convexForm(const CFPolygon& polygon)
{
    return CFPolygon(polygon.GetPoints().GetPtr(), polygon.GetCount());
}

bool hasArea(const CFPolygon& polygon)
{
    return polygon.GetCount() >= 3 && polygon.GetArea() > 0.0;
}

void addGridFeatures(const CFieldModel& field, const CFPolygon& hypothesis, CLocationFeatures& features)
{
    const CCoverageMap& locationMap = field.GetLocationMap();
    const CCoverageMap& neighbourMap = field.GetNeighbourMap();
    int agreements = 0;
    int disagreements = 0;
    for(int i = 0; i < CoverageGridSide; ++i) {
        for(int j = 0; j < CoverageGridSide; ++j) {
            const int cell = CoverageCellIndex(i, j);
            const bool isField = locationMap[cell] >= LocationMapThreshold;
            const bool isInside = hypothesis.ContainsPoint(CFPoint(cellCentre(i), cellCentre(j)));
            if(isInside) {
                features.LocationScore += isField ? static_cast<double>(locationMap[cell]) : -1.0;
                features.NeighbourScore += neighbourMap[cell];
            }
            if(isInside == isField) {
                ++agreements;
            } else {
                ++disagreements;
            }
        }
    }
    features.AgreementShare = agreements / static_cast<double>(CoverageCellsCount);
    features.DisagreementShare = disagreements / static_cast<double>(CoverageCellsCount);
}

// Counts, per cell of the grid, the polygon's coverage: per column the span
// between the lowest and highest points where its edges cross the column's
// centre line.
void countCoverage(const CFPolygon& polygon, std::array<int, CoverageCellsCount>& counts)
{
    const int n = polygon.GetCount();
    double ymin[CoverageGridSide];
    double ymax[CoverageGridSide];
    std::fill(std::begin(ymin), std::end(ymin), static_cast<double>(CoverageGridSide));
    std::fill(std::begin(ymax), std::end(ymax), 0.0);
    for(int k = 0; k < n; ++k) {
        const CFPoint& p = polygon.GetPoint(k);
        const CFPoint& q = polygon.GetPoint((k + 1) % n);
        const int i0 = std::max(0, Zentrope::FloorToInt(std::min(p.x, q.x) / CellWidth));
        const int i1 = std::min(CoverageGridSide, Zentrope::CeilToInt(std::max(p.x, q.x) / CellWidth));
        const Zentrope::Geometry::CFloatSegment edge(p, q);
        for(int i = i0; i < i1; ++i) {
            CFPoint meeting;
            if(Zentrope::Geometry::IntersectSegmentWithLine(edge, Zentrope::Geometry::CFloatLine(1.0, 0.0, -cellCentre(i)),
                   meeting)) {
                ymax[i] = std::max(ymax[i], meeting.y);
                ymin[i] = std::min(ymin[i], meeting.y);
            }
        }
    }
    for(int i = 0; i < CoverageGridSide; ++i) {
        const int lo = std::max(0, Zentrope::Round(ymin[i] / CellWidth));
        const int hi = std::min(CoverageGridSide, Zentrope::Round(ymax[i] / CellWidth));
        for(int j = lo; j < hi; ++j) {
            ++counts[CoverageCellIndex(i, j)];
        }
    }
}

} // namespace

CFPolygon MakeCanonicalStartPolygon(const CFPoint* points, int count)
{
    BObjAssert(count >= 0);
    int start = 0;
    for(int i = 1; i < count; ++i) {
        if(points[i].y < points[start].y || (points[i].y == points[start].y && points[i].x < points[start].x)) {
            start = i;
        }
    }
    BObj::CArray<CFPoint> rotated;
    for(int i = 0; i < count; ++i) {
        rotated.Add(points[(start + i) % count]);
    }
    return CFPolygon::FromPoints(rotated.GetPtr(), rotated.Size());
}

CLocationFeatures CalculateLocationFeatures(const CFieldModel& field, const IFieldHypothesis* hypothesis,
    const CContext* context)
{
    BObjAssert(hypothesis != nullptr && context != nullptr);
    const int pageIndex = hypothesis->GetPageIndex();
    BObjAssert(pageIndex != -1);
    CLocationFeatures features;
    if(pageIndex != field.GetPageIndex()) {
        return features;
    }
    const BObj::CPtr<CImageContext>& imageContext = context->GetImageContext();
    BObjAssert(imageContext != nullptr);
    const IImage& pageImage = *imageContext->GetPage(pageIndex)->GetPageImage();
    const CFQuadrangle quadrangle = hypothesis->GetPageQuadrangle();
    CFPoint corners[4];
    for(int i = 0; i < 4; ++i) {
        corners[i] = normalised(quadrangle[i], pageImage);
    }
    const CFPolygon hypothesisPolygon(corners, 4);
    addGridFeatures(field, hypothesisPolygon, features);

    // The field polygon holds the corners of all its training polygons; its
    // hull is the region they span.
    const CFPolygon fieldPolygon = convexForm(field.GetPolygon());
    if(hasArea(hypothesisPolygon) && hasArea(fieldPolygon)) {
        features.IoU = Zentrope::Geometry::GetIntersectionOverUnion(hypothesisPolygon, fieldPolygon);
        features.CoveredShare = Zentrope::Geometry::IntersectConvexPolygons(hypothesisPolygon, fieldPolygon).GetArea()
            / hypothesisPolygon.GetArea();
    }
    return features;
}

void TrainFieldLocation(const BObj::CArray<CFPolygon>& fieldPolygons, const BObj::CArray<CFPolygon>& otherPolygons,
    int weight, CFieldModel& field)
{
    BObj::CArray<CFPoint> points;
    for(const CFPolygon& polygon : fieldPolygons) {
        points.Add(polygon.GetPoints().GetPtr(), polygon.GetCount());
    }
    field.SetPolygon(MakeCanonicalStartPolygon(points.GetPtr(), points.Size()));
    BuildCoverageMap(fieldPolygons, 1.0f, field.GetLocationMap());
    BuildCoverageMap(otherPolygons, static_cast<float>(weight), field.GetNeighbourMap());
}

void BuildCoverageMap(const BObj::CArray<CFPolygon>& polygons, float weight, CCoverageMap& map)
{
    std::array<int, CoverageCellsCount> counts{};
    for(const CFPolygon& polygon : polygons) {
        countCoverage(polygon, counts);
    }
    const float scale = polygons.IsEmpty() ? 0.0f : weight / static_cast<float>(polygons.Size());
    for(int cell = 0; cell < CoverageCellsCount; ++cell) {
        map[cell] = std::min(1.0f, static_cast<float>(counts[cell]) * scale);
    }
}

} // namespace Image::IDReader
