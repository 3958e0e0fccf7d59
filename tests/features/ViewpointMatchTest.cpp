// Matching and verification on a textured plane seen after a 40-degree turn
// of the camera, plain and photograph-like: the binary descriptors' mutual
// nearest neighbours keep the correct matches of a brute-force ratio test
// computed here, and the verified, refined transform of every extractor kind
// comes within a few pixels of the known one at the image corners.
#include "ViewpointScenes.h"
#include "features/FeatureMatchesVerifier.h"
#include "features/FeaturePointsMatcher.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace {

using BObj::CArray;
using BObj::CPtr;
using TestSupport::CPhotoLook;
using TestSupport::CScenePoint;
using TestSupport::CViewpointPair;

constexpr int Width = 480;
constexpr int Height = 384;

// The host's extractor kinds: extractor, image parameters, detector
// parameters, the float descriptors' matching distance.
struct CKind {
    const char* Name;
    const char16_t* Extractor;
    const char16_t* ImageParams;
    const char16_t* DetectorParams;
    double MatchingDistance;
};

const CKind Sift{"sift", u"Image.Analysis.SIFTFeaturesExtractor", nullptr, u"Image.Analysis.SIFTDetectorParams", 300};
const CKind Kaze{"kaze", u"Image.Analysis.KAZEFeaturesExtractor", u"Image.Analysis.AKAZEDetectorParams", nullptr, 0.6};
const CKind Akaze{"akaze", u"Image.Analysis.AKAZEFeaturesExtractor", u"Image.Analysis.AKAZEDetectorParams", nullptr, 60};
const CKind Orb{"orb", u"Image.Analysis.ORBFeaturesExtractor", nullptr, u"Image.Analysis.ORBDetectorParams", 32};
const CKind Brisk{"brisk", u"Image.Analysis.BRISKFeaturesExtractor", nullptr, u"Image.Analysis.BRISKDetectorParams",
                  64};

CArray<CFeaturePointWithDescriptor> extract(const CKind& kind, Image::IImage* image)
{
    return TestSupport::ExtractDescribedPoints(kind.Extractor, kind.ImageParams, kind.DetectorParams, image);
}

// Pixel (x, y) of a rendered image shows the scene at its centre (x + 0.5,
// y + 0.5), where the extractors put the point (x, y): the transform between
// point positions is the scene's, moved by half a pixel on both sides.
CScenePoint truePosition(const TestSupport::TTransform& transform, double x, double y)
{
    const CScenePoint p = TestSupport::Through(transform.data(), x + 0.5, y + 0.5);
    return {p.X - 0.5, p.Y - 0.5};
}

bool isCorrect(const CViewpointPair& pair, const CFeaturePointWithDescriptor& p, const CFeaturePointWithDescriptor& q)
{
    const CScenePoint expected = truePosition(pair.Transform, p.Point.Position.x, p.Point.Position.y);
    return std::hypot(expected.X - q.Point.Position.x, expected.Y - q.Point.Position.y) < 3.0;
}

int hamming(const Image::IPointDescriptor& a, const Image::IPointDescriptor& b)
{
    int distance = 0;
    for(int k = 0; k < a.GetBinaryData().Size(); ++k) {
        distance += std::popcount(static_cast<unsigned>(a.GetBinaryData()[k] ^ b.GetBinaryData()[k]));
    }
    return distance;
}

// The brute-force ratio test from the first image: the nearest second point
// of each first point when it is closer than 0.8 times the second nearest.
CArray<CPointMatch> referenceRatioMatches(const CArray<CFeaturePointWithDescriptor>& first,
                                          const CArray<CFeaturePointWithDescriptor>& second)
{
    CArray<CPointMatch> matches;
    for(int i = 0; i < first.Size(); ++i) {
        int nearest = std::numeric_limits<int>::max();
        int next = std::numeric_limits<int>::max();
        int index = -1;
        for(int j = 0; j < second.Size(); ++j) {
            const int d = hamming(*first[i].Descriptor, *second[j].Descriptor);
            if(d < nearest) {
                next = nearest;
                nearest = d;
                index = j;
            } else if(d < next) {
                next = d;
            }
        }
        if(index >= 0 && nearest < 0.8 * next) {
            matches.Add(CPointMatch{i, index});
        }
    }
    return matches;
}

