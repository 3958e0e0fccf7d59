/*
 * Brings document images to a working size, extracts their SIFT points and fits a transform
 * between two sets of points. An image is halved or stretched first, then turned into points with
 * unit-length descriptors; two such sets are matched, and the matches go to the robust estimator.
 * Nothing is kept between calls, so each result depends only on the arguments.
 */
#include "logos/OfficialDocumentTools.h"
#include "features/DetectorParams.h"
#include "features/FeaturePointsMatcher.h"
#include "features/PointDescriptor.h"
#include "features/StretchImage.h"
#include "toolset/ModuleServices.h"
#include "image/ToneFilters.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include <algorithm>
#include <cmath>

namespace Image {

namespace {

constexpr int SmallestHalvedSide = 850;
constexpr int SIFTOctaveLayers = 2;
constexpr double SIFTMatchingDistance = 0.5;

void checkFeatureType(int featureType)
{
    BObjAssert(featureType == OfficialDocumentSIFTFeatures);
}

} // namespace

int LargerSideOf(IImage* image)
{
    BObjAssert(image != nullptr);
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    BObjAssert(info != nullptr);
    return std::max(info->GetWidth(), info->GetHeight());
}

int CountWorkingSizeHalvings(int largerSide, int workingSize)
{
    BObjAssert(largerSide >= 1);
    int halvings = 0;
    int side = largerSide;
    // For 3000 and a working size of 1400 this goes through 1500 to 750 and counts two halvings.
    while(side > workingSize) {
        ++halvings;
        side /= 2;
    }
    // Takes back halvings that went too far: 750 returns to 1500 with one halving left, so the
    // result may stay above the working size. The count test ends the loop for an image that was
    // small from the start.
    while(side < SmallestHalvedSide && halvings > 0) {
        --halvings;
        side *= 2;
    }
    return halvings;
}

BObj::CPtr<IImage> ScaleDownToWorkingSize(IImage* image, int workingSize, int largerSide)
{
    BObjAssert(image != nullptr);
    // Both sizes are plain ints and the two functions take them in opposite order, so a swap would
    // compile unnoticed.
    const int halvings = CountWorkingSizeHalvings(largerSide, workingSize);
    const BObj::CPtr<IScaleDownTwiceParams> params =
        BObj::CreateObject<IScaleDownTwiceParams>(u"Image.ScaleDownTwiceParams");
    BObjAssert(params != nullptr);
    BObj::CPtr<IImage> current = image;
    for(int i = 0; i < halvings; ++i) {
        // Each pass writes to a new pointer, so current keeps the source image referenced until
        // the transformer has finished.
        BObj::CPtr<IImage> halved;
        ApplyTransformer(halved, current.Ptr(), u"Image.ScaleDownTwiceTransformer", params.Ptr(), nullptr);
        current = halved;
    }
    return current;
}

BObj::CPtr<IImage> PrepareOfficialDocumentImage(IImage* image, int workingSize, bool stretchMode)
{
    const int largerSide = LargerSideOf(image);
    if(!stretchMode) {
        return ScaleDownToWorkingSize(image, workingSize, largerSide);
    }
    // Checked in stretch mode only, where a size of zero or less would give a useless scale
    // factor.
    BObjAssert(workingSize >= 1);
    if(largerSide <= workingSize) {
        return BObj::CPtr<IImage>(image);
    }
    // The cast forces a floating-point quotient: 1400 / 2800 gives 0.5, where integer division
    // would give 0.
    return StretchImage(image, static_cast<double>(workingSize) / largerSide, 0, nullptr);
}

void ExtractSIFTFeatures(IImage* image, int maxPoints, BObj::CArray<CFeaturePointWithDescriptor>& features)
{
    const BObj::CPtr<ISIFTDetectorParams> params =
        BObj::CreateObject<ISIFTDetectorParams>(u"Image.Analysis.SIFTDetectorParams");
    BObjAssert(params != nullptr);
    params->SetMaxPointsCount(maxPoints);
    params->SetOctaveLayersCount(SIFTOctaveLayers);
    const BObj::CPtr<IFeaturesExtractor> extractor =
        BObj::CreateObject<IFeaturesExtractor>(u"Image.Analysis.SIFTFeaturesExtractor");
    BObjAssert(extractor != nullptr);
    extractor->SetImage(image, params.Ptr());
    BObj::CArray<CFeaturePoint> points;
    extractor->DetectFeaturePoints(params.Ptr(), points);
    BObj::CArray<BObj::CPtr<IPointDescriptor>> descriptors;
    // Without points both arrays stay empty, so the size check below still holds and the caller
    // gets an empty result.
    if(!points.IsEmpty()) {
        extractor->ComputeDescriptors(params.Ptr(), points, descriptors);
    }
    BObjAssert(points.Size() == descriptors.Size());
    BObj::CArray<CFeaturePointWithDescriptor> extracted;
    for(int i = 0; i < points.Size(); ++i) {
        extracted.Add(CFeaturePointWithDescriptor{points[i], UnitLengthCopy(*descriptors[i]).Ptr()});
    }
    extracted.MoveTo(features);
}

void ExtractOfficialDocumentFeatures(IImage* prepared, int maxPoints, int featureType,
    BObj::CArray<CFeaturePointWithDescriptor>& features)
{
    checkFeatureType(featureType);
    ExtractSIFTFeatures(prepared, maxPoints, features);
}

double GetFeaturesMatchingDistance(int featureType)
{
    checkFeatureType(featureType);
    return SIFTMatchingDistance;
}

bool EstimateOfficialDocumentTransform(const BObj::CArray<CFeaturePointWithDescriptor>& first,
    const BObj::CArray<CFeaturePointWithDescriptor>& second, const BObj::CSize& firstSize,
    const BObj::CSize& secondSize, int featureType, int searchKind, const CAdaptedRansacSettings& ransacSettings,
    double* model, BObj::CArray<CPointMatch>& inliers)
{
    // Looked up before the empty check so that an unsupported feature type is caught even when
    // there are no points.
    const double distance = GetFeaturesMatchingDistance(featureType);
    if(first.IsEmpty() || second.IsEmpty()) {
        return false;
    }
    const BObj::CPtr<IFeaturePointsMatcher> matcher =
        BObj::CreateObject<IFeaturePointsMatcher>(u"Image.Analysis.FeaturePointsMatcher");
    BObjAssert(matcher != nullptr);
    BObj::CArray<CPointMatch> pairs;
    matcher->Match(first, second, searchKind, distance, pairs);
    // Seven pairs end here with the model and inliers untouched; eight go on to the estimator.
    if(pairs.Size() < OfficialDocumentMinMatchesCount) {
        return false;
    }
    CAdaptedRansac ransac(ransacSettings);
    ransac.Estimate(first, second, pairs, firstSize, secondSize);
    ransac.GetResult(model, inliers);
    // True means that the estimation ran. The number of inliers is not tested here, so the caller
    // has to judge it.
    return true;
}

} // namespace Image
