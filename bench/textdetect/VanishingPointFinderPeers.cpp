// The vanishing point finder beside the estimate a user would write with
// OpenCV alone, on the same photographed page (1600 x 1200, lines of text
// converging to the right): ours reduces the page, finds segments with the
// image module's line finder and runs its vanishing-point search over them
// and the text lines' quadrangles; the peer reduces the page alike, finds
// segments with Canny edges and the probabilistic Hough transform and takes
// the least-squares crossing of the near-horizontal ones.
#include "textdetect/VanishingPointFinder.h"
#include "support/TestImages.h"
#include "image/ImageServices.h"
#include "brioobj/Factory.h"
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>
#include <cmath>
#include <vector>

namespace {

constexpr int PageWidth = 1600;
constexpr int PageHeight = 1200;

struct CPhoto {
    cv::Mat Brightness;
    BObj::CArray<Image::CSegLinksDetectedLine> Lines;
};

CPhoto MakePhoto()
{
    cv::Mat flat(PageHeight, PageWidth, CV_8UC1, cv::Scalar(240));
    std::vector<cv::Rect> boxes;
    for(int y = 120; y + 40 < PageHeight - 80; y += 56) {
        cv::putText(flat, "the quick brown fox jumps over the lazy dog 0123", {100, y}, cv::FONT_HERSHEY_SIMPLEX, 1.4,
                    cv::Scalar(30), 3, cv::LINE_AA);
        boxes.emplace_back(100, y - 34, 1280, 44);
    }
    const std::vector<cv::Point2f> from{{0, 0}, {PageWidth, 0}, {PageWidth, PageHeight}, {0, PageHeight}};
    const std::vector<cv::Point2f> to{{60, 40}, {1540, 170}, {1540, 1030}, {60, 1160}};
    const cv::Mat homography = cv::getPerspectiveTransform(from, to);
    CPhoto photo;
    cv::warpPerspective(flat, photo.Brightness, homography, flat.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                        cv::Scalar(240));
    for(const cv::Rect& box : boxes) {
        const std::vector<cv::Point2d> corners{{double(box.x), double(box.y)},
                                               {double(box.x + box.width), double(box.y)},
                                               {double(box.x + box.width), double(box.y + box.height)},
                                               {double(box.x), double(box.y + box.height)}};
        std::vector<cv::Point2d> moved;
        cv::perspectiveTransform(corners, moved, homography);
        Image::CSegLinksDetectedLine line;
        for(std::size_t i = 0; i < 4; ++i) {
            line.Quadrangle[i] = CFPoint(moved[i].x, moved[i].y);
        }
        photo.Lines.Add(line);
    }
    return photo;
}

// The image module's gray image (darkness) of OpenCV's brightness.
BObj::CPtr<Image::IImage> DarknessImage(const cv::Mat& brightness)
{
    return TestSupport::MakeGrayImage(brightness.cols, brightness.rows,
        [&](int x, int y) { return 255 - brightness.at<std::uint8_t>(y, x); }, 300);
}

void Ours(benchmark::State& state)
{
    const CPhoto photo = MakePhoto();
    const BObj::CPtr<Image::IImage> image = DarknessImage(photo.Brightness);
    const BObj::CPtr<Image::IVanishPointFinder> finder =
        BObj::CreateObject<Image::IVanishPointFinder>(Image::VanishPointFinderClassName);
    for(auto _ : state) {
        const Image::CVanishPoints points = finder->FindVanishPoints(image.Ptr(), photo.Lines, 0);
        benchmark::DoNotOptimize(points.HorizontalPoint.x);
    }
}

// The point nearest to all near-horizontal segments' lines, weighted by length.
cv::Point2d LeastSquaresCrossing(const std::vector<cv::Vec4i>& segments, double scale)
{
    cv::Matx22d normal = cv::Matx22d::zeros();
    cv::Vec2d right(0, 0);
    for(const cv::Vec4i& s : segments) {
        const double dx = s[2] - s[0];
        const double dy = s[3] - s[1];
        const double length = std::hypot(dx, dy);
        if(length < 1 || std::fabs(dy) > std::fabs(dx)) {
            continue;
        }
        const cv::Vec2d n(-dy / length, dx / length);
        const double c = n[0] * s[0] + n[1] * s[1];
        normal += length * cv::Matx22d(n[0] * n[0], n[0] * n[1], n[0] * n[1], n[1] * n[1]);
        right += length * c * n;
    }
    cv::Vec2d point;
    cv::solve(normal, right, point, cv::DECOMP_SVD);
    return {point[0] * scale, point[1] * scale};
}

void Peer(benchmark::State& state)
{
    const CPhoto photo = MakePhoto();
    for(auto _ : state) {
        const double scale = static_cast<double>(PageWidth) / 500;
        cv::Mat reduced;
        cv::resize(photo.Brightness, reduced, cv::Size(500, 375), 0, 0, cv::INTER_AREA);
        cv::GaussianBlur(reduced, reduced, cv::Size(0, 0), 1.0);
        cv::Mat edges;
        cv::Canny(reduced, edges, 40, 120);
        std::vector<cv::Vec4i> segments;
        cv::HoughLinesP(edges, segments, 1, CV_PI / 360, 30, 15, 2);
        benchmark::DoNotOptimize(LeastSquaresCrossing(segments, scale).x);
    }
}

BENCHMARK(Ours)->Name("vanishing_points_1600x1200/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Peer)->Name("vanishing_points_1600x1200/peer")->Unit(benchmark::kMillisecond);

} // namespace