int correctCount(const CViewpointPair& pair, const CArray<CFeaturePointWithDescriptor>& first,
                 const CArray<CFeaturePointWithDescriptor>& second, const CArray<CPointMatch>& matches)
{
    return static_cast<int>(std::count_if(matches.begin(), matches.end(), [&](const CPointMatch& m) {
        return isCorrect(pair, first[m.First], second[m.Second]);
    }));
}

// The second points that correct matches reach: points the extractors found
// twice at one place (at two scales) take the same second point twice in
// the ratio test, and can take it only once in mutual matches.
int correctSecondPoints(const CViewpointPair& pair, const CArray<CFeaturePointWithDescriptor>& first,
                        const CArray<CFeaturePointWithDescriptor>& second, const CArray<CPointMatch>& matches)
{
    std::set<int> reached;
    for(const CPointMatch& m : matches) {
        if(isCorrect(pair, first[m.First], second[m.Second])) {
            reached.insert(m.Second);
        }
    }
    return static_cast<int>(reached.size());
}

const CViewpointPair& plainPair()
{
    static const CViewpointPair pair = [] {
        const TestSupport::CTexturedScene scene(21, Width, Height, Width * Height / 280);
        return TestSupport::MakeViewpointPair(scene, Width, Height, 40, CPhotoLook{});
    }();
    return pair;
}

// Pixels averaged over their area (a slight blur), 30 % less light at the
// right edge, a lower gain with an offset, noise.
const CViewpointPair& photoPair()
{
    static const CViewpointPair pair = [] {
        const TestSupport::CTexturedScene scene(23, Width, Height, Width * Height / 280);
        return TestSupport::MakeViewpointPair(scene, Width, Height, 40, CPhotoLook{3, 0.85, 12, 0.3, 4, 7});
    }();
    return pair;
}

// The ratio test of the brute-force search keeps these correct matches; the
// fixed Hamming limits of the trees' search kept only a part of them on such
// pairs (AKAZE's 486 bits against a limit of 60), the mutual nearest
// neighbours keep them but for the few whose nearest neighbour is not mutual.
TEST(ViewpointMatchTest, BinaryNearestNeighboursKeepTheRatioTestsCorrectMatches)
{
    for(const CKind& kind : {Akaze, Orb, Brisk}) {
        for(const CViewpointPair* pair : {&plainPair(), &photoPair()}) {
            SCOPED_TRACE(std::string(kind.Name) + (pair == &plainPair() ? " plain" : " photo"));
            const auto first = extract(kind, pair->First.Ptr());
            const auto second = extract(kind, pair->Second.Ptr());
            ASSERT_FALSE(first.IsEmpty());
            ASSERT_FALSE(second.IsEmpty());
            const int bits = first[0].Descriptor->GetBitsCount();
            const CArray<CPointMatch> ratioMatches = referenceRatioMatches(first, second);
            const int reference = correctCount(*pair, first, second, ratioMatches);
            const int referencePoints = correctSecondPoints(*pair, first, second, ratioMatches);
            const auto matcher = BObj::CreateObject<Image::IFeaturePointsMatcher>(u"Image.Analysis.FeaturePointsMatcher");
            CArray<CPointMatch> nearest;
            matcher->MatchNearest(first, second, 0.8, bits / 3.0, nearest);
            const int kept = correctCount(*pair, first, second, nearest);
            CArray<CPointMatch> limited;
            matcher->Match(first, second, Image::IFeaturePointsMatcher::SK_SearchTrees, kind.MatchingDistance, limited);
            const int keptByLimit = correctCount(*pair, first, second, limited);
            RecordProperty(std::string(kind.Name) + (pair == &plainPair() ? "_plain" : "_photo"),
                           std::to_string(reference) + " reference (" + std::to_string(referencePoints) +
                               " second points), " + std::to_string(kept) + " nearest, " +
                               std::to_string(keptByLimit) + " limited");
            EXPECT_GE(reference, 20);
            EXPECT_GE(kept, 0.9 * referencePoints) << keptByLimit << " kept by the fixed limit";
            EXPECT_GE(kept, 0.7 * reference);
            // Wrong matches stay a minority.
            EXPECT_GE(2 * kept, nearest.Size());
        }
    }
}

