/*
 * Turns a page image into one point per word by merging letters into blobs and taking the centroid
 * of each connected area. SetImage must come first: it fixes the working size, from the parameters
 * or from the areas of the binarised image, and keeps the image. DetectFeaturePoints then builds
 * the blobs by the filter type of its own parameters and appends the points. The methods about
 * descriptors raise internal errors, so callers must not use them here.
 */
#include "features/WordCentroidFeaturesExtractor.h"
#include "features/WordCentroidDetectorParams.h"
#include "regions/GradientByPixelCalculator.h"
#include "toolset/BWImageHelper.h"
#include "toolset/ModuleServices.h"
#include "image/Region.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace Image {

namespace {

using BWImageHelper::CConnectedAreaSummary;

std::vector<CConnectedAreaSummary> areasOf(IImage* blackAndWhite)
{
    std::vector<CConnectedAreaSummary> areas;
    BWImageHelper::SummarizeConnectedAreas(blackAndWhite, areas);
    return areas;
}

BObj::CPtr<IImage> binarized(IImage* image)
{
    BObj::CPtr<IImage> bw;
    BinarizeImage(bw, image, nullptr);
    return bw;
}

// The mean pixel count of the areas in the most populated bin of their
// histogram (11 bins over the range of counts, or 2 bins of the smallest
// count's width when the range is below 10); 1 without areas. An area whose
// bin falls past the last one (the width is rounded down) is left out of the
// histogram; the chosen bin's range still takes it when it falls inside.
double typicalAreaSize(const std::vector<CConnectedAreaSummary>& areas)
{
    if(areas.empty()) {
        return 1.0;
    }
    const auto [smallest, largest] = std::minmax_element(areas.begin(), areas.end(),
        [](const CConnectedAreaSummary& a, const CConnectedAreaSummary& b) { return a.PixelCount < b.PixelCount; });
    const int min = smallest->PixelCount;
    const int range = largest->PixelCount - min;
    const bool wide = range >= 10;
    // Counts 10, 12, 14 and 60 have a range of 50 and a width of 5; the largest lands in bin 50 /
    // 5 = 10, which is why there are 11 bins. Counts 4, 5 and 6 take the narrow form with width 4.
    // There the smallest count is the divisor, so it must not be 0.
    const int width = wide ? range / 10 : min;
    std::vector<int> bins(wide ? 11 : 2, 0);
    for(const CConnectedAreaSummary& area : areas) {
        const int bin = (area.PixelCount - min) / width;
        if(bin < static_cast<int>(bins.size())) {
            ++bins[bin];
        }
    }
    // The first of equally full bins is taken, which favours smaller areas.
    const int chosen = static_cast<int>(std::max_element(bins.begin(), bins.end()) - bins.begin());
    const long long lo = min + static_cast<long long>(chosen) * width;
    const long long hi = lo + width;
    double sum = 0.0;
    int count = 0;
    for(const CConnectedAreaSummary& area : areas) {
        // Both ends are included, so an area on the upper edge counts here though its bin was the
        // next one. For 10, 12, 14 and 60 the range is 10 to 15 and the mean 12.
        if(area.PixelCount >= lo && area.PixelCount <= hi) {
            sum += area.PixelCount;
            ++count;
        }
    }
    // The count is at least 1: the smallest area falls in bin 0, so the fullest bin is not empty.
    return sum / count;
}

CFeaturePoint centroidPoint(const CConnectedAreaSummary& area)
{
    CFeaturePoint point;
    point.Position = CFloatPoint{area.CentroidX, area.CentroidY};
    point.Size = 1.0;
    point.Angle = -1;
    return point;
}

const IWordCentroidDetectorParams& paramsOf(const BObj::IObject* params)
{
    // A null pointer and an object of another type both give a null cast, so one check covers
    // both.
    const auto* cast = dynamic_cast<const IWordCentroidDetectorParams*>(params);
    BObjAssert(cast != nullptr);
    return *cast;
}

} // namespace

int WordCentroidWorkingSize(IImage* image, int filterSize)
{
    BObjAssert(image != nullptr);
    int size = filterSize;
    if(size == -1) {
        // A mean of 12 gives 3 after truncation and 4 once made even.
        size = static_cast<int>(std::sqrt(typicalAreaSize(areasOf(binarized(image).Ptr()))));
    }
    BObjAssert(size < INT_MAX); // made even below
    // Comparing with 0 also catches negative odd sizes, whose remainder is -1: -3 becomes -2. A
    // filter size of 0 stays 0.
    return size % 2 != 0 ? size + 1 : size;
}

class CWordCentroidFeaturesExtractor : public IFeaturesExtractor {
public:
    void SetImage(IImage* newImage, BObj::IObject* params) override
    {
        // The filter size is read here and not in DetectFeaturePoints, so a later change of it
        // takes effect with the next SetImage. The size is worked out before the new image is
        // stored.
        workingSize = WordCentroidWorkingSize(newImage, paramsOf(params).GetFilterSize());
        image = newImage;
    }

    // Appends one point per word blob; the array is not emptied first.
    void DetectFeaturePoints(IFeaturesDetectorParams* params, BObj::CArray<CFeaturePoint>& points) override
    {
        const IWordCentroidDetectorParams& wordParams = paramsOf(params);
        BObjAssert(image != nullptr);
        BObj::CPtr<IImage> blobs;
        switch(wordParams.GetFilterType()) {
        case WCFT_GaussianBlur: {
            BObj::CPtr<IImage> smoothed;
            // The smoothing grows with the working size: a size of 4 passes 8.0. It must precede
            // binarisation, which then cuts the blurred words into solid blobs.
            SmoothImageByGauss(smoothed, image.Ptr(), 2.0 * workingSize, nullptr);
            blobs = binarized(smoothed.Ptr());
            break;
        }
        case WCFT_MorphoFilters: {
            const BObj::CPtr<IImage> bw = binarized(image.Ptr());
            const BObj::CPtr<IImageInfo> info = image->GetInfo();
            const BObj::CPtr<IRegion> whole = BObj::CreateObject<IRegion>(u"Image.Region");
            // The region spans the full image, so the clean-up is not limited to a part of it.
            whole->SetRect(BObj::CRect(0, 0, info->GetWidth(), info->GetHeight()));
            BObj::CPtr<IImage> cleaned;
            RemoveGarbage(cleaned, bw.Ptr(), whole.Ptr(), -1, false, nullptr);
            ApplyMorphologicalFilter(blobs, cleaned.Ptr(), 3, 3, workingSize, nullptr);
            break;
        }
        default:
            // An unknown filter type leaves the array as it was.
            return;
        }
        for(const CConnectedAreaSummary& area : areasOf(blobs.Ptr())) {
            points.Add(centroidPoint(area));
        }
    }

    bool AreDescriptorsBinary() const override { BObj::GenerateInternalError(__FILE__, __LINE__); }
    int GetDescriptorSize() const override { BObj::GenerateInternalError(__FILE__, __LINE__); }
    void ComputeDescriptors(BObj::IObject*, BObj::CArray<CFeaturePoint>&,
                            BObj::CArray<BObj::CPtr<IPointDescriptor>>&) override
    {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }
    double GetSupportRadiusFactor() const override { BObj::GenerateInternalError(__FILE__, __LINE__); }

private:
    BObj::CPtr<IImage> image;
    // Stays 0 until SetImage; the check of the image in DetectFeaturePoints keeps that value from
    // being used.
    int workingSize = 0;
};

BOBJ_REGISTER_CLASS(CWordCentroidFeaturesExtractor, u"Image.Analysis.WordCentroidFeaturesExtractor");

} // namespace Image
