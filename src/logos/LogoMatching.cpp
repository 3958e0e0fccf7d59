#include "logos/LogoMatching.h"
#include "logos/LogoFeatures.h"
#include "assessment/ImageHelpers.h"
#include "features/ImageToGray.h"
#include "geometry/Numeric.h"
#include "geometry/PointArrayPolygons.h"
#include "lsh/MatchedItemsPairs.h"
#include "math/OrthogonalRegression.h"
#include "image/RunLine.h"
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <tuple>
#include <utility>

namespace Image {

namespace {

constexpr int InlierDistance = 3;
constexpr int ModelTrials = 200;
constexpr double SameAreaShare = 0.8;
constexpr double FlatDeviation = 0.01;
constexpr int PointSquareReach = 7;

int cellOf(int scaleBin, int rotationBin)
{
    return scaleBin * LogoRotationBins + rotationBin;
}

CFPoint toFloat(const BObj::CPoint& point)
{
    return {static_cast<double>(point.x), static_cast<double>(point.y)};
}

BObj::CFastArray<CFPoint, 4> mappedCorners(const CPlanarModel& model, const BObj::CSize& size)
{
    const double w = size.cx;
    const double h = size.cy;
    BObj::CFastArray<CFPoint, 4> corners;
    for(const CFPoint& corner : {CFPoint(0, 0), CFPoint(w, 0), CFPoint(w, h), CFPoint(0, h)}) {
        corners.Add(model.Project(corner));
    }
    return corners;
}

// The grid cell of a point for cells of cw x ch.
std::pair<int, int> gridCellOf(const BObj::CPoint& point, int cw, int ch)
{
    return {point.x / cw, point.y / ch};
}

BObj::CPoint quadrangleCentre(const BObj::CFastArray<CFPoint, 4>& corners)
{
    const BObj::CRect bounds = Zentrope::GetBoundingRect(corners);
    return {(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
}

// Merges each later detection into the first earlier one it duplicates.
void mergeDuplicates(BObj::CArray<CLogoDetectionCandidate>& detections, double tolerance)
{
    for(int i = detections.Size() - 1; i >= 1; --i) {
        for(int j = 0; j < i; ++j) {
            if(AreSameLogoDetections(detections[j].Detection.Corners, detections[i].Detection.Corners, tolerance)) {
                detections[j].Detection.Matches.Add(detections[i].Detection.Matches);
                detections.DeleteAt(i);
                break;
            }
        }
    }
}

double shortestSide(const BObj::CFastArray<CFPoint, 4>& corners)
{
    double shortest = std::numeric_limits<double>::max();
    for(int i = 0; i < 4; ++i) {
        const CFPoint& a = corners[i];
        const CFPoint& b = corners[(i + 1) % 4];
        shortest = std::min(shortest, std::hypot(b.x - a.x, b.y - a.y));
    }
    return shortest;
}

BObj::CPtr<IRegion> polygonRegion(const BObj::CFastArray<CFPoint, 4>& corners)
{
    const Zentrope::CIntegerPoints rounded = RoundFloatPoints(corners);
    BObj::CPtr<IRegion> region = CreateRegion();
    region->SetPolygon(rounded.GetPtr(), rounded.Size());
    return region;
}

BObj::CPtr<IImage> grayOf(IImage* image)
{
    return image->GetKind() == IK_Gray ? BObj::CPtr<IImage>(image) : ConvertImageToGray(image);
}

BObj::CSize sizeOf(IImage* image)
{
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    return {info->GetWidth(), info->GetHeight()};
}

} // namespace

void RemoveDuplicateLogoPairs(BObj::CArray<CLogoMatchedPair>& pairs)
{
    std::set<std::tuple<int, int, int, int>> kept;
    BObj::CArray<CLogoMatchedPair> unique;
    for(const CLogoMatchedPair& pair : pairs) {
        const BObj::CPoint p = PointOfPointId(pair.PatternItem);
        const BObj::CPoint q = PointOfPointId(pair.ImageItem);
        if(kept.insert({p.x, p.y, q.x, q.y}).second) {
            unique.Add(pair);
        }
    }
    pairs.Swap(unique);
}

void FilterLogoPairsByDescriptorDistance(BObj::CArray<CLogoMatchedPair>& pairs)
{
    BObj::CArray<CLogoMatchedPair> close;
    for(const CLogoMatchedPair& pair : pairs) {
        if(AreLogoDescriptorsMatching(*pair.PatternPoint.Descriptor, *pair.ImagePoint.Descriptor)) {
            close.Add(pair);
        }
    }
    pairs.Swap(close);
}

int LogoRotationBin(double patternAngle, double imageAngle)
{
    double d = patternAngle - imageAngle;
    if(d < 0) {
        d += 2 * std::numbers::pi;
    }
    const int degrees = Zentrope::Round(d * 180 / std::numbers::pi);
    return std::clamp(degrees / 10, 0, LogoRotationBins - 1);
}

int LogoScaleBin(double patternSize, double imageSize)
{
    const int s = Zentrope::Round(patternSize / imageSize * 10);
    return std::clamp((s - 5) / 5, 0, LogoScaleBins - 1);
}

int LogoPoseCell(const CFeaturePoint& patternPoint, const CFeaturePoint& imagePoint)
{
    return cellOf(LogoScaleBin(patternPoint.Size, imagePoint.Size), LogoRotationBin(patternPoint.Angle, imagePoint.Angle));
}

CLogoPoseHistogram BuildLogoPoseHistogram(const BObj::CArray<CLogoMatchedPair>& pairs)
{
    CLogoPoseHistogram histogram{};
    for(const CLogoMatchedPair& pair : pairs) {
        ++histogram[LogoPoseCell(pair.PatternPoint.Point, pair.ImagePoint.Point)];
    }
    return histogram;
}

CLogoHistogramPeak FindLogoHistogramPeak(const CLogoPoseHistogram& histogram, const CLogoUsedCells& used)
{
    CLogoHistogramPeak peak;
    for(int cell = 0; cell < LogoPoseCells; ++cell) {
        if(!used[cell] && histogram[cell] > peak.Count) {
            peak = {histogram[cell], cell};
        }
    }
    return peak;
}

bool GrowLogoPoseCandidate(const CLogoPoseHistogram& histogram, int peakCell, int minMatchesCount,
                           CLogoUsedCells& used, CLogoPoseCandidate& candidate)
{
    BObjAssert(peakCell >= 0 && peakCell < LogoPoseCells && !used[peakCell]);
    const int peakScale = peakCell / LogoRotationBins;
    const int peakRotation = peakCell % LogoRotationBins;
    CLogoPoseCandidate grown;
    for(int r = peakRotation - 1; r <= peakRotation + 1; ++r) {
        const int rotation = (r + LogoRotationBins) % LogoRotationBins;
        for(int scale = std::max(peakScale - 1, 0); scale <= std::min(peakScale + 1, LogoScaleBins - 1); ++scale) {
            const int cell = cellOf(scale, rotation);
            if(!used[cell]) {
                grown.Cells.push_back(cell);
                grown.Total += histogram[cell];
            }
        }
    }
    if(grown.Total < minMatchesCount) {
        return false;
    }
    std::sort(grown.Cells.begin(), grown.Cells.end());
    for(const int cell : grown.Cells) {
        used[cell] = true;
    }
    candidate = std::move(grown);
    return true;
}

std::vector<CLogoPoseCandidate> FindLogoPoseCandidates(const CLogoPoseHistogram& histogram, int minMatchesCount)
{
    std::vector<CLogoPoseCandidate> candidates;
    CLogoUsedCells used{};
    const CLogoHistogramPeak first = FindLogoHistogramPeak(histogram, used);
    if(first.Count == 0) {
        return candidates;
    }
    const int least = std::max(first.Count / 2, 1);
    for(CLogoHistogramPeak peak = first; peak.Count >= least; peak = FindLogoHistogramPeak(histogram, used)) {
        CLogoPoseCandidate candidate;
        if(!GrowLogoPoseCandidate(histogram, peak.Cell, minMatchesCount, used, candidate)) {
            break;
        }
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

std::vector<CLogoCandidateMatches> AssignLogoPairsToCandidates(const BObj::CArray<CLogoMatchedPair>& pairs,
                                                               const std::vector<CLogoPoseCandidate>& candidates)
{
    struct CSums {
        double Scale = 0;
        double Cosine = 0;
        double Sine = 0;
        int Count = 0;
    };
    std::vector<CLogoCandidateMatches> result(candidates.size());
    std::vector<CSums> sums(candidates.size());
    for(const CLogoMatchedPair& pair : pairs) {
        const CFeaturePoint& p = pair.PatternPoint.Point;
        const CFeaturePoint& q = pair.ImagePoint.Point;
        const int cell = LogoPoseCell(p, q);
        for(size_t c = 0; c < candidates.size(); ++c) {
            if(std::find(candidates[c].Cells.begin(), candidates[c].Cells.end(), cell) != candidates[c].Cells.end()) {
                result[c].Pairs.Add({PointOfPointId(pair.PatternItem), PointOfPointId(pair.ImageItem)});
                sums[c].Scale += q.Size / p.Size;
                sums[c].Cosine += std::cos(q.Angle - p.Angle);
                sums[c].Sine += std::sin(q.Angle - p.Angle);
                ++sums[c].Count;
                break;
            }
        }
    }
    for(size_t c = 0; c < candidates.size(); ++c) {
        BObjAssert(sums[c].Count >= 1 && sums[c].Count == result[c].Pairs.Size());
        result[c].Scale = sums[c].Scale / sums[c].Count;
        double rotation = std::atan2(sums[c].Sine, sums[c].Cosine);
        if(rotation < 0) {
            rotation += 2 * std::numbers::pi;
        }
        result[c].Rotation = rotation;
    }
    return result;
}

BObj::CSize LogoCandidateBoxSize(const BObj::CRect& pointBounds, double scale, double rotation)
{
    const double bw = pointBounds.Width() * scale;
    const double bh = pointBounds.Height() * scale;
    const double sine = std::fabs(std::sin(rotation));
    const double cosine = std::fabs(std::cos(rotation));
    return {Zentrope::Round(sine * bh + cosine * bw), Zentrope::Round(cosine * bh + sine * bw)};
}

bool EstimateLogoCellModel(BObj::CArray<CLogoCandidateMatches::CPair>& pairs, double* parameters)
{
    std::map<std::pair<int, int>, int> patternIndex;
    std::map<std::pair<int, int>, int> imageIndex;
    BObj::CArray<CFPoint> patternPoints;
    BObj::CArray<CFPoint> imagePoints;
    BObj::CArray<CPointMatch> matches;
    for(const CLogoCandidateMatches::CPair& pair : pairs) {
        const auto [p, pNew] = patternIndex.try_emplace({pair.PatternPoint.x, pair.PatternPoint.y}, patternPoints.Size());
        if(pNew) {
            patternPoints.Add(toFloat(pair.PatternPoint));
        }
        const auto [q, qNew] = imageIndex.try_emplace({pair.ImagePoint.x, pair.ImagePoint.y}, imagePoints.Size());
        if(qNew) {
            imagePoints.Add(toFloat(pair.ImagePoint));
        }
        matches.Add({p->second, q->second});
    }
    pairs.DeleteAll();
    if(!EstimatePlanarModelRobustly(patternPoints, imagePoints, InlierDistance, ModelTrials, matches, parameters)) {
        return false;
    }
    for(const CPointMatch& match : matches) {
        const CFPoint& p = patternPoints[match.First];
        const CFPoint& q = imagePoints[match.Second];
        pairs.Add({BObj::CPoint(static_cast<int>(p.x), static_cast<int>(p.y)),
                   BObj::CPoint(static_cast<int>(q.x), static_cast<int>(q.y))});
    }
    return true;
}

void VerifyLogoPoseCandidate(const CLogoCandidateMatches& matches, const CLogoPatternGeometry& pattern,
                             int minMatchesCount, BObj::CArray<CLogoDetectionCandidate>& detections)
{
    detections.DeleteAll();
    const BObj::CSize box = LogoCandidateBoxSize(pattern.PointBounds, matches.Scale, matches.Rotation);
    const int cw = box.cx / 2;
    const int ch = box.cy / 2;
    if(cw < 1 || ch < 1) {
        // A pose that shrinks the pattern's points to a box of a pixel or two
        // cannot be verified; it gives no detection.
        return;
    }
    std::map<std::pair<int, int>, BObj::CArray<CLogoCandidateMatches::CPair>> grid;
    for(const CLogoCandidateMatches::CPair& pair : matches.Pairs) {
        const auto [cx, cy] = gridCellOf(pair.ImagePoint, cw, ch);
        for(int i = -1; i <= 1; ++i) {
            for(int j = -1; j <= 1; ++j) {
                grid[{cx + i, cy + j}].Add(pair);
            }
        }
    }
    for(auto& [cell, pairs] : grid) {
        if(pairs.Size() < minMatchesCount) {
            continue;
        }
        double parameters[4] = {1, 0, 0, 0};
        EstimateLogoCellModel(pairs, parameters);
        if(pairs.Size() < minMatchesCount) {
            continue;
        }
        CLogoDetectionCandidate candidate;
        candidate.Detection.PatternId = pattern.PatternId;
        candidate.Detection.Correlation = -1;
        for(const CLogoCandidateMatches::CPair& pair : pairs) {
            candidate.Detection.Matches.Add({pair.ImagePoint, pair.PatternPoint});
        }
        candidate.Model.SetParameters(parameters);
        candidate.Detection.Corners = mappedCorners(candidate.Model, pattern.ImageSize);
        if(gridCellOf(quadrangleCentre(candidate.Detection.Corners), cw, ch) == cell) {
            detections.Add(std::move(candidate));
        }
    }
    mergeDuplicates(detections, std::max(std::min(box.cx, box.cy) / 10.0, 5.0));
}

bool IsDegenerateLogoDetection(const CLogoDetection& detection)
{
    BObjAssert(detection.Corners.Size() == 4);
    const double tolerance = std::min(std::max(shortestSide(detection.Corners) / 20, 2.0), 10.0);
    BObj::CArray<CFPoint> points;
    for(const CLogoPointMatch& match : detection.Matches) {
        if(!points.Has(toFloat(match.ImagePoint))) {
            points.Add(toFloat(match.ImagePoint));
        }
    }
    if(points.Size() < 3) {
        // One or two distinct points always lie on a line.
        return true;
    }
    const Zentrope::CLine2D line = FindOrthogonalRegressionLine(points);
    double farthest = 0;
    for(const CFPoint& point : points) {
        farthest = std::max(farthest, std::fabs(Zentrope::SignedDistance(point, line)));
    }
    return tolerance > farthest;
}

bool AreSameLogoDetections(const BObj::CFastArray<CFPoint, 4>& first, const BObj::CFastArray<CFPoint, 4>& second,
                           double tolerance)
{
    BObjAssert(first.Size() == 4 && second.Size() == 4);
    bool close = true;
    for(int i = 0; i < 4 && close; ++i) {
        close = std::fabs(first[i].x - second[i].x) <= tolerance && std::fabs(first[i].y - second[i].y) <= tolerance;
    }
    if(close) {
        return true;
    }
    const BObj::CPtr<IRegion> a = polygonRegion(first);
    const BObj::CPtr<IRegion> b = polygonRegion(second);
    const int smaller = std::min(a->GetArea(), b->GetArea());
    a->Intersect(*b);
    return a->GetArea() >= Zentrope::Round(SameAreaShare * smaller);
}

BObj::CPtr<IRegion> CreateLogoPointSquaresRegion(const BObj::CArray<CFeaturePointWithDescriptor>& points,
                                                 const BObj::CSize& imageSize)
{
    const BObj::CPtr<IRegion> region = CreateRegion();
    for(const CFeaturePointWithDescriptor& point : points) {
        const int x = Zentrope::Round(point.Point.Position.x);
        const int y = Zentrope::Round(point.Point.Position.y);
        region->UniteWithRect(BObj::CRect(x - PointSquareReach, y - PointSquareReach, x + PointSquareReach + 1,
                                          y + PointSquareReach + 1));
    }
    region->ClipToRect(BObj::CRect(BObj::CPoint(0, 0), imageSize));
    return region;
}

bool CheckLogoCorrelation(IImage* patternImage, const IRegion& patternRegion, const CPlanarModel& model,
                          IImage* preparedImage, double threshold, double& correlation)
{
    correlation = 0;
    const BObj::CPtr<IImage> pattern = grayOf(patternImage);
    const BObj::CSize patternSize = sizeOf(pattern.Ptr());
    const BObj::CSize preparedSize = sizeOf(preparedImage);
    std::vector<BYTE> a;
    std::vector<BYTE> b;
    ReadGrayPixels(pattern.Ptr(), a);
    ReadGrayPixels(preparedImage, b);
    double n = 0, sa = 0, saa = 0, sb = 0, sbb = 0, sab = 0;
    for(int y = 0; y < patternSize.cy; ++y) {
        for(const DWORD* run = patternRegion.GetLine(y); *run != RLETerminator; ++run) {
            const int end = std::min(RunEnd(*run), static_cast<int>(patternSize.cx));
            for(int x = std::max(RunStart(*run), 0); x < end; ++x) {
                const CFPoint mapped = model.Project(CFPoint(x, y));
                const int qx = Zentrope::Round(mapped.x);
                const int qy = Zentrope::Round(mapped.y);
                if(qx < 0 || qx >= preparedSize.cx || qy < 0 || qy >= preparedSize.cy) {
                    continue;
                }
                const double va = a[static_cast<size_t>(y) * patternSize.cx + x];
                const double vb = b[static_cast<size_t>(qy) * preparedSize.cx + qx];
                n += 1;
                sa += va;
                saa += va * va;
                sb += vb;
                sbb += vb * vb;
                sab += va * vb;
            }
        }
    }
    if(n == 0) {
        return false;
    }
    const double ma = sa / n;
    const double mb = sb / n;
    const double da = std::sqrt(std::max(saa / n - ma * ma, 0.0));
    const double db = std::sqrt(std::max(sbb / n - mb * mb, 0.0));
    if(da < FlatDeviation) {
        return db < FlatDeviation;
    }
    if(db < FlatDeviation) {
        return false;
    }
    correlation = (sab / n - ma * mb) / (da * db);
    return correlation >= threshold;
}

} // namespace Image
