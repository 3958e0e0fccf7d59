/*
 * Turns matched feature points of one pattern and a searched image into verified logo placements.
 * The pairs vote by relative size and angle in a histogram; its peaks grow into pose candidates,
 * which take their pairs back from the same list. A candidate is then checked in overlapping image
 * cells, where a robust similarity fit must keep enough pairs, and the surviving placement can be
 * refined to a projective map. Tests for collinear matches, repeated placements and gray-value
 * correlation work on the results. The functions share no state, so histogram, candidates and
 * assignment have to be given the same pairs.
 */
#include "logos/LogoMatching.h"
#include "logos/LogoFeatures.h"
#include "toolset/ImageHelpers.h"
#include "features/AdaptedRansac.h"
#include "features/ImageToGray.h"
#include "features/ProjectiveFit.h"
#include "geometry/Numeric.h"
#include "geometry/PointArrayPolygons.h"
#include "lsh/MatchedItemsPairs.h"
#include "math/LinearAlgebra.h"
#include "math/OrthogonalRegression.h"
#include "math/ProjectiveEquations.h"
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

// In pixels of the searched image; the similarity fit and the projective refinement share it, so
// that their pair counts can be compared.
constexpr int InlierDistance = 3;
constexpr int ModelTrials = 200;
constexpr double SameAreaShare = 0.8;
constexpr double FlatDeviation = 0.01;
constexpr int PointSquareReach = 7;
// The projective refinement: the share of the found quadrangle's longest
// side within which a pair counts as near the similarity, the fewest pairs
// a projective map must keep, and its robust estimation's trials.
constexpr double NearShare = 0.25;
constexpr double LeastNearReach = 10;
constexpr int MinProjectiveInliers = 8;
constexpr int ProjectiveTrials = 500;
constexpr int ProjectiveRefits = 3;

int cellOf(int scaleBin, int rotationBin)
{
    return scaleBin * LogoRotationBins + rotationBin;
}

CFPoint toFloat(const BObj::CPoint& point)
{
    return {static_cast<double>(point.x), static_cast<double>(point.y)};
}

BObj::CFastArray<CFPoint, 4> mappedCorners(const CLogoTransform& transform, const BObj::CSize& size)
{
    const double w = size.cx;
    const double h = size.cy;
    BObj::CFastArray<CFPoint, 4> corners;
    for(const CFPoint& corner : {CFPoint(0, 0), CFPoint(w, 0), CFPoint(w, h), CFPoint(0, h)}) {
        corners.Add(ApplyLogoTransform(transform, corner));
    }
    return corners;
}

// The distinct pattern points and image points of pairs, each in order of
// first appearance, and every pair as indexes into them.
struct CDistinctPairPoints {
    BObj::CArray<CFPoint> PatternPoints;
    BObj::CArray<CFPoint> ImagePoints;
    BObj::CArray<CPointMatch> Matches;
};

// The index tried for a new point is the array's size before the point is added, so map and array
// stay in step. Pairs A-X and A-Y give pattern points {A}, image points {X, Y} and matches (0, 0)
// and (0, 1).
CDistinctPairPoints distinctPointsOf(const BObj::CArray<CLogoCandidateMatches::CPair>& pairs)
{
    std::map<std::pair<int, int>, int> patternIndex;
    std::map<std::pair<int, int>, int> imageIndex;
    CDistinctPairPoints result;
    for(const CLogoCandidateMatches::CPair& pair : pairs) {
        const auto [p, pNew] =
            patternIndex.try_emplace({pair.PatternPoint.x, pair.PatternPoint.y}, result.PatternPoints.Size());
        if(pNew) {
            result.PatternPoints.Add(toFloat(pair.PatternPoint));
        }
        const auto [q, qNew] = imageIndex.try_emplace({pair.ImagePoint.x, pair.ImagePoint.y}, result.ImagePoints.Size());
        if(qNew) {
            result.ImagePoints.Add(toFloat(pair.ImagePoint));
        }
        result.Matches.Add({p->second, q->second});
    }
    return result;
}

