/*
 * Fits the line a*x + b*y + c = 0 that minimises squared perpendicular distances. One or two
 * points are handled directly; more take one pass for the mean and a second for the moments about
 * it, from which the direction follows.
 */
#include "math/OrthogonalRegression.h"
#include <cfloat>
#include <cmath>

namespace Image {

void CalculateOrthogonalRegression(const BObj::CArray<CFPoint>& points, Zentrope::CLine2D& line, CFPoint& center)
{
    const int n = points.Size();
    BObjAssert(n > 0);
    if(n == 1) {
        center = points[0];
        line.a = 1;
        line.b = 0;
        line.c = -points[0].x;
        return;
    }
    if(n == 2) {
        center = Zentrope::MiddlePoint(points[0], points[1]);
        line = Zentrope::CLine2D(points[0], points[1]);
        return;
    }
    double mx = 0;
    double my = 0;
    for(const CFPoint& p : points) {
        mx += p.x;
        my += p.y;
    }
    mx /= n;
    my /= n;
    double p = 0;
    double q = 0;
    for(const CFPoint& point : points) {
        const double dx = point.x - mx;
        const double dy = point.y - my;
        p += dx * dx - dy * dy;
        q += 2 * dx * dy;
    }
    const double r = std::sqrt(p * p + q * q);
    // No direction stands out, as with the four corners of a square, so the vertical line is
    // chosen as for a single point.
    if(r < DBL_MIN) {
        line.a = 1;
        line.b = 0;
    } else {
        // phi is twice the angle of the principal direction and (a, b) its unit normal: (0,0),
        // (1,1), (2,2) give p = 0, q = 4, phi = 90 degrees, hence the line y = x.
        const double phi = std::atan2(q, p);
        line.a = -std::sin(phi / 2);
        line.b = std::cos(phi / 2);
    }
    line.c = -(line.a * mx + line.b * my);
    center = CFPoint(mx, my);
}

Zentrope::CLine2D FindOrthogonalRegressionLine(const BObj::CArray<CFPoint>& points)
{
    Zentrope::CLine2D line;
    CFPoint center;
    CalculateOrthogonalRegression(points, line, center);
    return line;
}

Zentrope::CLine2D FindOrthogonalRegressionLineAndCenter(const BObj::CArray<CFPoint>& points, CFPoint& center)
{
    Zentrope::CLine2D line;
    CalculateOrthogonalRegression(points, line, center);
    return line;
}

} // namespace Image
