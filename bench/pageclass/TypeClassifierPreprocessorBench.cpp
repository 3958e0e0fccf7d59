// The image-type preprocessors beside the same steps in OpenCV on the same
// gray page: the main branch of a 3000 x 2000 page (area-averaged to
// 324 x 216, turned to 216 x 324 and padded to 216 x 384) and the crop branch
// of a 3000 x 4000 page (area-averaged to 768 x 1024 and the centre window
// 224 x 224 cut). The peer starts from the page's pixels in a matrix.
#include "pageclass/TypeClassifierPreprocessor.h"
#include "brioobj/Factory.h"
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

namespace {

// Darkness of a page of ruled text-like bars.
cv::Mat PageDarkness(int width, int height)
{
    cv::Mat page(height, width, CV_8UC1, cv::Scalar(0));
    for(int y = 80; y + 30 < height; y += 60) {
        for(int x = 100; x + 200 < width; x += 260) {
            cv::rectangle(page, {x, y}, {x + 200 + (y % 50), y + 24}, cv::Scalar(200), cv::FILLED);
        }
    }
    return page;
}

BObj::CPtr<Image::IImage> GrayImage(const cv::Mat& darkness)
{
    BObj::CPtr<Image::IImage> image;
    BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices")
        ->CreateImage(image, Image::IK_Gray, darkness.cols, darkness.rows, 300, 300);
    const BObj::CPtr<Image::IGrayImageWriter> writer = BObj::CheckedCast<Image::IGrayImageWriter>(image->GetWriter());
    for(int y = 0; y < darkness.rows; ++y) {
        std::copy(darkness.ptr<BObj::BYTE>(y), darkness.ptr<BObj::BYTE>(y) + darkness.cols, writer->GetLine(y));
        writer->ReleaseLine(y);
    }
    return image;
}

void MainBranchOurs(benchmark::State& state)
{
    const BObj::CPtr<Image::IImage> page = GrayImage(PageDarkness(3000, 2000));
    for(auto _ : state) {
        benchmark::DoNotOptimize(Image::ImageType::PreprocessMainBranch(page.Ptr()).Ptr());
    }
}

void MainBranchPeer(benchmark::State& state)
{
    const cv::Mat page = PageDarkness(3000, 2000);
    for(auto _ : state) {
        cv::Mat fitted;
        cv::resize(page, fitted, cv::Size(324, 216), 0, 0, cv::INTER_AREA);
        cv::Mat turned;
        cv::rotate(fitted, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
        cv::Mat framed;
        cv::copyMakeBorder(turned, framed, 30, 30, 0, 0, cv::BORDER_CONSTANT, cv::Scalar(0));
        benchmark::DoNotOptimize(framed.data);
    }
}

void CropBranchOurs(benchmark::State& state)
{
    const BObj::CPtr<Image::IImage> page = GrayImage(PageDarkness(3000, 4000));
    for(auto _ : state) {
        benchmark::DoNotOptimize(Image::ImageType::PreprocessCropBranch(page.Ptr(), false).Ptr());
    }
}

void CropBranchPeer(benchmark::State& state)
{
    const cv::Mat page = PageDarkness(3000, 4000);
    for(auto _ : state) {
        cv::Mat scaled;
        cv::resize(page, scaled, cv::Size(768, 1024), 0, 0, cv::INTER_AREA);
        const cv::Mat window = scaled(cv::Rect(272, 400, 224, 224)).clone();
        benchmark::DoNotOptimize(window.data);
    }
}

} // namespace

BENCHMARK(MainBranchOurs)->Name("Main branch 3000x2000 to 216x384/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(MainBranchPeer)->Name("Main branch 3000x2000 to 216x384/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(CropBranchOurs)->Name("Crop branch 3000x4000 to 224x224/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(CropBranchPeer)->Name("Crop branch 3000x4000 to 224x224/peer")->Unit(benchmark::kMillisecond);
