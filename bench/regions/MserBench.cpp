// MSER of this library and of OpenCV on one rendered text page of
// 2,500 x 3,500 pixels, in one run.
#include "RegionTestImages.h"
#include "TextPageRenderer.h"
#include "regions/MSERBuilder.h"
#include <benchmark/benchmark.h>
#include <opencv2/features2d.hpp>
#include <cstdlib>
#include <iostream>

namespace {

const RegionTests::CTextPage& Page()
{
    static const RegionTests::CTextPage page = [] {
        const std::string font = RegionTests::FindPageFont();
        if(font.empty()) {
            std::cerr << "no DejaVu font installed" << std::endl;
            std::exit(1);
        }
        return RegionTests::RenderTextPage(2500, 3500, 46, font);
    }();
    return page;
}

void LibraryMser(benchmark::State& state)
{
    const RegionTests::CTextPage& page = Page();
    const auto image = RegionTests::MakeGrayImage(page.Width, page.Height,
        [&](int x, int y) { return page.Pixels[static_cast<size_t>(y) * page.Width + x]; });
    BObj::CArray<BObj::CPtr<Image::IRegion>> regions;
    for(auto _ : state) {
        Image::CMSERBuilder().BuildRegions(image.Ptr(), Image::CMSERBuilderParams(), regions);
        benchmark::DoNotOptimize(regions.Size());
    }
    state.counters["regions"] = regions.Size();
    state.counters["glyphs"] = static_cast<double>(page.Glyphs.size());
}

// Both polarities (the default for gray images) or the second pass only.
void OpenCvMser(benchmark::State& state, bool secondPassOnly)
{
    const RegionTests::CTextPage& page = Page();
    const cv::Mat image(page.Height, page.Width, CV_8UC1, const_cast<std::uint8_t*>(page.Pixels.data()));
    // A stability distance of 12 gray values, regions from 10 pixels up to
    // 30 % of the page, as the library's defaults.
    const cv::Ptr<cv::MSER> mser = cv::MSER::create(12, 10, page.Width * page.Height * 3 / 10);
    mser->setPass2Only(secondPassOnly);
    std::vector<std::vector<cv::Point>> regions;
    std::vector<cv::Rect> boxes;
    for(auto _ : state) {
        mser->detectRegions(image, regions, boxes);
        benchmark::DoNotOptimize(regions.size());
    }
    state.counters["regions"] = static_cast<double>(regions.size());
}

} // namespace

BENCHMARK(LibraryMser)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_CAPTURE(OpenCvMser, both_polarities, false)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_CAPTURE(OpenCvMser, one_pass, true)->Unit(benchmark::kMillisecond)->MinTime(3.0);

BENCHMARK_MAIN();
