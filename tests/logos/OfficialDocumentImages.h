// Official documents for the finder and pattern builder tests: a template
// (a DejaVu text page over a light textured ground, with a textured photo
// block and an emblem, in a frame)
// and photographed copies of it: projective warps onto a noisy background,
// blurred and noised, with the true corners of the page.
#pragma once
#include "image/Image.h"
#include "brioobj/Ptr.h"
#include <array>
#include <opencv2/core.hpp>

namespace LogosTest {

struct CDocumentPhoto {
    BObj::CPtr<Image::IImage> Image;
    // Where the template's corners (0, 0), (w, 0), (w, h), (0, h) lie.
    std::array<cv::Point2d, 4> Corners;
};

// The template's brightness, 900 x 640 pixels.
cv::Mat RenderDocumentTemplate();
// Another page of the same size without the template's content.
cv::Mat RenderUnrelatedPage();

// The page warped so that its corners land on `corners` in a canvas of the
// size, over a textured background, blurred by sigma and with Gaussian noise
// of the deviation (seeded).
CDocumentPhoto PhotographDocument(const cv::Mat& page, const std::array<cv::Point2d, 4>& corners, cv::Size canvas,
    double blurSigma, double noise, unsigned seed);

// A gray image of the image module (which holds darkness) of the brightness.
BObj::CPtr<Image::IImage> ToImage(const cv::Mat& brightness);

} // namespace LogosTest
