// The image layer's line finder beside OpenCV's line segment detector (the
// same detector without strokes, joining and filters), and the perspective
// removal beside OpenCV's perspective warp, on a drawn 1200 x 900 table page.
#include "support/TestImages.h"
#include "image/ImageServices.h"
#include "image/LineFinder.h"
#include "image/PerspectiveRemoval.h"
#include "brioobj/Factory.h"
#include "OneOpenCVThread.h"
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>
#include <algorithm>

namespace {

// Brightness of a page of ruled cells and slanted rules.
cv::Mat TablePage()
{
    cv::Mat page(900, 1200, CV_8UC1, cv::Scalar(255));
    // Both end values are included, giving 14 horizontal and 10 vertical rules, a table of 9 x 13
    // cells of 120 x 60 pixels.
    for(int y = 60; y <= 840; y += 60) {
        cv::line(page, {60, y}, {1140, y}, cv::Scalar(0), 2);
    }
    for(int x = 60; x <= 1140; x += 120) {
        cv::line(page, {x, 60}, {x, 840}, cv::Scalar(0), 2);
    }
    // Ten rules above the table, each with a slope of its own: all drop 30 pixels, while the run
    // grows by 5 from 60 for the first to 105 for the last. Anti-aliasing gives them soft edges,
    // unlike the table's.
    for(int i = 0; i < 10; ++i) {
        cv::line(page, {100 + 90 * i, 20}, {160 + 95 * i, 50}, cv::Scalar(60), 2, cv::LINE_AA);
    }
    return page;
}

// The image module's gray image (darkness) of OpenCV's brightness.
BObj::CPtr<Image::IImage> GrayImage(const cv::Mat& brightness)
{
    return TestSupport::MakeGrayImage(brightness.cols, brightness.rows,
        [&](int x, int y) { return 255 - brightness.at<BObj::BYTE>(y, x); }, 300);
}

void LineFinderOurs(benchmark::State& state)
{
    const BenchPeers::COneOpenCVThread oneThread;
    const BObj::CPtr<Image::IImage> image = GrayImage(TablePage());
    const BObj::CPtr<Image::ILineFinderNewParams> params =
        BObj::CreateObject<Image::ILineFinderNewParams>(u"Image.LineFinderNewParams");
    const double scale = 1.0;
    // The scale is handed over by address, so the variable is kept alive for the whole function.
    // The value matches the 1.0 given to the peer's detector.
    params->SetScale(&scale);
    // One finder, configured once, serves every iteration; only Find and the reading of the count
    // are timed.
    const BObj::CPtr<Image::ILineFinderNew> finder = BObj::CreateObject<Image::ILineFinderNew>(u"Image.LineFinderNew");
    finder->SetParams(params.Ptr());
    const int mode = Image::LFM_Edges;
    for(auto _ : state) {
        finder->Find(image.Ptr(), &mode, nullptr);
        benchmark::DoNotOptimize(finder->GetLinesCount());
    }
}

void LineFinderPeer(benchmark::State& state)
{
    const BenchPeers::COneOpenCVThread oneThread;
    const BObj::CPtr<Image::IImage> image = GrayImage(TablePage());
    // Scale 1.0 makes the detector work at full resolution instead of its default reduction to
    // 0.8.
    const cv::Ptr<cv::LineSegmentDetector> detector = cv::createLineSegmentDetector(cv::LSD_REFINE_STD, 1.0);
    for(auto _ : state) {
        // The peer reads the same image's lines into a matrix first, as ours does.
        const BObj::CPtr<Image::IGrayImageReader> reader = BObj::CheckedCast<Image::IGrayImageReader>(image->GetReader());
        // The size repeats that of TablePage and also bounds the copying loop, so both must change
        // together.
        cv::Mat brightness(900, 1200, CV_8UC1);
        for(int y = 0; y < brightness.rows; ++y) {
            const BObj::BYTE* line = reader->GetLine(y);
            // Inverts darkness back into brightness: 255 - (255 - v) restores the byte that
            // TablePage drew. The line is used only between GetLine and ReleaseLine.
            std::transform(line, line + brightness.cols, brightness.ptr<BObj::BYTE>(y), [](BObj::BYTE v) {
                return static_cast<BObj::BYTE>(255 - v);
            });
            reader->ReleaseLine(y);
        }
        std::vector<cv::Vec4f> lines;
        detector->detect(brightness, lines);
        benchmark::DoNotOptimize(lines.size());
    }
}

// Corners go clockwise from the top left. PerspectivePeer repeats the same numbers in the same
// order, and an edit to one list needs the same edit in the other.
const Image::CFloatPoint quadrangle[4] = {{130, 90}, {1100, 40}, {1150, 860}, {70, 820}};

void PerspectiveOurs(benchmark::State& state)
{
    const BenchPeers::COneOpenCVThread oneThread;
    const BObj::CPtr<Image::IImage> image = GrayImage(TablePage());
    const BObj::CPtr<Image::IPerspectiveRemovalParams> params =
        BObj::CreateObject<Image::IPerspectiveRemovalParams>(u"Image.PerspectiveRemovalParams");
    params->SetQuadrangle(quadrangle, false);
    params->SetInterpolate(true);
    // The same output size as the peer's, which has it both in its target corners and in the size
    // given to the warp.
    params->SetOutputSize(BObj::CSize(1000, 800));
    const BObj::CPtr<Image::IImageTransformer> transformer =
        BObj::CreateObject<Image::IImageTransformer>(u"Image.PerspectiveRemovalTransformer");
    for(auto _ : state) {
        // Declared inside the loop, so each iteration starts from an empty pointer and the release
        // of the result is timed too.
        BObj::CPtr<Image::IImage> result;
        transformer->Transform(result, image.Ptr(), params.Ptr(), nullptr);
        benchmark::DoNotOptimize(result.Ptr());
    }
}

void PerspectivePeer(benchmark::State& state)
{
    const BenchPeers::COneOpenCVThread oneThread;
    // The peer warps the drawn brightness directly, while ours works on the darkness image.
    const cv::Mat page = TablePage();
    const cv::Point2f from[4] = {{130, 90}, {1100, 40}, {1150, 860}, {70, 820}};
    // Matched with the source corners by index: (130, 90) goes to (0, 0) and (1150, 860) to (1000,
    // 800).
    const cv::Point2f to[4] = {{0, 0}, {1000, 0}, {1000, 800}, {0, 800}};
    for(auto _ : state) {
        // Solved in every iteration, since our transformer too is given just the corners and has
        // to work out the mapping.
        const cv::Mat m = cv::getPerspectiveTransform(from, to);
        cv::Mat result;
        // OpenCV inverts the matrix and looks up a source position for each output pixel, so the
        // result has no holes. The white border value applies to positions outside the page; the
        // quadrangle lies wholly inside it.
        cv::warpPerspective(page, result, m, cv::Size(1000, 800), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
        benchmark::DoNotOptimize(result.data);
    }
}

} // namespace

BENCHMARK(LineFinderOurs)->Name("Line segments 1200x900 table/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(LineFinderPeer)->Name("Line segments 1200x900 table/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(PerspectiveOurs)->Name("Perspective removal 1200x900 to 1000x800/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(PerspectivePeer)->Name("Perspective removal 1200x900 to 1000x800/peer")->Unit(benchmark::kMillisecond);
