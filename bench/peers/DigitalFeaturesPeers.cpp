// The digital-image features of a colour photo beside the same statistics
// computed with OpenCV the way a user would: gray by cvtColor, the 512 x 512
// grid by a nearest-neighbour resize, the profiles by reduce, and the colour
// runs by a plain loop over the matrix rows. Ours include reading the lines
// and the image layer's gray conversion.
#include "pageclass/DigitalImageFeatures.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include "OneOpenCVThread.h"
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace {

using BObj::CPtr;

// Times one feature extraction on a synthetic colour photo against an equivalent assembled from
// OpenCV calls. Both sides start from the one matrix that photo() builds on first use and keeps:
// photoImage() copies it into an image object before the first benchmark's timed loop, while the
// second benchmark reads it directly. There colourRuns() scans the full colour matrix, and
// sortedSteps() works on the row and column sums of the reduced gray grid.
constexpr int Width = 1600;
constexpr int Height = 1200;

// Blue, green, red rows: smooth shade with noise and a few flat blocks.
const cv::Mat& photo()
{
    static const cv::Mat pixels = [] {
        cv::Mat image(Height, Width, CV_8UC3);
        std::mt19937 random(3);
        std::uniform_int_distribution<int> noise(-8, 8);
        for(int y = 0; y < Height; ++y) {
            auto* row = image.ptr<cv::Vec3b>(y);
            for(int x = 0; x < Width; ++x) {
                // Blocks of 200 x 150 pixels are flat where block column plus block row divides by
                // 5, such as x = 1000, y = 0 (5 + 0). They take no noise, so their rows give
                // colourRuns() runs well over its limit of 20.
                const bool flat = (x / 200 + y / 150) % 5 == 0;
                for(int c = 0; c < 3; ++c) {
                    const int value = flat ? 90 + 40 * c : 40 + x / 10 + y / 12 + 20 * c + noise(random);
                    // Red at the bottom right reaches 40 + 159 + 99 + 40 = 338 before noise;
                    // without the clamp the cast would wrap it to 82.
                    row[x][c] = static_cast<unsigned char>(std::clamp(value, 0, 255));
                }
            }
        }
        return image;
    }();
    return pixels;
}

CPtr<Image::IImage> photoImage()
{
    CPtr<Image::IImage> image;
    BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices")->CreateColorImage(image, Width, Height, 0, 0);
    const auto writer = BObj::CheckedCast<Image::IRGBImageWriter>(image->GetWriter());
    for(int y = 0; y < Height; ++y) {
        const auto* row = photo().ptr<unsigned char>(y);
        std::copy(row, row + 3 * Width, writer->GetLine(y));
        writer->ReleaseLine(y);
    }
    return image;
}

void DigitalFeaturesOurs(benchmark::State& state)
{
    const BenchPeers::COneOpenCVThread oneThread;
    const CPtr<Image::IImage> image = photoImage();
    for(auto _ : state) {
        Image::CDigitalFeaturesExtractor extractor;
        benchmark::DoNotOptimize(extractor.Extract(image.Ptr()));
    }
}

std::vector<double> sortedSteps(const cv::Mat& profile)
{
    std::vector<double> steps;
    // The row sums come as 512 x 1 and the column sums as 1 x 512; as a single row, both fit the
    // same loop and give 511 steps.
    const cv::Mat flat = profile.reshape(1, 1);
    for(int i = 1; i < flat.cols; ++i) {
        // A white line sums to 255 * 512 = 130560, so steps lie between 0 and 1: neighbours of
        // 130560 and 65280 give 0.5.
        steps.push_back(std::abs(flat.at<int>(i) - flat.at<int>(i - 1)) / (255.0 * 512));
    }
    std::sort(steps.begin(), steps.end(), std::greater<>());
    return steps;
}

std::vector<int> colourRuns(const cv::Mat& image)
{
    std::vector<int> runs;
    cv::Vec3b previous(0, 0, 0);
    for(int y = 0; y < image.rows; y += 2) {
        const auto* row = image.ptr<cv::Vec3b>(y);
        int counter = 0;
        for(int x = 0; x < image.cols; ++x) {
            const cv::Vec3b pixel = row[x];
            const int low = std::min({pixel[0], pixel[1], pixel[2]});
            const int high = std::max({pixel[0], pixel[1], pixel[2]});
            // Near-white pixels close a run and join none: (210, 220, 230) has spread 20 and
            // qualifies, (200, 215, 230) has spread 30 and counts as colour.
            if(low >= 200 && high - low < 30) {
                if(counter > 20) {
                    runs.push_back(counter);
                }
                counter = 0;
                previous = pixel;
            } else if(pixel == previous) {
                ++counter;
            } else {
                if(counter > 20) {
                    runs.push_back(counter);
                }
                counter = 1;
                previous = pixel;
            }
        }
        // A run reaching the right edge has no later pixel to close it. The counter restarts with
        // each row, so runs never join across rows even though previous carries over.
        if(counter > 20) {
            runs.push_back(counter);
        }
    }
    return runs;
}

void DigitalFeaturesPeer(benchmark::State& state)
{
    const BenchPeers::COneOpenCVThread oneThread;
    for(auto _ : state) {
        std::vector<int> runs = colourRuns(photo());
        std::sort(runs.begin(), runs.end());
        cv::Mat gray;
        cv::cvtColor(photo(), gray, cv::COLOR_BGR2GRAY);
        cv::Mat grid;
        cv::resize(gray, grid, cv::Size(512, 512), 0, 0, cv::INTER_NEAREST);
        cv::Mat rows;
        cv::Mat columns;
        // Sums up to 130560 overflow 8 and 16 bits, hence the 32-bit output, which sortedSteps()
        // also reads as int.
        cv::reduce(grid, rows, 1, cv::REDUCE_SUM, CV_32S);
        cv::reduce(grid, columns, 0, cv::REDUCE_SUM, CV_32S);
        benchmark::DoNotOptimize(runs);
        benchmark::DoNotOptimize(sortedSteps(rows));
        benchmark::DoNotOptimize(sortedSteps(columns));
    }
}

} // namespace

BENCHMARK(DigitalFeaturesOurs)->Name("DigitalFeatures photo 1600x1200/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(DigitalFeaturesPeer)->Name("DigitalFeatures photo 1600x1200/peer")->Unit(benchmark::kMillisecond);
