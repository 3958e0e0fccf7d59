// Robust estimation of the projective transform between matched feature
// points of two images: samples of four well-separated matches, candidates
// scored through the image layer's projective converter, inliers kept apart
// from each other so that clusters of near-identical points count once.
#pragma once
#include "features/FeaturePoints.h"
#include "features/PlanarModel.h"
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
};

namespace Image {

// One estimator per estimation: Estimate may be called again, and keeps a new
// model only when it has strictly more inliers than the best so far. Equal
// inputs give equal results (the sampling is seeded with 35 on every call).
class CAdaptedRansac {
public:
    // SampleMinDistance <= 0 is an internal error.
    explicit CAdaptedRansac(const CAdaptedRansacSettings& settings);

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

    bool drawSampleModel(BObj::UINT64& state, const BObj::CArray<CFeaturePointWithDescriptor>& firstPoints,
                         const BObj::CArray<CFeaturePointWithDescriptor>& secondPoints,
                         const BObj::CArray<CPointMatch>& matches);
    bool isDegenerate(const BObj::CArray<CFeaturePoint>& points) const;
    void findInliers(const BObj::CArray<CFeaturePointWithDescriptor>& firstPoints,
                     const BObj::CArray<CFeaturePointWithDescriptor>& secondPoints,
                     const BObj::CArray<CPointMatch>& matches, BObj::CArray<CPointMatch>& inliers) const;
};

} // namespace Image
