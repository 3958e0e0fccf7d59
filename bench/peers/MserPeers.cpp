// MSER of this library beside OpenCV's one-pass MSER (dark regions only, as
// ours) on rendered text pages: a full page at 300 dpi and a small page of
// the size of a photographed label or a screen capture.
#include "RegionTestImages.h"
#include "TextPageRenderer.h"
#include "regions/MSERBuilder.h"
#include <benchmark/benchmark.h>
#include <opencv2/features2d.hpp>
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

void OursMser(benchmark::State& state, int width, int height, int pixelSize)
{
    const RegionTests::CTextPage& page = Page(width, height, pixelSize);
    const auto image = RegionTests::MakeGrayImage(page.Width, page.Height,
        [&](int x, int y) { return page.Pixels[static_cast<size_t>(y) * page.Width + x]; });
    BObj::CArray<BObj::CPtr<Image::IRegion>> regions;
    for(auto _ : state) {
        Image::CMSERBuilder().BuildRegions(image.Ptr(), Image::CMSERBuilderParams(), regions);
        benchmark::DoNotOptimize(regions.Size());
    }
    state.counters["regions"] = regions.Size();
}

void PeerMser(benchmark::State& state, int width, int height, int pixelSize)
{
    const RegionTests::CTextPage& page = Page(width, height, pixelSize);
    const cv::Mat image(page.Height, page.Width, CV_8UC1, const_cast<std::uint8_t*>(page.Pixels.data()));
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

} // namespace

BENCHMARK_CAPTURE(OursMser, 2500x3500, 2500, 3500, 46)->Name("MSER page 2500x3500/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerMser, 2500x3500, 2500, 3500, 46)->Name("MSER page 2500x3500/peer")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursMser, 556x257, 556, 257, 16)->Name("MSER page 556x257/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PeerMser, 556x257, 556, 257, 16)->Name("MSER page 556x257/peer")->Unit(benchmark::kMillisecond);
