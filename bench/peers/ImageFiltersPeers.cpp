// The image layer's binarisation, morphology and tone filters beside the
// OpenCV calls a user would make instead, on a rendered text page (A4 at 150
// dots per inch). Ours include reading the source's lines and making the
// result image (run-length lines for black-and-white results). Both sides run
// on one thread.
#include "OneOpenCVThread.h"
#include "TextPageRenderer.h"
#include "image/Binarization.h"
#include "image/ImageServices.h"
#include "image/Morphology.h"
#include "image/ToneFilters.h"
#include "brioobj/Factory.h"
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

using BObj::CPtr;
using Image::IImage;

// The page's darkness, rendered once.
const cv::Mat& pageDarkness()
{
    // A function-local static: the first caller renders the page and later callers get a reference
    // to the same matrix, so it must not be modified.
    static const cv::Mat darkness = [] {
        const RegionTests::CTextPage page = RegionTests::RenderTextPage(1240, 1754, 24, RegionTests::FindPageFont());
        // This matrix only borrows the page's pixels, with rows packed without padding. The
        // const_cast is there because the constructor takes a non-const pointer; nothing writes
        // through it.
        const cv::Mat brightness(page.Height, page.Width, CV_8UC1, const_cast<std::uint8_t*>(page.Pixels.data()));
        // Wrapping the expression in cv::Mat evaluates it into storage of its own, so the result
        // outlives the local page. White paper, 255, becomes darkness 0.
        return cv::Mat(255 - brightness);
    }();
    return darkness;
}

// Copies a darkness matrix into a new gray image of the same size. Callers do this before the
// timed loop, so the copying isn't measured.
CPtr<IImage> grayImage(const cv::Mat& darkness)
{
    CPtr<IImage> image;
    BObj::CreateObject<Image::IImageServices>(u"Image.ImageServices")
        ->CreateImage(image, Image::IK_Gray, darkness.cols, darkness.rows, 150, 150);
    const auto writer = BObj::CheckedCast<Image::IGrayImageWriter>(image->GetWriter());
    for(int y = 0; y < darkness.rows; ++y) {
        // Copied row by row, since each side gives its own row address and neither has to be one
        // contiguous block. Each GetLine is paired with a ReleaseLine before the next row.
        std::copy(darkness.ptr<BObj::BYTE>(y), darkness.ptr<BObj::BYTE>(y) + darkness.cols, writer->GetLine(y));
        writer->ReleaseLine(y);
    }
    return image;
}

// Creates the named transformer on every call, so our timings include making the object as well as
// its work and the result image. params may be null, as the binarizer, gradient and halving
// workloads pass it.
CPtr<IImage> transform(const char16_t* transformer, IImage* source, BObj::IObject* params)
{
    CPtr<IImage> result;
    BObj::CreateObject<Image::IImageTransformer>(transformer)->Transform(result, source, params, nullptr);
    return result;
}

// Ours call OpenCV inside: both sides get one thread.
template<class TStep>
void run(benchmark::State& state, TStep step)
{
    // Lives for the whole loop. What a workload prepares before calling run lies outside both the
    // guard and the timing.
    const BenchPeers::COneOpenCVThread oneThread;
    for(auto _ : state) {
        step();
        // Makes the compiler treat memory as read here, so a peer's writes to a matrix captured by
        // reference count as used even where the step has no DoNotOptimize.
        benchmark::ClobberMemory();
    }
}

