/*
 * Puts the adapted RANSAC estimation and the refinement of its model behind a class registered by
 * name. Verify produces a model and its inliers from the matches; Refine reads both and replaces
 * them, so they must be filled before it is called.
 */
#include "features/FeatureMatchesVerifier.h"
#include "brioobj/Registration.h"

namespace Image {

class CFeatureMatchesVerifier : public IFeatureMatchesVerifier {
public:
    void Verify(const BObj::CArray<CFeaturePointWithDescriptor>& firstPoints,
                const BObj::CArray<CFeaturePointWithDescriptor>& secondPoints, const BObj::CArray<CPointMatch>& matches,
                const BObj::CSize& firstSize, const BObj::CSize& secondSize, const CAdaptedRansacSettings& settings,
                double* model, BObj::CArray<CPointMatch>& inliers) override
    {
        // The estimator lives for one call, so nothing carries over to the next, and GetResult has
        // to follow Estimate on the same object.
        CAdaptedRansac ransac(settings);
        ransac.Estimate(firstPoints, secondPoints, matches, firstSize, secondSize);
        ransac.GetResult(model, inliers);
    }
    void Refine(const BObj::CArray<CFeaturePointWithDescriptor>& firstPoints,
                const BObj::CArray<CFeaturePointWithDescriptor>& secondPoints, const BObj::CArray<CPointMatch>& matches,
                const BObj::CSize& firstSize, const BObj::CSize& secondSize, const CAdaptedRansacSettings& settings,
                double* model, BObj::CArray<CPointMatch>& inliers) override
    {
        RefineProjectiveModel(settings, firstPoints, secondPoints, matches, firstSize, secondSize, model, inliers);
    }
};

BOBJ_REGISTER_CLASS(CFeatureMatchesVerifier, u"Image.Analysis.FeatureMatchesVerifier");

} // namespace Image
