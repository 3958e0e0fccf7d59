/*
 * Measures stroke widths by pairing border pixels that face each other. Calculate draws the border
 * region into a mask, collectRays sends three rays from each border pixel, and castRay accepts or
 * drops each ray at the first mask pixel it meets. The accepted rays go to calculateWidths, which
 * paints their lengths into a grid over the working rectangle and then lowers outliers. The image
 * and the mask are members that the steps share during one call and are released when it ends.
 */
#include "regions/StrokeWidthTransform.h"
#include "geometry/Numeric.h"
#include "math/RasterLineSegmentIterator.h"
#include "toolset/BWImageHelper.h"
#include "toolset/ImageAccess.h"
#include "toolset/ModuleServices.h"
#include "image/RunLine.h"
#include "brioobj/Sort.h"
#include "brioobj/ScopeExit.h"
#include <algorithm>
#include <cmath>
#include <numbers>

namespace Image {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double TwoPi = 2 * std::numbers::pi;
// The turn of the two slanted rays, 7.5 degrees.
constexpr double SlantAngle = 0.1308996938995747;
// Border gradients count as opposite within 30 degrees.
constexpr double CloseAngle = 0.5235987755982988;
// The reach of a ray in pixels.
constexpr double RayLength = 200;

// Brings an angle into -Pi .. Pi. Both ends stay as they are, so one direction can come out as Pi
// or as -Pi; AnglesClose allows for that.
double NormalizeAngle(double angle)
{
    while(angle > Pi) {
        angle -= TwoPi;
    }
    while(angle < -Pi) {
        angle += TwoPi;
    }
    return angle;
}

bool AnglesClose(double a, double b)
{
    a = NormalizeAngle(a);
    b = NormalizeAngle(b);
    // The shifted differences handle the jump at Pi: 3.1 and -3.1 differ by 6.2 directly, but by
    // about 0.08 once a full turn is taken off.
    const double difference = std::min({std::fabs(a - b), std::fabs(a + TwoPi - b), std::fabs(a - TwoPi - b)});
    return difference < CloseAngle;
}

// Whether column x is black in a run-length line.
bool LineCovers(const DWORD* line, int x)
{
    for(; *line != RLETerminator; ++line) {
        // Runs are ordered by column, so a run starting beyond x ends the search.
        if(x < RunStart(*line)) {
            return false;
        }
        if(x < RunEnd(*line)) {
            return true;
        }
    }
    return false;
}

} // namespace

void CStrokeWidthTransform::Calculate(IImage* grayImage, const BObj::CRect& workingRect,
    const IRegion* borderRegion, bool strokesAreBright, BObj::CArray<float>& result)
{
    BObjAssert(grayImage != nullptr);
    // Set before the first pointer is stored, so the image and mask are dropped on a failure too.
    const BObj::CScopeExit releaseWork([this]() noexcept { release(); });
    image = grayImage;
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    const int resolution = GetImageResolution(*info);
    imageWidth = info->GetWidth();
    imageHeight = info->GetHeight();
    BObjAssert(BObj::CRect(0, 0, imageWidth, imageHeight).IncludesRect(workingRect));
    rect = workingRect;
    BObjAssert(borderRegion != nullptr && !borderRegion->IsEmpty());
    BObjAssert(rect.IncludesRect(borderRegion->GetBoundingRect()));
    // The mask has the size of the whole image, so image coordinates index it without an offset.
    BWImageHelper::CreateImageFromRegion(borderMask, borderRegion, BObj::CSize(imageWidth, imageHeight),
        resolution);
    BObjAssert(image->GetKind() == IK_Gray);
    BObj::CArray<CRay> rays;
    collectRays(strokesAreBright ? 0 : 1, rays);
    BObj::CArray<float> widths;
    calculateWidths(rays, widths);
    // The caller's array is replaced last; a failure in an earlier step leaves its contents alone.
    result = std::move(widths);
}

void CStrokeWidthTransform::release() noexcept
{
    image.Release();
    borderMask.Release();
}

// The angle of the 3 x 3 Sobel gradient, pointing towards brighter pixels, with y growing
// downwards. Neighbours beyond the image edge are replaced by the pixel's own row or column. A
// flat neighbourhood gives atan2(0, 0) = 0, so it still yields a direction.
double CStrokeWidthTransform::gradientDirection(IGrayImageReader& reader, int x, int y) const
{
    const int up = y > 0 ? y - 1 : y;
    const int down = y < imageHeight - 1 ? y + 1 : y;
    const int l = x > 0 ? x - 1 : x;
    const int r = x < imageWidth - 1 ? x + 1 : x;
    const BYTE* lineUp = reader.GetLine(up);
    // At the top or bottom row two of the three lines coincide; such a line is fetched once and
    // released once below.
    const BYTE* line = up == y ? lineUp : reader.GetLine(y);
    const BYTE* lineDown = down == y ? line : reader.GetLine(down);
    const int gx = 2 * (line[r] - line[l]) + (lineUp[r] - lineUp[l]) + (lineDown[r] - lineDown[l]);
    const int gy = 2 * (lineDown[x] - lineUp[x]) + (lineDown[r] - lineUp[r]) + (lineDown[l] - lineUp[l]);
    reader.ReleaseLine(up);
    if(up != y) {
        reader.ReleaseLine(y);
    }
    if(down != y) {
        reader.ReleaseLine(down);
    }
    return std::atan2(static_cast<double>(gy), static_cast<double>(gx));
}