// The peer's Gabor amplitude: the even and odd responses, their magnitude in bytes.
void PeerGaborAmplitude(const cv::Mat& source, const cv::Mat& even, const cv::Mat& odd)
{
    cv::Mat a;
    cv::Mat b;
    // The 64-bit output keeps negative responses, which a byte result would clip before the
    // magnitude is taken. The anchor (-1, -1) means the kernel's centre.
    cv::filter2D(source, a, CV_64F, even, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    cv::filter2D(source, b, CV_64F, odd, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    cv::Mat amplitude;
    cv::magnitude(a, b, amplitude);
    cv::Mat result;
    // Rounds and saturates: responses of 30 and 40 give 50, while 180 and 240 give 300, stored as
    // 255.
    amplitude.convertTo(result, CV_8U);
    benchmark::DoNotOptimize(result.data);
}

void BinarizeOurs(benchmark::State& state)
{
    // The gray image is made once here and only read by the step.
    const CPtr<IImage> page = grayImage(pageDarkness());
    run(state, [&] { benchmark::DoNotOptimize(transform(u"Image.MainBinarizer", page.Ptr(), nullptr)); });
}

void BinarizePeer(benchmark::State& state)
{
    cv::Mat mask;
    run(state, [&] {
        // The threshold is the mean of the 15 x 15 neighbourhood minus the constant, so -10 raises
        // it by 10. Around a mean darkness of 40, a pixel of 51 becomes 255 and one of 50 becomes
        // 0; flat paper therefore stays 0.
        cv::adaptiveThreshold(pageDarkness(), mask, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, 15, -10);
    });
}

// Uses the settings of BinarizePeer, so ink is 255 and background 0, which is the non-zero
// foreground that the component labelling and the closing work on.
cv::Mat pageMask()
{
    cv::Mat mask;
    cv::adaptiveThreshold(pageDarkness(), mask, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, 15, -10);
    return mask;
}

void GarbageOurs(benchmark::State& state)
{
    // Binarised by our own transformer before timing, while the peer starts from pageMask, so the
    // two inputs needn't agree pixel for pixel.
    const CPtr<IImage> page = transform(u"Image.MainBinarizer", grayImage(pageDarkness()).Ptr(), nullptr);
    const auto params = BObj::CreateObject<Image::IGarbageRemovalParams>(u"Image.GarbageRemovalParams");
    run(state, [&] { benchmark::DoNotOptimize(transform(u"Image.GarbageRemovalTransformer", page.Ptr(), params.Ptr())); });
}

void GarbagePeer(benchmark::State& state)
{
    const cv::Mat mask = pageMask();
    run(state, [&] {
        // Declared inside the step, so every iteration allocates its matrices anew, just as ours
        // makes a new result image.
        cv::Mat labels;
        cv::Mat stats;
        cv::Mat centroids;
        // The count includes the background, label 0. Asking for CV_32S labels is what lets the
        // rows be read as int below.
        const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
        // A table from label to output byte: each component starts as kept and the background is
        // cleared, so the last pass needs just one lookup per pixel.
        std::vector<std::uint8_t> keep(static_cast<std::size_t>(count), 255);
        keep[0] = 0;
        for(int i = 1; i < count; ++i) {
            // Both sides of the bounding box must be at most 2: a 2 x 2 speck goes, a 1 x 3 stroke
            // stays.
            if(stats.at<int>(i, cv::CC_STAT_WIDTH) <= 2 && stats.at<int>(i, cv::CC_STAT_HEIGHT) <= 2) {
                keep[static_cast<std::size_t>(i)] = 0;
            }
        }
        cv::Mat cleaned(mask.size(), CV_8UC1);
        for(int y = 0; y < mask.rows; ++y) {
            const int* label = labels.ptr<int>(y);
            std::uint8_t* line = cleaned.ptr<std::uint8_t>(y);
            for(int x = 0; x < mask.cols; ++x) {
                // Labels run from 0 to count - 1, so each one indexes the table within its bounds.
                line[x] = keep[static_cast<std::size_t>(label[x])];
            }
        }
        benchmark::DoNotOptimize(cleaned.data);
    });
}

void MorphologyOurs(benchmark::State& state)
{
    const CPtr<IImage> page = transform(u"Image.MainBinarizer", grayImage(pageDarkness()).Ptr(), nullptr);
    const auto params = BObj::CreateObject<Image::IMorphologicalFilteringParams>(u"Image.MorphologicalFilteringParams");
    // Must match the iteration count that MorphologyPeer passes to OpenCV.
    params->SetRepetitions(4);
    run(state, [&] { benchmark::DoNotOptimize(transform(u"Image.MorphologicalFilter", page.Ptr(), params.Ptr())); });
}

void MorphologyPeer(benchmark::State& state)
{
    const cv::Mat mask = pageMask();
    const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    cv::Mat closed;
    // With 4 iterations OpenCV dilates four times and then erodes four times, which is not four
    // closings in a row. It equals one closing with a 9 x 9 square, so gaps up to 8 pixels wide
    // are filled.
    run(state, [&] { cv::morphologyEx(mask, closed, cv::MORPH_CLOSE, element, cv::Point(-1, -1), 4); });
}

// The GIST working size and its longest filter of the bank.
cv::Mat gistImage()
{
    cv::Mat small;
    // Keeps the page's proportions, as 1240 / 1754 * 256 is about 181. INTER_AREA averages the
    // source pixels under each target pixel, which keeps thin strokes from being skipped at this
    // reduction of nearly seven times.
    cv::resize(pageDarkness(), small, cv::Size(181, 256), 0, 0, cv::INTER_AREA);
    return small;
}

void GaborOurs(benchmark::State& state)
{
    const CPtr<IImage> image = grayImage(gistImage());
    const auto params = BObj::CreateObject<Image::IGaborFilteringParams>(u"Image.GaborFilteringParams");
    // These three values must equal those in GaborPeer's kernels. The orientation is not set here,
    // while the peer passes 0.
    params->SetWavelength(40);
    params->SetSigma(22.5);
    params->SetAspectRatio(0.5);
    run(state, [&] { benchmark::DoNotOptimize(transform(u"Image.GaborFilteringTransformer", image.Ptr(), params.Ptr())); });
}

void GaborPeer(benchmark::State& state)
{
    cv::Mat source;
    gistImage().convertTo(source, CV_64F);
    // Three sigmas along the longer axis of the envelope: the aspect ratio 0.5 stretches 22.5 to
    // 45, and 3 * 45 = 135. The kernel is then 271 x 271, larger than the image, so every pixel
    // draws on replicated border values.
    const int radius = 135;
    const cv::Mat even = cv::getGaborKernel(cv::Size(2 * radius + 1, 2 * radius + 1), 22.5, 0, 40, 0.5, 0, CV_64F);
    // A phase of a quarter turn changes the cosine into a negated sine. The sign doesn't matter,
    // because the amplitude squares both responses.
    const cv::Mat odd = cv::getGaborKernel(cv::Size(2 * radius + 1, 2 * radius + 1), 22.5, 0, 40, 0.5, CV_PI / 2, CV_64F);
    run(state, [&] {
        PeerGaborAmplitude(source, even, odd);
    });
}

// A descriptor's bank: four scales (the longest as above) in four
// orientations, one image filtered by each in turn. The peer builds its
// kernels once, as a program filtering image after image would.
struct CBankFilter {
    double Wavelength;
    double Sigma;
    double Orientation;
};

std::vector<CBankFilter> gistBank()
{
    std::vector<CBankFilter> bank;
    for(const double wavelength : {5.0, 10.0, 20.0, 40.0}) {
        for(int i = 0; i < 4; ++i) {
            // Sigma stays in proportion to the wavelength: 5 gives 2.8125 and 40 gives 22.5, the
            // value of the single-filter workloads. Orientations are 0, 45, 90 and 135 degrees;
            // half a turn would only repeat the first amplitude. The product with CV_PI comes
            // first, so no integer division takes place.
            bank.push_back(CBankFilter{wavelength, wavelength * 0.5625, i * CV_PI / 4});
        }
    }
    return bank;
}

void GaborBankOurs(benchmark::State& state)
{
    const CPtr<IImage> image = grayImage(gistImage());
    std::vector<CPtr<Image::IGaborFilteringParams>> bank;
    for(const CBankFilter& filter : gistBank()) {
        // Each filter has a parameter object of its own, filled before timing, so the loop
        // switches filters without setting anything.
        bank.push_back(BObj::CreateObject<Image::IGaborFilteringParams>(u"Image.GaborFilteringParams"));
        bank.back()->SetWavelength(filter.Wavelength);
        bank.back()->SetSigma(filter.Sigma);
        bank.back()->SetOrientation(filter.Orientation);
        bank.back()->SetAspectRatio(0.5);
    }
    run(state, [&] {
        for(const auto& params : bank) {
            benchmark::DoNotOptimize(transform(u"Image.GaborFilteringTransformer", image.Ptr(), params.Ptr()));
        }
    });
}

void GaborBankPeer(benchmark::State& state)
{
    cv::Mat source;
    gistImage().convertTo(source, CV_64F);
    std::vector<std::pair<cv::Mat, cv::Mat>> kernels;
    for(const CBankFilter& filter : gistBank()) {
        // Three sigmas along the stretched axis again, the factor 2 being 1 / 0.5. Sigma 2.8125
        // gives 16.875, rounded up to 17 and a 35 x 35 kernel; sigma 22.5 gives 135. If the aspect
        // ratio changes, this factor must follow.
        const int radius = static_cast<int>(std::ceil(3 * filter.Sigma * 2));
        const cv::Size size(2 * radius + 1, 2 * radius + 1);
        // Even kernel first, odd second: the loop below unpacks the pairs in this order.
        kernels.emplace_back(cv::getGaborKernel(size, filter.Sigma, filter.Orientation, filter.Wavelength, 0.5, 0, CV_64F),
            cv::getGaborKernel(size, filter.Sigma, filter.Orientation, filter.Wavelength, 0.5, CV_PI / 2, CV_64F));
    }
    run(state, [&] {
        for(const auto& [even, odd] : kernels) {
            PeerGaborAmplitude(source, even, odd);
        }
    });
}

void GradientOurs(benchmark::State& state)
{
    const CPtr<IImage> page = grayImage(pageDarkness());
    run(state, [&] { benchmark::DoNotOptimize(transform(u"Image.GradientMagnitudeCalculator", page.Ptr(), nullptr)); });
}

void GradientPeer(benchmark::State& state)
{
    run(state, [&] {
        cv::Mat dx;
        cv::Mat dy;
        // Float output keeps the sign and the range of the derivatives, which can reach 4 * 255 =
        // 1020 either way.
        cv::Sobel(pageDarkness(), dx, CV_32F, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
        cv::Sobel(pageDarkness(), dy, CV_32F, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
        cv::Mat magnitude;
        cv::magnitude(dx, dy, magnitude);
        cv::Mat result;
        // The 3 x 3 Sobel weights add up to 4 on each side, so 0.25 brings the result back to gray
        // levels: a straight vertical edge of 100 gives 400 and is stored as 100. Larger results
        // saturate at 255.
        magnitude.convertTo(result, CV_8U, 0.25);
    });
}

// Against OpenCV's local histogram equalisation, the peer for evening out light.
void EqualizeOurs(benchmark::State& state)
{
    const CPtr<IImage> page = grayImage(pageDarkness());
    const auto params = BObj::CreateObject<Image::IBrightnessEqualizationParams>(u"Image.BrightnessEqualizationParams");
    run(state, [&] { benchmark::DoNotOptimize(transform(u"Image.BrightnessEqualizationTransformer", page.Ptr(), params.Ptr())); });
}

void EqualizePeer(benchmark::State& state)
{
    // The size is the number of tiles, not their extent in pixels; on this page a tile covers
    // about 155 x 220 pixels. The object is created once and reused by all iterations.
    const cv::Ptr<cv::CLAHE> clahe = cv::createCLAHE(2.0, cv::Size(8, 8));
    // The peer equalises brightness, so the page is inverted back before timing.
    const cv::Mat brightness = 255 - pageDarkness();
    cv::Mat result;
    run(state, [&] { clahe->apply(brightness, result); });
}

void HalveOurs(benchmark::State& state)
{
    const CPtr<IImage> page = grayImage(pageDarkness());
    run(state, [&] { benchmark::DoNotOptimize(transform(u"Image.ScaleDownTwiceTransformer", page.Ptr(), nullptr)); });
}

void HalvePeer(benchmark::State& state)
{
    cv::Mat result;
    // Exactly half of 1240 x 1754, so INTER_AREA averages 2 x 2 blocks. Another page size needs a
    // new target here.
    run(state, [&] { cv::resize(pageDarkness(), result, cv::Size(620, 877), 0, 0, cv::INTER_AREA); });
}

} // namespace

// Registration only records the function; the page is rendered once a workload asks for it. The
// part of each name before the slash is the same for both sides, which pairs their results, and
// the page size in it is plain text to be kept in step with pageDarkness.
BENCHMARK(BinarizeOurs)->Name("MainBinarizer page 1240x1754/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BinarizePeer)->Name("MainBinarizer page 1240x1754/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(GarbageOurs)->Name("GarbageRemoval page 1240x1754/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(GarbagePeer)->Name("GarbageRemoval page 1240x1754/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(MorphologyOurs)->Name("MorphologicalFilter 3x3x4 page 1240x1754/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(MorphologyPeer)->Name("MorphologicalFilter 3x3x4 page 1240x1754/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(GaborOurs)->Name("GaborFiltering wavelength 40 on 181x256/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(GaborPeer)->Name("GaborFiltering wavelength 40 on 181x256/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(GaborBankOurs)->Name("GaborFiltering bank of 16 on 181x256/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(GaborBankPeer)->Name("GaborFiltering bank of 16 on 181x256/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(GradientOurs)->Name("GradientMagnitude page 1240x1754/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(GradientPeer)->Name("GradientMagnitude page 1240x1754/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(EqualizeOurs)->Name("BrightnessEqualization vs CLAHE page 1240x1754/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(EqualizePeer)->Name("BrightnessEqualization vs CLAHE page 1240x1754/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(HalveOurs)->Name("ScaleDownTwice page 1240x1754/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(HalvePeer)->Name("ScaleDownTwice page 1240x1754/peer")->Unit(benchmark::kMillisecond);
