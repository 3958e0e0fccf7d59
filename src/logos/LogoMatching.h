// The steps of a logo search between the matched point pairs of one pattern
// and its detections: pair cleaning, the rotation and scale histogram, its
// pose candidates, the pairs of each candidate, and the verification of a
// candidate by planar models per grid cell, with the tests that drop or merge
// detections. Plain values and free functions, shared with the pattern builder.
#pragma once
#include "logos/LogoFinder.h"
#include "features/FeaturePoints.h"
#include "features/PlanarModel.h"
#include "image/Image.h"
#include "image/Region.h"
#include "brioobj/Array.h"
#include "brioobj/Rect.h"
#include <array>
#include <cstdint>
#include <vector>

namespace Image {

// A pair of a pattern point and an image point that share a hash key: the
// low 32 bits of their packed ids, and the points.
struct CLogoMatchedPair {
    uint32_t PatternItem = 0;
    uint32_t ImageItem = 0;
    CFeaturePointWithDescriptor PatternPoint;
    CFeaturePointWithDescriptor ImagePoint;
};

// Keeps the first pair of every (pattern x, y, image x, y) read from the items.
void RemoveDuplicateLogoPairs(BObj::CArray<CLogoMatchedPair>& pairs);
// Keeps the pairs whose descriptors match (AreLogoDescriptorsMatching), in order.
void FilterLogoPairsByDescriptorDistance(BObj::CArray<CLogoMatchedPair>& pairs);

constexpr int LogoRotationBins = 36;
constexpr int LogoScaleBins = 5;
constexpr int LogoPoseCells = LogoRotationBins * LogoScaleBins;

// The 10-degree bin of the pattern angle minus the image angle (radians,
// taken into [0, 2 pi)), 0..35.
int LogoRotationBin(double patternAngle, double imageAngle);
// The bin of pattern size / image size: below 0.95, below 1.45, below 1.95,
// below 2.45, from 2.45 on (0..4).
int LogoScaleBin(double patternSize, double imageSize);
// scale bin * 36 + rotation bin.
int LogoPoseCell(const CFeaturePoint& patternPoint, const CFeaturePoint& imagePoint);

using CLogoPoseHistogram = std::array<int, LogoPoseCells>;
CLogoPoseHistogram BuildLogoPoseHistogram(const BObj::CArray<CLogoMatchedPair>& pairs);

// Cells of the histogram already taken by candidates.
using CLogoUsedCells = std::array<bool, LogoPoseCells>;

struct CLogoHistogramPeak {
    int Count = 0;
    // -1 when every free cell is empty.
    int Cell = -1;
};

// The first free cell of the largest count, scanning scale bins, then rotation bins.
CLogoHistogramPeak FindLogoHistogramPeak(const CLogoPoseHistogram& histogram, const CLogoUsedCells& used);

struct CLogoPoseCandidate {
    // The cells, in ascending order when grown.
    std::vector<int> Cells;
    int Total = 0;
};

// The free cells around the peak (rotation wrapped, scale clipped) and their
// total; false, and nothing marked, when the total is below minMatchesCount.
// A used peak is an internal error.
bool GrowLogoPoseCandidate(const CLogoPoseHistogram& histogram, int peakCell, int minMatchesCount,
                           CLogoUsedCells& used, CLogoPoseCandidate& candidate);

// The candidates grown at the peaks that hold at least half of the first
// peak's count, until a peak grows into too few votes.
std::vector<CLogoPoseCandidate> FindLogoPoseCandidates(const CLogoPoseHistogram& histogram, int minMatchesCount);

// The pairs of one candidate as integer points, and the mean scale (image
// size over pattern size) and mean rotation (image angle minus pattern angle,
// radians in [0, 2 pi)) of the image relative to the pattern.
struct CLogoCandidateMatches {
    struct CPair {
        BObj::CPoint PatternPoint;
        BObj::CPoint ImagePoint;
    };
    BObj::CArray<CPair> Pairs;
    double Scale = 1;
    double Rotation = 0;
};

// Every pair goes to the first candidate holding its cell; the others drop.
std::vector<CLogoCandidateMatches> AssignLogoPairsToCandidates(const BObj::CArray<CLogoMatchedPair>& pairs,
                                                               const std::vector<CLogoPoseCandidate>& candidates);

// A map of the plane, row-major 3 x 3, applied to (x, y, 1) with the result
// divided by its third entry.
using CLogoTransform = std::array<double, 9>;

// The matrix of the similarity of the parameters (scale, rotation in
// radians, shift x, shift y), the planar model's.
CLogoTransform LogoSimilarityTransform(const double* parameters);
// The point carried through the map (no image on the map's horizon: the
// caller keeps to the area the map was fitted on).
CFPoint ApplyLogoTransform(const CLogoTransform& transform, const CFPoint& point);

// A detection in prepared-image coordinates and the map from pattern image to
// prepared image that places it: the similarity of its grid cell, or the
// projective map RefineLogoDetection fitted.
struct CLogoDetectionCandidate {
    CLogoDetection Detection;
    CLogoTransform Transform{1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// What the verification knows of the pattern.
struct CLogoPatternGeometry {
    int PatternId = 0;
    // The integer bounding rectangle of the pattern's points.
    BObj::CRect PointBounds;
    // The pattern image's size.
    BObj::CSize ImageSize;
};

// The size of the point box scaled by the scale and turned by the rotation.
BObj::CSize LogoCandidateBoxSize(const BObj::CRect& pointBounds, double scale, double rotation);

// Fits a planar model to the pairs (3 pixels, 200 trials); the pairs become
// its inliers, or none when there is no model.
bool EstimateLogoCellModel(BObj::CArray<CLogoCandidateMatches::CPair>& pairs, double* parameters);

// The detections of one candidate: one per grid cell that holds the centre of
// the model's quadrangle, then duplicates merged into the earlier detection.
void VerifyLogoPoseCandidate(const CLogoCandidateMatches& matches, const CLogoPatternGeometry& pattern,
                             int minMatchesCount, BObj::CArray<CLogoDetectionCandidate>& detections);

// The least-squares projective map of the first points onto the second
// (at least four pairs, on coordinates normalised to their centroid and mean
// spread); false when the points are too few or lie so that no single map
// follows from them.
bool FitLogoProjectiveTransform(const BObj::CArray<CFPoint>& first, const BObj::CArray<CFPoint>& second,
                                CLogoTransform& transform);

// A logo seen at a slant is not a similarity of its pattern: one grid cell's
// similarity places its own neighbourhood but misses the far corners. Fits a
// projective map to the candidate's pairs that lie near the detection's
// similarity (within a quarter of the found quadrangle's longest side),
// robustly with 3 pixels' tolerance and then by least squares over its
// inliers, and takes it for the detection's map, corners and matches when it
// keeps at least 8 pairs and more than the similarity keeps within 3 pixels,
// and turns the quadrangle into a convex one near the similarity's (every
// corner within that quarter side, every corner in front). Returns whether
// it did.
bool RefineLogoDetection(const CLogoCandidateMatches& matches, const BObj::CSize& patternImageSize,
                         const BObj::CSize& preparedSize, CLogoDetectionCandidate& candidate);

// All matched image points lie within min(max(shortest side / 20, 2), 10) of
// one line. Corners other than four are an internal error.
bool IsDegenerateLogoDetection(const CLogoDetection& detection);

// Every corner within the tolerance on both axes, or an overlap of the rounded
// quadrangles of at least 80 % of the smaller one's area.
bool AreSameLogoDetections(const BObj::CFastArray<CFPoint, 4>& first, const BObj::CFastArray<CFPoint, 4>& second,
                           double tolerance);

// The union of the 15 x 15 squares around the points' rounded positions,
// clipped to an image of the size: the area whose correlation is checked.
BObj::CPtr<IRegion> CreateLogoPointSquaresRegion(const BObj::CArray<CFeaturePointWithDescriptor>& points,
                                                 const BObj::CSize& imageSize);

// The normalised cross-correlation of the pattern image over the region's
// pixels with the prepared image at their mapped positions; `correlation` gets
// it (0 when nothing overlaps or an image is flat). Passes when the value
// reaches the threshold, or when both images are flat there.
bool CheckLogoCorrelation(IImage* patternImage, const IRegion& patternRegion, const CLogoTransform& transform,
                          IImage* preparedImage, double threshold, double& correlation);

} // namespace Image
