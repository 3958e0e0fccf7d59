/*
 * Draws the synthetic pages and photographs that the document tests run on. Pages are built as
 * 8-bit brightness in OpenCV matrices. PhotographDocument warps such a page onto a textured
 * canvas, blurs and grains the result, and has ToImage convert it to the image module's form as
 * the last step. Fixed or passed seeds drive the randomness, so that a test can repeat a picture.
 */
#include "OfficialDocumentImages.h"
#include "TextPageRenderer.h"
#include "TexturedScene.h"
#include "support/TestImages.h"
#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <random>
#include <stdexcept>

namespace LogosTest {

namespace {

constexpr int PageWidth = 900;
constexpr int PageHeight = 640;

// The box must lie within the page, as nothing clips it. Scene coordinates start at the box's own
// corner and are taken at pixel centres, hence the 0.5.
void paintScene(cv::Mat& page, const cv::Rect& box, unsigned seed, int shapes)
{
    const TestSupport::CTexturedScene scene(seed, box.width, box.height, shapes);
    for(int y = 0; y < box.height; ++y) {
        for(int x = 0; x < box.width; ++x) {
            page.at<uchar>(box.y + y, box.x + x) = cv::saturate_cast<uchar>(scene.Brightness(x + 0.5, y + 0.5));
        }
    }
}

} // namespace

cv::Mat RenderDocumentTemplate()
{
    const std::string font = RegionTests::FindPageFont();
    if(font.empty()) {
        throw std::runtime_error("no DejaVu font installed");
    }
    const RegionTests::CTextPage text = RegionTests::RenderTextPage(PageWidth, PageHeight, 22, font);
    // A guilloche-like ground: a light textured scene under the text.
    const TestSupport::CTexturedScene ground(5, PageWidth, PageHeight, 160);
    cv::Mat page(PageHeight, PageWidth, CV_8UC1);
    for(int y = 0; y < PageHeight; ++y) {
        for(int x = 0; x < PageWidth; ++x) {
            // Keeps the ground light: a scene brightness of 0 gives 140 and 255 gives 254.75. The
            // minimum below lets dark ink win over it.
            const double light = 140 + 0.45 * ground.Brightness(x + 0.5, y + 0.5);
            const int ink = text.Pixels[static_cast<std::size_t>(y) * PageWidth + x];
            page.at<uchar>(y, x) = cv::saturate_cast<uchar>(std::min<double>(light, ink));
        }
    }
    // Painted after the text, so that both blocks cover whatever text lies under them.
    paintScene(page, cv::Rect(610, 60, 240, 300), 7, 40);
    paintScene(page, cv::Rect(60, 440, 200, 150), 11, 25);
    cv::rectangle(page, cv::Rect(20, 20, PageWidth - 40, PageHeight - 40), cv::Scalar(30), 4);
    return page;
}

cv::Mat RenderUnrelatedPage()
{
    cv::Mat page(PageHeight, PageWidth, CV_8UC1, cv::Scalar(235));
    paintScene(page, cv::Rect(0, 0, PageWidth, PageHeight), 1234, 120);
    return page;
}

CDocumentPhoto PhotographDocument(const cv::Mat& page, const std::array<cv::Point2d, 4>& corners, cv::Size canvas,
    double blurSigma, double noise, unsigned seed)
{
    // The same order as CDocumentPhoto::Corners; another order would turn or mirror the page.
    const cv::Point2f from[4] = {{0, 0}, {static_cast<float>(page.cols), 0},
        {static_cast<float>(page.cols), static_cast<float>(page.rows)}, {0, static_cast<float>(page.rows)}};
    cv::Point2f to[4];
    for(int i = 0; i < 4; ++i) {
        to[i] = cv::Point2f(static_cast<float>(corners[static_cast<std::size_t>(i)].x),
            static_cast<float>(corners[static_cast<std::size_t>(i)].y));
    }
    const cv::Mat transform = cv::getPerspectiveTransform(from, to);
    cv::Mat photo(canvas, CV_8UC1);
    paintScene(photo, cv::Rect(0, 0, canvas.width, canvas.height), seed + 100, 60);
    cv::Mat warped;
    cv::Mat mask;
    cv::warpPerspective(page, warped, transform, canvas, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    // The mask is 0 outside the page, so the black border of the warp does not overwrite the
    // background. Nearest-neighbour sampling keeps it at 0 or 255.
    cv::warpPerspective(cv::Mat(page.size(), CV_8UC1, cv::Scalar(255)), mask, transform, canvas, cv::INTER_NEAREST);
    warped.copyTo(photo, mask);
    if(blurSigma > 0) {
        // With a zero kernel size OpenCV derives the kernel from sigma, which must then be
        // positive.
        cv::GaussianBlur(photo, photo, cv::Size(0, 0), blurSigma);
    }
    std::mt19937 random(seed);
    // The grain is added after the blur, which would otherwise smooth it. std::normal_distribution
    // needs a deviation above 0.
    std::normal_distribution<double> grain(0.0, noise);
    for(int y = 0; y < photo.rows; ++y) {
        for(int x = 0; x < photo.cols; ++x) {
            photo.at<uchar>(y, x) = cv::saturate_cast<uchar>(photo.at<uchar>(y, x) + grain(random));
        }
    }
    return CDocumentPhoto{ToImage(photo), corners};
}

BObj::CPtr<Image::IImage> ToImage(const cv::Mat& brightness)
{
    return TestSupport::MakeGrayImage(
        brightness.cols, brightness.rows, [&brightness](int x, int y) { return 255 - brightness.at<uchar>(y, x); });
}

} // namespace LogosTest
