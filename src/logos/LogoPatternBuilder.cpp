/*
 * Builds one logo pattern out of several sample images. Build prepares every sample, extracts its
 * points and settles on a reference sample, in whose coordinates the result is expressed. The
 * others are matched with it and may be rejected, and the accepted ones also get variants prepared
 * with another size class or angle. CLogoClusterAccumulator groups the matched points into
 * clusters, whose representatives become the pattern's points, and renderPatternImage blends the
 * accepted samples into its picture. Images, points and matches are tied together by integer keys,
 * so the stages depend on the order in which Build calls them.
 */
#include "logos/LogoPatternBuilder.h"
#include "logos/LogoFeatures.h"
#include "logos/LogoFinderPrepareImage.h"
#include "logos/LogoMatching.h"
#include "logos/LogoPointCluster.h"
#include "toolset/ImageHelpers.h"
#include "features/FeaturePointsMatcher.h"
#include "features/ImageToGray.h"
#include "features/PlanarModel.h"
#include "geometry/Numeric.h"
#include "geometry/PointArrayPolygons.h"
#include "math/KDTree.h"
#include "toolset/ModuleServices.h"
#include "image/CoordinatesConverter.h"
#include "brioobj/DynamicBitSet.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <set>
#include <utility>
#include <vector>

namespace Image {

namespace {

constexpr int InlierDistance = 2;
constexpr int ModelTrials = 200;
constexpr int MinVerifiedInliers = 5;
constexpr int MaxReferenceCandidates = 5;
// A fixed seed makes the random draws repeat from run to run, so the same samples and parameters
// try the same reference candidates.
constexpr BObj::UINT64 RandomSeed = 42;
// The square of 3 pixels, compared with dx * dx + dy * dy: offsets of (2, 2) give 8 and pass, (3,
// 1) give 10 and do not.
constexpr double ExtraPointSquaredDistance = 9;
constexpr int NeighbourWindow = 3;
constexpr int MinExtraObservations = 3;
// Pixels left free on each side of the pattern image. createFinalPattern moves the points by it
// and renderPatternImage undoes the same shift for every pixel, so the two must go on sharing one
// value.
constexpr int Margin = 1;
constexpr int FewAcceptedSamples = 3;

struct CSample {
    BObj::CPtr<IImage> Image;
    BObj::CPtr<IRegion> Region;
    // The caller gave the region: it marks the logo, not just the image.
    bool Marked = false;
};

// One sample prepared with a certain size class and angle. Region is in the coordinates of this
// Image, not of the caller's picture. Several entries can carry the same SampleId, because
// variants keep the id of their original.
struct CPreparedSample {
    int SampleId = 0;
    BObj::CPtr<IImage> Image;
    BObj::CPtr<ICompoundCoordinatesConverter> Converter;
    BObj::CPtr<IRegion> Region;
};

// The verified matches of two prepared images and the similarity that maps
// the first onto the second; no inliers and the identity when unverified.
struct CSamplePairMatch {
    // In each match, First indexes the point array of the pair's first key and Second that of its
    // second key.
    BObj::CArray<CPointMatch> Inliers;
    std::array<double, 4> Parameters{1, 0, 0, 0};

