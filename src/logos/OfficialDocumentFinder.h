// The official-document finder: where a pattern's page lies in a new image
// of a page that may be shifted, turned, scaled or seen in perspective. SIFT
// points of the prepared image are matched with the pattern's, a projective
// transform is estimated robustly from the matches, optionally adjusted to
// all inliers by conjugate gradients, and the pattern's rectangle mapped into
// the image.
#pragma once
#include "logos/OfficialDocumentPattern.h"
#include "math/ProjectiveEquations.h"
#include "image/Image.h"
#include "image/Services.h"
#include "brioobj/Ptr.h"

namespace Image {

inline constexpr const char16_t* OfficialDocumentFinderClassName = u"Image.OfficialDocumentFinderClass";

struct COfficialDocumentFinderSettings {
    // Point limit of the image's SIFT extraction, above 0.
    int MaxPointsCount = 2000;
    int WorkingSize = 1400;
    // False: the stretch mode of the preparation.
    bool PrepareByHalving = true;
    // Adjust the estimated transform to all its inliers.
    bool AdjustModel = true;
};

class IOfficialDocumentFinder : public virtual BObj::IObject {
public:
    // The crop hypothesis of the pattern's page in the image: corners from
    // the top-left clockwise in pixels of the given image, confidence 1.0.
    // Null when the document is not found: fewer than 8 matches or inliers,
    // a singular transform, a corner sent to infinity, or no feature points
    // in the image or the pattern. The pattern must not be null.
    virtual BObj::CPtr<ICropHypothesis> Find(IImage* image, IOfficialDocumentPattern* pattern,
        const COfficialDocumentFinderSettings& settings) = 0;
};

// The sum of squared residuals of the linear projective equations of matched
// points over the eight free entries of the matrix (h33 = 1).
class CProjectiveEquationsFunction {
public:
    explicit CProjectiveEquationsFunction(const BObj::CArray<CProjectiveEquation>& equations) : rows(&equations) {}
    int GetDimension() const { return 8; }
    double GetValue(const BObj::CArray<double>& parameters) const;

private:
    const BObj::CArray<CProjectiveEquation>* rows;
};

// The matrix (row-major, h33 = 1 afterwards) adjusted to the point pairs by
// conjugate gradients from its own entries: at most `iterations` steps, until
// the squared gradient norm falls below the threshold. The minimiser's point
// is taken whether or not it converged. The minimiser works on the entries
// each scaled by the root mean square of its coefficients in the equations
// (the same minimum; without it the line searches along the gradient barely
// move the shift entries, hundreds of pixels against perspective terms near
// 1e-4, and corners stay pixels off).
void AdjustProjectiveModel(const BObj::CArray<CFeaturePoint>& first, const BObj::CArray<CFeaturePoint>& second,
    int iterations, double threshold, double* model);

} // namespace Image
