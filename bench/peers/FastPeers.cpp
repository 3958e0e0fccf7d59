// FAST-9 corners with non-maximum suppression on an 800 x 640 textured gray
// image at threshold 20: our segment test, score and suppression on the
// contiguous pixel buffer beside OpenCV's FAST, both on one thread. Each side
// reports the corners it found.
#include "OneOpenCVThread.h"
#include "features/FastCorners.h"
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

namespace {

constexpr int Width = 800;
constexpr int Height = 640;
constexpr int Threshold = 20;

// Smoothed random blobs and rectangles over a gradient.
cv::Mat TexturedImage()
{
    std::mt19937 random(5);
    auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    cv::Mat canvas(Height, Width, CV_32F);
    for(int y = 0; y < Height; ++y) {
        for(int x = 0; x < Width; ++x) {
            canvas.at<float>(y, x) = static_cast<float>(60 + 40.0 * x / Width + 30.0 * y / Height);
        }
    }
    for(int i = 0; i < 700; ++i) {
        cv::circle(canvas, cv::Point(uniform(0, Width - 1), uniform(0, Height - 1)), uniform(3, 24),
                   cv::Scalar(uniform(0, 255)), cv::FILLED, cv::LINE_AA);
    }
    for(int i = 0; i < 300; ++i) {
        cv::rectangle(canvas, cv::Rect(uniform(0, Width - 1), uniform(0, Height - 1), uniform(6, 50), uniform(6, 50)),
                      cv::Scalar(uniform(0, 255)), cv::FILLED);
    }
    cv::GaussianBlur(canvas, canvas, cv::Size(0, 0), 1.0);
    cv::Mat image;
    canvas.convertTo(image, CV_8U);
    return image;
}

void FastOurs(benchmark::State& state)
{
    const cv::Mat image = TexturedImage();
    std::vector<Image::CFastCorner> corners;
    for(auto _ : state) {
        corners = Image::DetectFastCorners(image.ptr<BObj::BYTE>(0), Width, Height, Threshold);
        benchmark::DoNotOptimize(corners.data());
    }
    state.counters["corners"] = static_cast<double>(corners.size());
}

void FastPeer(benchmark::State& state)
{
    const BenchPeers::COneOpenCVThread oneThread;
    const cv::Mat image = TexturedImage();
    std::vector<cv::KeyPoint> corners;
    for(auto _ : state) {
        cv::FAST(image, corners, Threshold, true, cv::FastFeatureDetector::TYPE_9_16);
        benchmark::DoNotOptimize(corners.data());
    }
    state.counters["corners"] = static_cast<double>(corners.size());
}

} // namespace

BENCHMARK(FastOurs)->Name("FAST-9 corners 800x640 threshold 20/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(FastPeer)->Name("FAST-9 corners 800x640 threshold 20/peer")->Unit(benchmark::kMillisecond);
