// TARF features of an 800 x 640 textured gray image, one workload per
// detector kind, beside a plain SIFT extraction (detection and description
// in one call) on the image's brightness in the same run. Both sides run
// OpenCV on one thread. A TARF extraction detects, triples and describes
// central and neighbour points, so the ratio says how many SIFT extractions
// one TARF extraction of the kind costs. Each side reports what it made.
#include "FeatureScene.h"
#include "features/TARFFeaturesExtractor.h"
#include "toolset/ImageAccess.h"
#include "brioobj/Factory.h"
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <string>
#include <vector>

namespace {

using BObj::CPtr;

using FeatureScene::Brightness;
using FeatureScene::COneThread;
using FeatureScene::Height;
using FeatureScene::SceneImage;
using FeatureScene::Width;

constexpr int KindsCount = 7;

void Ours(benchmark::State& state, int kind)
{
    const COneThread oneThread;
    const auto params = BObj::CreateObject<Image::ITARFDetectorParams>(u"Image.Analysis.TARFDetectorParams");
    params->SetDetectorKind(kind);
    const auto extractor = BObj::CreateObject<Image::ITARFFeaturesExtractor>(u"Image.Analysis.TARFFeaturesExtractor");
    BObj::CArray<CTARFFeature> features;
    // Outside the timing: rendering the scene and loading the helper library.
    const CPtr<Image::IImage>& image = SceneImage();
    extractor->SetImage(image.Ptr());
    extractor->Extract(params.Ptr(), features);
    for(auto _ : state) {
        extractor->SetImage(image.Ptr());
        extractor->Extract(params.Ptr(), features);
        benchmark::DoNotOptimize(features.GetPtr());
    }
    state.counters["features"] = features.Size();
}

void Peer(benchmark::State& state)
{
    const COneThread oneThread;
    const cv::Mat brightness = Brightness();
    std::vector<cv::KeyPoint> points;
    cv::Mat descriptors;
    for(auto _ : state) {
        cv::SIFT::create()->detectAndCompute(brightness, cv::noArray(), points, descriptors);
        benchmark::DoNotOptimize(descriptors.data);
    }
    state.counters["points"] = descriptors.rows;
}

const bool Registered = [] {
    for(int kind = 0; kind < KindsCount; ++kind) {
        const std::string workload = "TARF kind " + std::to_string(kind) + " vs SIFT 800x640";
        benchmark::RegisterBenchmark((workload + "/ours").c_str(), [kind](benchmark::State& s) {
            Ours(s, kind);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((workload + "/peer").c_str(), Peer)->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
