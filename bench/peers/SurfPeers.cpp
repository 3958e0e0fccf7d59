// Feature points with descriptors on a 1024 x 768 textured gray image: our
// SURF extractor (detection with orientation, then the 64-float descriptors)
// beside the scale-invariant detector and descriptor of OpenCV's features2d,
// both on one thread. Each side reports the points it found.
#include "image/ImageServices.h"
#include "image/SurfFeatures.h"
#include "brioobj/Factory.h"
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

namespace {

// Both sides start from the same generated darkness picture. Ours copies it line by line into the
// library's own gray image, while the peer gets it inverted as brightness. Detection and
// description are timed together on each side, and making the picture stays outside the loop.
constexpr int Width = 1024;
constexpr int Height = 768;

// Darkness values: smoothed random blobs and rectangles over a gradient.
cv::Mat TexturedDarkness()
{
    // The fixed seed gives both sides the same picture, although each one generates it anew.
    std::mt19937 random(11);
    auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    cv::Mat canvas(Height, Width, CV_32F);
    for(int y = 0; y < Height; ++y) {
        for(int x = 0; x < Width; ++x) {
            // The gradient runs from 60 in the top left corner to just under 130 in the bottom
            // right. The floating-point factors keep the divisions from truncating to whole steps.
            canvas.at<float>(y, x) = static_cast<float>(60 + 40.0 * x / Width + 30.0 * y / Height);
        }
    }
    for(int i = 0; i < 900; ++i) {
        cv::circle(canvas, cv::Point(uniform(0, Width - 1), uniform(0, Height - 1)), uniform(3, 24),
            cv::Scalar(uniform(0, 255)), cv::FILLED, cv::LINE_AA);
    }
    for(int i = 0; i < 400; ++i) {
        // Rectangles come after the circles and cover them. One that starts near the right or
        // bottom edge reaches past the canvas and is clipped by OpenCV.
        cv::rectangle(canvas, cv::Rect(uniform(0, Width - 1), uniform(0, Height - 1), uniform(6, 50), uniform(6, 50)),
            cv::Scalar(uniform(0, 255)), cv::FILLED);
    }
    // An empty kernel size makes OpenCV derive it from the sigma of 1.5.
    cv::GaussianBlur(canvas, canvas, cv::Size(0, 0), 1.5);
    cv::Mat darkness;
    canvas.convertTo(darkness, CV_8U);
    return darkness;
}

BObj::CPtr<Image::IImage> ImageOf(const cv::Mat& darkness)
{
    const auto services = BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    BObj::CPtr<Image::IImage> image;
    services->CreateImage(image, Image::IK_Gray, darkness.cols, darkness.rows, 300, 300);
    const auto writer = BObj::CheckedCast<Image::IGrayImageWriter>(image->GetWriter());
    // Rows are copied one at a time, so neither side's row stride matters, and each line is
    // released before the next is requested.
    for(int y = 0; y < darkness.rows; ++y) {
        std::copy(darkness.ptr<BObj::BYTE>(y), darkness.ptr<BObj::BYTE>(y) + darkness.cols, writer->GetLine(y));
        writer->ReleaseLine(y);
    }
    return image;
}

void SurfOurs(benchmark::State& state)
{
    const BObj::CPtr<Image::IImage> image = ImageOf(TexturedDarkness());
    const auto extractor = BObj::CreateObject<Image::IFeaturesExtractor>(u"Image.Experimental.SURFFeaturesExtractor");
    const auto params = BObj::CreateObject<Image::ISURFDetectorParams>(u"Image.Experimental.SURFDetectorParams");
    params->SetThreshold(0.001);
    BObj::CArray<CFeaturePoint> points;
    BObj::CArray<BObj::CPtr<Image::IPointDescriptor>> descriptors;
    for(auto _ : state) {
        // The image is set anew in each pass, so any work this causes is timed, as it is in the
        // peer's single call. The order matters: the detected points are the input of the
        // descriptor step.
        extractor->SetImage(image.Ptr(), nullptr);
        extractor->DetectFeaturePoints(params.Ptr(), points);
        extractor->ComputeDescriptors(nullptr, points, descriptors);
        benchmark::DoNotOptimize(descriptors.GetPtr());
    }
    // The arrays outlive the loop, so this is the count of the last pass.
    state.counters["points"] = points.Size();
}

void SurfPeer(benchmark::State& state)
{
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    // A darkness of 60 becomes a brightness of 195. The assignment evaluates the expression here,
    // before timing starts.
    cv::Mat brightness = 255 - TexturedDarkness();
    const cv::Ptr<cv::SIFT> sift = cv::SIFT::create();
    std::vector<cv::KeyPoint> points;
    cv::Mat descriptors;
    for(auto _ : state) {
        sift->detectAndCompute(brightness, cv::noArray(), points, descriptors);
        benchmark::DoNotOptimize(descriptors.data);
    }
    state.counters["points"] = static_cast<double>(points.size());
    // The thread count is global to OpenCV, so it is put back for the workloads that follow.
    cv::setNumThreads(threads);
}

} // namespace

BENCHMARK(SurfOurs)->Name("SURF detect+describe 1024x768/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(SurfPeer)->Name("SURF detect+describe 1024x768/peer")->Unit(benchmark::kMillisecond);
