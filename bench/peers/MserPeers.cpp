// MSER of this library beside OpenCV's one-pass MSER on rendered text pages:
// a full page at 300 dpi, a small page of the size of a photographed label or
// a screen capture, and a small page degraded like a phone photograph (uneven
// light, blur, noise). Ours finds the regions darker than their surround;
// OpenCV's single pass finds those of the inverted image, so the peer is given
// the inverted page and both find the dark letters. Both run on one thread.
#include "RegionTestImages.h"
#include "TextPageRenderer.h"
#include "regions/MSERBuilder.h"
#include "OneOpenCVThread.h"
#include <benchmark/benchmark.h>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <cstdlib>
#include <iostream>
#include <map>
#include <tuple>

namespace {

const RegionTests::CTextPage& Page(int width, int height, int pixelSize)
{
    static std::map<std::tuple<int, int, int>, RegionTests::CTextPage> pages;
    const auto key = std::make_tuple(width, height, pixelSize);
    auto found = pages.find(key);
    if(found == pages.end()) {
        const std::string font = RegionTests::FindPageFont();
        if(font.empty()) {
            std::cerr << "no DejaVu font installed" << std::endl;
            std::exit(1);
        }
        found = pages.emplace(key, RegionTests::RenderTextPage(width, height, pixelSize, font)).first;
    }
    return found->second;
}

// A small page as a phone photographs it: light falling off towards one
// corner, a slight defocus and sensor noise.
const RegionTests::CTextPage& PhotographedPage(int width, int height, int pixelSize)
{
    static std::map<std::tuple<int, int, int>, RegionTests::CTextPage> pages;
    const auto key = std::make_tuple(width, height, pixelSize);
    auto found = pages.find(key);
    if(found == pages.end()) {
        RegionTests::CTextPage page = Page(width, height, pixelSize);
        cv::Mat pixels(page.Height, page.Width, CV_8UC1, page.Pixels.data());
        cv::Mat shaded(pixels.size(), CV_32F);
        std::mt19937 random(7);
        std::normal_distribution<float> noise(0.0F, 3.0F);
        for(int y = 0; y < pixels.rows; ++y) {
            for(int x = 0; x < pixels.cols; ++x) {
                const float light = 1.0F - 0.35F * static_cast<float>(x + y) / static_cast<float>(pixels.cols + pixels.rows);
                shaded.at<float>(y, x) = pixels.at<std::uint8_t>(y, x) * light;
            }
        }
        cv::GaussianBlur(shaded, shaded, cv::Size(0, 0), 0.5);
        for(int y = 0; y < pixels.rows; ++y) {
            for(int x = 0; x < pixels.cols; ++x) {
                shaded.at<float>(y, x) += noise(random);
            }
        }
        shaded.convertTo(pixels, CV_8U);
        found = pages.emplace(key, std::move(page)).first;
    }
    return found->second;
}

void RunOurs(benchmark::State& state, const RegionTests::CTextPage& page)
{
    const auto image = RegionTests::MakeGrayImage(page.Width, page.Height,
        [&](int x, int y) { return page.Pixels[static_cast<size_t>(y) * page.Width + x]; });
    BObj::CArray<BObj::CPtr<Image::IRegion>> regions;
    for(auto _ : state) {
        Image::CMSERBuilder().BuildRegions(image.Ptr(), Image::CMSERBuilderParams(), regions);
        benchmark::DoNotOptimize(regions.Size());
    }
    state.counters["regions"] = regions.Size();
}

void RunPeer(benchmark::State& state, const RegionTests::CTextPage& page)
{
    const BenchPeers::COneOpenCVThread oneThread;
    const cv::Mat image =
        255 - cv::Mat(page.Height, page.Width, CV_8UC1, const_cast<std::uint8_t*>(page.Pixels.data()));
    // The library's defaults: a stability distance of 12 gray values,
    // regions from 10 pixels up to 30 % of the page.
    const cv::Ptr<cv::MSER> mser = cv::MSER::create(12, 10, page.Width * page.Height * 3 / 10);
    mser->setPass2Only(true);
    std::vector<std::vector<cv::Point>> regions;
    std::vector<cv::Rect> boxes;
    for(auto _ : state) {
        mser->detectRegions(image, regions, boxes);
        benchmark::DoNotOptimize(regions.size());
    }
    state.counters["regions"] = static_cast<double>(regions.size());
}

void OursMser(benchmark::State& state, int width, int height, int pixelSize)
{
    RunOurs(state, Page(width, height, pixelSize));
}

void PeerMser(benchmark::State& state, int width, int height, int pixelSize)
{
    RunPeer(state, Page(width, height, pixelSize));
}

void OursPhotographedMser(benchmark::State& state, int width, int height, int pixelSize)
{
    RunOurs(state, PhotographedPage(width, height, pixelSize));
}

void PeerPhotographedMser(benchmark::State& state, int width, int height, int pixelSize)
{
    RunPeer(state, PhotographedPage(width, height, pixelSize));
}

} // namespace

BENCHMARK_CAPTURE(OursMser, 2500x3500, 2500, 3500, 46)->Name("MSER page 2500x3500/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerMser, 2500x3500, 2500, 3500, 46)->Name("MSER page 2500x3500/peer")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursMser, 556x257, 556, 257, 16)->Name("MSER page 556x257/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerMser, 556x257, 556, 257, 16)->Name("MSER page 556x257/peer")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursPhotographedMser, 384x191, 384, 191, 16)->Name("MSER photographed page 384x191/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerPhotographedMser, 384x191, 384, 191, 16)->Name("MSER photographed page 384x191/peer")->Unit(benchmark::kMillisecond);
