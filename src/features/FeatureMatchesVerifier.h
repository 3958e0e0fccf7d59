// The feature matches verifier, "Image.Analysis.FeatureMatchesVerifier": the
// adapted RANSAC estimation behind a class created by name, for callers that
// reach the module through registered names only.
#pragma once
#include "features/AdaptedRansac.h"

namespace Image {

class IFeatureMatchesVerifier : public virtual BObj::IObject {
public:
    // One estimation with the settings (CAdaptedRansac::Estimate, then
    // GetResult): writes the best model (nine doubles, row-major, from the
    // first image to the second) and replaces `inliers` with its inliers,
    // empty when none was found. The preconditions are the estimator's.
    virtual void Verify(const BObj::CArray<CFeaturePointWithDescriptor>& firstPoints,
                        const BObj::CArray<CFeaturePointWithDescriptor>& secondPoints,
                        const BObj::CArray<CPointMatch>& matches, const BObj::CSize& firstSize,
                        const BObj::CSize& secondSize, const CAdaptedRansacSettings& settings, double* model,
                        BObj::CArray<CPointMatch>& inliers) = 0;

    // Makes a verified model exact (RefineProjectiveModel): refits it to its
    // inliers and re-collects them from the matches with the same settings
    // while they grow; `model` and `inliers` are read and replaced.
    virtual void Refine(const BObj::CArray<CFeaturePointWithDescriptor>& firstPoints,
                        const BObj::CArray<CFeaturePointWithDescriptor>& secondPoints,
                        const BObj::CArray<CPointMatch>& matches, const BObj::CSize& firstSize,
                        const BObj::CSize& secondSize, const CAdaptedRansacSettings& settings, double* model,
                        BObj::CArray<CPointMatch>& inliers) = 0;
};

} // namespace Image
