/*
 * Finds registered logo patterns in a picture by matching feature points. Adding a pattern puts
 * its points into one index shared by all patterns and remembers each point under its packed id;
 * the first pattern fixes the feature type. A search prepares the picture, indexes its points in
 * the same way and matches the two indexes. For each pattern with matches it then looks for poses,
 * verifies and refines them, and optionally compares pixels by correlation. Detections are found
 * in prepared coordinates and converted back to those of the given picture.
 */
#include "logos/LogoFinder.h"
#include "logos/LogoFeatures.h"
#include "logos/LogoFinderPrepareImage.h"
#include "logos/LogoMatching.h"
#include "geometry/Numeric.h"
#include "lsh/MatchedItemsPairsInMemory.h"
#include "image/CoordinatesConverter.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

namespace Image {

namespace {

using CPointsById = std::unordered_map<int64_t, CFeaturePointWithDescriptor>;

// What the finder keeps of one registered pattern.
struct CRegisteredLogo {
    BObj::CPtr<ILogoPattern> Pattern;
    BObj::CPtr<IImage> Image;
    CLogoPatternGeometry Geometry;
    BObj::CPtr<IRegion> Region;
};

BObj::CSize imageSize(IImage* image)
{
    const BObj::CPtr<IImageInfo> info = image->GetInfo();
    return {info->GetWidth(), info->GetHeight()};
}

// Rounds outwards so that the rectangle contains every point: (10.3, 5.7) and (20.2, 9) give 10,
// 5, 21, 9. An empty list is an internal error, so a pattern without points cannot be added.
BObj::CRect pointsBounds(const BObj::CArray<CFeaturePointWithDescriptor>& points)
{
    BObjAssert(!points.IsEmpty());
    const double largest = std::numeric_limits<double>::max();
    double minX = largest, minY = largest, maxX = -largest, maxY = -largest;
    for(const CFeaturePointWithDescriptor& point : points) {
        minX = std::min(minX, point.Point.Position.x);
        minY = std::min(minY, point.Point.Position.y);
        maxX = std::max(maxX, point.Point.Position.x);
        maxY = std::max(maxY, point.Point.Position.y);
    }
    return {Zentrope::FloorToInt(minX), Zentrope::FloorToInt(minY), Zentrope::CeilToInt(maxX),
            Zentrope::CeilToInt(maxY)};
}

// The point under every item of an index, by packed id.
void mapItems(const BObj::CArray<CInvertedLshIndexItem>& items, const BObj::CArray<CFeaturePointWithDescriptor>& points,
              CPointsById& map)
{
    BObjAssert(items.Size() == points.Size());
    // Relies on CreateLogoIndexItems making one item per point in the same order; only the
    // position in the arrays ties them together.
    for(int i = 0; i < items.Size(); ++i) {
        map[items[i].Id] = points[i];
    }
}

class CLogoFinder : public ILogoFinder {
public:
    ~CLogoFinder() override
    {
        if(patternsIndex != nullptr) {
            patternsIndex->Close();
        }
    }

    void AddPattern(int id, ILogoPattern* pattern) override;
    void Find(IImage* image, const CLogoFinderParams& params, BObj::CArray<CLogoDetection>& results) override;

private:
    // Both set by the first pattern added; the index is null before it.
    CLogoFeatureObjects features;
    BObj::CPtr<IInvertedLshMatchIndex> patternsIndex;
    std::map<int, CRegisteredLogo> patterns;
    // Holds the points of all patterns together; the pattern id in the upper half of the key keeps
    // them apart.
    CPointsById patternPoints;

