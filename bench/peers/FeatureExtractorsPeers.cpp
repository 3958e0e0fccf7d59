// The extractors over the OpenCV helper library on an 800 x 640 textured
// gray image: each through our bridge (created by name; SetImage with its
// gray copy, detection, description) beside the same OpenCV detector called
// directly on the image's brightness. Both sides run OpenCV on one thread;
// the ratio is the bridge's overhead. Each side reports the points it found.
#include "FeatureScene.h"
#include "features/DetectorParams.h"
#include "toolset/ImageAccess.h"
#include "brioobj/Factory.h"
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <functional>

namespace {

using BObj::CPtr;

using FeatureScene::Brightness;
using FeatureScene::COneThread;
using FeatureScene::Height;
using FeatureScene::SceneImage;
using FeatureScene::Width;

// Times feature detection plus description for five algorithms, each through an extractor created
// by name and through OpenCV directly. The small benchmark functions only choose names, parameters
// and factories; the shared Ours() and Peer() hold the timed loops. Ours() creates its extractor
// and parameters once and repeats the image, detection and description calls in that order, since
// each step uses the result of the one before. Peer() takes factories and calls them inside its
// loop, so what a factory builds is part of the measured time.
void Ours(benchmark::State& state, const char16_t* extractorName,
          const std::function<CPtr<Image::IFeaturesDetectorParams>()>& makeParams)
{
    const COneThread oneThread;
    const CPtr<Image::IImage>& image = SceneImage();
    const auto extractor = BObj::CreateObject<Image::IFeaturesExtractor>(extractorName);
    const CPtr<Image::IFeaturesDetectorParams> params = makeParams ? makeParams() : nullptr;
    BObj::CArray<CFeaturePoint> points;
    BObj::CArray<CPtr<Image::IPointDescriptor>> descriptors;
    for(auto _ : state) {
        extractor->SetImage(image.Ptr(), nullptr);
        extractor->DetectFeaturePoints(params.Ptr(), points);
        extractor->ComputeDescriptors(nullptr, points, descriptors);
        benchmark::DoNotOptimize(descriptors.GetPtr());
    }
    state.counters["points"] = descriptors.Size();
}

// The peer: detection and description by the detectors the helper uses, in
// the same calls.
void Peer(benchmark::State& state, const std::function<cv::Ptr<cv::Feature2D>()>& detector,
          const std::function<cv::Ptr<cv::Feature2D>()>& describer)
{
    const COneThread oneThread;
    const cv::Mat brightness = Brightness();
    std::vector<cv::KeyPoint> points;
    cv::Mat descriptors;
    for(auto _ : state) {
        // With an empty describer, one detectAndCompute() call does both steps and can share its
        // scale space between them. A describer is given where detection and description use
        // separate calls, possibly with differently configured objects.
        if(describer) {
            detector()->detect(brightness, points);
            describer()->compute(brightness, points, descriptors);
        } else {
            detector()->detectAndCompute(brightness, cv::noArray(), points, descriptors);
        }
        benchmark::DoNotOptimize(descriptors.data);
    }
    // Descriptor rows are counted rather than detected points, because compute() may drop points
    // it cannot describe, such as those too near the border. The figure comes from the last
    // iteration.
    state.counters["points"] = descriptors.rows;
}

// The returned function creates the object when called, which Ours() does once before its loop. It
// captures only the pointer, so the name must outlive it, as a string literal does.
template<class TParams>
std::function<CPtr<Image::IFeaturesDetectorParams>()> ParamsNamed(const char16_t* name)
{
    return [name] { return BObj::CreateObject<Image::IFeaturesDetectorParams>(name); };
}

void AkazeOurs(benchmark::State& state)
{
    // The empty braces make an empty function, so Ours() passes null parameters to the detection
    // call.
    Ours(state, u"Image.Analysis.AKAZEFeaturesExtractor", {});
}
void AkazePeer(benchmark::State& state)
{
    // Descriptor size 0 asks for the full-length MLDB descriptor, here over 3 channels.
    Peer(state, [] { return cv::AKAZE::create(cv::AKAZE::DESCRIPTOR_MLDB, 0, 3, 0.001f); }, {});
}

void KazeOurs(benchmark::State& state)
{
    Ours(state, u"Image.Analysis.KAZEFeaturesExtractor", {});
}
void KazePeer(benchmark::State& state)
{
    // The two false flags select the short 64-element descriptor and keep the orientation step on.
    Peer(state, [] { return cv::KAZE::create(false, false, 0.001f); }, {});
}

void OrbOurs(benchmark::State& state)
{
    Ours(state, u"Image.Analysis.ORBFeaturesExtractor",
         ParamsNamed<Image::IORBDetectorParams>(u"Image.Analysis.ORBDetectorParams"));
}
void OrbPeer(benchmark::State& state)
{
    // Detection keeps up to 1000 points. The describer's 500 limits only its own detection, so it
    // does not cut the points handed to it. Scale factor and level count must agree between the
    // two, because each point's octave selects a pyramid level in the describer.
    Peer(
        state, [] { return cv::ORB::create(1000, 1.2f, 8, 31, 0, 2, cv::ORB::HARRIS_SCORE); },
        [] { return cv::ORB::create(500, 1.2f, 8, 31, 0, 2, cv::ORB::HARRIS_SCORE, 31); });
}

void SiftOurs(benchmark::State& state)
{
    Ours(state, u"Image.Analysis.SIFTFeaturesExtractor",
         ParamsNamed<Image::ISIFTDetectorParams>(u"Image.Analysis.SIFTDetectorParams"));
}
void SiftPeer(benchmark::State& state)
{
    // The cap of 2000 applies to detection alone. The describer's defaults have the same 3 layers
    // per octave, which it needs to read the octave and layer stored in each point.
    Peer(
        state, [] { return cv::SIFT::create(2000, 3, 0.04, 10); }, [] { return cv::SIFT::create(); });
}

void BriskOurs(benchmark::State& state)
{
    Ours(state, u"Image.Analysis.BRISKFeaturesExtractor",
         ParamsNamed<Image::IBriskDetectorParams>(u"Image.Analysis.BRISKDetectorParams"));
}
void BriskPeer(benchmark::State& state)
{
    // Creating BRISK builds its sampling pattern tables, so one object is made ahead of the loop
    // and both factories return it. The lambdas capture it by reference, which holds because
    // Peer() finishes before this function returns.
    const cv::Ptr<cv::BRISK> brisk = cv::BRISK::create(30, 4);
    Peer(
        state, [&] { return brisk; }, [&] { return brisk; });
}

} // namespace

// The names in a pair differ only in the ending after the slash, so the two sides of a workload
// can be matched by the shared part.
BENCHMARK(AkazeOurs)->Name("AKAZE detect+describe 800x640/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(AkazePeer)->Name("AKAZE detect+describe 800x640/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(KazeOurs)->Name("KAZE detect+describe 800x640/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(KazePeer)->Name("KAZE detect+describe 800x640/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(OrbOurs)->Name("ORB detect+describe 800x640/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(OrbPeer)->Name("ORB detect+describe 800x640/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(SiftOurs)->Name("SIFT detect+describe 800x640/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(SiftPeer)->Name("SIFT detect+describe 800x640/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BriskOurs)->Name("BRISK detect+describe 800x640/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BriskPeer)->Name("BRISK detect+describe 800x640/peer")->Unit(benchmark::kMillisecond);
