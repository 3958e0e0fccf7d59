/*
 * Learns which feature points of a template image are worth keeping by seeing which ones reappear
 * in sample images. Build extracts and merges the template's points, then fits the samples to them
 * twice, first with loose and then with strict settings, and after each pass keeps only points
 * that were inliers. Later stages use what earlier ones left in the members, so the order of calls
 * in Build matters. CreatePattern packs the surviving points with the size of the prepared
 * template.
 */
#include "logos/OfficialDocumentPatternBuilder.h"
#include "logos/OfficialDocumentTools.h"
#include "features/PointDescriptor.h"
#include "geometry/Numeric.h"
#include "math/KDTree.h"
#include "image/ImageServices.h"
#include "brioobj/Errors.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <optional>
#include <set>

namespace Image {

namespace {

// The template has a limit of its own; the samples use MaxPointsCount from the settings.
constexpr int TemplatePointsCount = 60000;
constexpr int MergeHalfSide = 3;
// Compared with a squared distance, so descriptors less than 0.5 apart count as alike.
constexpr float MergeDistance = 0.25f;
constexpr CAdaptedRansacSettings LooseRansacSettings{0.1, -1.0, 20.0, 20000};

// Template feature indexes, in ascending order.
using CHitSet = std::set<int>;

BObj::CSize sizeOf(IImage* image)
{
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    BObjAssert(info != nullptr);
    return BObj::CSize(info->GetWidth(), info->GetHeight());
}

// Positions in the result are new: kept indexes {2, 5} become 0 and 1, so hit sets and counts made
// for the old array no longer fit it.
BObj::CArray<CFeaturePointWithDescriptor> featuresOf(const BObj::CArray<CFeaturePointWithDescriptor>& features,
    const CHitSet& kept)
{
    BObj::CArray<CFeaturePointWithDescriptor> result;
    for(int index : kept) {
        result.Add(features[index]);
    }
    return result;
}

class COfficialDocumentPatternBuilder : public IOfficialDocumentPatternBuilder {
public:
    bool Build(IImage* templateImage, const BObj::CArray<BObj::CPtr<IImage>>& samples,
        const COfficialDocumentPatternBuilderSettings& settings) override;
    BObj::CPtr<IOfficialDocumentPattern> CreatePattern() const override;

private:
    COfficialDocumentPatternBuilderSettings settings;
    BObj::CArray<BObj::CPtr<IImage>> sampleImages;
    BObj::CPtr<IImage> templateImage;
    BObj::CArray<CFeaturePointWithDescriptor> templateFeatures;
    // Runs parallel to sampleImages: entry s holds the points of image s.
    BObj::CArray<BObj::CArray<CFeaturePointWithDescriptor>> sampleFeatures;

