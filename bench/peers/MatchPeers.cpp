// The match command's work on an 800 x 640 pair with a known viewpoint
// change (a textured plane seen head-on and after a 40-degree turn): our
// extractor on both images, the feature points matcher, the matches verifier
// and its refinement, all created by name with the command's settings,
// beside OpenCV's extractor, brute-force matcher with the ratio test and
// RANSAC homography on the same images. Both sides run on one thread.
#include "FeatureScene.h"
#include "ViewpointScenes.h"
#include "features/FeatureMatchesVerifier.h"
#include "features/FeaturePointsMatcher.h"
#include "toolset/ImageAccess.h"
#include "brioobj/Factory.h"
#include <benchmark/benchmark.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <functional>

namespace {

using BObj::CPtr;
using FeatureScene::BrightnessOf;
using FeatureScene::COneThread;
using FeatureScene::Height;
using FeatureScene::Width;

const TestSupport::CViewpointPair& Pair()
{
    // Built on the first call and shared by all four workloads, so both sides see identical
    // images. The scene has the same arguments as the one in FeatureScene::SceneImage.
    static const TestSupport::CViewpointPair pair = [] {
        const TestSupport::CTexturedScene scene(21, Width, Height, 900);
        return TestSupport::MakeViewpointPair(scene, Width, Height, 40, TestSupport::CPhotoLook{});
    }();
    return pair;
}


// The object names and the distance that set one extractor apart from another. Either parameter
// name may be null: SIFT leaves out ImageParams and KAZE leaves out DetectorParams.
struct COurKind {
    const char16_t* Extractor;
    const char16_t* ImageParams;
    const char16_t* DetectorParams;
    // Handed unchanged to the matcher. SIFT uses 300 and KAZE 0.6, so a value can't be carried
    // from one extractor to the other.
    double MatchingDistance;
};

BObj::CArray<CFeaturePointWithDescriptor> Extract(const COurKind& kind, Image::IImage* image)
{
    return TestSupport::ExtractDescribedPoints(kind.Extractor, kind.ImageParams, kind.DetectorParams, image);
}

void Ours(benchmark::State& state, const COurKind& kind)
{
    const COneThread oneThread;
    // One set of settings for both Verify and Refine, so the two steps judge the matches alike.
    const CAdaptedRansacSettings settings{2.3, 3.0, 10.0, 20000, 0.999};
    const BObj::CSize size(Width, Height);
    // The pair is rendered once, before any timing.
    const TestSupport::CViewpointPair& pair = Pair();
    int matchesCount = 0;
    int inliersCount = 0;
    for(auto _ : state) {
        // Extraction from both images is inside the loop: an iteration covers the whole path from
        // pixels to refined model.
        const auto first = Extract(kind, pair.First.Ptr());
        const auto second = Extract(kind, pair.Second.Ptr());
        BObj::CArray<CPointMatch> matches;
        BObj::CreateObject<Image::IFeaturePointsMatcher>(u"Image.Analysis.FeaturePointsMatcher")
            ->Match(first, second, Image::IFeaturePointsMatcher::SK_SearchTrees, kind.MatchingDistance, matches);
        const auto verifier = BObj::CreateObject<Image::IFeatureMatchesVerifier>(u"Image.Analysis.FeatureMatchesVerifier");
        double model[9] = {};
        BObj::CArray<CPointMatch> inliers;
        verifier->Verify(first, second, matches, size, size, settings, model, inliers);
        // Must follow Verify, as it receives the model and inliers that Verify was given to fill.
        // It gets the full list of matches again, not just the inliers.
        verifier->Refine(first, second, matches, size, size, settings, model, inliers);
        benchmark::DoNotOptimize(model);
        // Overwritten each time, so the counters show the last iteration. The inliers are counted
        // after Refine.
        matchesCount = matches.Size();
        inliersCount = inliers.Size();
    }
    state.counters["matches"] = matchesCount;
    state.counters["inliers"] = inliersCount;
}

// Takes factories rather than objects, so creating the detector and describer is timed for each
// image, as ours creates its objects by name. Two factories allow detection and description to be
// set up differently.
void Peer(benchmark::State& state, const std::function<cv::Ptr<cv::Feature2D>()>& detector,
          const std::function<cv::Ptr<cv::Feature2D>()>& describer)
{
    const COneThread oneThread;
    // Converting darkness to brightness happens before the loop and isn't timed.
    const cv::Mat images[2] = {BrightnessOf(Pair().First.Ptr()), BrightnessOf(Pair().Second.Ptr())};
    int matchesCount = 0;
    int inliersCount = 0;
    for(auto _ : state) {
        std::vector<cv::KeyPoint> points[2];
        cv::Mat descriptors[2];
        for(int i = 0; i < 2; ++i) {
            detector()->detect(images[i], points[i]);
            // compute may drop keypoints that it can't describe. It edits the same vector, so
            // descriptor row i still belongs to points[i], which the lookups by index below rely
            // on.
            describer()->compute(images[i], points[i], descriptors[i]);
        }
        std::vector<std::vector<cv::DMatch>> nearest;
        // The first image is the query and the second the train set; two neighbours are requested
        // for the ratio test.
        cv::BFMatcher(cv::NORM_L2).knnMatch(descriptors[0], descriptors[1], nearest, 2);
        std::vector<cv::Point2f> from;
        std::vector<cv::Point2f> to;
        for(const auto& pair : nearest) {
            // A match is kept if it is clearly nearer than the runner-up: 100 against 130 passes,
            // as 100 < 104, but 100 against 120 fails, as 100 > 96. The size check comes first
            // because fewer than two neighbours are returned when the second image has fewer than
            // two descriptors.
            if(pair.size() == 2 && pair[0].distance < 0.8f * pair[1].distance) {
                from.push_back(points[0][static_cast<std::size_t>(pair[0].queryIdx)].pt);
                to.push_back(points[1][static_cast<std::size_t>(pair[0].trainIdx)].pt);
            }
        }
        cv::Mat mask;
        // findHomography needs at least four pairs and throws on fewer. In that case the model and
        // mask stay empty and the inlier count becomes 0.
        const cv::Mat h = from.size() >= 4 ? cv::findHomography(from, to, cv::RANSAC, 3.0, mask) : cv::Mat();
        benchmark::DoNotOptimize(h.data);
        matchesCount = static_cast<int>(from.size());
        inliersCount = mask.empty() ? 0 : cv::countNonZero(mask);
    }
    state.counters["matches"] = matchesCount;
    state.counters["inliers"] = inliersCount;
}

void SiftOurs(benchmark::State& state)
{
    Ours(state, {u"Image.Analysis.SIFTFeaturesExtractor", nullptr, u"Image.Analysis.SIFTDetectorParams", 300});
}
void SiftPeer(benchmark::State& state)
{
    // The limit of 2000 points and the thresholds act on detection. The describer only computes
    // descriptors for points it is given, so its defaults are enough.
    Peer(
        state, [] { return cv::SIFT::create(2000, 3, 0.04, 10); }, [] { return cv::SIFT::create(); });
}

void KazeOurs(benchmark::State& state)
{
    Ours(state, {u"Image.Analysis.KAZEFeaturesExtractor", u"Image.Analysis.AKAZEDetectorParams", nullptr, 0.6});
}
void KazePeer(benchmark::State& state)
{
    // Not extended means 64 values per descriptor instead of 128, and not upright means that
    // orientation is computed. Detector and describer come from the same factory but are separate
    // objects.
    const auto kaze = [] { return cv::KAZE::create(false, false, 0.001f); };
    Peer(state, kaze, kaze);
}

} // namespace

BENCHMARK(SiftOurs)->Name("SIFT match 800x640 pair/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(SiftPeer)->Name("SIFT match 800x640 pair/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(KazeOurs)->Name("KAZE match 800x640 pair/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(KazePeer)->Name("KAZE match 800x640 pair/peer")->Unit(benchmark::kMillisecond);