void CStrokeWidthTransform::collectRays(int polarity, BObj::CArray<CRay>& rays)
{
    BObjAssert(polarity == 0 || polarity == 1);
    BObj::CPtr<IRLEImageReader> mask;
    GetRLEImageReader(borderMask.Ptr(), mask);
    const BObj::CPtr<IGrayImageReader> gray = GetGrayImageReader(image.Ptr());
    for(int y = rect.top; y < rect.bottom; ++y) {
        // The runs are copied so that the rays can read other mask lines.
        BObj::CArray<DWORD> runs;
        for(const DWORD* run = mask->GetLine(y); *run != RLETerminator; ++run) {
            runs.Add(*run);
        }
        mask->ReleaseLine(y);
        for(const DWORD run : runs) {
            for(int x = RunStart(run); x < RunEnd(run); ++x) {
                const double theta = gradientDirection(*gray, x, y);
                double directions[3] = {theta, NormalizeAngle(theta + SlantAngle), NormalizeAngle(theta - SlantAngle)};
                for(double& direction : directions) {
                    if(polarity == 1) {
                        // For dark strokes the gradient points out of the stroke, so the ray is
                        // turned round to cross it.
                        direction = NormalizeAngle(direction + Pi);
                    }
                    BObj::CPoint end;
                    if(castRay(BObj::CPoint(x, y), direction, theta, polarity, *mask, *gray, end)) {
                        rays.Add(CRay{BObj::CPoint(x, y), end});
                    }
                }
            }
        }
    }
}

bool CStrokeWidthTransform::castRay(const BObj::CPoint& start, double direction, double startGradient,
    int polarity, IRLEImageReader& mask, IGrayImageReader& gray, BObj::CPoint& end)
{
    // The far point may lie outside the image; the rectangle test in the walk stops the ray before
    // any pixel there is read.
    const BObj::CPoint far(start.x + Zentrope::Round(std::cos(direction) * RayLength),
        start.y + Zentrope::Round(std::sin(direction) * RayLength));
    CRasterLineSegmentIterator walk(start, far);
    for(;;) {
        // Asked before the step: the far point itself is still examined, and a step begun on it
        // ends the ray as a miss.
        const bool stepFromFar = walk.IsAtEndPoint();
        const BObj::CPoint point = walk.Next();
        if(stepFromFar || !rect.PtInRect(point)) {
            return false;
        }
        const bool onBorder = LineCovers(mask.GetLine(point.y), point.x);
        mask.ReleaseLine(point.y);
        if(!onBorder) {
            continue;
        }
        const double endGradient = gradientDirection(gray, point.x, point.y);
        // For a bright stroke crossed at direction 0, the start gradient should be near 0 and the
        // end gradient near Pi. For a dark stroke both gradients point outwards: direction Pi goes
        // with a start gradient near 0 and an end gradient near Pi.
        const double towardsEnd = polarity == 0 ? direction + Pi : direction;
        const double towardsStart = polarity == 0 ? direction : direction + Pi;
        // The last test compares the two gradients directly. A slanted ray could otherwise pass
        // with an end gradient up to 37.5 degrees off the opposite of the start gradient.
        if(AnglesClose(towardsEnd, endGradient) && AnglesClose(towardsStart, startGradient)
            && AnglesClose(startGradient, endGradient + Pi)) {
            end = point;
            return true;
        }
        // The first border pixel decides; a ray is not carried on past one whose gradient
        // disagrees.
        return false;
    }
}

void CStrokeWidthTransform::calculateWidths(const BObj::CArray<CRay>& rays, BObj::CArray<float>& widths) const
{
    const int rowLength = rect.Width();
    widths.DeleteAll();
    // Starting from the largest float lets the minimum below accept the first width without a
    // special case.
    widths.Add(NoWidth, static_cast<int>(rect.Area()));
    const auto entry = [&](const BObj::CPoint& p) -> float& {
        // Both ends of a ray lie in the rectangle, hence so does every pixel between them. With
        // left 10, top 5 and width 20, pixel (12, 6) is entry 1 * 20 + 2 = 22.
        return widths[(p.y - rect.top) * rowLength + (p.x - rect.left)];
    };
    // Every pixel of a ray, start through end.
    const auto forEachPixel = [](const CRay& ray, const auto& use) {
        CRasterLineSegmentIterator walk(ray.Start, ray.End);
        BObj::CPoint point = walk.GetCurrentPoint();
        while(!walk.IsFinished()) {
            use(point);
            point = walk.Next();
        }
    };
    for(const CRay& ray : rays) {
        const float dx = static_cast<float>(ray.End.x - ray.Start.x);
        const float dy = static_cast<float>(ray.End.y - ray.Start.y);
        // The distance between pixel centres: columns 3 to 7 of one row give 4, although the ray
        // covers five pixels.
        const float width = std::sqrt(dx * dx + dy * dy);
        forEachPixel(ray, [&](const BObj::CPoint& p) { entry(p) = std::min(entry(p), width); });
    }
    BObj::CArray<float> values;
    // Needs the finished minima of all rays, hence a second pass. It reads entries that earlier
    // rays may already have lowered, so the order of the rays can affect the result.
    for(const CRay& ray : rays) {
        values.DeleteAll();
        forEachPixel(ray, [&](const BObj::CPoint& p) { values.Add(entry(p)); });
        BObj::QuickSort(values);
        // The upper median for an even count. Entries 4, 4, 4, 9, 9 give 4 and pull the two 9s
        // down, as where a long ray runs through a corner.
        const float median = values[values.Size() / 2];
        forEachPixel(ray, [&](const BObj::CPoint& p) { entry(p) = std::min(entry(p), median); });
    }
}

} // namespace Image
