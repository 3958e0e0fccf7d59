// The tolerances of the two geometry families. The core family (CLine2D and
// its points, transforms and point-array operations) works with 1e-15; the
// Geometry family (CFloatLine, vectors, segments, polygons) with 1e-8. The
// two are not mixed in one computation.
#pragma once

namespace Zentrope {

constexpr double CoreTolerance = 1e-15;

namespace Geometry {

constexpr double Tolerance = 1e-8;

} // namespace Geometry
} // namespace Zentrope
