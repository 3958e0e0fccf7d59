// Shared pieces of the line finder, the crops and the perspective removal:
// quadrangle geometry, page sizes and warping.
#pragma once
#include "Converters.h"
#include "SettingChecks.h"
#include "image/Image.h"
#include "brioobj/Archive.h"
#include <opencv2/core.hpp>
#include <array>
#include <vector>

namespace Image::Detail {

// Corners top-left, top-right, bottom-right, bottom-left.
using CQuad = std::array<cv::Point2d, 4>;

// Convex, turning clockwise on the screen, every side at least `minSide` long.
bool IsConvexQuad(const CQuad& quad, double minSide = 1.0);
// Puts the corners in the order of their places: around their mean,
// starting with the one of least x + y.
CQuad OrderByPlace(const CQuad& quad);
double QuadArea(const CQuad& quad);
// Mean of the top and bottom sides, mean of the left and right sides.
cv::Size2d MeanSides(const CQuad& quad);
// The aspect ratio (longer over shorter side) of the rectangle the quadrangle
// shows, from the perspective of a camera looking at the image's centre;
// the mean sides' ratio when the perspective gives none.
double EstimateAspectRatio(const CQuad& quad, const BObj::CSize& imageSize);
// The upright size for the quadrangle: its area with the aspect ratio (0:
// the mean sides), in its orientation, scaled down to the longest side.
BObj::CSize NaturalSize(const CQuad& quad, double aspectRatio, int maxSide);
// The matrix (continuous coordinates) taking the corners onto the
// rectangle (0, 0, size), shifted by the margin.
CMatrix3 RectifyingMatrix(const CQuad& quad, const cv::Size2d& size, double margin = 0.0);

// How a warp fills what lies outside the source.
struct CWarpFill {
    bool Replicate = false;
    // Brightness 0xRRGGBB (gray images take its darkness).
    int Color = 0xFFFFFF;
};

// The source warped by the matrix into an image of the size and kind of the
// source (gray or colour; black and white is an internal error); the step
// goes to a given compound converter.
BObj::CPtr<IImage> WarpImage(IImage& source, const CMatrix3& matrix, const BObj::CSize& size, bool interpolate,
    const CWarpFill& fill, ICompoundCoordinatesConverter* converter);

// Gray brightness (0 black, 255 white) of a gray or colour image scaled so
// that its longer side is at most `maxSide`; `scale` receives the factor.
cv::Mat ReadBrightness(IImage& image, int maxSide, double& scale);


// The corners of four integer points.
CQuad QuadOf(const BObj::CPoint corners[4]);
// Aspect ratios: 0 or 1 ... 100.
bool IsAspectRatio(double ratio);
// Output sizes: (0, 0) or both sides 1 ... 32767.
bool IsOutputSize(const BObj::CSize& size);
// The quadrangle cut out upright into an image of the size with the margin
// around it (of the source around the quadrangle), white outside the source.
BObj::CPtr<IImage> CutQuadrangle(IImage& source, const CQuad& quad, const BObj::CSize& size, int margin,
    bool interpolate, ICompoundCoordinatesConverter* converter);
// Reports the end of a transformation to a progress callback; a compound
// converter receives nothing here (WarpImage gave it the step).
void ReportDone(BObj::IObject* callback);


// Where the lines through a-b and c-d meet; false when they are parallel.
bool LinesMeet(const cv::Point2d& a, const cv::Point2d& b, const cv::Point2d& c, const cv::Point2d& d, cv::Point2d& point);

// The quadrangle of least area added that holds the convex polygon (the
// points of a convex hull, in either turning): sides are dropped one by one,
// their neighbours extended to meet. False for fewer than three points or a
// polygon without area; a triangle gains a corner on its longest side.
bool HullQuad(const std::vector<cv::Point2d>& hull, CQuad& quad);

} // namespace Image::Detail
