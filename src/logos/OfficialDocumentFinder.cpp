/*
 * Locates a known document page in an image and returns its four corners. Find prepares the image,
 * matches its feature points with the pattern's, estimates a projective matrix from template
 * pixels to prepared-image pixels, refines it over the inliers if asked, and maps the template's
 * rectangle through it. The refinement minimises the squared residuals of linear equations by
 * conjugate gradients in rescaled variables. Find leaves its working data in members that the
 * helper methods read, so the steps depend on their order and one object serves one call at a
 * time.
 */
#include "logos/OfficialDocumentFinder.h"
#include "logos/OfficialDocumentTools.h"
#include "features/FeaturePointsMatcher.h"
#include "math/ConjugateGradientMinimumFinder.h"
#include "image/CoordinatesConverter.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <array>
#include <cmath>

namespace Image {

namespace {

constexpr int AdjustmentIterations = 80;
constexpr double AdjustmentThreshold = 10.0;
constexpr double AdjustmentTolerance = 1e-8;
constexpr int AdjustmentLineIterations = 1000;

BObj::CSize sizeOf(IImage* image)
{
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    BObjAssert(info != nullptr);
    return BObj::CSize(info->GetWidth(), info->GetHeight());
}

class COfficialDocumentFinder : public IOfficialDocumentFinder {
public:
    BObj::CPtr<ICropHypothesis> Find(IImage* image, IOfficialDocumentPattern* pattern,
        const COfficialDocumentFinderSettings& settings) override;

private:
    COfficialDocumentFinderSettings settings;
    // Row-major, written by the estimation and then changed in place by the adjustment. It maps
    // points of the template to points of preparedImage, not of the caller's image.
    std::array<double, 9> model{1, 0, 0, 0, 1, 0, 0, 0, 1};
    BObj::CArray<CPointMatch> inliers;
    BObj::CArray<CFeaturePointWithDescriptor> imageFeatures;
    BObj::CPtr<IImage> preparedImage;
    BObj::CPtr<IOfficialDocumentPattern> pattern;

