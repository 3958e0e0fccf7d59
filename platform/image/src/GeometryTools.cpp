/*
 * Works on quadrangles found in an image: orders and checks their corners, estimates the
 * proportions of the rectangle they show, and cuts that rectangle out upright. Corners run
 * clockwise on the screen from the top left, an order that OrderByPlace sets up and that the side,
 * ratio and matrix functions rely on. CutQuadrangle joins RectifyingMatrix, which maps the
 * quadrangle onto an upright rectangle, with WarpImage, which resamples the pixels and records the
 * mapping for coordinates. Matrices here use continuous coordinates, where the centre of pixel 0
 * lies at 0.5.
 */
#include "GeometryTools.h"
#include "CvImage.h"
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <cmath>

namespace Image::Detail {

namespace {

// Twice the signed area of the triangle abc. For (0,0), (10,0), (10,10) it is 10 * 10 - 0 * 10 =
// 100, positive because the turn is clockwise with y down.
double cross(const cv::Point2d& a, const cv::Point2d& b, const cv::Point2d& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

cv::Vec3d homogeneous(const cv::Point2d& p)
{
    return cv::Vec3d(p.x, p.y, 1.0);
}

} // namespace

// Four turns to the same side can only go round once, so a self-crossing quadrangle fails along
// with a dented one. Corners in a straight line or in anticlockwise order fail too.
bool IsConvexQuad(const CQuad& quad, double minSide)
{
    for(int i = 0; i < 4; ++i) {
        const cv::Point2d& a = quad[i];
        const cv::Point2d& b = quad[(i + 1) % 4];
        const cv::Point2d& c = quad[(i + 2) % 4];
        if(!std::isfinite(a.x) || !std::isfinite(a.y) || cv::norm(b - a) < minSide) {
            return false;
        }
        // Clockwise on the screen (y down) is a positive cross product.
        if(!(cross(a, b, c) > 0)) {
            // Written as a negated comparison so that a NaN also counts as a failure.
            return false;
        }
    }
    return true;
}

CQuad OrderByPlace(const CQuad& quad)
{
    const cv::Point2d mean = (quad[0] + quad[1] + quad[2] + quad[3]) * 0.25;
    CQuad sorted = quad;
    // With y down, growing angles about the mean run clockwise on the screen. Taking the corner
    // with the smallest x + y as the first then puts the top left at index 0. For (10,0), (0,0),
    // (0,10), (10,10) the result is (0,0), (10,0), (10,10), (0,10).
    std::sort(sorted.begin(), sorted.end(), [&](const cv::Point2d& a, const cv::Point2d& b) {
        return std::atan2(a.y - mean.y, a.x - mean.x) < std::atan2(b.y - mean.y, b.x - mean.x);
    });
    int first = 0;
    for(int i = 1; i < 4; ++i) {
        if(sorted[i].x + sorted[i].y < sorted[first].x + sorted[first].y) {
            first = i;
        }
    }
    CQuad result;
    for(int i = 0; i < 4; ++i) {
        result[i] = sorted[(first + i) % 4];
    }
    return result;
}

double QuadArea(const CQuad& quad)
{
    double twice = 0;
    for(int i = 0; i < 4; ++i) {
        // Each step adds one side's term of the shoelace formula. The absolute value at the end
        // makes the direction of the corners irrelevant.
        twice += quad[i].x * quad[(i + 1) % 4].y - quad[(i + 1) % 4].x * quad[i].y;
    }
    return std::fabs(twice) / 2;
}

cv::Size2d MeanSides(const CQuad& quad)
{
    // Width averages the top and bottom sides, height the left and right ones, so the corners must
    // already be in order.
    return cv::Size2d((cv::norm(quad[1] - quad[0]) + cv::norm(quad[2] - quad[3])) / 2,
        (cv::norm(quad[3] - quad[0]) + cv::norm(quad[2] - quad[1])) / 2);
}

namespace {

// Returns the longer side over the shorter, so wide and tall rectangles give the same number.
// Where the perspective cannot be solved, the ratio of the mean side lengths stands in.
double estimateAspectRatio(const CQuad& quad, const BObj::CSize& imageSize)
{
    const cv::Size2d sides = MeanSides(quad);
    const double fallback = std::max(sides.width, sides.height) / std::max(1e-9, std::min(sides.width, sides.height));
    // The rectangle's corners m1 (top-left), m2 (top-right), m3 (bottom-left)
    // and m4 (bottom-right) about the image's centre; n2 and n3 are the
    // images of its two side directions (the rectangle as seen by a pinhole
    // camera of unknown focal length f).
    const cv::Point2d centre(imageSize.cx / 2.0, imageSize.cy / 2.0);
    // Scaling by the quadrangle's size brings the coordinates near 1, so that the tolerance below
    // means the same for small and large images. The ratio itself does not change, as the focal
    // length scales along.
    const double unit = std::max(1.0, std::max(sides.width, sides.height));
    auto at = [&](int i) { return homogeneous((quad[i] - centre) * (1.0 / unit)); };
    const cv::Vec3d m1 = at(0);
    const cv::Vec3d m2 = at(1);
    // The corners go round the quadrangle, while m3 and m4 go row by row, so indices 2 and 3 swap
    // here.
    const cv::Vec3d m4 = at(2);
    const cv::Vec3d m3 = at(3);
    const double k2 = m1.cross(m4).dot(m3) / m2.cross(m4).dot(m3);
    const double k3 = m1.cross(m4).dot(m2) / m3.cross(m4).dot(m2);
    const cv::Vec3d n2 = k2 * m2 - m1;
    const cv::Vec3d n3 = k3 * m3 - m1;
    if(!std::isfinite(k2) || !std::isfinite(k3)) {
        return fallback;
    }
    double ratioSquared = 0;
    const double zz = n2[2] * n3[2];
    // An upright 200 by 100 rectangle about the centre gives k2 = k3 = 1, n2 = (1, 0, 0) and n3 =
    // (0, 0.5, 0). Then zz is 0 and the squared ratio is 1 / 0.25 = 4, a ratio of 2.
    const double planar2 = n2[0] * n2[0] + n2[1] * n2[1];
    const double planar3 = n3[0] * n3[0] + n3[1] * n3[1];
    if(std::fabs(zz) < 1e-9 * std::max(planar2, planar3)) {
        // Parallel sides: no perspective to read a focal length from.
        ratioSquared = planar2 / planar3;
    } else {
        // Follows from the two side directions being at right angles in space. A value that is not
        // positive means no such camera could see a rectangle this way.
        const double focalSquared = -(n2[0] * n3[0] + n2[1] * n3[1]) / zz;
        if(!(focalSquared > 0)) {
            return fallback;
        }
        ratioSquared = (planar2 / focalSquared + n2[2] * n2[2]) / (planar3 / focalSquared + n3[2] * n3[2]);
    }
    if(!(ratioSquared > 0) || !std::isfinite(ratioSquared)) {
        return fallback;
    }
    const double ratio = std::sqrt(ratioSquared);
    return std::max(ratio, 1.0 / ratio);
}

} // namespace

double EstimateAspectRatio(const CQuad& quad, const BObj::CSize& imageSize)
{
    // The cap keeps the estimate within the upper limit that IsAspectRatio accepts.
    return std::min(100.0, estimateAspectRatio(quad, imageSize));
}

BObj::CSize NaturalSize(const CQuad& quad, double aspectRatio, int maxSide)
{
    const cv::Size2d sides = MeanSides(quad);
    double width = sides.width;
    double height = sides.height;
    // A positive ratio reshapes the sides but keeps their area, and the longer side stays the
    // longer. Sides of 300 by 100 with a ratio of 1.5 become about 212 by 141. A ratio of 0 keeps
    // the measured sides.
    if(aspectRatio > 0) {
        const double side = std::sqrt(width * height);
        const double root = std::sqrt(aspectRatio);
        const bool wide = width >= height;
        width = wide ? side * root : side / root;
        height = wide ? side / root : side * root;
    }
    const double longer = std::max(width, height);
    // Both sides shrink by the same factor, which keeps the proportions. The final rounding never
    // goes below one pixel.
    if(longer > maxSide) {
        width *= maxSide / longer;
        height *= maxSide / longer;
    }
    return BObj::CSize(std::max(1, static_cast<int>(std::lround(width))), std::max(1, static_cast<int>(std::lround(height))));
}

// Maps points of the source to points of the output, the corners landing on a rectangle set in by
// margin from the left and top.
CMatrix3 RectifyingMatrix(const CQuad& quad, const cv::Size2d& size, double margin)
{
    const cv::Point2f source[4] = {quad[0], quad[1], quad[2], quad[3]};
    const cv::Point2f target[4] = {cv::Point2d(margin, margin), cv::Point2d(margin + size.width, margin),
        cv::Point2d(margin + size.width, margin + size.height), cv::Point2d(margin, margin + size.height)};
    cv::Mat m;
    GuardPixelWork([&] { m = cv::getPerspectiveTransform(source, target, cv::DECOMP_SVD); });
    CMatrix3 result;
    for(int i = 0; i < 9; ++i) {
        result.m[i] = m.at<double>(i / 3, i % 3);
    }
    return result;
}

BObj::CPtr<IImage> WarpImage(IImage& source, const CMatrix3& matrix, const BObj::CSize& size, bool interpolate,
    const CWarpFill& fill, ICompoundCoordinatesConverter* converter)
{
    const int kind = source.GetKind();
    if(kind != IK_Gray && kind != IK_Color) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    const BObj::CPtr<IImageInfo> info = source.GetInfo();
    const BObj::CSize sourceSize(info->GetWidth(), info->GetHeight());
    // The converter also checks that the matrix can be inverted.
    const BObj::CPtr<ICoordinatesConverter> step = CreateMatrixConverter(sourceSize, size, matrix);
    const int blue = fill.Color & 0xFF;
    const int green = (fill.Color >> 8) & 0xFF;
    const int red = (fill.Color >> 16) & 0xFF;
    const cv::Scalar value = kind == IK_Color ? cv::Scalar(blue, green, red)
        : cv::Scalar(255 - std::lround(0.114 * blue + 0.587 * green + 0.299 * red));
    BObj::CPtr<IImage> result;
    GuardPixelWork([&] {
        // Pixel centres lie at half values in the continuous coordinates.
        const CMatrix3 index = CMatrix3::Shift(-0.5, -0.5) * matrix * CMatrix3::Shift(0.5, 0.5);
        // This matrix borrows the numbers of index without copying them, and the warp only reads
        // them.
        const cv::Mat m(3, 3, CV_64F, const_cast<double*>(index.m));
        cv::Mat warped;
        cv::warpPerspective(ReadPixels(source), warped, m, cv::Size(size.cx, size.cy),
            interpolate ? cv::INTER_LINEAR : cv::INTER_NEAREST,
            fill.Replicate ? cv::BORDER_REPLICATE : cv::BORDER_CONSTANT, value);
        result = MakeImage(warped, kind, info->GetHorizontalResolution(), info->GetVerticalResolution());
    });
    if(converter != nullptr) {
        converter->AppendStep(step.Ptr());
    }
    return result;
}

cv::Mat ReadBrightness(IImage& image, int maxSide, double& scale)
{
    if(image.GetKind() != IK_Gray && image.GetKind() != IK_Color) {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    cv::Mat brightness;
    GuardPixelWork([&] {
        const cv::Mat darkness = ReadAsGray(image);
        const int longer = std::max(darkness.cols, darkness.rows);
        // Images are only ever shrunk. For 4000 by 3000 and a maxSide of 1000 the scale is 0.25,
        // and positions found in the result must be divided by it to get back to the source.
        scale = longer > maxSide ? static_cast<double>(maxSide) / longer : 1.0;
        cv::Mat resized = darkness;
        if(scale < 1.0) {
            cv::resize(darkness, resized, cv::Size(), scale, scale, cv::INTER_AREA);
        }
        brightness = 255 - resized;
    });
    return brightness;
}


CQuad QuadOf(const BObj::CPoint corners[4])
{
    CQuad quad;
    for(int i = 0; i < 4; ++i) {
        quad[i] = cv::Point2d(corners[i].x, corners[i].y);
    }
    return quad;
}

bool IsAspectRatio(double ratio)
{
    // Zero passes as "no ratio given", which NaturalSize treats the same way. NaN fails all the
    // comparisons.
    return ratio == 0 || (ratio >= 1 && ratio <= 100);
}

bool IsOutputSize(const BObj::CSize& size)
{
    // Either both sides are zero, for no size given, or both lie within 1 to 32767. A single zero
    // side is refused.
    return (size.cx == 0 && size.cy == 0) || (size.cx >= 1 && size.cy >= 1 && size.cx <= 32767 && size.cy <= 32767);
}

BObj::CPtr<IImage> CutQuadrangle(IImage& source, const CQuad& quad, const BObj::CSize& size, int margin,
    bool interpolate, ICompoundCoordinatesConverter* converter)
{
    const CMatrix3 matrix = RectifyingMatrix(quad, cv::Size2d(size.cx, size.cy), margin);
    // The margin is added on all four sides: 100 by 50 with a margin of 5 gives 110 by 60, with
    // the quadrangle's corners at (5,5) and (105,55).
    return WarpImage(source, matrix, BObj::CSize(size.cx + 2 * margin, size.cy + 2 * margin), interpolate, CWarpFill(),
        converter);
}

void ReportDone(BObj::IObject* callback)
{
    // The cast gives null both for a null callback and for an object without the progress
    // interface, and then nothing is reported.
    if(auto* progress = dynamic_cast<IProgressCallback*>(callback)) {
        progress->OnProgress(100);
    }
}


// Treats both pairs as endless lines, so the meeting point may lie outside the segments. The point
// is written only when the result is true.
bool LinesMeet(const cv::Point2d& a, const cv::Point2d& b, const cv::Point2d& c, const cv::Point2d& d, cv::Point2d& point)
{
    const cv::Point2d r = b - a;
    const cv::Point2d s = d - c;
    const double denominator = r.x * s.y - r.y * s.x;
    // The tolerance is relative to the lengths, so it limits the angle and not the size. The tiny
    // term makes the test hold for a line of zero length, where the division below would otherwise
    // be by zero.
    if(std::fabs(denominator) < 1e-12 * (cv::norm(r) * cv::norm(s) + 1e-300)) {
        return false;
    }
    const double t = ((c.x - a.x) * s.y - (c.y - a.y) * s.x) / denominator;
    point = a + r * t;
    return true;
}

namespace {

double triangleArea(const cv::Point2d& a, const cv::Point2d& b, const cv::Point2d& c)
{
    return std::fabs(cross(a, b, c)) / 2;
}

} // namespace

// Reduces a convex hull to four corners by dropping sides, each time the one whose removal adds
// the least area. In a 10 by 10 square with a corner cut from (8,0) to (10,2), dropping the cut
// adds 2 and restores (10,0), while the other removable sides would add 32. The quad is untouched
// when the result is false.
bool HullQuad(const std::vector<cv::Point2d>& hull, CQuad& quad)
{
    std::vector<cv::Point2d> polygon;
    // Corners that do not turn add nothing.
    const std::size_t n = hull.size();
    double extent = 0;
    for(const cv::Point2d& p : hull) {
        extent = std::max(extent, cv::norm(p - hull.front()));
    }
    for(std::size_t i = 0; i < n; ++i) {
        const cv::Point2d& previous = hull[(i + n - 1) % n];
        const cv::Point2d& next = hull[(i + 1) % n];
        // A cross product grows with the square of the size, hence extent squared. Points that all
        // coincide leave an empty polygon, refused below like an empty hull.
        if(std::fabs(cross(previous, hull[i], next)) > 1e-9 * extent * extent) {
            polygon.push_back(hull[i]);
        }
    }
    if(polygon.size() < 3) {
        return false;
    }
    while(polygon.size() > 4) {
        const std::size_t m = polygon.size();
        double bestArea = -1;
        std::size_t best = 0;
        cv::Point2d bestPoint;
        for(std::size_t i = 0; i < m; ++i) {
            const cv::Point2d& before = polygon[(i + m - 1) % m];
            const cv::Point2d& a = polygon[i];
            const cv::Point2d& b = polygon[(i + 1) % m];
            const cv::Point2d& after = polygon[(i + 2) % m];
            cv::Point2d point;
            // The neighbours must meet beyond the side: ahead of a along before->a.
            if(!LinesMeet(before, a, b, after, point) || (point - a).dot(a - before) <= 0 || (point - b).dot(b - after) <= 0) {
                continue;
            }
            const double added = triangleArea(a, point, b);
            if(bestArea < 0 || added < bestArea) {
                bestArea = added;
                best = i;
                bestPoint = point;
            }
        }
        if(bestArea < 0) {
            return false;
        }
        polygon[best] = bestPoint;
        // The new point has replaced a, so b, the next corner, goes. After the last corner the
        // next one is at index 0.
        polygon.erase(polygon.begin() + static_cast<std::ptrdiff_t>(best + 1 == m ? 0 : best + 1));
    }
    if(polygon.size() == 3) {
        std::size_t longest = 0;
        for(std::size_t i = 1; i < 3; ++i) {
            if(cv::norm(polygon[(i + 1) % 3] - polygon[i]) > cv::norm(polygon[(longest + 1) % 3] - polygon[longest])) {
                longest = i;
            }
        }
        // A triangle gets its fourth corner in the middle of its longest side, which leaves the
        // outline as it is but makes a straight angle there.
        polygon.insert(polygon.begin() + static_cast<std::ptrdiff_t>(longest + 1),
            (polygon[longest] + polygon[(longest + 1) % 3]) * 0.5);
    }
    CQuad found{polygon[0], polygon[1], polygon[2], polygon[3]};
    quad = OrderByPlace(found);
    return true;
}

} // namespace Image::Detail
