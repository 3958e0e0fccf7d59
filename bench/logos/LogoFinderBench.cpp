// The logo finder with ten registered patterns searching a 1280 x 960 scene
// that shows three of the ten logos (turned, scaled, over another texture),
// beside an OpenCV pipeline on the same pictures and scene in the same run:
// the scene's points and descriptors, brute-force matching against each
// logo's with the ratio test, and a RANSAC homography per logo, a detection
// when at least 15 matches agree. SIFT on both sides, then our BRISK against
// ORB. Both sides run OpenCV on one thread; each reports its detections.
#include "FeatureScene.h"
#include "SyntheticLogos.h"
#include "logos/LogoFeatures.h"
#include "logos/LogoFinder.h"
#include "toolset/ImageAccess.h"
#include "brioobj/Factory.h"
#include <benchmark/benchmark.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <string>
#include <vector>

namespace {

using BObj::CPtr;
using FeatureScene::COneThread;

constexpr int SceneWidth = 1280;
constexpr int SceneHeight = 960;
constexpr int LogosCount = 10;
// The logos use seeds 101 to 110, and the scene below is given 101, 104 and 108. An offset used in
// the scene must stay below LogosCount, or the scene would show a logo that neither side has
// registered.
constexpr unsigned FirstLogoSeed = 101;
// Upper limit on the points the peer's detector keeps per picture, the same for SIFT and ORB.
constexpr int PeerPoints = 3000;
constexpr int PeerMinInliers = 15;

const std::vector<CPtr<Image::IImage>>& Logos()
{
    // Made once and shared by all four benchmarks, so both sides work on the same pictures.
    static const std::vector<CPtr<Image::IImage>> logos = [] {
        std::vector<CPtr<Image::IImage>> made;
        for(int i = 0; i < LogosCount; ++i) {
            made.push_back(TestSupport::MakeLogoImage(FirstLogoSeed + i));
        }
        return made;
    }();
    return logos;
}

const CPtr<Image::IImage>& Scene()
{
    static const CPtr<Image::IImage> scene = TestSupport::MakeLogoScene(
        SceneWidth, SceneHeight, 99,
        {TestSupport::CentredPlacement(30, 0.6, 330, 300, FirstLogoSeed + 0),
         TestSupport::CentredPlacement(-15, 0.5, 900, 320, FirstLogoSeed + 3),
         TestSupport::CentredPlacement(60, 0.55, 700, 720, FirstLogoSeed + 7)});
    return scene;
}

// Copies the gray lines into an 8-bit matrix, inverting each value on the way: 0 becomes 255 and
// 200 becomes 55. The matrix owns its pixels, so it doesn't depend on the reader after the return.
cv::Mat Brightness(Image::IImage* image)
{
    const CPtr<Image::IImageInfo> info = image->GetInfo();
    const CPtr<Image::IGrayImageReader> reader = Image::GetGrayImageReader(image);
    cv::Mat brightness(info->GetHeight(), info->GetWidth(), CV_8U);
    for(int y = 0; y < info->GetHeight(); ++y) {
        const BObj::BYTE* row = reader->GetLine(y);
        for(int x = 0; x < info->GetWidth(); ++x) {
            brightness.at<BObj::BYTE>(y, x) = static_cast<BObj::BYTE>(255 - row[x]);
        }
        // Each line is handed back before the next one is fetched.
        reader->ReleaseLine(y);
    }
    return brightness;
}

void Ours(benchmark::State& state, int featureType)
{
    // The object needs a name: an unnamed temporary would be destroyed at the end of this
    // statement, before any work is done.
    const COneThread oneThread;
    const auto finder = BObj::CreateObject<Image::ILogoFinder>(u"Image.Analysis.LogoFinder");
    for(int i = 0; i < LogosCount; ++i) {
        // Patterns are extracted and registered before the timing, just as the peer computes its
        // logo descriptors before its loop.
        finder->AddPattern(i, TestSupport::MakeLogoPattern(Logos()[static_cast<size_t>(i)].Ptr(), featureType, u"logo").Ptr());
    }
    BObj::CArray<Image::CLogoDetection> detections;
    // One untimed search first, so that costs arising only in the first call stay out of the
    // measurement.
    finder->Find(Scene().Ptr(), Image::CLogoFinderParams(), detections);
    for(auto _ : state) {
        // Emptied before each search, so the counter below reports the detections of a single
        // search.
        detections.DeleteAll();
        finder->Find(Scene().Ptr(), Image::CLogoFinderParams(), detections);
        benchmark::DoNotOptimize(detections.GetPtr());
    }
    state.counters["detections"] = detections.Size();
}

// Both detectors come back through their common base class, so Peer runs the same steps for either
// and only the matcher's distance depends on the choice.
cv::Ptr<cv::Feature2D> PeerDetector(bool sift)
{
    if(sift) {
        return cv::SIFT::create(PeerPoints);
    }
    return cv::ORB::create(PeerPoints);
}

void Peer(benchmark::State& state, bool sift)
{
    const COneThread oneThread;
    const cv::Ptr<cv::Feature2D> detector = PeerDetector(sift);
    std::vector<std::vector<cv::KeyPoint>> logoPoints(LogosCount);
    std::vector<cv::Mat> logoDescriptors(LogosCount);
    for(int i = 0; i < LogosCount; ++i) {
        detector->detectAndCompute(Brightness(Logos()[static_cast<size_t>(i)].Ptr()), cv::noArray(),
                                   logoPoints[static_cast<size_t>(i)], logoDescriptors[static_cast<size_t>(i)]);
    }
    const cv::Mat scene = Brightness(Scene().Ptr());
    // SIFT descriptors are vectors of numbers, compared by Euclidean distance; ORB descriptors are
    // bit strings, compared by the number of differing bits.
    const cv::BFMatcher matcher(sift ? cv::NORM_L2 : cv::NORM_HAMMING);
    int detections = 0;
    for(auto _ : state) {
        std::vector<cv::KeyPoint> points;
        cv::Mat descriptors;
        // The scene's points are computed anew in every iteration, because finding them is part of
        // searching a scene.
        detector->detectAndCompute(scene, cv::noArray(), points, descriptors);
        detections = 0;
        for(int i = 0; i < LogosCount; ++i) {
            std::vector<std::vector<cv::DMatch>> knn;
            // The logo is the query side and the scene the train side, so queryIdx indexes the
            // logo's points and trainIdx the scene's; swapping the arguments would swap both
            // look-ups below.
            matcher.knnMatch(logoDescriptors[static_cast<size_t>(i)], descriptors, knn, 2);
            std::vector<cv::Point2f> from;
            std::vector<cv::Point2f> to;
            for(const std::vector<cv::DMatch>& pair : knn) {
                // A match is kept if it is clearly better than the runner-up: 60 against 100
                // passes, 80 against 100 does not. A scene with a single descriptor gives lists of
                // one, which have no runner-up and are dropped.
                if(pair.size() == 2 && pair[0].distance < 0.75f * pair[1].distance) {
                    from.push_back(logoPoints[static_cast<size_t>(i)][static_cast<size_t>(pair[0].queryIdx)].pt);
                    to.push_back(points[static_cast<size_t>(pair[0].trainIdx)].pt);
                }
            }
            // A homography needs at least four point pairs, and OpenCV raises an error when it
            // gets fewer.
            if(from.size() < 4) {
                continue;
            }
            cv::Mat inliers;
            // A pair agrees with the homography if its logo point lands within 3 scene pixels of
            // its match; the mask has a non-zero entry for each such pair.
            const cv::Mat homography = cv::findHomography(from, to, cv::RANSAC, 3.0, inliers);
            // The matrix is empty when no homography was found. Each logo adds at most one
            // detection, so the count can't exceed LogosCount.
            if(!homography.empty() && cv::countNonZero(inliers) >= PeerMinInliers) {
                ++detections;
            }
        }
        benchmark::DoNotOptimize(detections);
    }
    state.counters["detections"] = detections;
}

// The initialiser runs during static initialisation, so the benchmarks are registered before main
// starts them. The registered lambdas capture nothing and don't depend on the local strings here.
const bool Registered = [] {
    const std::string sift = "logo finder, 10 SIFT patterns vs SIFT + BF + RANSAC 1280x960";
    benchmark::RegisterBenchmark((sift + "/ours").c_str(), [](benchmark::State& s) {
        Ours(s, Image::LogoFeatureTypeSift);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((sift + "/peer").c_str(), [](benchmark::State& s) { Peer(s, true); })
        ->Unit(benchmark::kMillisecond);
    const std::string brisk = "logo finder, 10 BRISK patterns vs ORB + BF + RANSAC 1280x960";
    benchmark::RegisterBenchmark((brisk + "/ours").c_str(), [](benchmark::State& s) {
        Ours(s, Image::LogoFeatureTypeBrisk);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((brisk + "/peer").c_str(), [](benchmark::State& s) { Peer(s, false); })
        ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
