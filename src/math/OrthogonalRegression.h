// The orthogonal (total least squares) regression line of a point set.
#pragma once
#include "geometry/Line2D.h"
#include "brioobj/Array.h"

namespace Image {

// The line along the principal direction of the points, through their mean:
// one point gives the vertical line through it, two points the line through
// both. An empty array is an internal error (and so are two coincident points).
Zentrope::CLine2D FindOrthogonalRegressionLine(const BObj::CArray<CFPoint>& points);
// The same, also writing the centre (the mean of the points).
Zentrope::CLine2D FindOrthogonalRegressionLineAndCenter(const BObj::CArray<CFPoint>& points, CFPoint& center);
// The common computation of both.
void CalculateOrthogonalRegression(const BObj::CArray<CFPoint>& points, Zentrope::CLine2D& line, CFPoint& center);

} // namespace Image