double cornerError(const CViewpointPair& pair, const double* model)
{
    double worst = 0;
    for(const auto& [x, y] : {std::pair{0.0, 0.0}, {Width - 1.0, 0.0}, {Width - 1.0, Height - 1.0}, {0.0, Height - 1.0}}) {
        const CScenePoint expected = truePosition(pair.Transform, x, y);
        const CScenePoint found = TestSupport::Through(model, x, y);
        worst = std::max(worst, std::hypot(found.X - expected.X, found.Y - expected.Y));
    }
    return worst;
}

// The host's matching and verification of each kind: float descriptors by
// the trees' ratio test, binary ones as mutual nearest neighbours; the
// verified model refined on its inliers.
TEST(ViewpointMatchTest, RefinedTransformOfEveryKindComesCloseToTheKnownOneAtTheCorners)
{
    struct CCase {
        const CKind* Kind;
        double Limit;
    };
    const CAdaptedRansacSettings settings{2.3, 3.0, 10.0, 20000, 0.999};
    const BObj::CSize size(Width, Height);
    for(const CCase& c : {CCase{&Sift, 2}, CCase{&Kaze, 2}, CCase{&Akaze, 2}, CCase{&Brisk, 2}, CCase{&Orb, 5}}) {
        for(const CViewpointPair* pair : {&plainPair(), &photoPair()}) {
            const std::string name = std::string(c.Kind->Name) + (pair == &plainPair() ? "_plain" : "_photo");
            SCOPED_TRACE(name);
            const auto first = extract(*c.Kind, pair->First.Ptr());
            const auto second = extract(*c.Kind, pair->Second.Ptr());
            const auto matcher = BObj::CreateObject<Image::IFeaturePointsMatcher>(u"Image.Analysis.FeaturePointsMatcher");
            CArray<CPointMatch> matches;
            if(first[0].Descriptor->IsBinary()) {
                matcher->MatchNearest(first, second, 0.8, first[0].Descriptor->GetBitsCount() / 3.0, matches);
            } else {
                matcher->Match(first, second, Image::IFeaturePointsMatcher::SK_SearchTrees, c.Kind->MatchingDistance,
                               matches);
            }
            ASSERT_GE(matches.Size(), 8);
            const auto verifier =
                BObj::CreateObject<Image::IFeatureMatchesVerifier>(u"Image.Analysis.FeatureMatchesVerifier");
            double model[9] = {};
            CArray<CPointMatch> inliers;
            verifier->Verify(first, second, matches, size, size, settings, model, inliers);
            ASSERT_GE(inliers.Size(), 8);
            const double verifiedError = cornerError(*pair, model);
            const int verifiedInliers = inliers.Size();
            verifier->Refine(first, second, matches, size, size, settings, model, inliers);
            const double refinedError = cornerError(*pair, model);
            RecordProperty(name, "verified " + std::to_string(verifiedError) + " px, " +
                                     std::to_string(verifiedInliers) + " inliers; refined " +
                                     std::to_string(refinedError) + " px, " + std::to_string(inliers.Size()) +
                                     " inliers");
            EXPECT_LT(refinedError, c.Limit) << "verified " << verifiedError;
            EXPECT_GE(inliers.Size(), 8);
            EXPECT_EQ(model[8], 1.0);
        }
    }
}

} // namespace