    BObj::CPtr<IImage> prepared(IImage* image) const;
    void setTemplateImage(IImage* image);
    void addSampleImages(const BObj::CArray<BObj::CPtr<IImage>>& samples);
    void countInlierHits(const CAdaptedRansacSettings& ransacSettings, BObj::CArray<int>& hitCounts,
        CHitSet& hits) const;
};

BObj::CPtr<IImage> COfficialDocumentPatternBuilder::prepared(IImage* image) const
{
    BObjAssert(image != nullptr);
    const BObj::CPtr<IImageServices> services = BObj::CreateObject<IImageServices>(u"Image.ImageServices");
    BObjAssert(services != nullptr);
    BObj::CPtr<IImage> copy;
    // The preparation gets a writable copy, so it does not work on the caller's image itself.
    services->CopyImageWithFlags(copy, *image, ICF_Writable);
    return PrepareOfficialDocumentImage(copy.Ptr(), settings.WorkingSize, !settings.PrepareByHalving);
}

// Needs settings to be in place. The points are merged at once, so that hit counts and inlier
// indexes refer to the merged array.
void COfficialDocumentPatternBuilder::setTemplateImage(IImage* image)
{
    templateImage = prepared(image);
    ExtractOfficialDocumentFeatures(templateImage.Ptr(), TemplatePointsCount, settings.FeatureType,
        templateFeatures);
    templateFeatures = MergeDuplicateFeatures(templateFeatures);
}

// Appends to both arrays but extracts from the whole of sampleImages, so both must be empty on
// entry; otherwise images and features would lose their pairing.
void COfficialDocumentPatternBuilder::addSampleImages(const BObj::CArray<BObj::CPtr<IImage>>& samples)
{
    for(const BObj::CPtr<IImage>& sample : samples) {
        sampleImages.Add(prepared(sample.Ptr()));
    }
    for(const BObj::CPtr<IImage>& sample : sampleImages) {
        BObj::CArray<CFeaturePointWithDescriptor> features;
        ExtractOfficialDocumentFeatures(sample.Ptr(), settings.MaxPointsCount, settings.FeatureType, features);
        // Added even when no points were found, to keep the positions in step with the images.
        sampleFeatures.Add(features);
    }
}

// Every template point that is an inlier of a sample's estimation is hit
// once per such inlier. Samples with fewer than 8 matches, and empty point
// sets, give no hits.
void COfficialDocumentPatternBuilder::countInlierHits(const CAdaptedRansacSettings& ransacSettings,
    BObj::CArray<int>& hitCounts, CHitSet& hits) const
{
    for(int s = 0; s < sampleFeatures.Size(); ++s) {
        // The estimation needs somewhere to write the transform, but only its inliers are used
        // here.
        double matrix[9];
        BObj::CArray<CPointMatch> inliers;
        if(!EstimateOfficialDocumentTransform(templateFeatures, sampleFeatures[s], sizeOf(templateImage.Ptr()),
               sizeOf(sampleImages[s].Ptr()), settings.FeatureType, settings.MatcherMode, ransacSettings, matrix,
               inliers)) {
            continue;
        }
        for(const CPointMatch& inlier : inliers) {
            // The caller must have given hitCounts a slot for each template feature, since First
            // indexes that array.
            ++hitCounts[inlier.First];
            hits.insert(inlier.First);
        }
    }
}

bool COfficialDocumentPatternBuilder::Build(IImage* image, const BObj::CArray<BObj::CPtr<IImage>>& samples,
    const COfficialDocumentPatternBuilderSettings& newSettings)
{
    sampleImages.DeleteAll();
    sampleFeatures.DeleteAll();
    BObjAssert(!samples.IsEmpty());
    // Set before the two calls below, which read the working size, point limit and feature type
    // from it.
    settings = newSettings;
    setTemplateImage(image);
    addSampleImages(samples);

    BObj::CArray<int> hitCounts;
    hitCounts.SetSize(templateFeatures.Size());
    std::fill(hitCounts.begin(), hitCounts.end(), 0);
    CHitSet hits;
    countInlierHits(LooseRansacSettings, hitCounts, hits);
    // A fraction of 0 or less, or of 1 or more, switches the filter off, and each point hit at
    // least once stays.
    if(settings.HitFraction > 0 && settings.HitFraction < 1) {
        const int threshold = HitCountThreshold(hitCounts, settings.HitFraction);
        std::erase_if(hits, [&hitCounts, threshold](int index) { return hitCounts[index] < threshold; });
    }
    templateFeatures = featuresOf(templateFeatures, hits);

    // The indexes collected so far refer to the array as it was before the filter.
    hits.clear();
    // Resized but not set to zero: this pass selects by hits alone, so old counts have no effect.
    hitCounts.SetSize(templateFeatures.Size());
    countInlierHits(OfficialDocumentStrictRansacSettings, hitCounts, hits);
    templateFeatures = featuresOf(templateFeatures, hits);
    return !templateFeatures.IsEmpty();
}

// Reads the members that the last Build left. Without an earlier Build there is no template image
// and the assert fires.
BObj::CPtr<IOfficialDocumentPattern> COfficialDocumentPatternBuilder::CreatePattern() const
{
    BObjAssert(templateImage != nullptr);
    const BObj::CSize size = sizeOf(templateImage.Ptr());
    const BObj::CPtr<COfficialDocumentPatternImpl> pattern(
        new COfficialDocumentPatternImpl(settings.FeatureType, size.cx, size.cy));
    pattern->SetFeatures(templateFeatures);
    return pattern.Ptr();
}

} // namespace

// Averages over hit points only, in whole numbers, then cuts the product as well. Counts 0, 1, 5
// and 6 give 12 / 3 = 4, and a fraction of 0.5 makes that 2, so Build drops the point hit once. A
// result of 0 or 1 drops none, because points in its set have a count of at least 1.
int HitCountThreshold(const BObj::CArray<int>& hitCounts, double hitFraction)
{
    long long hitPoints = 0;
    long long total = 0;
    for(int count : hitCounts) {
        if(count > 0) {
            ++hitPoints;
            total += count;
        }
    }
    if(hitPoints == 0) {
        return 0;
    }
    return static_cast<int>(static_cast<double>(total / hitPoints) * hitFraction);
}

BObj::CArray<CFeaturePointWithDescriptor> MergeDuplicateFeatures(
    const BObj::CArray<CFeaturePointWithDescriptor>& features)
{
    CKDTree<CIndexedPoint> tree;
    BObj::CArray<BObj::CPoint> rounded;
    // All points are indexed before the first search, so a window shows later points as well as
    // earlier ones.
    for(int i = 0; i < features.Size(); ++i) {
        const CFloatPoint& p = features[i].Point.Position;
        rounded.Add(BObj::CPoint(Zentrope::Round(p.x), Zentrope::Round(p.y)));
        tree.Add(CIndexedPoint{rounded[i], i});
    }
    // A set, so that choosing an index twice counts once and the result keeps the input's order.
    std::set<int> kept;
    for(int i = 0; i < features.Size(); ++i) {
        const BObj::CPoint& c = rounded[i];
        BObj::CArray<CIndexedPoint> near;
        tree.FindInRect(
            BObj::CRect(c.x - MergeHalfSide, c.y - MergeHalfSide, c.x + MergeHalfSide, c.y + MergeHalfSide), near);
        std::optional<int> best;
        // Has a meaning only once best is set.
        float bestDistance = 0;
        bool isNew = true;
        for(const CIndexedPoint& candidate : near) {
            // Needs a descriptor on each feature. Nearness alone does not merge: two points at one
            // place with a squared distance of 0.3 between their descriptors both stay.
            const float distance =
                CalcSquaredL2Distance(*features[i].Descriptor, *features[candidate.Index].Descriptor);
            if(kept.contains(candidate.Index)) {
                if(distance < MergeDistance) {
                    isNew = false;
                    break;
                }
            } else if(!best.has_value() || distance < bestDistance) {
                best = candidate.Index;
                bestDistance = distance;
            }
        }
        if(best.has_value() && bestDistance < MergeDistance) {
            kept.insert(*best);
        } else if(isNew) {
            kept.insert(i);
        }
    }
    return featuresOf(features, kept);
}

BOBJ_REGISTER_CLASS(COfficialDocumentPatternBuilder, OfficialDocumentPatternBuilderClassName);

} // namespace Image