    BObj::CPtr<IMatchedItemsPairsGroupedByImage> matchImageWithPatterns(IImage* prepared, CPointsById& imagePoints);
    bool findPattern(IImage* prepared, const CLogoFinderParams& params, int patternId,
                     const BObj::CArray<CItemIdsPair>& ids, const CPointsById& imagePoints,
                     BObj::CArray<CLogoDetectionCandidate>& detections);
    bool passesCorrelation(CLogoDetectionCandidate& candidate, IImage* prepared, double threshold) const;
};

void CLogoFinder::AddPattern(int id, ILogoPattern* pattern)
{
    BObjAssert(pattern != nullptr && id >= 0);
    // Everything is made before anything is kept, so that a failure leaves
    // the finder as it was.
    const bool initialised = patternsIndex != nullptr;
    // Later patterns reuse the objects of the first, so their points are hashed with the same
    // keys. A pattern of another feature type fails the next check.
    CLogoFeatureObjects newFeatures = initialised ? features : CreateLogoFeatureObjects(pattern->GetFeatureType());
    BObjAssert(pattern->GetFeatureType() == newFeatures.FeatureType);
    BObjAssert(patterns.find(id) == patterns.end());
    const BObj::CPtr<IInvertedLshMatchIndex> index =
        initialised ? patternsIndex : CreateLogoIndex(*newFeatures.HashKeys);
    const BObj::CArray<CFeaturePointWithDescriptor>& points = pattern->GetFeaturePoints();
    CRegisteredLogo logo;
    logo.Pattern = pattern;
    logo.Image = pattern->GetImage();
    BObjAssert(logo.Image != nullptr);
    logo.Geometry = {id, pointsBounds(points), imageSize(logo.Image.Ptr())};
    logo.Region = CreateLogoPointSquaresRegion(points, logo.Geometry.ImageSize);
    BObj::CArray<CInvertedLshIndexItem> items;
    CreateLogoIndexItems(id, points, *newFeatures.HashKeys, items);
    BObjAssert(items.Size() == points.Size());
    CPointsById newPoints;
    mapItems(items, points, newPoints);
    // With an index already in use, this is the first step that changes the finder, so it comes
    // after all the checks; what follows stores the prepared objects in the members.
    index->Add(items, nullptr);
    features = newFeatures;
    patternsIndex = index;
    patterns.emplace(id, logo);
    patternPoints.merge(newPoints);
}

void CLogoFinder::Find(IImage* image, const CLogoFinderParams& params, BObj::CArray<CLogoDetection>& results)
{
    BObjAssert(patternsIndex != nullptr && image != nullptr);
    const BObj::CPtr<ICompoundCoordinatesConverter> converter =
        BObj::CreateObject<ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
    const BObj::CPtr<IImage> prepared = PrepareLogoImage(image, 1, BObj::rational(0), converter.Ptr());
    CPointsById imagePoints;
    const BObj::CPtr<IMatchedItemsPairsGroupedByImage> grouped = matchImageWithPatterns(prepared.Ptr(), imagePoints);
    while(grouped->MoveToNextImagesPair()) {
        uint32_t patternId = 0;
        uint32_t imageId = 0;
        // The image's items are packed under image id 0, so only the pattern id tells the groups
        // apart.
        grouped->GetImagesPair(patternId, imageId);
        BObj::CArray<CItemIdsPair> ids;
        grouped->GetItemIdsPairs(ids);
        BObj::CArray<CLogoDetectionCandidate> detections;
        if(!findPattern(prepared.Ptr(), params, static_cast<int>(patternId), ids, imagePoints, detections)) {
            continue;
        }
        BObjAssert(!detections.IsEmpty());
        for(CLogoDetectionCandidate& candidate : detections) {
            CLogoDetection& detection = candidate.Detection;
            BObjAssert(detection.Corners.Size() == 4);
            for(CLogoPointMatch& match : detection.Matches) {
                // The match was made in the prepared image, so its image point goes back through
                // the steps the preparation recorded in the converter.
                converter->ConvertPointBack(&match.ImagePoint, false);
            }
            for(CFPoint& corner : detection.Corners) {
                // The converter takes whole-number points here, so a corner is rounded in prepared
                // coordinates first, 12.6 to 13, and comes back as a whole number.
                BObj::CPoint rounded(Zentrope::Round(corner.x), Zentrope::Round(corner.y));
                converter->ConvertPointBack(&rounded, false);
                corner = CFPoint(rounded.x, rounded.y);
            }
            // Detections are appended; whatever the caller's array already held stays in it.
            results.Add(detection);
        }
    }
}

BObj::CPtr<IMatchedItemsPairsGroupedByImage> CLogoFinder::matchImageWithPatterns(IImage* prepared,
                                                                                 CPointsById& imagePoints)
{
    BObj::CArray<CFeaturePointWithDescriptor> points;
    ExtractLogoFeatures(features, prepared, points);
    BObj::CArray<CInvertedLshIndexItem> items;
    // Image id 0 is used here and again when findPattern rebuilds the ids, so the two must change
    // together.
    CreateLogoIndexItems(0, points, *features.HashKeys, items);
    const BObj::CPtr<IInvertedLshMatchIndex> imageIndex = CreateLogoIndex(*features.HashKeys);
    imageIndex->Add(items, nullptr);
    mapItems(items, points, imagePoints);
    // The patterns' index is the one being asked, so in each resulting pair ThisPointId is the
    // pattern's point and OtherPointId the image's.
    const BObj::CPtr<IMatchedItemsPairs> pairs = patternsIndex->Match(imageIndex.Ptr(), nullptr, nullptr, nullptr);
    imageIndex->Close();
    return BObj::CPtr<IMatchedItemsPairsGroupedByImage>(new CMatchedImagesPairsInMemory(pairs.Ptr()));
}

bool CLogoFinder::findPattern(IImage* prepared, const CLogoFinderParams& params, int patternId,
                              const BObj::CArray<CItemIdsPair>& ids, const CPointsById& imagePoints,
                              BObj::CArray<CLogoDetectionCandidate>& detections)
{
    const auto registered = patterns.find(patternId);
    BObjAssert(registered != patterns.end());
    BObj::CArray<CLogoMatchedPair> pairs;
    for(const CItemIdsPair& id : ids) {
        // A pair carries only the lower 32 bits of each id, so the full key is rebuilt with the
        // image id: pattern 2 and item 104908803 give 8694843395.
        const auto p = patternPoints.find(PackLogoPointId(patternId, id.ThisPointId));
        const auto q = imagePoints.find(PackLogoPointId(0, id.OtherPointId));
        BObjAssert(p != patternPoints.end() && q != imagePoints.end());
        pairs.Add({id.ThisPointId, id.OtherPointId, p->second, q->second});
    }
    RemoveDuplicateLogoPairs(pairs);
    FilterLogoPairsByDescriptorDistance(pairs);
    const int minMatches = params.MinMatchesCount;
    // Counted after both filters. The same minimum is applied again to each pose candidate: with a
    // minimum of 8, 20 pairs split into 13 and 7 leave only the first candidate to verify.
    if(pairs.Size() < minMatches) {
        return false;
    }
    const BObj::CSize preparedSize = imageSize(prepared);
    const std::vector<CLogoPoseCandidate> candidates =
        FindLogoPoseCandidates(BuildLogoPoseHistogram(pairs), minMatches);
    BObj::CArray<CLogoDetectionCandidate> found;
    for(const CLogoCandidateMatches& matches : AssignLogoPairsToCandidates(pairs, candidates)) {
        if(matches.Pairs.Size() < minMatches) {
            continue;
        }
        BObj::CArray<CLogoDetectionCandidate> verified;
        VerifyLogoPoseCandidate(matches, registered->second.Geometry, minMatches, verified);
        for(CLogoDetectionCandidate& candidate : verified) {
            // Refinement changes the candidate in place, so the test for a degenerate shape has to
            // come after it.
            RefineLogoDetection(matches, registered->second.Geometry.ImageSize, preparedSize, candidate);
            if(!IsDegenerateLogoDetection(candidate.Detection)) {
                found.Add(std::move(candidate));
            }
        }
    }
    // A threshold of zero or below switches the pixel comparison off, and all detections found so
    // far are kept.
    if(params.CorrelationThreshold > 0) {
        // Runs backwards because deleting an entry shifts those after it; the ones still to be
        // visited keep their positions.
        for(int i = found.Size() - 1; i >= 0; --i) {
            if(!passesCorrelation(found[i], prepared, params.CorrelationThreshold)) {
                found.DeleteAt(i);
            }
        }
    }
    detections.DeleteAll();
    found.MoveTo(detections);
    return !detections.IsEmpty();
}

// Compares the registered pattern image with the prepared picture under the candidate's transform,
// within the region made from the pattern's points. The candidate is not const because its
// Correlation field is handed to the check.
bool CLogoFinder::passesCorrelation(CLogoDetectionCandidate& candidate, IImage* prepared, double threshold) const
{
    const auto registered = patterns.find(candidate.Detection.PatternId);
    BObjAssert(registered != patterns.end());
    const CRegisteredLogo& logo = registered->second;
    return CheckLogoCorrelation(logo.Image.Ptr(), *logo.Region, candidate.Transform, prepared,
                                threshold, candidate.Detection.Correlation);
}

} // namespace

// The class sits in an unnamed namespace, so other code obtains it by this registered name;
// changing the string breaks those callers.
BOBJ_REGISTER_CLASS(CLogoFinder, u"Image.Analysis.LogoFinder");

} // namespace Image