    CPlanarModel Model() const { return CPlanarModel(Parameters.data()); }
};

using CKeyPair = std::pair<int, int>;
using CPoints = BObj::CArray<CFeaturePointWithDescriptor>;

BObj::CSize sizeOf(IImage* image)
{
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    return {info->GetWidth(), info->GetHeight()};
}

BObj::CPoint rounded(const CFPoint& p)
{
    return {Zentrope::Round(p.x), Zentrope::Round(p.y)};
}

CFPoint positionOf(const CFeaturePointWithDescriptor& point)
{
    return {point.Point.Position.x, point.Point.Position.y};
}

CFPoint apply(const CPlanarModel& model, bool forward, const CFPoint& p)
{
    return forward ? model.Project(p) : model.ProjectBack(p);
}

// The point mapped through the model: the position, and size and angle from
// the image of a unit step along the point's angle; the descriptor is kept.
CFeaturePointWithDescriptor transformFeaturePoint(const CPlanarModel& model, bool forward,
                                                  const CFeaturePointWithDescriptor& point)
{
    const CFeaturePoint& source = point.Point;
    const CFPoint p = apply(model, forward, positionOf(point));
    const CFPoint q = apply(model, forward,
                            CFPoint(source.Position.x + std::cos(source.Angle), source.Position.y + std::sin(source.Angle)));
    const double ux = q.x - p.x;
    const double uy = q.y - p.y;
    CFeaturePointWithDescriptor result;
    result.Point.Position.x = p.x;
    result.Point.Position.y = p.y;
    result.Point.Size = std::hypot(ux, uy) * source.Size;
    // A negative angle marks a point without direction and is passed on as -1. The unit step above
    // was then taken along a meaningless direction, but the size is still right, because a
    // similarity stretches a step equally in all directions: at scale 2 a size of 8 becomes 16.
    result.Point.Angle = -1;
    if(source.Angle >= 0) {
        result.Point.Angle = std::atan2(uy, ux);
        // atan2 also yields negative angles, which are raised by a full turn: -pi / 2 becomes 3 pi
        // / 2. Left negative, such an angle would read as no direction the next time the point is
        // mapped.
        if(result.Point.Angle < 0) {
            result.Point.Angle += 2 * std::numbers::pi;
        }
    }
    result.Descriptor = point.Descriptor;
    return result;
}

// The sample's region in the prepared image: a rectangle maps to the
// quadrangle of its corners (the preparation is a similarity); any other
// region is sampled at the prepared pixels' centres.
BObj::CPtr<IRegion> convertRegion(const IRegion& region, ICompoundCoordinatesConverter& converter,
                                  const BObj::CSize& preparedSize)
{
    const BObj::CPtr<IRegion> result = CreateRegion();
    const BObj::CRect bounds = region.GetBoundingRect();
    if(region.IsEmpty()) {
        return result;
    }
    const std::array<CFPoint, 4> corners = {CFPoint(bounds.left, bounds.top), CFPoint(bounds.right, bounds.top),
                                            CFPoint(bounds.right, bounds.bottom), CFPoint(bounds.left, bounds.bottom)};
    BObj::CFastArray<CFPoint, 4> mapped;
    for(CFPoint corner : corners) {
        converter.ConvertFloatPoint(corner.x, corner.y);
        mapped.Add(corner);
    }
    const BObj::CRect area(0, 0, preparedSize.cx, preparedSize.cy);
    // Equal areas mean that the region fills its bounding box. A region bounded by 40 x 20 with an
    // area of 800 is a rectangle; with 799 it has a gap and is sampled pixel by pixel below.
    if(region.GetArea() == bounds.Width() * bounds.Height()) {
        const Zentrope::CIntegerPoints points = RoundFloatPoints(mapped);
        result->SetPolygon(points.GetPtr(), points.Size());
        // The mapped quadrangle can reach beyond the prepared image, so it is cut to the image's
        // area.
        result->ClipToRect(area);
        return result;
    }
    std::vector<BObj::CDynamicBitSet> rows(static_cast<size_t>(preparedSize.cy));
    for(int y = 0; y < preparedSize.cy; ++y) {
        for(int x = 0; x < preparedSize.cx; ++x) {
            double sx = x + 0.5;
            double sy = y + 0.5;
            converter.ConvertFloatPointBack(sx, sy);
            // floor, not a plain cast, picks the source pixel: a cast would turn -0.3 into 0 and
            // count a position just outside the picture as its first column, while floor gives -1.
            if(region.ContainsPoint(BObj::CPoint(static_cast<int>(std::floor(sx)), static_cast<int>(std::floor(sy))))) {
                rows[static_cast<size_t>(y)].Include(x);
            }
        }
    }
    result->FillFromBitSets(rows.data(), preparedSize.cy, BObj::CPoint(0, 0));
    return result;
}

// Keeps the samples across builds, while the remaining state belongs to the latest Build. The
// stages talk to each other through the maps below rather than through arguments, so a stage
// called too early meets missing keys and asserts.
class CLogoPatternBuilder : public ILogoPatternBuilder {
public:
    void AddSample(IImage* image, int sampleId, IRegion* region) override;
    bool Build(const CLogoPatternBuildParams& params, const BObj::CUnicodeString& name,
               int referenceSampleId) override;
    BObj::CPtr<ILogoPattern> GetPattern() const override { return pattern; }
    int GetRejectedSamplesCount() const override { return static_cast<int>(rejected.size()); }
    void GetRejectedSamples(BObj::CArray<int>& ids) const override;

private:
    // Ordered maps: every visit, and with it every tie-break, is in
    // ascending key order.
    std::map<int, CSample> samples;
    CLogoFeatureObjects features;
    // The next free key. Prepared samples take the first numbers and variants continue from there,
    // so no key is in both maps: with 4 samples, 0 to 3 are prepared samples and the variants
    // start at 4.
    int keyCounter = 0;
    std::map<int, CPreparedSample> prepared;
    std::map<int, CPreparedSample> variants;
    // The points of each key's image that lie in its region. Stored matches refer to them by
    // index, so an array must not be reordered or shortened once a pair uses it.
    std::map<int, CPoints> pointsOfKey;
    // The key order is the order of matchPair's arguments, and the model maps the first key's
    // image onto the second's. Two images are stored in one order only, so lookups have to try
    // both. An entry without inliers records that the two were tried and did not verify.
    std::map<CKeyPair, CSamplePairMatch> pairs;
    std::set<int> rejected;
    CLogoPatternBuildParams buildParams;
    // The reference's key in prepared, -1 until Build has settled it. A variant is never the
    // reference.
    int referenceKey = -1;
    BObj::CPtr<ILogoPattern> pattern;

    void reset();
    // Whether the caller marked the reference sample's logo with a region.
    bool referenceMarked() const;
    CPreparedSample prepareSample(int sampleId, const CSample& sample, int sizeClass, int angle) const;
    void extractSampleFeatures(const std::map<int, CPreparedSample>& images);
    const CPreparedSample& sampleOfKey(int key) const;
    const CPoints& pointsOf(int key) const;
    void addSampleVariants();

    const CSamplePairMatch* findPair(int k1, int k2) const;
    const CSamplePairMatch* findReferencePair(int key, bool& referenceFirst) const;
    int matchPair(int k1, int k2);
    CFeaturePointWithDescriptor mapPointToReference(int key, const CFeaturePointWithDescriptor& point) const;
    int findReferencePointIndex(int key, int index) const;
    CPlanarModel modelFromReference(int key, bool& forward) const;
    int chooseReference();
    void rejectSamples();
    BObj::CPtr<IRegion> buildReferenceRegion(int key) const;
    bool isCorrelatedWithReference(const IRegion& region, int key) const;
    void matchVariantsWithOriginals();

    BObj::CPtr<ILogoPattern> buildPatternPoints(const BObj::CUnicodeString& name) const;
    BObj::CPtr<ILogoPattern> createFinalPattern(const ILogoPattern& first) const;
    BObj::CPtr<IImage> renderPatternImage(const CFloatRect& bounds) const;

