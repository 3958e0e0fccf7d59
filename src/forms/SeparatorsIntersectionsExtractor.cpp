#include "forms/SeparatorsIntersectionsExtractor.h"
#include "features/ImageToGray.h"
#include "features/StretchImage.h"
#include "geometry/Angles.h"
#include "geometry/Intersections.h"
#include "geometry/Numeric.h"
#include "toolset/OrientedGradientCalculator.h"
#include "image/Binarization.h"
#include "image/ImageServices.h"
#include "image/LineFinder.h"
#include "image/Region.h"
#include "image/Algorithm.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include <algorithm>
#include <cmath>

namespace Image {

namespace SeparatorLines {

namespace {

BObj::CPoint rounded(const CFPoint& point)
{
    return BObj::CPoint(Zentrope::Round(point.x), Zentrope::Round(point.y));
}

double distance(const CFPoint& a, const CFPoint& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

double segmentsDistance(const CFloatSegment& a, const CFloatSegment& b)
{
    return std::sqrt(Zentrope::Geometry::GetDistance(a, b).GetSquared());
}

CSeparatorLine lineOf(std::vector<CFloatSegment> members, bool steep)
{
    CSeparatorLine line;
    line.Segments = std::move(members);
    if(line.Segments.size() == 1) {
        line.Start = line.Segments[0].first;
        line.End = line.Segments[0].second;
    } else {
        std::vector<CFPoint> ends;
        for(const CFloatSegment& segment : line.Segments) {
            ends.push_back(segment.first);
            ends.push_back(segment.second);
        }
        std::stable_sort(ends.begin(), ends.end(),
            [steep](const CFPoint& a, const CFPoint& b) { return steep ? a.y < b.y : a.x < b.x; });
        line.Start = ends.front();
        line.End = ends.back();
    }
    line.Length = distance(line.Start, line.End);
    return line;
}

bool liesOn(const CFPoint& point, const CSeparatorLine& line)
{
    return std::any_of(line.Segments.begin(), line.Segments.end(), [&point](const CFloatSegment& segment) {
        return Zentrope::Geometry::GetDistance(point, segment).GetSquared() < 1e-16;
    });
}

bool allWithin(const std::vector<CFPoint>& points, const CFPoint& end, double zone)
{
    return std::all_of(
        points.begin(), points.end(), [&end, zone](const CFPoint& point) { return distance(point, end) <= zone; });
}

} // namespace

bool IsSteep(const CFloatSegment& segment)
{
    return std::abs(segment.second.y - segment.first.y) >= std::abs(segment.second.x - segment.first.x);
}

std::vector<CFloatSegment> FilterBySlant(const std::vector<CFloatSegment>& segments, const CFPoint& reference)
{
    std::vector<double> angles;
    double sum = 0.0;
    for(const CFloatSegment& segment : segments) {
        // The line finder gives a segment's ends in either order, so the
        // slant is taken undirected: a line and its reverse score alike.
        const double directed = Zentrope::Geometry::GetAngleBetweenSegmentsInDegrees(rounded(segment.first),
            rounded(segment.second), BObj::CPoint(0, 0), rounded(reference));
        const double angle = std::min(directed, 180.0 - directed);
        angles.push_back(angle);
        sum += angle;
    }
    if(segments.empty()) {
        return segments;
    }
    // On a nearly upright page the mean is a fraction of a degree and twice
    // it would cut true rulings whose ends differ by a pixel or two (with
    // every slant 0 the set stays whole).
    const double limit = std::max(2.0 * sum / static_cast<double>(segments.size()), KeptSlantDegrees);
    std::vector<CFloatSegment> kept;
    for(std::size_t i = 0; i < segments.size(); ++i) {
        if(angles[i] < limit) {
            kept.push_back(segments[i]);
        }
    }
    return kept;
}

std::vector<CSeparatorLine> GroupSeparators(const std::vector<CFloatSegment>& segments, bool steep,
    double groupingDistance)
{
    std::vector<bool> used(segments.size(), false);
    std::vector<CSeparatorLine> lines;
    for(std::size_t i = 0; i < segments.size(); ++i) {
        if(used[i]) {
            continue;
        }
        used[i] = true;
        std::vector<CFloatSegment> members{segments[i]};
        for(std::size_t j = 0; j < segments.size(); ++j) {
            if(!used[j]
                && (segmentsDistance(segments[i], segments[j]) <= groupingDistance
                    || segments[i].Intersects(segments[j]))) {
                members.push_back(segments[j]);
                used[j] = true;
            }
        }
        lines.push_back(lineOf(std::move(members), steep));
    }
    return lines;
}

std::vector<CFPoint> FindCrossings(const std::vector<CSeparatorLine>& steep, const std::vector<CSeparatorLine>& flat)
{
    std::vector<CFPoint> crossings;
    for(const CSeparatorLine& steepLine : steep) {
        for(const CSeparatorLine& flatLine : flat) {
            for(const CFloatSegment& steepSegment : steepLine.Segments) {
                for(const CFloatSegment& flatSegment : flatLine.Segments) {
                    CFPoint point;
                    if(Zentrope::Geometry::IntersectSegments(steepSegment, flatSegment, point)) {
                        crossings.push_back(point);
                    }
                }
            }
        }
    }
    return crossings;
}

std::vector<CFPoint> FindIntersectionCandidates(const std::vector<CSeparatorLine>& lines,
    const std::vector<CFPoint>& crossings, double endZone)
{
    if(lines.empty()) {
        return {};
    }
    double totalLength = 0.0;
    for(const CSeparatorLine& line : lines) {
        totalLength += line.Length;
    }
    const double meanLength = totalLength / static_cast<double>(lines.size());
    std::vector<CFPoint> candidates;
    for(const CSeparatorLine& line : lines) {
        std::vector<CFPoint> onLine;
        for(const CFPoint& crossing : crossings) {
            if(liesOn(crossing, line)) {
                onLine.push_back(crossing);
            }
        }
        if(onLine.empty()) {
            continue;
        }
        const bool stub = line.Length < meanLength
            && (allWithin(onLine, line.Start, endZone) || allWithin(onLine, line.End, endZone));
        if(!stub) {
            candidates.insert(candidates.end(), onLine.begin(), onLine.end());
        }
    }
    return candidates;
}

std::vector<CFPoint> ClusterIntersections(const std::vector<CFPoint>& steep, const std::vector<CFPoint>& flat,
    double mergeDistance)
{
    std::vector<bool> usedSteep(steep.size(), false);
    std::vector<bool> usedFlat(flat.size(), false);
    std::vector<CFPoint> means;
    const auto take = [mergeDistance](const std::vector<CFPoint>& candidates, std::vector<bool>& used,
                          const CFPoint& seed, double& sumX, double& sumY, int& count) {
        for(std::size_t j = 0; j < candidates.size(); ++j) {
            if(!used[j] && distance(candidates[j], seed) <= mergeDistance) {
                used[j] = true;
                sumX += candidates[j].x;
                sumY += candidates[j].y;
                ++count;
            }
        }
    };
    for(std::size_t i = 0; i < steep.size(); ++i) {
        if(usedSteep[i]) {
            continue;
        }
        usedSteep[i] = true;
        const CFPoint& seed = steep[i];
        double sumX = seed.x;
        double sumY = seed.y;
        int count = 1;
        take(steep, usedSteep, seed, sumX, sumY, count);
        take(flat, usedFlat, seed, sumX, sumY, count);
        if(count > 1) {
            means.emplace_back(sumX / count, sumY / count);
        }
    }
    return means;
}

} // namespace SeparatorLines

namespace {

using CWorkingSegment = Zentrope::Geometry::CFloatSegment;

// Settings of the line finder for separators: gradients below the threshold
// form no line, then the angle tolerance, the least length and the widest
// stroke. A hard-edged ruling turned by a few degrees is a staircase of
// level runs whose step pixels point up to 45 degrees off; a tolerance
// narrower than 22 degrees breaks it into its runs, too short and offset to
// make a separator.
constexpr int SeparatorAngleTolerance = 22;
constexpr double SeparatorMinLength = 17;
constexpr double SeparatorMaxStrokeWidth = 5;
constexpr int SeparatorFinderMode = LFM_EdgesAndStrokes;

// Enlarging a hard-edged image turns each one-pixel step of a slanted
// ruling into a staircase of steps wider than a pixel, which the line finder
// breaks into short level runs. A Gaussian of this many source pixels gives
// the edges back their slant; a reduced image is smooth already.
constexpr double EnlargedImageSmoothing = 0.8;

BObj::CPtr<IImage> smoothedIfEnlarged(const BObj::CPtr<IImage>& working, double scale)
{
    if(scale <= 1.0) {
        return working;
    }
    const BObj::CPtr<IGaussSmoothingParams> params =
        BObj::CreateObject<IGaussSmoothingParams>(u"Image.GaussSmoothingParams");
    BObjAssert(params != nullptr);
    params->SetSigma(EnlargedImageSmoothing * scale);
    BObj::CPtr<IImage> smoothed;
    ApplyTransformer(smoothed, working.Ptr(), u"Image.GaussSmoothingTransformer", params.Ptr(), nullptr);
    return smoothed;
}

BObj::CSize sizeOf(IImage* image)
{
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    return BObj::CSize(info->GetWidth(), info->GetHeight());
}

// The segment lengthened by `extension` at each end along its direction;
// false for a line whose ends coincide (it has no direction).
bool extended(const BObj::CPoint& a, const BObj::CPoint& b, int extension, CWorkingSegment& segment)
{
    const double dx = static_cast<double>(a.x) - b.x;
    const double dy = static_cast<double>(a.y) - b.y;
    const double length = std::hypot(dx, dy);
    if(length == 0.0) {
        return false;
    }
    const double ux = extension * dx / length;
    const double uy = extension * dy / length;
    segment = CWorkingSegment(CFPoint(a.x + ux, a.y + uy), CFPoint(b.x - ux, b.y - uy));
    return true;
}

} // namespace

BObj::CPtr<ILineFinderNewParams> CreateLineFinderParams(int gradientThreshold)
{
    const BObj::CPtr<ILineFinderNewParams> params =
        BObj::CreateObject<ILineFinderNewParams>(u"Image.LineFinderNewParams");
    BObjAssert(params != nullptr);
    params->SetGradientLevel(static_cast<BYTE>(~static_cast<BYTE>(gradientThreshold & 0xFF)));
    params->SetAngleTolerance(SeparatorAngleTolerance);
    params->SetMinLength(SeparatorMinLength);
    params->SetMaxStrokeWidth(SeparatorMaxStrokeWidth);
    return params;
}

int FindGradientThreshold(IImage* image)
{
    BObjAssert(image != nullptr);
    const BObj::CSize size = sizeOf(image);
    const BObj::CPtr<IImageServices> services = BObj::CreateObject<IImageServices>(u"Image.ImageServices");
    BObjAssert(services != nullptr);
    BObj::CPtr<IImage> gradients[3];
    for(BObj::CPtr<IImage>& gradient : gradients) {
        services->CreateGrayImage(gradient, size.cx, size.cy, 0, 4);
    }
    COrientedGradientCalculator().Calculate(image, gradients[0].Ptr(), gradients[1].Ptr(), gradients[2].Ptr());
    const BObj::CPtr<IOtsuThresholdFinder> otsu =
        BObj::CreateObject<IOtsuThresholdFinder>(u"Image.OtsuThresholdFinder");
    BObjAssert(otsu != nullptr);
    return otsu->FindThreshold(gradients[2].Ptr());
}

void CSeparatorsIntersectionsExtractor::findSeparators(IImage* working, std::vector<CWorkingSegment>& steep,
    std::vector<CWorkingSegment>& flat)
{
    BObjAssert(working != nullptr);
    gradientThreshold = FindGradientThreshold(working);
    const BObj::CPtr<ILineFinderNewParams> params = CreateLineFinderParams(gradientThreshold);
    const BObj::CSize size = sizeOf(working);
    const BObj::CPtr<IRegion> whole = BObj::CreateObject<IRegion>(u"Image.Region");
    BObjAssert(whole != nullptr);
    whole->SetRect(BObj::CRect(0, 0, size.cx, size.cy));
    const BObj::CPtr<ILineFinderNew> finder = BObj::CreateObject<ILineFinderNew>(u"Image.LineFinderNew");
    BObjAssert(finder != nullptr);
    finder->SetParams(params.Ptr());
    const int mode = SeparatorFinderMode;
    finder->Find(working, &mode, whole.Ptr());
    BObj::CArray<BObj::CPtr<IFoundLine>> lines;
    finder->GetLines(lines);
    BObjAssert(SeparatorExtension != 0);
    for(const BObj::CPtr<IFoundLine>& line : lines) {
        BObjAssert(line != nullptr);
        BObj::CPoint a;
        BObj::CPoint b;
        line->GetEnds(a, b);
        CWorkingSegment segment;
        if(extended(a, b, SeparatorExtension, segment)) {
            (SeparatorLines::IsSteep(segment) ? steep : flat).push_back(segment);
        }
    }
}

void CSeparatorsIntersectionsExtractor::Extract(IImage* image, BObj::CArray<CFeaturePoint>& points)
{
    BObjAssert(image != nullptr);
    converter = BObj::CreateObject<ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
    BObjAssert(converter != nullptr);
    const BObj::CSize size = sizeOf(image);
    const double scale = WorkingHalfPerimeter / (static_cast<double>(size.cx) + size.cy);
    const BObj::CPtr<IImage> gray = ConvertImageToGray(image);
    const BObj::CPtr<IImage> working =
        smoothedIfEnlarged(StretchImage(gray.Ptr(), scale, 0, converter.Ptr()), scale);

    std::vector<CWorkingSegment> steepSegments;
    std::vector<CWorkingSegment> flatSegments;
    findSeparators(working.Ptr(), steepSegments, flatSegments);
    using namespace SeparatorLines;
    const auto steepLines = GroupSeparators(FilterBySlant(steepSegments, CFPoint(0, 1)), true,
        SeparatorsGroupingDistance);
    const auto flatLines = GroupSeparators(FilterBySlant(flatSegments, CFPoint(1, 0)), false,
        SeparatorsGroupingDistance);
    const std::vector<CFPoint> crossings = FindCrossings(steepLines, flatLines);
    const double endZone = 2.0 * SeparatorExtension;
    const std::vector<CFPoint> clustered = ClusterIntersections(FindIntersectionCandidates(steepLines, crossings, endZone),
        FindIntersectionCandidates(flatLines, crossings, endZone), IntersectionsMergeDistance);
    for(const CFPoint& mean : clustered) {
        BObj::CPoint point(Zentrope::Round(mean.x), Zentrope::Round(mean.y));
        converter->ConvertPointBack(&point, false);
        CFeaturePoint keyPoint;
        keyPoint.Position = CFloatPoint{static_cast<double>(point.x), static_cast<double>(point.y)};
        points.Add(keyPoint);
    }
}

} // namespace Image