BObj::CPoint toInteger(const CFPoint& point)
{
    return {static_cast<int>(point.x), static_cast<int>(point.y)};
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
    // Going from the end, a deletion leaves the indexes still to be visited unchanged, and a
    // detection that has absorbed others passes their matches on when it is merged itself. If 2
    // duplicates only 1, and 1 duplicates 0, entry 0 ends up with the matches of all three and
    // keeps its own corners.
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

double sideLength(const BObj::CFastArray<CFPoint, 4>& corners, int i)
{
    const CFPoint& a = corners[i];
    const CFPoint& b = corners[(i + 1) % 4];
    return std::hypot(b.x - a.x, b.y - a.y);
}

double shortestSide(const BObj::CFastArray<CFPoint, 4>& corners)
{
    double shortest = std::numeric_limits<double>::max();
    for(int i = 0; i < 4; ++i) {
        shortest = std::min(shortest, sideLength(corners, i));
    }
    return shortest;
}

double longestSide(const BObj::CFastArray<CFPoint, 4>& corners)
{
    double longest = 0;
    for(int i = 0; i < 4; ++i) {
        longest = std::max(longest, sideLength(corners, i));
    }
    return longest;
}

// Whether the quadrangle turns the same way at every corner as the reference
// does (convex, not folded, with the reference's orientation).
bool isConvexLike(const BObj::CFastArray<CFPoint, 4>& corners, const BObj::CFastArray<CFPoint, 4>& reference)
{
    const auto turn = [](const BObj::CFastArray<CFPoint, 4>& q, int i) {
        const CFPoint& a = q[i];
        const CFPoint& b = q[(i + 1) % 4];
        const CFPoint& c = q[(i + 2) % 4];
        return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    };
    // The sign of the cross product at a corner tells the turning direction. Only the reference's
    // first corner is read, so the reference itself has to be convex.
    const bool positive = turn(reference, 0) > 0;
    for(int i = 0; i < 4; ++i) {
        const double t = turn(corners, i);
        if(t == 0 || (t > 0) != positive) {
            return false;
        }
    }
    return true;
}

double pointDistance(const CFPoint& a, const CFPoint& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The pairs of `from` that the map carries within the distance.
BObj::CArray<CPointMatch> pairsWithin(const CDistinctPairPoints& points, const BObj::CArray<CPointMatch>& from,
                                      const CLogoTransform& transform, double reach)
{
    BObj::CArray<CPointMatch> kept;
    for(const CPointMatch& match : from) {
        const CFPoint mapped = ApplyLogoTransform(transform, points.PatternPoints[match.First]);
        if(pointDistance(mapped, points.ImagePoints[match.Second]) <= reach) {
            kept.Add(match);
        }
    }
    return kept;
}

bool fitTo(const CDistinctPairPoints& points, const BObj::CArray<CPointMatch>& matches, CLogoTransform& transform)
{
    BObj::CArray<CFPoint> first;
    BObj::CArray<CFPoint> second;
    for(const CPointMatch& match : matches) {
        first.Add(points.PatternPoints[match.First]);
        second.Add(points.ImagePoints[match.Second]);
    }
    return FitLogoProjectiveTransform(first, second, transform);
}

// Whether the map keeps every corner of the pattern image in front of the
// camera (a positive third coordinate, the pattern's centre's sign).
bool keepsCornersInFront(const CLogoTransform& t, const BObj::CSize& size)
{
    // The third coordinate is linear in x and y, so equal signs at the four corners mean that sign
    // all over the pattern image, and no point of it maps to infinity. Comparing with the centre
    // rather than with 0 makes the overall sign of the matrix irrelevant.
    const auto w = [&t](double x, double y) { return t[6] * x + t[7] * y + t[8]; };
    const double centre = w(size.cx / 2.0, size.cy / 2.0);
    for(const CFPoint& c : {CFPoint(0, 0), CFPoint(size.cx, 0), CFPoint(size.cx, size.cy), CFPoint(0, size.cy)}) {
        if(w(c.x, c.y) * centre <= 0) {
            return false;
        }
    }
    return true;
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
    // Points are compared by their whole-pixel positions, so pairs with different ids but equal
    // positions on both sides count once. The first one stays, which lets the order of the input
    // decide whose descriptors survive.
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
    // Angles are in radians, and a negative difference gets one full turn added. Pattern 0.1 and
    // image 0.2 give -0.1, then 6.18, then 354 degrees and index 35; the clamp keeps the index
    // inside the table when rounding reaches 360.
    double d = patternAngle - imageAngle;
    if(d < 0) {
        d += 2 * std::numbers::pi;
    }
    const int degrees = Zentrope::Round(d * 180 / std::numbers::pi);
    return std::clamp(degrees / 10, 0, LogoRotationBins - 1);
}

int LogoScaleBin(double patternSize, double imageSize)
{
    // The ratio is pattern to image, in steps of 0.5: equal sizes give s = 10 and bin 1, a pattern
    // point twice as large gives 20 and bin 3. Anything below s = 10 falls into bin 0 and large
    // ratios into the last bin.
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
        // Strictly greater, so among equal counts the lowest cell index wins.
        if(!used[cell] && histogram[cell] > peak.Count) {
            peak = {histogram[cell], cell};
        }
    }
    return peak;
}

// Collects the peak and its neighbours in scale and rotation, at most nine cells, leaving out
// those that earlier candidates own. Too small a total returns false with used and candidate
// unchanged.
bool GrowLogoPoseCandidate(const CLogoPoseHistogram& histogram, int peakCell, int minMatchesCount,
                           CLogoUsedCells& used, CLogoPoseCandidate& candidate)
{
    BObjAssert(peakCell >= 0 && peakCell < LogoPoseCells && !used[peakCell]);
    const int peakScale = peakCell / LogoRotationBins;
    const int peakRotation = peakCell % LogoRotationBins;
    CLogoPoseCandidate grown;
    for(int r = peakRotation - 1; r <= peakRotation + 1; ++r) {
        // Rotation is circular, so the first and last bins are neighbours: with peak rotation 0
        // the value -1 wraps to LogoRotationBins - 1. Scale has no such wrap and is cut off at its
        // ends.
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
    // A highest cell of 9 gives 4: later peaks need about half the first one's votes, and at least
    // one, so that the loop ends once no voted cell is free.
    const int least = std::max(first.Count / 2, 1);
    for(CLogoHistogramPeak peak = first; peak.Count >= least; peak = FindLogoHistogramPeak(histogram, used)) {
        CLogoPoseCandidate candidate;
        if(!GrowLogoPoseCandidate(histogram, peak.Cell, minMatchesCount, used, candidate)) {
            // The search stops at the first peak whose neighbourhood is too small; its cells were
            // not marked, so going on would find the same peak again.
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
        // The candidates' cells do not overlap, so a pair belongs to one candidate at most; a pair
        // in no candidate's cell is dropped.
        for(size_t c = 0; c < candidates.size(); ++c) {
            if(std::find(candidates[c].Cells.begin(), candidates[c].Cells.end(), cell) != candidates[c].Cells.end()) {
                result[c].Pairs.Add({PointOfPointId(pair.PatternItem), PointOfPointId(pair.ImageItem)});
                // Here the ratio is image to pattern, and below the angle is image minus pattern:
                // the opposite of the histogram's bins, but the direction of the map from pattern
                // to image.
                sums[c].Scale += q.Size / p.Size;
                // Angles are averaged as unit vectors, since 350 and 10 degrees have to give 0 and
                // not 180.
                sums[c].Cosine += std::cos(q.Angle - p.Angle);
                sums[c].Sine += std::sin(q.Angle - p.Angle);
                ++sums[c].Count;
                break;
            }
        }
    }
    for(size_t c = 0; c < candidates.size(); ++c) {
        // Holds only when the candidates were grown from the histogram of these same pairs.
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

// The upright box around the scaled and turned bounds. Bounds of 100 x 40 at scale 0.5 are 50 x
// 20, and turned by 90 degrees they give 20 x 50.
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
    CDistinctPairPoints points = distinctPointsOf(pairs);
    // The pairs are emptied before the fit, so a failure leaves none. VerifyLogoPoseCandidate
    // relies on this: it ignores the result and looks at the number of pairs left.
    pairs.DeleteAll();
    if(!EstimatePlanarModelRobustly(points.PatternPoints, points.ImagePoints, InlierDistance, ModelTrials,
                                    points.Matches, parameters)) {
        return false;
    }
    for(const CPointMatch& match : points.Matches) {
        pairs.Add({toInteger(points.PatternPoints[match.First]), toInteger(points.ImagePoints[match.Second])});
    }
    return true;
}

// The image is cut into cells of half the expected box, and every pair is entered in its own cell
// and the eight around it, so that a cell sees one and a half boxes each way. A box of 120 x 80
// gives cells of 60 x 40, and image point (130, 50) in cell (2, 1) is entered in cells 1..3 by
// 0..2.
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
        // Scale 1, no rotation and no shift, in the order LogoSimilarityTransform reads them.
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
        candidate.Transform = LogoSimilarityTransform(parameters);
        candidate.Detection.Corners = mappedCorners(candidate.Transform, pattern.ImageSize);
        // Neighbouring cells share pairs and find the same logo; only the cell that holds the
        // centre of the mapped quadrangle keeps it.
        if(gridCellOf(quadrangleCentre(candidate.Detection.Corners), cw, ch) == cell) {
            detections.Add(std::move(candidate));
        }
    }
    // The tolerance is a tenth of the box's shorter side, 8 for 120 x 80, and at least 5. Merging
    // still has work to do, as two cells can fit slightly different poses with each centre in its
    // own cell.
    mergeDuplicates(detections, std::max(std::min(box.cx, box.cy) / 10.0, 5.0));
}

// Parameters are scale, angle, x shift and y shift; the result is a row-by-row 3 x 3 matrix with
// last row 0, 0, 1, so ApplyLogoTransform divides by 1.
CLogoTransform LogoSimilarityTransform(const double* parameters)
{
    const double a = parameters[0] * std::cos(parameters[1]);
    const double b = parameters[0] * std::sin(parameters[1]);
    return {a, -b, parameters[2], b, a, parameters[3], 0, 0, 1};
}

CFPoint ApplyLogoTransform(const CLogoTransform& t, const CFPoint& p)
{
    const double w = t[6] * p.x + t[7] * p.y + t[8];
    return {(t[0] * p.x + t[1] * p.y + t[2]) / w, (t[3] * p.x + t[4] * p.y + t[5]) / w};
}

bool FitLogoProjectiveTransform(const BObj::CArray<CFPoint>& first, const BObj::CArray<CFPoint>& second,
                                CLogoTransform& transform)
{
    BObjAssert(first.Size() == second.Size());
    BObj::CArray<CFeaturePoint> p;
    BObj::CArray<CFeaturePoint> q;
    const auto add = [](BObj::CArray<CFeaturePoint>& to, const CFPoint& position) {
        CFeaturePoint point;
        point.Position.x = position.x;
        point.Position.y = position.y;
        to.Add(point);
    };
    for(int i = 0; i < first.Size(); ++i) {
        add(p, first[i]);
        add(q, second[i]);
    }
    CLogoTransform result;
    // Fitted into a local matrix, so that a failed or singular fit leaves the caller's transform
    // as it was.
    if(!FitProjectiveMatrix(p, q, result.data()) || !IsProjectiveMatrixNonSingular(result.data())) {
        return false;
    }
    transform = result;
    return true;
}

// Tries to replace the similarity by a projective map fitted to the same pairs. Every check runs
// before the candidate is written, so false leaves it untouched and the similarity stays in place.
bool RefineLogoDetection(const CLogoCandidateMatches& matches, const BObj::CSize& patternImageSize,
                         const BObj::CSize& preparedSize, CLogoDetectionCandidate& candidate)
{
    const BObj::CFastArray<CFPoint, 4>& corners = candidate.Detection.Corners;
    // A longest side of 200 gives a reach of 50 pixels. The same reach limits how far each corner
    // may move in the end.
    const double reach = std::max(longestSide(corners) * NearShare, LeastNearReach);
    const CDistinctPairPoints points = distinctPointsOf(matches.Pairs);
    const BObj::CArray<CPointMatch> near = pairsWithin(points, points.Matches, candidate.Transform, reach);
    // The similarity's own score, counted by the same distance over the same pairs as the
    // projective map's below.
    const int similarityCount = pairsWithin(points, near, candidate.Transform, InlierDistance).Size();
    if(near.Size() < MinProjectiveInliers) {
        return false;
    }
    BObj::CArray<CFeaturePointWithDescriptor> first;
    BObj::CArray<CFeaturePointWithDescriptor> second;
    const auto add = [](BObj::CArray<CFeaturePointWithDescriptor>& to, const CFPoint& position) {
        CFeaturePointWithDescriptor point;
        point.Point.Position.x = position.x;
        point.Point.Position.y = position.y;
        to.Add(point);
    };
    for(const CFPoint& p : points.PatternPoints) {
        add(first, p);
    }
    for(const CFPoint& q : points.ImagePoints) {
        add(second, q);
    }
    // Samples of four points spread over at least an eighth of the logo.
    const CAdaptedRansacSettings settings{std::max(shortestSide(corners) / 8, 3.0), 0, InlierDistance,
                                          ProjectiveTrials};
    CAdaptedRansac ransac(settings);
    ransac.Estimate(first, second, near, patternImageSize, preparedSize);
    CLogoTransform transform;
    BObj::CArray<CPointMatch> inliers;
    ransac.GetResult(transform.data(), inliers);
    if(inliers.Size() < 4) {
        return false;
    }
    // The sample's four points are no inliers of the estimator: the
    // least-squares fits take back every near pair the map keeps.
    for(int i = 0; i < ProjectiveRefits; ++i) {
        CLogoTransform refitted;
        if(!fitTo(points, inliers, refitted)) {
            return false;
        }
        const BObj::CArray<CPointMatch> kept = pairsWithin(points, near, refitted, InlierDistance);
        // The first refit is taken whatever it keeps, as it starts from the estimator's incomplete
        // inliers; later ones are dropped as soon as they lose pairs. Counts of 12, 15 and 14 end
        // with the map that kept 15.
        if(kept.Size() < inliers.Size() && i > 0) {
            break;
        }
        transform = refitted;
        inliers = kept;
    }
    // A map that keeps no more pairs than the similarity only bends the
    // quadrangle to the pairs' noise (a small logo's few pairs most of all).
    if(inliers.Size() < MinProjectiveInliers || inliers.Size() <= similarityCount ||
       !keepsCornersInFront(transform, patternImageSize)) {
        return false;
    }
    const BObj::CFastArray<CFPoint, 4> refined = mappedCorners(transform, patternImageSize);
    if(!isConvexLike(refined, corners)) {
        return false;
    }
    for(int i = 0; i < 4; ++i) {
        if(pointDistance(refined[i], corners[i]) > reach) {
            return false;
        }
    }
    candidate.Transform = transform;
    candidate.Detection.Corners = refined;
    candidate.Detection.Matches.DeleteAll();
    for(const CPointMatch& inlier : inliers) {
        candidate.Detection.Matches.Add(
            {toInteger(points.ImagePoints[inlier.Second]), toInteger(points.PatternPoints[inlier.First])});
    }
    return true;
}

bool IsDegenerateLogoDetection(const CLogoDetection& detection)
{
    BObjAssert(detection.Corners.Size() == 4);
    // A twentieth of the shortest side, held between 2 and 10: a side of 100 gives 5, one of 30
    // gives 2 and one of 400 gives 10.
    const double tolerance = std::min(std::max(shortestSide(detection.Corners) / 20, 2.0), 10.0);
    // Every matched image point takes part in the fit, repeated ones too
    // (merged duplicates bring the same points again).
    BObj::CArray<CFPoint> points;
    bool spread = false;
    for(const CLogoPointMatch& match : detection.Matches) {
        points.Add(toFloat(match.ImagePoint));
        spread = spread || match.ImagePoint != detection.Matches[0].ImagePoint;
    }
    if(!spread) {
        // No match, or all at one pixel: no line through two points exists,
        // and such matches fix no pose.
        return true;
    }
    const Zentrope::CLine2D line = FindOrthogonalRegressionLine(points);
    double farthest = 0;
    for(const CFPoint& point : points) {
        farthest = std::max(farthest, std::fabs(Zentrope::SignedDistance(point, line)));
    }
    // Degenerate when every match lies closer to the regression line than the tolerance: points
    // along one line say little about the pose across it.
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
    // Read before Intersect, which changes a. Measured by the smaller area, a small quadrangle
    // inside a large one counts as the same logo; with 1000 pixels in the smaller one, 800 have to
    // be shared.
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
        // The right and bottom edges are exclusive, so each square is 15 x 15 pixels around its
        // point: x = 20 covers 13 to 27.
        region->UniteWithRect(BObj::CRect(x - PointSquareReach, y - PointSquareReach, x + PointSquareReach + 1,
                                          y + PointSquareReach + 1));
    }
    region->ClipToRect(BObj::CRect(BObj::CPoint(0, 0), imageSize));
    return region;
}

// Walks the pattern region's pixels, maps each into the prepared image and compares the gray
// values at the nearest pixel. The sums give the normalised correlation in one pass, which a
// change of brightness or contrast does not affect: values that are twice the pattern's plus 10
// still give 1, inverted ones -1.
bool CheckLogoCorrelation(IImage* patternImage, const IRegion& patternRegion, const CLogoTransform& transform,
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
                const CFPoint mapped = ApplyLogoTransform(transform, CFPoint(x, y));
                const int qx = Zentrope::Round(mapped.x);
                const int qy = Zentrope::Round(mapped.y);
                if(qx < 0 || qx >= preparedSize.cx || qy < 0 || qy >= preparedSize.cy) {
                    // A pixel mapped outside the prepared image is left out of every sum, so a
                    // logo cut off by the edge is judged by its visible part.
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
    // Rounding can make the variance of an even area slightly negative, which the square root must
    // not see.
    const double da = std::sqrt(std::max(saa / n - ma * ma, 0.0));
    const double db = std::sqrt(std::max(sbb / n - mb * mb, 0.0));
    // No correlation exists without contrast: two flat areas match, one flat area does not, and
    // correlation is 0 either way.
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