    // The accumulator reads the private maps and the point mapping methods directly.
    friend class CLogoClusterAccumulator;
};

void CLogoPatternBuilder::AddSample(IImage* image, int sampleId, IRegion* region)
{
    BObjAssert(image != nullptr);
    BObjAssert(samples.find(sampleId) == samples.end());
    BObj::CPtr<IRegion> kept(region);
    if(kept == nullptr) {
        // Without a region the whole image counts as the sample's area. Marked stays false in that
        // case, so that later steps do not take the image's border for the outline of the logo.
        kept = CreateRectRegion(BObj::CRect(BObj::CPoint(0, 0), sizeOf(image)));
    }
    samples.emplace(sampleId, CSample{BObj::CPtr<IImage>(image), kept, region != nullptr});
}

void CLogoPatternBuilder::GetRejectedSamples(BObj::CArray<int>& ids) const
{
    ids.DeleteAll();
    for(const int id : rejected) {
        ids.Add(id);
    }
}

// Drops the results of an earlier build but keeps the samples, so Build can run again with other
// parameters. The counter and the maps keyed by it must be reset together: emplace leaves an
// existing entry alone, so old images would survive under reused keys. As the pattern goes too,
// GetPattern gives null after a build that failed.
void CLogoPatternBuilder::reset()
{
    keyCounter = 0;
    prepared.clear();
    variants.clear();
    pointsOfKey.clear();
    pairs.clear();
    rejected.clear();
    referenceKey = -1;
    pattern = nullptr;
}

bool CLogoPatternBuilder::referenceMarked() const
{
    return samples.at(sampleOfKey(referenceKey).SampleId).Marked;
}

// The steps have a fixed order: the region can only be converted once the converter has been
// through the image preparation and the size of the prepared image is known.
CPreparedSample CLogoPatternBuilder::prepareSample(int sampleId, const CSample& sample, int sizeClass, int angle) const
{
    CPreparedSample result;
    result.SampleId = sampleId;
    result.Converter = BObj::CreateObject<ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
    result.Image = PrepareLogoImage(sample.Image.Ptr(), sizeClass, BObj::rational(angle), result.Converter.Ptr());
    result.Region = convertRegion(*sample.Region, *result.Converter, sizeOf(result.Image.Ptr()));
    return result;
}

void CLogoPatternBuilder::extractSampleFeatures(const std::map<int, CPreparedSample>& images)
{
    for(const auto& [key, sample] : images) {
        BObjAssert(pointsOfKey.find(key) == pointsOfKey.end());
        CPoints all;
        ExtractLogoFeatures(features, sample.Image.Ptr(), all);
        // The subscript creates the entry even if no point survives the region test. pointsOf then
        // finds an empty array for such an image instead of asserting.
        CPoints& kept = pointsOfKey[key];
        for(const CFeaturePointWithDescriptor& point : all) {
            if(sample.Region->ContainsPoint(rounded(positionOf(point)))) {
                kept.Add(point);
            }
        }
    }
}

const CPreparedSample& CLogoPatternBuilder::sampleOfKey(int key) const
{
    auto found = prepared.find(key);
    if(found == prepared.end()) {
        found = variants.find(key);
        BObjAssert(found != variants.end());
    }
    return found->second;
}

const CPoints& CLogoPatternBuilder::pointsOf(int key) const
{
    const auto found = pointsOfKey.find(key);
    BObjAssert(found != pointsOfKey.end());
    return found->second;
}

// Prepares further versions of each accepted sample, the reference included. The first preparation
// uses size class 1 and angle 0, so each kind here differs from it in one of the two. Five
// accepted samples get 2 kinds each, 10 variants in all; two accepted samples get 4 kinds each, 8
// in all. It has to follow rejectSamples, whose result it reads.
void CLogoPatternBuilder::addSampleVariants()
{
    variants.clear();
    const int accepted = static_cast<int>(samples.size() - rejected.size());
    BObjAssert(accepted >= 1);
    struct CVariant {
        int SizeClass;
        int Angle;
    };
    std::vector<CVariant> kinds = {{1, 15}, {0, 0}};
    if(accepted <= FewAcceptedSamples) {
        kinds.push_back({1, 25});
        kinds.push_back({2, 0});
    }
    for(const auto& [id, sample] : samples) {
        if(rejected.contains(id)) {
            continue;
        }
        for(const CVariant& kind : kinds) {
            variants.emplace(keyCounter++, prepareSample(id, sample, kind.SizeClass, kind.Angle));
        }
    }
}

const CSamplePairMatch* CLogoPatternBuilder::findPair(int k1, int k2) const
{
    const auto found = pairs.find({k1, k2});
    return found == pairs.end() ? nullptr : &found->second;
}

// The stored match of the reference and the key in either order;
// referenceFirst tells which. Null when the two were never matched.
const CSamplePairMatch* CLogoPatternBuilder::findReferencePair(int key, bool& referenceFirst) const
{
    const CSamplePairMatch* pair = findPair(referenceKey, key);
    referenceFirst = pair != nullptr;
    return pair != nullptr ? pair : findPair(key, referenceKey);
}

// Matches the two images once and returns the number of verified inliers. A pair stored in either
// order is answered from the map, including one that failed with 0, so callers may ask repeatedly
// at no cost. If one side has no points the matcher is skipped, but the empty result is stored all
// the same, because later stages assert that the pair exists.
int CLogoPatternBuilder::matchPair(int k1, int k2)
{
    const CSamplePairMatch* stored = findPair(k1, k2);
    if(stored == nullptr) {
        stored = findPair(k2, k1);
    }
    if(stored != nullptr) {
        return stored->Inliers.Size();
    }
    const CPoints& first = pointsOf(k1);
    const CPoints& second = pointsOf(k2);
    CSamplePairMatch result;
    if(!first.IsEmpty() && !second.IsEmpty()) {
        const BObj::CPtr<IFeaturePointsMatcher> matcher =
            BObj::CreateObject<IFeaturePointsMatcher>(u"Image.Analysis.FeaturePointsMatcher");
        const double maxDistance =
            features.FeatureType == LogoFeatureTypeBrisk ? LogoMaxHammingDistance : LogoMaxEuclideanDistance;
        BObj::CArray<CPointMatch> matches;
        matcher->Match(first, second, IFeaturePointsMatcher::SK_VisualWords, maxDistance, matches);
        BObj::CArray<CFPoint> p1;
        BObj::CArray<CFPoint> p2;
        for(const CFeaturePointWithDescriptor& point : first) {
            p1.Add(positionOf(point));
        }
        for(const CFeaturePointWithDescriptor& point : second) {
            p2.Add(positionOf(point));
        }
        std::array<double, 4> parameters{1, 0, 0, 0};
        // The estimate works on matches itself, so their number is tested after it. With 4 left
        // the pair counts as unverified and keeps the identity and no inliers; with 5 it is
        // accepted.
        if(EstimatePlanarModelRobustly(p1, p2, InlierDistance, ModelTrials, matches, parameters.data()) &&
           matches.Size() >= MinVerifiedInliers) {
            result.Inliers = std::move(matches);
            result.Parameters = parameters;
        }
    }
    // The count is taken before result is moved into the map.
    const int count = result.Inliers.Size();
    pairs.emplace(CKeyPair(k1, k2), std::move(result));
    return count;
}

// Gives the model between the reference and the key, and tells how to use it: with forward true,
// Project leads from the reference to the key's image; otherwise the pair was stored the other way
// round and ProjectBack does. The pair must exist, which also rules out asking for the reference
// itself.
CPlanarModel CLogoPatternBuilder::modelFromReference(int key, bool& forward) const
{
    const CSamplePairMatch* pair = findReferencePair(key, forward);
    BObjAssert(pair != nullptr);
    return pair->Model();
}

CFeaturePointWithDescriptor CLogoPatternBuilder::mapPointToReference(int key,
                                                                     const CFeaturePointWithDescriptor& point) const
{
    bool towardsKey = false;
    const CPlanarModel model = modelFromReference(key, towardsKey);
    // modelFromReference reports the direction towards the key, and the point travels the opposite
    // way, hence the negation.
    return transformFeaturePoint(model, !towardsKey, point);
}

// Returns the index of the reference point that the key's point was matched with, found by a
// linear scan of the inliers. -1 stands both for a point without such a match and for a key that
// was never matched with the reference.
int CLogoPatternBuilder::findReferencePointIndex(int key, int index) const
{
    bool referenceFirst = false;
    const CSamplePairMatch* pair = findReferencePair(key, referenceFirst);
    if(pair == nullptr) {
        return -1;
    }
    for(const CPointMatch& inlier : pair->Inliers) {
        if((referenceFirst ? inlier.Second : inlier.First) == index) {
            return referenceFirst ? inlier.First : inlier.Second;
        }
    }
    return -1;
}

// Returns the id of the sample that matches the others best, judged by its average number of
// inliers. It runs while pointsOfKey holds the prepared samples only, so no variant can be chosen.
// The pairs it matches stay in the map and are reused by Build.
int CLogoPatternBuilder::chooseReference()
{
    std::vector<int> keys;
    for(const auto& entry : pointsOfKey) {
        keys.push_back(entry.first);
    }
    if(keys.empty()) {
        return -1;
    }
    if(keys.size() == 1) {
        return sampleOfKey(keys[0]).SampleId;
    }
    CXorShiftRandom random(RandomSeed);
    const int last = static_cast<int>(keys.size()) - 1;
    int best = 0;
    int bestKey = -1;
    for(const int key : keys) {
        std::vector<int> others;
        // Up to 6 keys, each key is compared with all the others. From 7 on, five different
        // partners are drawn for each key. The redraw loop ends because at most 5 keys are taken
        // when a draw is made, fewer than there are.
        if(last > MaxReferenceCandidates) {
            std::set<int> taken = {key};
            for(int i = 0; i < MaxReferenceCandidates; ++i) {
                int other = keys[static_cast<size_t>(random.NextInt(0, last))];
                while(taken.contains(other)) {
                    other = keys[static_cast<size_t>(random.NextInt(0, last))];
                }
                taken.insert(other);
                others.push_back(other);
            }
        } else {
            for(const int other : keys) {
                if(other != key) {
                    others.push_back(other);
                }
            }
        }
        BObjAssert(!others.empty());
        int sum = 0;
        for(const int other : others) {
            sum += matchPair(key, other);
        }
        // The division drops the fraction: inlier counts of 4, 5, 0, 0 and 0 sum to 9 and average
        // 1. Since best starts at 0, a key needs an average of at least 1 to be chosen, and on a
        // tie the lower key stays.
        const int average = sum / static_cast<int>(others.size());
        if(average > best) {
            best = average;
            bestKey = key;
        }
    }
    // If no key reached an average of 1, the first key is taken, which belongs to the lowest
    // sample id.
    return sampleOfKey(bestKey >= 0 ? bestKey : keys[0]).SampleId;
}

// Rejects samples in two passes: first those without a verified match with the reference, then, if
// a correlation threshold is set, those whose picture does not agree with the reference's. Every
// prepared sample must already have been matched with the reference. The reference itself is never
// rejected here, and a single sample is accepted without any test.
void CLogoPatternBuilder::rejectSamples()
{
    rejected.clear();
    BObjAssert(!prepared.empty());
    if(prepared.size() == 1) {
        return;
    }
    int bestCount = 0;
    int bestKey = -1;
    for(const auto& [key, sample] : prepared) {
        if(key == referenceKey) {
            continue;
        }
        // The reference choice may have stored the pair in either order.
        bool referenceFirst = false;
        const CSamplePairMatch* pair = findReferencePair(key, referenceFirst);
        BObjAssert(pair != nullptr);
        const int count = pair->Inliers.Size();
        if(count == 0) {
            BObjAssert(rejected.insert(sample.SampleId).second);
        }
        if(count > bestCount) {
            bestCount = count;
            bestKey = key;
        }
    }
    // left includes the reference. Of four samples with inlier counts 12, 0 and 7 beside the
    // reference, one is rejected and left is 3. A value of 1 means that only the reference remains
    // and there is nothing to correlate.
    const size_t left = prepared.size() - rejected.size();
    BObjAssert(left >= 1);
    if(buildParams.CorrelationThreshold <= 0 || left < 2) {
        return;
    }
    // At least one other sample is left here, and it has inliers, so the loop above must have set
    // bestKey.
    BObjAssert(bestKey >= 0);
    // The area comes from the sample with the most inliers and serves for all the others, so they
    // are compared over the same part of the reference.
    const BObj::CPtr<IRegion> region = buildReferenceRegion(bestKey);
    std::vector<int> uncorrelated;
    for(const auto& [key, sample] : prepared) {
        if(key != referenceKey && !rejected.contains(sample.SampleId) && !isCorrelatedWithReference(*region, key)) {
            uncorrelated.push_back(sample.SampleId);
        }
    }
    rejected.insert(uncorrelated.begin(), uncorrelated.end());
}

// Covers the reference points that were matched with the key, in the reference's prepared
// coordinates. The pair must have inliers, as the region would otherwise be built from no points.
BObj::CPtr<IRegion> CLogoPatternBuilder::buildReferenceRegion(int key) const
{
    BObjAssert(key != -1);
    bool referenceFirst = false;
    const CSamplePairMatch* pair = findReferencePair(key, referenceFirst);
    BObjAssert(pair != nullptr && !pair->Inliers.IsEmpty());
    const CPoints& reference = pointsOf(referenceKey);
    CPoints matched;
    for(const CPointMatch& inlier : pair->Inliers) {
        matched.Add(reference[referenceFirst ? inlier.First : inlier.Second]);
    }
    return CreateLogoPointSquaresRegion(matched, sizeOf(sampleOfKey(referenceKey).Image.Ptr()));
}

// The inverse similarity's parameters: x = (1 / s) R(-a) (x' - t).
std::array<double, 4> inverseParameters(const std::array<double, 4>& p)
{
    const double s = 1 / p[0];
    const double c = std::cos(-p[1]);
    const double n = std::sin(-p[1]);
    return {s, -p[1], -s * (c * p[2] - n * p[3]), -s * (n * p[2] + c * p[3])};
}

bool CLogoPatternBuilder::isCorrelatedWithReference(const IRegion& region, int key) const
{
    if(region.GetArea() == 0) {
        return false;
    }
    bool referenceFirst = false;
    const CSamplePairMatch* pair = findReferencePair(key, referenceFirst);
    BObjAssert(pair != nullptr);
    // The check needs the map from the reference to the key's image. A pair stored with the key
    // first holds the opposite map and is inverted.
    const std::array<double, 4> parameters =
        referenceFirst ? pair->Parameters : inverseParameters(pair->Parameters);
    double correlation = 0;
    const bool passes =
        CheckLogoCorrelation(sampleOfKey(referenceKey).Image.Ptr(), region, LogoSimilarityTransform(parameters.data()),
                             sampleOfKey(key).Image.Ptr(), buildParams.CorrelationThreshold, correlation);
    // The threshold itself is not enough; two flat areas pass with 0.
    return passes && correlation != buildParams.CorrelationThreshold;
}

// Matches each variant with the first preparation of its own sample. These pairs let
// collectOtherMatches find points that repeat within a sample although the reference lacks them.
// For the reference's own variants the pair is already stored and matchPair returns at once.
void CLogoPatternBuilder::matchVariantsWithOriginals()
{
    std::map<int, int> keyOfSample;
    for(const auto& [key, sample] : prepared) {
        keyOfSample.emplace(sample.SampleId, key);
    }
    for(const auto& [key, variant] : variants) {
        const auto original = keyOfSample.find(variant.SampleId);
        BObjAssert(original != keyOfSample.end());
        matchPair(original->second, key);
    }
}

bool CLogoPatternBuilder::Build(const CLogoPatternBuildParams& params, const BObj::CUnicodeString& name,
                                int referenceSampleId)
{
    BObjAssert(!samples.empty());
    BObjAssert(referenceSampleId == -1 || samples.contains(referenceSampleId));
    buildParams = params;
    reset();
    features = CreateLogoFeatureObjects(params.FeatureType);
    for(const auto& [id, sample] : samples) {
        prepared.emplace(keyCounter++, prepareSample(id, sample, 1, 0));
    }
    extractSampleFeatures(prepared);
    // A reference given by the caller is used as it is, without comparing it with the other
    // samples.
    const int referenceId = referenceSampleId == -1 ? chooseReference() : referenceSampleId;
    if(referenceId == -1) {
        return false;
    }
    // The choice is made by sample id, while the maps are addressed by key, so the id is
    // translated here.
    for(const auto& [key, sample] : prepared) {
        if(sample.SampleId == referenceId) {
            referenceKey = key;
        }
    }
    BObjAssert(referenceKey >= 0);
    // chooseReference may have matched only some of these pairs, and none if the caller named the
    // reference. Every one is needed, since rejectSamples asserts that it exists; those already
    // stored cost nothing.
    for(const auto& entry : prepared) {
        if(entry.first != referenceKey) {
            matchPair(referenceKey, entry.first);
        }
    }
    rejectSamples();
    addSampleVariants();
    extractSampleFeatures(variants);
    for(const auto& entry : variants) {
        BObjAssert(entry.first != referenceKey);
        matchPair(referenceKey, entry.first);
    }
    matchVariantsWithOriginals();
    const BObj::CPtr<ILogoPattern> first = buildPatternPoints(name);
    // No pattern results if no cluster was selected or if none lies in the marked region. The list
    // of rejected samples remains readable.
    if(first == nullptr) {
        return false;
    }
    pattern = createFinalPattern(*first);
    return true;
}

// The observations of one build in the reference frame, grouped by the
// reference point they were matched with, and those of no reference point.
class CLogoClusterAccumulator {
public:
    // Only a reference to the builder is kept, so the accumulator must not outlive it;
    // buildPatternPoints uses it as a temporary.
    CLogoClusterAccumulator(const CLogoPatternBuilder& owner) : builder(owner) {}

