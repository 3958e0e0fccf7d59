// Robust estimation of the projective transform between matched feature
// points of two images: samples of four well-separated matches, candidates
// scored through the image layer's projective converter, inliers kept apart
// from each other so that clusters of near-identical points count once.
#pragma once
#include "features/FeaturePoints.h"
#include "features/PlanarModel.h"
#include "math/ProjectiveEquations.h"
#include "brioobj/Array.h"
#include "brioobj/Rect.h"
#include <array>

struct CAdaptedRansacSettings {
    // Two points of one sample closer than this make it degenerate; > 0.
    double SampleMinDistance = 0;
    // A candidate closer than this to an accepted inlier, in either image, is passed over.
    double InlierMinSpacing = 0;
    // The largest transfer distance of an inlier, in both directions.
    double InlierMaxDistance = 0;
    int IterationsCount = 0;
    // Above 0 (and below 1), the sampling stops early: once the best model's
    // share w of inliers (its four sample matches counted) makes the chance
    // that none of the samples drawn so far was all inliers, (1 - w^4)^k
    // after k iterations, at most 1 - Confidence. 0 draws every iteration.
    double Confidence = 0;
};

namespace Image {

// The image layer's projective converter ("Image.CoordinatesConvertersCreator",
// CreateProjectiveConverter) on integer points with flag 0, computed in
// place with the same arithmetic: the inverse by cofactors with the same
// singularity bound, the homogeneous division with the same horizon test and
// the result rounded half away from zero. Scoring a model over thousands of
// matches thus costs no virtual call, allocation or exception per point and
// gives what the converter gives.
class CIntegerProjectiveTransfer {
public:
    // False when the converter would refuse the matrix (a size below 1 x 1 or
    // a matrix it cannot invert).
    bool Set(const double* matrix, const BObj::CSize& firstSize, const BObj::CSize& secondSize);
    // The point carried into the second image (back: into the first); false
    // when it has no image there.
    bool Forward(BObj::CPoint& point) const { return apply(forward, point); }
    bool Back(BObj::CPoint& point) const { return apply(backward, point); }
    // The larger squared distance of the float points carried across, q from
    // p carried forward and p from q carried back (HUGE_VAL when either has
    // no image).
    double SquaredError(const CFloatPoint& p, const CFloatPoint& q) const;

private:
    std::array<double, 9> forward{1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::array<double, 9> backward{1, 0, 0, 0, 1, 0, 0, 0, 1};

    static bool apply(const std::array<double, 9>& matrix, BObj::CPoint& point);
};

// One estimator per estimation: Estimate may be called again, and keeps a new
// model only when it has strictly more inliers than the best so far. Equal
// inputs give equal results (the sampling is seeded with 35 on every call).
class CAdaptedRansac {
public:
    // SampleMinDistance <= 0 is an internal error.
    explicit CAdaptedRansac(const CAdaptedRansacSettings& settings);
    ~CAdaptedRansac();
    CAdaptedRansac(const CAdaptedRansac&) = delete;
    CAdaptedRansac& operator=(const CAdaptedRansac&) = delete;

    // The matches index the two point arrays (internal error otherwise); at
    // least 5 matches are needed (internal error). The sizes are those of the
    // two images, at least 1 x 1.
    void Estimate(const BObj::CArray<CFeaturePointWithDescriptor>& firstPoints,
                  const BObj::CArray<CFeaturePointWithDescriptor>& secondPoints,
                  const BObj::CArray<CPointMatch>& matches, const BObj::CSize& firstSize,
                  const BObj::CSize& secondSize);

    // The best model (row-major, from the first image to the second; the
    // identity before any inlier was found) and a copy of its inliers.
    void GetResult(double* model, BObj::CArray<CPointMatch>& inliers) const;

    class CInlierSearch;

private:
    using TMatrix = std::array<double, 9>;

    CAdaptedRansacSettings settings;
    TMatrix bestModel{1, 0, 0, 0, 1, 0, 0, 0, 1};
    BObj::CArray<CPointMatch> bestInliers;
    BObj::CArray<int> sample;
    BObj::CArray<CFeaturePoint> firstSamplePoints;
    BObj::CArray<CFeaturePoint> secondSamplePoints;
    BObj::CSize firstSize;
    BObj::CSize secondSize;
    TMatrix currentModel{};
    // The sample's equations and their solution, kept for their capacity.
    BObj::CArray<CProjectiveEquation> equations;
    BObj::CArray<double> parameters;

    bool drawSampleModel(BObj::UINT64& state, const BObj::CArray<CFeaturePointWithDescriptor>& firstPoints,
                         const BObj::CArray<CFeaturePointWithDescriptor>& secondPoints,
                         const BObj::CArray<CPointMatch>& matches);
    bool isDegenerate(const BObj::CArray<CFeaturePoint>& points) const;
};

// Makes a model exact: fits the projective transform to the inliers (least
// squares over their equations, then the transfer distances minimised) and,
// when the fit lowers the truncated transfer cost over all the matches (each
// contributes the square of its larger transfer distance, at most
// InlierMaxDistance squared), takes it with the matches it carries within
// InlierMaxDistance both ways and with InlierMinSpacing kept (every match a
// candidate); repeats while the inliers change and the cost falls. Fewer
// than 4 inliers, or a first fit that does not lower the cost, leave the
// model and the inliers as they are.
void RefineProjectiveModel(const CAdaptedRansacSettings& settings,
                           const BObj::CArray<CFeaturePointWithDescriptor>& firstPoints,
                           const BObj::CArray<CFeaturePointWithDescriptor>& secondPoints,
                           const BObj::CArray<CPointMatch>& matches, const BObj::CSize& firstSize,
                           const BObj::CSize& secondSize, double* model, BObj::CArray<CPointMatch>& inliers);

} // namespace Image
