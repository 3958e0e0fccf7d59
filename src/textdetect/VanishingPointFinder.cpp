/*
 * Line segments are searched on a reduced, smoothed copy of the image, scaled back to the pixels
 * of the full image and handed, together with the text lines' quadrangles, to a point finder that
 * is asked once for each direction. Both overloads of FindVanishPoints run through findSegments
 * and findPoints; they differ only in where the text lines come from. Everything that reaches
 * findPoints must be in full-image pixels, because segments, quadrangles and the image rectangle
 * are used together there.
 */
#include "textdetect/VanishingPointFinder.h"
#include "textdetect/SegLinks.h"
#include "geometry/FloatLine.h"
#include "regions/GradientByPixelCalculator.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include "brioobj/Errors.h"
#include "frame/SourceAssert.h"
#include <algorithm>
#include <cmath>

namespace Image {

namespace {

// The internal errors of the vanishing point finder name this source, under which their callers know
// them.
constexpr const char* VanishPointFinderSource = "VanishPointFinder";

// Measured in pixels of the reduced copy: for an image 3000 pixels wide, reduced to 500, a sigma
// of 1 covers 6 pixels of the full image.
constexpr double WorkingSmoothingSigma = 1.0;
// The SegLinks model and post-processing the text lines are found with.
constexpr int TextLinesModelKind = 7;
constexpr int TextLinesPostprocessing = SLP_MergeWords;

class CVanishPointFinder : public IVanishPointFinder {
public:
    CVanishPoints FindVanishPoints(IImage* image, const BObj::CArray<CSegLinksDetectedLine>& textLines,
                                   int mode) override;
    CVanishPoints FindVanishPoints(IImage* image, int mode) override;

private:
    // These objects are created anew by the calls that use them, so no settings or found lines
    // carry over from one call to the next. Two calls at once on one object would replace each
    // other's. The SegLinks pair is filled only by the overload that finds the text lines itself.
    BObj::CPtr<ILineFinderNew> lineFinder;
    BObj::CPtr<ILineFinderNewParams> lineFinderParams;
    BObj::CPtr<ISegLinksDetectorParams> segLinksParams;
    BObj::CPtr<ISegLinks> segLinks;

