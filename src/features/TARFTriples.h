// The geometry of TARF features: for every central point a few well-placed
// neighbours, a cap on the number of neighbour pairs of an image, the
// triples (central point, first neighbour, second neighbour), and the
// features assembled from the described points of the triples.
#pragma once
#include "features/FeaturePoints.h"
#include "brioobj/Array.h"
#include <vector>

namespace Image {

// The neighbour search of a detector kind: neighbours lie within
// SearchFactor · r1 of the central point (r1 its support radius), at least
// MinDistanceFactor · r2 away (r2 theirs), with r2 at most
// NeighbourSizeFactor · r1; they are weighted by Gaussians of their size and
// distance centred on SizeCentre · r1 and WeightCentre · r1, of width
// WeightWidth · r1.
struct CTARFNeighbourGeometry {
    double SearchFactor = 0;
    double MinDistanceFactor = 0;
    double NeighbourSizeFactor = 0;
    double WeightCentre = 0;
    double WeightWidth = 0;
    double SizeCentre = 0;
};

// Kinds 0..6; another kind is an internal error.
CTARFNeighbourGeometry TARFNeighbourGeometry(int detectorKind);

struct CTARFTripleSettings {
    CTARFNeighbourGeometry Geometry;
    // A point's support radius is size · 0.5 · its extractor's factor.
    double CentralSupportFactor = 1;
    double NeighbourSupportFactor = 1;
    int MaxNeighboursCount = 7;
    // The cap on the neighbour pairs (candidate triples) of the image.
    int MaxPairsCount = 2500;
};

struct CTARFTriple {
    CFeaturePoint Central;
    CFeaturePoint First;
    CFeaturePoint Second;
};

// The triples of the points of a plane of width x height; neighbours
// outside the plane are not considered. Replaces `triples`.
void BuildTARFTriples(const BObj::CArray<CFeaturePoint>& central, const BObj::CArray<CFeaturePoint>& neighbours,
    int width, int height, const CTARFTripleSettings& settings, std::vector<CTARFTriple>& triples);

// The distinct central points and the distinct neighbour points of the
// triples, in order of first use (points are the same when x, y, angle and
// size agree to a thousandth).
void CollectTARFPoints(const std::vector<CTARFTriple>& triples, BObj::CArray<CFeaturePoint>& central,
    BObj::CArray<CFeaturePoint>& neighbours);

// The points after their descriptors were computed (the extractors may drop,
// add or re-orient points), with one descriptor each.
struct CDescribedPoints {
    BObj::CArray<CFeaturePoint> Points;
    BObj::CArray<BObj::CPtr<IPointDescriptor>> Descriptors;
};

// The features of the triples, replacing `features`. A triple whose
// neighbour was dropped gives nothing; an oriented central point must keep
// its angle; a central point without orientation gives one feature for
// every described point of its position and size. Indexes are positions in
// the described lists. Counts of points and descriptors that differ, or two
// described neighbours at one position and size, are internal errors.
void AssembleTARFFeatures(const std::vector<CTARFTriple>& triples, const CDescribedPoints& central,
    const CDescribedPoints& neighbours, double centralSupportFactor, BObj::CArray<CTARFFeature>& features);

} // namespace Image