    BObj::CArray<CLogoPointCluster> Build();

private:
    const CLogoPatternBuilder& builder;
    BObj::CArray<CLogoPointCluster> clusters;
    // Maps the index of a reference point to its position in clusters. Positions stay valid while
    // the array grows, which pointers into it might not.
    std::map<int, int> clusterOfReferencePoint;
    CPoints extraPoints;
    BObj::CArray<CLogoPointCluster> selected;

    void checkDescriptor(const CFeaturePointWithDescriptor& point) const;
    void addClusterPoint(const CFeaturePointWithDescriptor& referencePoint, int referenceIndex,
                         const CFeaturePointWithDescriptor& observation);
    void addExtraPoint(const CFeaturePointWithDescriptor& observation);
    void collectReferenceMatches();
    void collectOtherMatches();
    void assignExtraPoints();
};

void CLogoClusterAccumulator::checkDescriptor(const CFeaturePointWithDescriptor& point) const
{
    BObjAssert(point.Descriptor != nullptr);
    BObjAssert(point.Descriptor->IsBinary() == (builder.features.FeatureType == LogoFeatureTypeBrisk));
}

// Adds an observation to the cluster of a reference point. The first one opens the cluster with
// the reference point as its own first observation, so a point seen in one other image has two
// observations. The observation must already be in reference coordinates.
void CLogoClusterAccumulator::addClusterPoint(const CFeaturePointWithDescriptor& referencePoint, int referenceIndex,
                                              const CFeaturePointWithDescriptor& observation)
{
    checkDescriptor(referencePoint);
    checkDescriptor(observation);
    auto found = clusterOfReferencePoint.find(referenceIndex);
    if(found == clusterOfReferencePoint.end()) {
        CLogoPointCluster cluster;
        cluster.Observations.Add(referencePoint);
        cluster.Representative = referencePoint;
        clusters.Add(std::move(cluster));
        found = clusterOfReferencePoint.emplace(referenceIndex, clusters.Size() - 1).first;
    }
    clusters[found->second].Observations.Add(observation);
}

void CLogoClusterAccumulator::addExtraPoint(const CFeaturePointWithDescriptor& observation)
{
    checkDescriptor(observation);
    extraPoints.Add(observation);
}

void CLogoClusterAccumulator::collectReferenceMatches()
{
    const int reference = builder.referenceKey;
    const CPoints& referencePoints = builder.pointsOf(reference);
    for(const auto& [keys, pair] : builder.pairs) {
        if(keys.first != reference && keys.second != reference) {
            continue;
        }
        const bool referenceFirst = keys.first == reference;
        const int other = referenceFirst ? keys.second : keys.first;
        const CPoints& otherPoints = builder.pointsOf(other);
        const CPlanarModel model = pair.Model();
        for(const CPointMatch& inlier : pair.Inliers) {
            const int r = referenceFirst ? inlier.First : inlier.Second;
            const int j = referenceFirst ? inlier.Second : inlier.First;
            // With the other image stored first, its model leads straight to the reference and is
            // used forwards; with the reference first it has to be used backwards.
            addClusterPoint(referencePoints[r], r, transformFeaturePoint(model, !referenceFirst, otherPoints[j]));
        }
    }
}

// Uses the pairs in which the reference takes no part, such as a sample with its variant. Both
// ends of a match are mapped into the reference frame by way of their own pairs with the
// reference, so each end needs such a pair. They join the cluster of the reference point they
// share, or become extra points if neither has one.
void CLogoClusterAccumulator::collectOtherMatches()
{
    const int reference = builder.referenceKey;
    const CPoints& referencePoints = builder.pointsOf(reference);
    const auto pairedWithReference = [&](int key) {
        bool referenceFirst = false;
        return builder.findReferencePair(key, referenceFirst) != nullptr;
    };
    for(const auto& [keys, pair] : builder.pairs) {
        const auto [a, b] = keys;
        if(a == reference || b == reference || !pairedWithReference(a) || !pairedWithReference(b)) {
            continue;
        }
        const CPoints& pointsA = builder.pointsOf(a);
        const CPoints& pointsB = builder.pointsOf(b);
        for(const CPointMatch& inlier : pair.Inliers) {
            const int ra = builder.findReferencePointIndex(a, inlier.First);
            const int rb = builder.findReferencePointIndex(b, inlier.Second);
            // The two ends contradict each other if they belong to different reference points, or
            // if only one of them belongs to any; such a match is left out. Past this test, ra ==
            // -1 means that rb is -1 too.
            if(ra != rb) {
                continue;
            }
            const CFeaturePointWithDescriptor pa = builder.mapPointToReference(a, pointsA[inlier.First]);
            const CFeaturePointWithDescriptor pb = builder.mapPointToReference(b, pointsB[inlier.Second]);
            if(ra == -1) {
                const double dx = pa.Point.Position.x - pb.Point.Position.x;
                const double dy = pa.Point.Position.y - pb.Point.Position.y;
                if(dx * dx + dy * dy <= ExtraPointSquaredDistance) {
                    addExtraPoint(pa);
                    addExtraPoint(pb);
                }
            } else {
                addClusterPoint(referencePoints[ra], ra, pa);
                addClusterPoint(referencePoints[ra], ra, pb);
            }
        }
    }
}

// Hands each extra point to a selected cluster whose representative lies close by and is
// compatible with it. The tree finds the representatives in the window around the point, and the
// first compatible one takes it. Points that no cluster takes remain in extraPoints for Build to
// group among themselves.
void CLogoClusterAccumulator::assignExtraPoints()
{
    CKDTree<CIndexedPoint> tree;
    if(!selected.IsEmpty()) {
        BObj::CArray<CIndexedPoint> items;
        for(int i = 0; i < selected.Size(); ++i) {
            items.Add({rounded(positionOf(selected[i].Representative)), i});
        }
        CXorShiftRandom random(RandomSeed);
        tree.Build(items, random);
    }
    std::vector<bool> marked(static_cast<size_t>(selected.Size()), false);
    CPoints left;
    for(const CFeaturePointWithDescriptor& extra : extraPoints) {
        int taker = -1;
        if(!selected.IsEmpty()) {
            const BObj::CPoint c = rounded(positionOf(extra));
            const BObj::CRect window(c.x - NeighbourWindow, c.y - NeighbourWindow, c.x + NeighbourWindow,
                                     c.y + NeighbourWindow);
            BObj::CArray<CIndexedPoint> found;
            tree.FindInRect(window, found);
            for(const CIndexedPoint& item : found) {
                BObjAssert(window.PtInRect(item.Center));
                if(AreLogoPointsCompatible(selected[item.Index].Representative, extra)) {
                    taker = item.Index;
                    break;
                }
            }
        }
        if(taker >= 0) {
            selected[taker].Observations.Add(extra);
            marked[static_cast<size_t>(taker)] = true;
        } else {
            left.Add(extra);
        }
    }
    extraPoints = std::move(left);
    // The clusters are finalised after all extra points are handed out. Doing it inside the loop
    // could change a representative while later points are still compared with it, and the tree
    // would hold its old position. Clusters that gained nothing are left as they are.
    for(int i = 0; i < selected.Size(); ++i) {
        if(marked[static_cast<size_t>(i)]) {
            FinalizeLogoPointCluster(selected[i]);
        }
    }
}

// The order of the steps carries the result: clusters are finalised before they are grouped, and
// extra points are offered to the grouped clusters before the rest form clusters of their own. The
// selected clusters are moved out at the end, so one accumulator serves for one call.
BObj::CArray<CLogoPointCluster> CLogoClusterAccumulator::Build()
{
    collectReferenceMatches();
    collectOtherMatches();
    for(CLogoPointCluster& cluster : clusters) {
        FinalizeLogoPointCluster(cluster);
    }
    GroupLogoPointClustersByCliques(clusters, 1, selected);
    assignExtraPoints();
    if(!extraPoints.IsEmpty()) {
        BObj::CArray<CLogoPointCluster> singles;
        for(const CFeaturePointWithDescriptor& extra : extraPoints) {
            CLogoPointCluster single;
            single.Observations.Add(extra);
            single.Representative = extra;
            singles.Add(std::move(single));
        }
        BObj::CArray<CLogoPointCluster> grouped;
        // Each leftover point enters as a cluster of one observation. The grouping is given 3
        // here, against 1 for the clusters above, which are anchored to a reference point.
        GroupLogoPointClustersByCliques(singles, MinExtraObservations, grouped);
        for(CLogoPointCluster& cluster : grouped) {
            selected.Add(std::move(cluster));
        }
    }
    return std::move(selected);
}

BObj::CPtr<ILogoPattern> CLogoPatternBuilder::buildPatternPoints(const BObj::CUnicodeString& name) const
{
    const BObj::CArray<CLogoPointCluster> selected = CLogoClusterAccumulator(*this).Build();
    if(selected.IsEmpty()) {
        return nullptr;
    }
    // A marked logo keeps only its own points: the samples' backgrounds
    // (several photographs of one scene share them) are no part of it.
    const IRegion* logo = referenceMarked() ? sampleOfKey(referenceKey).Region.Ptr() : nullptr;
    CPoints points;
    for(const CLogoPointCluster& cluster : selected) {
        if(logo == nullptr || logo->ContainsPoint(rounded(positionOf(cluster.Representative)))) {
            points.Add(cluster.Representative);
        }
    }
    if(points.IsEmpty()) {
        return nullptr;
    }
    // This first pattern has no image and could not be stored yet; it carries the type, name and
    // points over to createFinalPattern. Its points are still in reference coordinates.
    const BObj::CPtr<CLogoPattern> first(new CLogoPattern);
    first->SetFeatureType(features.FeatureType);
    first->SetName(name);
    first->SetFeaturePoints(points);
    return first;
}

// Makes the complete pattern: finds the rectangle the picture should cover, renders it, and moves
// the points from reference coordinates into those of the picture.
BObj::CPtr<ILogoPattern> CLogoPatternBuilder::createFinalPattern(const ILogoPattern& first) const
{
    const CPoints& points = first.GetFeaturePoints();
    const double largest = std::numeric_limits<double>::max();
    CFloatRect bounds(largest, largest, -largest, -largest);
    const double factor = features.Extractor->GetSupportRadiusFactor();
    for(const CFeaturePointWithDescriptor& point : points) {
        // The box grows by an eighth of the factor times the point's size on each side: for a size
        // of 16, by twice the factor.
        const double h = factor * point.Point.Size * 0.5 * 0.25;
        bounds.left = std::min(bounds.left, point.Point.Position.x - h);
        bounds.top = std::min(bounds.top, point.Point.Position.y - h);
        bounds.right = std::max(bounds.right, point.Point.Position.x + h);
        bounds.bottom = std::max(bounds.bottom, point.Point.Position.y + h);
    }
    BObjAssert(bounds.right >= bounds.left && bounds.bottom >= bounds.top);
    if(referenceMarked()) {
        // The picture shows the logo the caller marked, not the supports of
        // its edge points beyond it; every point lies inside (buildPatternPoints
        // keeps no other).
        const BObj::CRect region = sampleOfKey(referenceKey).Region->GetBoundingRect();
        bounds = CFloatRect(region.left, region.top, region.right, region.bottom);
    }
    const BObj::CPtr<IImage> image = renderPatternImage(bounds);
    CPoints moved;
    for(const CFeaturePointWithDescriptor& point : points) {
        CFeaturePointWithDescriptor copy = point;
        // A point at x = 20 with a left bound of 15.5 moves to 20 + 1 - 15.5 = 5.5. This is the
        // exact inverse of the pixel mapping in renderPatternImage; if one changes alone, the
        // points no longer lie on their places in the picture.
        copy.Point.Position.x += Margin - bounds.left;
        copy.Point.Position.y += Margin - bounds.top;
        moved.Add(copy);
    }
    const BObj::CPtr<CLogoPattern> result(new CLogoPattern);
    result->SetFeatureType(first.GetFeatureType());
    result->SetName(first.GetName());
    result->SetFeaturePoints(moved);
    result->SetImage(image.Ptr());
    return result;
}

// One accepted sample's view of the reference frame.
struct CPatternImageSource {
    std::vector<BYTE> Pixels;
    BObj::CSize Size;
    CPlanarModel Model;
    // The direction in which Model leads from the reference to this sample, as modelFromReference
    // reports it.
    bool Forward = true;
};

// Rounds up to a whole number of pixels: 10.2 gives 11, while 10.0 stays 10. The picture is
// therefore never narrower than the span.
int ceilOfSpan(double span)
{
    const int whole = static_cast<int>(span);
    return span > whole ? whole + 1 : whole;
}

// Renders the picture by going backwards: each pixel is placed in the reference frame, carried
// into every accepted sample, and read there at the nearest pixel. The values found are combined
// into one gray value. Variants take no part.
BObj::CPtr<IImage> CLogoPatternBuilder::renderPatternImage(const CFloatRect& bounds) const
{
    std::vector<CPatternImageSource> sources;
    for(const auto& [key, sample] : prepared) {
        if(rejected.contains(sample.SampleId)) {
            continue;
        }
        CPatternImageSource source;
        ReadGrayPixels(sample.Image.Ptr(), source.Pixels);
        source.Size = sizeOf(sample.Image.Ptr());
        // The reference has no pair with itself, so asking for its model would assert; it keeps
        // the default one.
        if(key != referenceKey) {
            source.Model = modelFromReference(key, source.Forward);
        }
        sources.push_back(std::move(source));
    }
    const int width = ceilOfSpan(bounds.right - bounds.left + 2 * Margin);
    const int height = ceilOfSpan(bounds.bottom - bounds.top + 2 * Margin);
    const BObj::CPtr<IImageInfo> info = sampleOfKey(referenceKey).Image->GetInfo();
    BObjAssert(info->GetHorizontalResolution() == info->GetVerticalResolution());
    BObj::CPtr<IImageServices> services;
    CreateImageServices(services);
    BObj::CPtr<IImage> image;
    services->CreateGrayImage(image, width, height, info->GetHorizontalResolution(), ICF_Writable);
    const BObj::CPtr<IGrayImageWriter> writer = BObj::CheckedCast<IGrayImageWriter>(image->GetWriter());
    BObj::CArray<int> values;
    for(int y = 0; y < height; ++y) {
        BYTE* line = writer->GetLine(y);
        for(int x = 0; x < width; ++x) {
            const CFPoint p(x - Margin + bounds.left, y - Margin + bounds.top);
            values.DeleteAll();
            for(const CPatternImageSource& source : sources) {
                const BObj::CPoint q = rounded(apply(source.Model, source.Forward, p));
                // A sample that does not reach this place contributes nothing, so the number of
                // values varies from pixel to pixel. Where no sample reaches, the list stays empty
                // and the pixel becomes 0.
                if(q.x >= 0 && q.x < source.Size.cx && q.y >= 0 && q.y < source.Size.cy) {
                    values.Add(source.Pixels[static_cast<size_t>(q.y) * source.Size.cx + q.x]);
                }
            }
            line[x] = CombineLogoGrayValues(values);
        }
        writer->ReleaseLine(y);
    }
    return image;
}

} // namespace

// Averages the values after dropping a quarter, rounded down, at each end once there are at least
// four, so that a single sample with a stain or glare does not shift the result. One to three
// values are averaged whole. The array is passed by value, so sorting leaves the caller's order
// alone.
BYTE CombineLogoGrayValues(BObj::CArray<int> values)
{
    const int n = values.Size();
    if(n == 0) {
        return 0;
    }
    int first = 0;
    int end = n;
    if(n >= 4) {
        std::sort(values.begin(), values.end());
        // Of 0, 10, 20, 31 and 255, q = 1 drops 0 and 255. The other three sum to 61, and (61 + 1)
        // / 3 gives 20.
        const int q = std::max(n / 4, 1);
        BObjAssert(2 * q < n);
        first = q;
        end = n - q;
    }
    int sum = 0;
    for(int i = first; i < end; ++i) {
        sum += values[i];
    }
    const int m = end - first;
    // Adding half of the divisor rounds to the nearest whole number instead of down: 10 and 11
    // give (21 + 1) / 2 = 11. The mean of byte values stays within 0 to 255, so the cast loses
    // nothing.
    return static_cast<BYTE>((sum + m / 2) / m);
}

BOBJ_REGISTER_CLASS(CLogoPatternBuilder, u"Image.Analysis.LogoPatternBuilder");

} // namespace Image