    BObj::CArray<CFloatSegment> findSegments(IImage* image, int mode);
};

BOBJ_REGISTER_CLASS(CVanishPointFinder, VanishPointFinderClassName);

// The values are applied to the reduced, smoothed copy that findSegments searches, not to the full
// image, so they belong together with VanishPointsWorkingSide and WorkingSmoothingSigma.
void setLineFinderParams(ILineFinderNewParams& params)
{
    params.SetMinLength(5.0);
    params.SetAngleTolerance(22);
    params.SetMode(LFM_EdgesAndStrokes);
    params.SetRefinement(1);
    params.SetGradientQuantization(2);
    params.SetMaxStrokeWidth(4.52);
    params.SetDensityThreshold(0.4);
    params.SetMergeGap(2.0);
    params.SetMergeOffset(1);
    params.SetMinPairOverlap(35);
    params.SetMergeAngle(0.5);
    params.SetDetectionLevel(0);
    params.SetFlatSlantLimit(54);
    params.SetSteepSlantLimit(31);
    const double minContrast = 40.0;
    params.SetMinContrast(&minContrast);
    const double scale = 1.0;
    params.SetScale(&scale);
    params.SetSigmaScale(1.0);
    params.SetSortByLength(1);
}

BObj::CSize imageSize(IImage* image)
{
    AssertInSource(image != nullptr, VanishPointFinderSource);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    return BObj::CSize(info->GetWidth(), info->GetHeight());
}

// Lines and corners keep their order. No text lines give an empty array, which is passed on, so
// the finder then has only the segments to go by.
BObj::CArray<CFloatQuadrangle> quadranglesOf(const BObj::CArray<CSegLinksDetectedLine>& lines)
{
    BObj::CArray<CFloatQuadrangle> quadrangles;
    for(const CSegLinksDetectedLine& line : lines) {
        CFloatQuadrangle quadrangle;
        for(int i = 0; i < 4; ++i) {
            quadrangle.Corners[i] = CFloatPoint{line.Quadrangle[static_cast<std::size_t>(i)].x,
                                                line.Quadrangle[static_cast<std::size_t>(i)].y};
        }
        quadrangles.Add(quadrangle);
    }
    return quadrangles;
}

CVanishPoints findPoints(IImage* image, const BObj::CArray<CFloatQuadrangle>& textLines,
                         const BObj::CArray<CFloatSegment>& segments)
{
    const BObj::CPtr<IVPFinder> finder = BObj::CreateObject<IVPFinder>(u"Image.VPFinder");
    AssertInSource(finder != nullptr, VanishPointFinderSource);
    const BObj::CSize size = imageSize(image);
    const BObj::CRect imageRect(0, 0, size.cx, size.cy);
    // Both questions get the same input; only the last argument differs, 0 for the direction of
    // the text lines and 1 for the crossing one.
    const CVanishingPoint horizontal = finder->FindVanishingPoint(textLines, segments, imageRect, 0);
    const CVanishingPoint vertical = finder->FindVanishingPoint(textLines, segments, imageRect, 1);
    CVanishPoints result;
    result.HorizontalPoint = CFPoint(horizontal.X, horizontal.Y);
    result.VerticalPoint = CFPoint(vertical.X, vertical.Y);
    result.HorizontalKind = horizontal.Kind;
    result.VerticalKind = vertical.Kind;
    result.HorizontalExtra = horizontal.Support;
    result.VerticalExtra = vertical.Support;
    // For other kinds the angle keeps its default 0, so a 0 alone does not tell level lines from a
    // tilt that was not computed; HorizontalKind does.
    if(result.HorizontalKind == VPK_Parallel) {
        result.HorizonAngle = HorizonAngleTowards(result.HorizontalPoint, size.cx, size.cy);
    }
    return result;
}

BObj::CArray<CFloatSegment> CVanishPointFinder::findSegments(IImage* image, int mode)
{
    lineFinder = BObj::CreateObject<ILineFinderNew>(u"Image.LineFinderNew");
    lineFinderParams = BObj::CreateObject<ILineFinderNewParams>(u"Image.LineFinderNewParams");
    AssertInSource(lineFinder != nullptr && lineFinderParams != nullptr, VanishPointFinderSource);
    // 0 is the only mode accepted. Both overloads come through here first, so another mode fails
    // before the image is touched.
    AssertInSource(mode == 0, VanishPointFinderSource);
    setLineFinderParams(*lineFinderParams);
    lineFinder->SetParams(lineFinderParams.Ptr());

    const BObj::CSize size = imageSize(image);
    const BObj::CSize working = VanishPointsWorkingSize(size);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    BObj::CPtr<IImage> stretched;
    // The resolution shrinks with the sides, so the copy stands for the same paper size: 300 at a
    // width of 3000 becomes 300 * 500 / 3000 = 50. Multiplying first matters in whole numbers,
    // where 500 / 3000 would already be 0.
    StretchImageToSize(stretched, image, working, info->GetHorizontalResolution() * working.cx / size.cx,
                       info->GetVerticalResolution() * working.cy / size.cy, 0, nullptr);
    BObj::CPtr<IImage> smoothed;
    SmoothImageByGauss(smoothed, stretched.Ptr(), WorkingSmoothingSigma, nullptr);
    // Read back from the parameters, so that the search runs in the mode set by
    // setLineFinderParams and the two cannot drift apart.
    const int finderMode = lineFinderParams->GetMode();
    lineFinder->Find(smoothed.Ptr(), &finderMode, nullptr);
    BObj::CArray<BObj::CPtr<IFoundLine>> lines;
    lineFinder->GetLines(lines);

    const BObj::CSize searched = imageSize(stretched.Ptr());
    // Each axis has its own factor because the shorter side was rounded up: 1000 x 333 is searched
    // at 500 x 167, which gives 2 across but 333 / 167, about 1.994, down. One common factor would
    // shift the segments slightly.
    const float scaleX = static_cast<float>(size.cx) / static_cast<float>(searched.cx);
    const float scaleY = static_cast<float>(size.cy) / static_cast<float>(searched.cy);
    AssertInSource(scaleX != 0 && scaleY != 0, VanishPointFinderSource);
    BObj::CArray<CFloatSegment> segments;
    for(const BObj::CPtr<IFoundLine>& line : lines) {
        AssertInSource(line != nullptr, VanishPointFinderSource);
        BObj::CArray<CFloatPoint> points;
        line->GetPoints(points);
        AssertInSource(!points.IsEmpty(), VanishPointFinderSource);
        // Only the two ends of a found line are kept; points between them are dropped, and a line
        // of a single point becomes a segment of zero length.
        const CFloatPoint& first = points[0];
        const CFloatPoint& last = points[points.Size() - 1];
        segments.Add(CFloatSegment{CFloatPoint{first.x * scaleX, first.y * scaleY},
                                   CFloatPoint{last.x * scaleX, last.y * scaleY}});
    }
    return segments;
}

// The quadrangles are used as given, without scaling, so they must be in pixels of this same
// image.
CVanishPoints CVanishPointFinder::FindVanishPoints(IImage* image, const BObj::CArray<CSegLinksDetectedLine>& textLines,
                                                   int mode)
{
    const BObj::CArray<CFloatSegment> segments = findSegments(image, mode);
    return findPoints(image, quadranglesOf(textLines), segments);
}

CVanishPoints CVanishPointFinder::FindVanishPoints(IImage* image, int mode)
{
    const BObj::CArray<CFloatSegment> segments = findSegments(image, mode);
    segLinksParams = BObj::CreateObject<ISegLinksDetectorParams>(SegLinksDetectorParamsClassName);
    segLinks = BObj::CreateObject<ISegLinks>(SegLinksClassName);
    AssertInSource(segLinksParams != nullptr && segLinks != nullptr, VanishPointFinderSource);
    AssertInSource(mode == 0, VanishPointFinderSource);
    segLinksParams->SetModelKind(TextLinesModelKind);
    segLinksParams->SetLinesPostprocessing(TextLinesPostprocessing);
    BObj::CArray<CSegLinksDetectedLine> textLines;
    // The detector gets the full image, not the reduced copy, so its quadrangles need no scaling
    // to match the segments.
    segLinks->Detect(image, segLinksParams.Ptr(), textLines);
    return findPoints(image, quadranglesOf(textLines), segments);
}

} // namespace

// For 3000 x 2000 the result is 500 x 334: (500 * 2000 + 2999) / 3000. Rounding up also keeps a
// very thin image at least 1 pixel high: 10000 x 3 gives 500 x 1. Smaller images are enlarged, 100
// x 50 to 500 x 250. The products are computed in long long because 500 times a large side can
// exceed an int.
BObj::CSize VanishPointsWorkingSize(const BObj::CSize& imageSize)
{
    const long long width = imageSize.cx;
    const long long height = imageSize.cy;
    AssertInSource(width >= 1 && height >= 1, VanishPointFinderSource);
    const long long side = VanishPointsWorkingSide;
    if(height < width) {
        return BObj::CSize(VanishPointsWorkingSide, static_cast<int>((side * height + width - 1) / width));
    }
    // A square image takes this branch too and gives 500 x 500.
    return BObj::CSize(static_cast<int>((side * width + height - 1) / height), VanishPointsWorkingSide);
}

// With y growing downwards, take a 400 x 300 image and the point (800, -300): the line from the
// corner (0, 300) meets the right edge at (400, 0), the distance is 500 and the angle acos(0.8),
// about 0.64. Only the line counts, not the side the point lies on: (-800, 900) is on the same
// line and gives the same angle.
double HorizonAngleTowards(const CFPoint& point, int width, int height)
{
    using Zentrope::Geometry::CFloatLine;
    const CFPoint corner(0, height);
    const CFloatLine towards(corner, point);
    const CFloatLine rightEdge(CFPoint(width, 0), CFPoint(width, height));
    const CFPoint crossing = Zentrope::Geometry::IntersectLinesHomogeneous(towards, rightEdge).ToPoint();
    const double distance = std::hypot(crossing.x - corner.x, crossing.y - corner.y);
    // The distance cannot be shorter than the width, but rounding may push the quotient just above
    // 1, where acos returns NaN.
    const double angle = std::acos(std::min(1.0, width / distance));
    // acos gives no negative value, so the sign has to come from the crossing: below the bottom
    // corner the line falls to the right.
    return crossing.y > height ? -angle : angle;
}

} // namespace Image
