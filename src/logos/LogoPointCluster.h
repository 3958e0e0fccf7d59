// The candidate points of a logo pattern build: observations of one point
// in the reference frame and the representative that stands for them, the
// test that two points look alike, and the merging of neighbouring alike
// clusters by maximal cliques (largest first).
#pragma once
#include "features/FeaturePoints.h"
#include "brioobj/Array.h"

namespace Image {

struct CLogoPointCluster {
    BObj::CArray<CFeaturePointWithDescriptor> Observations;
    CFeaturePointWithDescriptor Representative;
};

// The representative from the observations (none is an internal error): a
// copy of a single one; else mean position, size and response, circular
// mean angle in [0, 2 pi), octave and class id kept, and the mean float
// descriptor or the strict-majority binary one.
void FinalizeLogoPointCluster(CLogoPointCluster& cluster);

// Within 3 pixels, sizes within a factor 1.5, angles within 20 degrees and
// descriptors matching (Hamming below 90, Euclidean below 0.5). Descriptors
// of two kinds or missing are internal errors.
bool AreLogoPointsCompatible(const CFeaturePointWithDescriptor& a, const CFeaturePointWithDescriptor& b);

// Joins the input clusters whose rounded representatives lie in each other's
// 7 x 7 window (the half-open window from -3 to +3) and are compatible, then
// takes maximal cliques largest first, each without the clusters already
// taken; a group of at least minObservations observations becomes one output
// cluster (refinalised unless it is a single input cluster).
void GroupLogoPointClustersByCliques(const BObj::CArray<CLogoPointCluster>& input, int minObservations,
                                     BObj::CArray<CLogoPointCluster>& output);

} // namespace Image
