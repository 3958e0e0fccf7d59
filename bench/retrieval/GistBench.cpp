// The GIST descriptor of a 640 x 480 gray image with the retrieval index's
// bank (72 filters: 8 scales of 9 orientations) at 256 x 256 over 4 x 4
// cells, beside an OpenCV pipeline doing the same work: an area resize to
// 256 x 192, per filter the even and odd Gabor kernels through cv::filter2D
// and their amplitude, and the cell means by an area resize to 4 x 4.
#include "retrieval/GistDescriptorCalculator.h"
#include "toolset/ImageAccess.h"
#include "toolset/ModuleServices.h"
#include "brioobj/Factory.h"
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <cmath>

namespace {

// Times two ways of turning one synthetic scene into cell means of Gabor amplitudes. Both sides
// draw their filters from the same bank parameters and their pixels from the same generator; ours
// gets them wrapped in an image object, the peer as a plain matrix. Scene, bank and calculator are
// made before the timed loops, while the peer builds its kernels anew for each filter inside its
// loop, so that cost counts in its time.
constexpr int SourceWidth = 640;
constexpr int SourceHeight = 480;

// A textured scene of waves and blocks; gray bytes hold darkness.
cv::Mat SceneDarkness()
{
    cv::Mat scene(SourceHeight, SourceWidth, CV_8U);
    for(int y = 0; y < SourceHeight; ++y) {
        for(int x = 0; x < SourceWidth; ++x) {
            const double wave = std::sin(x * 0.07 + y * 0.02) * std::cos(y * 0.11) * 90;
            // Steps through 0, 25 and 50 in a diagonal pattern: at x = 130, y = 40 the tile sum is
            // 3 + 1 = 4, 4 % 3 = 1, so 25 is added.
            const int block = ((x / 40 + y / 30) % 3) * 25;
            // The sum can reach 120 + 90 + 50 = 260, and converting a double beyond the byte range
            // is undefined, hence the clamp before the cast.
            scene.at<unsigned char>(y, x) = static_cast<unsigned char>(std::clamp(120 + wave + block, 0.0, 255.0));
        }
    }
    return scene;
}

BObj::CPtr<Image::IImage> SceneImage()
{
    const cv::Mat darkness = SceneDarkness();
    BObj::CPtr<Image::IImageServices> services;
    Image::CreateImageServices(services);
    BObj::CPtr<Image::IImage> image;
    services->CreateGrayImage(image, SourceWidth, SourceHeight, 300, 4);
    const BObj::CPtr<Image::IGrayImageWriter> writer = Image::GetGrayImageWriter(image.Ptr());
    for(int y = 0; y < SourceHeight; ++y) {
        // The bytes go over unchanged, so both sides filter the same values. Each line taken from
        // the writer is released before the next one is taken.
        std::copy(darkness.ptr<unsigned char>(y), darkness.ptr<unsigned char>(y) + SourceWidth, writer->GetLine(y));
        writer->ReleaseLine(y);
    }
    return image;
}

Image::CGistParams IndexParams()
{
    const BObj::CPtr<Image::IGaborFilterBankBuilder> builder =
        BObj::CreateObject<Image::IGaborFilterBankBuilder>(u"Image.Analysis.GaborFilterBankBuilder");
    Image::CGistParams params;
    params.FilterBank = builder->BuildByFrequencyRange(0.05, 6.0, 9, 8);
    params.Width = 256;
    params.Height = 256;
    params.CellsAcross = 4;
    params.CellsDown = 4;
    return params;
}

void Ours(benchmark::State& state)
{
    const Image::CGistParams params = IndexParams();
    const BObj::CPtr<Image::IImage> image = SceneImage();
    const BObj::CPtr<Image::IGistDescriptorCalculator> calculator =
        BObj::CreateObject<Image::IGistDescriptorCalculator>(u"Image.Analysis.GistDescriptorCalculator");
    BObj::CArray<double> values;
    for(auto _ : state) {
        // Set again in each iteration, so whatever work the calculator does on a new image is part
        // of the measured time.
        calculator->SetImage(image.Ptr());
        calculator->CalculateDescriptor(params, values);
        benchmark::DoNotOptimize(values.GetPtr());
    }
    state.counters["values"] = values.Size();
}

cv::Mat Kernel(const Image::CGaborFilter& filter, double phase)
{
    const double ratio = filter.Shape;
    // Covers three standard deviations along the longer axis of the envelope, whose second
    // deviation is SecondScale / ratio. With SecondScale 4 and ratio 0.5 the radius is 3 * 4 * 2 =
    // 24 and the kernel 49 x 49; with ratio 2 the factor stays 1 and the radius is 12.
    const int radius =
        std::max(1, static_cast<int>(std::ceil(3 * filter.SecondScale * std::max(1.0, 1.0 / ratio))));
    cv::Mat kernel = cv::getGaborKernel(cv::Size(2 * radius + 1, 2 * radius + 1), filter.SecondScale,
                                        filter.Orientation, filter.FirstScale, ratio, phase, CV_64F);
    // A zero mean makes flat areas answer with zero. It has to come before the norm, which is
    // taken of the shifted kernel.
    kernel -= cv::mean(kernel)[0];
    const double sum = cv::norm(kernel, cv::NORM_L1);
    // Guards against dividing by zero when the kernel is constant and the subtraction leaves
    // nothing.
    if(sum > 0) {
        kernel /= sum;
    }
    return kernel;
}

void Peer(benchmark::State& state)
{
    const Image::CGistParams params = IndexParams();
    BObj::CArray<Image::CGaborFilter> filters;
    params.FilterBank->GetFilters(filters);
    const cv::Mat source = SceneDarkness();
    std::vector<double> values;
    for(auto _ : state) {
        values.clear();
        // The smaller factor keeps the aspect ratio: min(0.4, 0.533) = 0.4 gives 256 x 192.
        const double scale = std::min(256.0 / SourceWidth, 256.0 / SourceHeight);
        cv::Mat working;
        cv::resize(source, working, cv::Size(), scale, scale, cv::INTER_AREA);
        for(const Image::CGaborFilter& filter : filters) {
            cv::Mat even;
            cv::Mat odd;
            // Floating-point output keeps the negative responses, which a byte result would cut to
            // zero before the amplitude is taken.
            cv::filter2D(working, even, CV_64F, Kernel(filter, 0), cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
            cv::filter2D(working, odd, CV_64F, Kernel(filter, CV_PI / 2), cv::Point(-1, -1), 0,
                         cv::BORDER_REPLICATE);
            cv::Mat amplitude;
            cv::magnitude(even, odd, amplitude);
            cv::Mat response;
            // Rounds to whole gray levels. The kernels have zero mean and unit L1 norm, so each
            // response stays within 127.5 and the amplitude below about 181: nothing saturates
            // here.
            amplitude.convertTo(response, CV_8U);
            cv::Mat cells;
            // Each cell averages 64 x 48 pixels of the 256 x 192 response, again rounded to a
            // byte; a mean of 51 is stored as 0.2.
            cv::resize(response, cells, cv::Size(params.CellsAcross, params.CellsDown), 0, 0, cv::INTER_AREA);
            for(int r = 0; r < cells.rows; ++r) {
                for(int c = 0; c < cells.cols; ++c) {
                    values.push_back(cells.at<unsigned char>(r, c) / 255.0);
                }
            }
        }
        benchmark::DoNotOptimize(values.data());
    }
    // The vector is cleared at the start of each pass, so this is the length of one descriptor: 72
    // * 16 = 1152.
    state.counters["values"] = static_cast<double>(values.size());
}

} // namespace

BENCHMARK(Ours)->Name("GIST of 640x480, 72 filters, 4x4 cells/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Peer)->Name("GIST of 640x480, 72 filters, 4x4 cells/peer")->Unit(benchmark::kMillisecond);
