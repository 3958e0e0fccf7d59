/*
 * Measures a text line from its segment boxes. A direction is chosen first, then the boxes are
 * viewed in a frame turned by it, where the line lies level and its edges can be read off upright
 * bounding rectangles. The results go into the caller's record, whose matrices and line image are
 * left alone. No state is kept between calls.
 */
#include "textdetect/SegLinksTextLine.h"
#include "geometry/FloatVector.h"
#include "math/OrthogonalRegression.h"
#include "brioobj/Errors.h"
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace Image {

namespace {

CFPoint meanCenter(const BObj::CArray<CSegLinksTextBox>& boxes)
{
    BObjAssert(!boxes.IsEmpty());
    CFPoint sum(0, 0);
    for(const CSegLinksTextBox& box : boxes) {
        sum.x += box.Center.x;
        sum.y += box.Center.y;
    }
    return CFPoint(sum.x / boxes.Size(), sum.y / boxes.Size());
}

double regressionDirection(const BObj::CArray<CSegLinksTextBox>& boxes)
{
    BObjAssert(boxes.Size() >= 2);
    BObj::CArray<CFPoint> centers;
    for(const CSegLinksTextBox& box : boxes) {
        centers.Add(box.Center);
    }
    const Zentrope::CLine2D line = FindOrthogonalRegressionLine(centers);
    // The line a*x + b*y + c = 0 runs along (b, -a), hence the order and sign of the arguments.
    return std::atan2(-line.a, line.b);
}

// Sums unit vectors, not angles, because angles wrap: 179 and -179 degrees give a half turn here,
// while their plain mean would be 0.
double circularMeanDirection(const BObj::CArray<CSegLinksTextBox>& boxes)
{
    BObjAssert(!boxes.IsEmpty());
    double sinSum = 0;
    double cosSum = 0;
    for(const CSegLinksTextBox& box : boxes) {
        sinSum += std::sin(box.Angle);
        cosSum += std::cos(box.Angle);
    }
    return std::atan2(sinSum / boxes.Size(), cosSum / boxes.Size());
}

} // namespace

int SegLinksEdgeRank(int boxCount)
{
    // Gives 0 for up to 3 boxes (2 * 0.2 = 0.4), 1 for 4 to 8, and 2 for 9 (8 * 0.2 = 1.6).
    return static_cast<int>(std::round((boxCount - 1) * 0.2));
}

Zentrope::Geometry::CFPolygon RotateFPolygon(const Zentrope::Geometry::CFPolygon& polygon, double angle,
                                             const CFPoint& centre)
{
    Zentrope::Geometry::CFPolygon rotated = polygon;
    rotated.Rotate(angle, centre);
    return rotated;
}

double GetSegLinksMeanBoxHeight(const BObj::CArray<CSegLinksTextBox>& boxes)
{
    BObjAssert(!boxes.IsEmpty());
    double sum = 0;
    for(const CSegLinksTextBox& box : boxes) {
        sum += box.Height;
    }
    return sum / boxes.Size();
}

bool IsElongatedSegLinksLine(const BObj::CArray<CSegLinksTextBox>& boxes)
{
    if(boxes.Size() < 3) {
        return false;
    }
    const CFPoint mean = meanCenter(boxes);
    double farthest = 0;
    for(const CSegLinksTextBox& box : boxes) {
        farthest = std::max(farthest, std::hypot(box.Center.x - mean.x, box.Center.y - mean.y));
    }
    // Centres at x = 0, 10 and 20 reach 10 from their mean: elongated with a mean height of 8, not
    // with 12.
    return farthest > GetSegLinksMeanBoxHeight(boxes);
}

std::array<CFPoint, 4> GetSegLinksLineQuadrangle(const BObj::CArray<CSegLinksTextBox>& boxes, double angle)
{
    const CFPoint mean = meanCenter(boxes);
    std::vector<double> tops;
    std::vector<double> bottoms;
    double left = 0;
    double right = 0;
    for(int i = 0; i < boxes.Size(); ++i) {
        // The corners are turned back below about the same centre, or the quadrangle would be
        // displaced.
        const CFloatRect bounds = RotateFPolygon(boxes[i].Polygon, -angle, mean).GetBoundingRect();
        left = i == 0 ? bounds.left : std::min(left, bounds.left);
        right = i == 0 ? bounds.right : std::max(right, bounds.right);
        tops.push_back(bounds.top);
        bottoms.push_back(bounds.bottom);
    }
    // Both lists run from the outermost edge inwards, so one rank serves both, and the two edges
    // may come from different boxes. With 4 boxes the rank is 1: tops of 10, 12, 13 and 14 give
    // 12.
    std::sort(tops.begin(), tops.end());
    std::sort(bottoms.begin(), bottoms.end(), std::greater<>());
    const int rank = SegLinksEdgeRank(boxes.Size());
    const double top = tops[static_cast<std::size_t>(rank)];
    const double bottom = bottoms[static_cast<std::size_t>(rank)];
    return {Zentrope::Geometry::RotatePoint(CFPoint(left, top), angle, mean),
            Zentrope::Geometry::RotatePoint(CFPoint(right, top), angle, mean),
            Zentrope::Geometry::RotatePoint(CFPoint(right, bottom), angle, mean),
            Zentrope::Geometry::RotatePoint(CFPoint(left, bottom), angle, mean)};
}

void SetSegLinksLineGeometry(CSegLinksDetectedLine& line, const BObj::CArray<CSegLinksTextBox>& boxes, double angle)
{
    line.Angle = angle;
    line.MeanBoxHeight = GetSegLinksMeanBoxHeight(boxes);
    line.Quadrangle = GetSegLinksLineQuadrangle(boxes, angle);
    const Zentrope::Geometry::CFPolygon quadrangle =
        Zentrope::Geometry::CFPolygon::FromPoints(line.Quadrangle.data(), static_cast<int>(line.Quadrangle.size()));
    const CFloatRect bounds = RotateFPolygon(quadrangle, -angle, CFPoint(0, 0)).GetBoundingRect();
    line.Length = bounds.right - bounds.left;
    line.Thickness = bounds.bottom - bounds.top;
}

void CalculateSegLinksLineGeometry(CSegLinksDetectedLine& line, const BObj::CArray<CSegLinksTextBox>& boxes)
{
    // An elongated line has the two centres that regression needs; an empty array goes to the
    // circular mean and asserts there.
    const double angle = IsElongatedSegLinksLine(boxes) ? regressionDirection(boxes) : circularMeanDirection(boxes);
    SetSegLinksLineGeometry(line, boxes, angle);
}

} // namespace Image