    void adjustModel();
    BObj::CPtr<ICropHypothesis> createCropHypothesis(IImage* image) const;
};

// Needs pattern, imageFeatures, inliers and model from the same Find call, since the inliers hold
// only indexes into the two feature arrays. Position i of first and of second is one matched pair.
void COfficialDocumentFinder::adjustModel()
{
    const BObj::CArray<CFeaturePointWithDescriptor>& patternFeatures = pattern->GetFeatures();
    BObj::CArray<CFeaturePoint> first;
    BObj::CArray<CFeaturePoint> second;
    for(const CPointMatch& pair : inliers) {
        first.Add(patternFeatures[pair.First].Point);
        second.Add(imageFeatures[pair.Second].Point);
    }
    AdjustProjectiveModel(first, second, AdjustmentIterations, AdjustmentThreshold, model.data());
}

BObj::CPtr<ICropHypothesis> COfficialDocumentFinder::createCropHypothesis(IImage* image) const
{
    const BObj::CPtr<ICoordinatesConvertersCreator> creator =
        BObj::CreateObject<ICoordinatesConvertersCreator>(u"Image.CoordinatesConvertersCreator");
    BObjAssert(creator != nullptr);
    const BObj::CPtr<ICoordinatesConverter> converter =
        creator->CreateProjectiveConverter(pattern->GetImageSize(), sizeOf(preparedImage.Ptr()), model.data());
    // One factor, taken from the heights, serves both axes: a source 2800 high prepared to 1400
    // gives 2.
    const double scale =
        static_cast<double>(sizeOf(image).cy) / static_cast<double>(sizeOf(preparedImage.Ptr()).cy);
    const BObj::CRect rect = pattern->GetImageRect();
    BObj::CPoint corners[4] = {BObj::CPoint(rect.left, rect.top), BObj::CPoint(rect.right, rect.top),
        BObj::CPoint(rect.right, rect.bottom), BObj::CPoint(rect.left, rect.bottom)};
    try {
        for(BObj::CPoint& corner : corners) {
            converter->ConvertPoint(&corner, false);
        }
    } catch(const BObj::CCheckError& e) {
        // A matrix that can be inverted may still send a single corner to infinity. That counts as
        // not found, while other errors go on to the caller.
        if(e.Error() == ERR_IMAGE_POINT_AT_INFINITY) {
            return nullptr;
        }
        throw;
    }
    const BObj::CPtr<ICropHypothesis> hypothesis = BObj::CreateObject<ICropHypothesis>(u"Image.CropHypothesis");
    BObjAssert(hypothesis != nullptr);
    for(int i = 0; i < 4; ++i) {
        // The cast cuts towards zero: 7 at a scale of 1.5 is 10.5 and gives 10. Corners are not
        // clipped to the image here, so a page reaching past its edge can have negative ones.
        hypothesis->SetCorner(i, BObj::CPoint(static_cast<int>(corners[i].x * scale),
            static_cast<int>(corners[i].y * scale)));
    }
    hypothesis->SetConfidence(1.0);
    return hypothesis;
}

BObj::CPtr<ICropHypothesis> COfficialDocumentFinder::Find(IImage* image, IOfficialDocumentPattern* newPattern,
    const COfficialDocumentFinderSettings& newSettings)
{
    BObjAssert(image != nullptr);
    BObjAssert(newPattern != nullptr);
    inliers.DeleteAll();
    imageFeatures.DeleteAll();
    settings = newSettings;
    pattern = newPattern;
    preparedImage = PrepareOfficialDocumentImage(image, settings.WorkingSize, !settings.PrepareByHalving);
    // The pattern decides the feature type, so that the descriptors of both sides can be compared.
    ExtractOfficialDocumentFeatures(preparedImage.Ptr(), settings.MaxPointsCount, pattern->GetFeatureType(),
        imageFeatures);
    // The count reads the inliers that the estimation has just filled, so the two conditions must
    // stay in this order.
    if(!EstimateOfficialDocumentTransform(pattern->GetFeatures(), imageFeatures, pattern->GetImageSize(),
           sizeOf(preparedImage.Ptr()), pattern->GetFeatureType(), IFeaturePointsMatcher::SK_SearchTrees,
           OfficialDocumentStrictRansacSettings, model.data(), inliers) ||
        inliers.Size() < OfficialDocumentMinMatchesCount) {
        return nullptr;
    }
    if(settings.AdjustModel) {
        adjustModel();
    }
    // Tested after the adjustment, because that step can change the matrix the estimation
    // delivered.
    if(!IsProjectiveMatrixNonSingular(model.data())) {
        return nullptr;
    }
    return createCropHypothesis(image);
}

} // namespace

double CProjectiveEquationsFunction::GetValue(const BObj::CArray<double>& parameters) const
{
    double sum = 0;
    for(const CProjectiveEquation& row : *rows) {
        // A row holds eight coefficients and, at 8, the right-hand side. If its only coefficient
        // is 2 for the first parameter and the right side is 5, a parameter of 2 leaves a residual
        // of 1 and adds 1 to the sum.
        double residual = row[8];
        for(int j = 0; j < 8; ++j) {
            residual -= row[static_cast<std::size_t>(j)] * parameters[j];
        }
        sum += residual * residual;
    }
    return sum;
}

namespace {

// The function over parameters each multiplied by the root mean square of
// its coefficients: the same minimum, but entries of very different sizes
// (a shift of hundreds of pixels, perspective terms near 1e-4) become
// comparable, which the minimiser's line searches along one direction need.
class CScaledProjectiveFunction {
public:
    // Copies the scales but only points to the rows, which must outlive this object.
    CScaledProjectiveFunction(const BObj::CArray<CProjectiveEquation>& rows, const std::array<double, 8>& scales) :
        function(rows), scales(scales)
    {
    }
    int GetDimension() const { return 8; }
    double GetValue(const BObj::CArray<double>& scaled) const { return function.GetValue(unscaled(scaled)); }
    // Undoes the scaling that AdjustProjectiveModel applies to the start: an entry of 0.0001 with
    // a scale of 500 is searched as 0.05 and divided back here. No scale may be 0.
    BObj::CArray<double> unscaled(const BObj::CArray<double>& scaled) const
    {
        BObj::CArray<double> parameters;
        for(int j = 0; j < 8; ++j) {
            parameters.Add(scaled[j] / scales[static_cast<std::size_t>(j)]);
        }
        return parameters;
    }

private:
    CProjectiveEquationsFunction function;
    std::array<double, 8> scales;
};

std::array<double, 8> coefficientScales(const BObj::CArray<CProjectiveEquation>& rows)
{
    std::array<double, 8> scales{};
    for(const CProjectiveEquation& row : rows) {
        for(std::size_t j = 0; j < 8; ++j) {
            scales[j] += row[j] * row[j];
        }
    }
    for(double& scale : scales) {
        // Coefficients 3 and 4 in two rows give sqrt(25 / 2), about 3.54. A column of zeros gets 1
        // instead, because unscaled divides by the result.
        scale = scale > 0 ? std::sqrt(scale / rows.Size()) : 1.0;
    }
    return scales;
}

} // namespace

void AdjustProjectiveModel(const BObj::CArray<CFeaturePoint>& first, const BObj::CArray<CFeaturePoint>& second,
    int iterations, double threshold, double* model)
{
    BObj::CArray<CProjectiveEquation> rows;
    BuildProjectiveTransformEquations(first, second, rows);
    // Without equations there is nothing to fit, so the first eight entries stay as they came.
    if(rows.IsEmpty()) {
        model[8] = 1.0;
        return;
    }
    const std::array<double, 8> scales = coefficientScales(rows);
    const CScaledProjectiveFunction function(rows, scales);
    BObj::CArray<double> start;
    for(std::size_t i = 0; i < 8; ++i) {
        // Only eight entries are read, so the matrix must arrive normalised to a last entry of 1;
        // with another value there the search would start from a different transform.
        start.Add(model[i] * scales[i]);
    }
    CConjugateGradientMinimumFinder<CScaledProjectiveFunction> finder(function, 8, iterations,
        AdjustmentTolerance, AdjustmentLineIterations);
    finder.FindMinimum(start, threshold);
    // A start already at the minimum keeps its exact entries.
    BObj::CArray<double> adjusted;
    // Multiplying by a scale and dividing back can change the last bit of an entry, so an unmoved
    // start is copied from model instead.
    if(std::equal(start.begin(), start.end(), finder.GetPoint().begin())) {
        for(int i = 0; i < 8; ++i) {
            adjusted.Add(model[i]);
        }
    } else {
        adjusted = function.unscaled(finder.GetPoint());
    }
    // Up to here model is only read, which the copy above needs; it is overwritten now.
    ProjectiveMatrixFromParameters(adjusted, model);
}

BOBJ_REGISTER_CLASS(COfficialDocumentFinder, OfficialDocumentFinderClassName);

} // namespace Image
