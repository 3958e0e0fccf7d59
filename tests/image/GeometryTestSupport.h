// Drawn test scenes of the geometry tests: OpenCV matrices of brightness
// turned into the module's images.
#pragma once
#include "ImageTestSupport.h"
#include <opencv2/core.hpp>

namespace ImageTest {

// A gray image (darkness) from a brightness matrix (CV_8UC1).
inline CPtr<Image::IImage> GrayFromBrightness(const cv::Mat& brightness)
{
    const cv::Mat darkness = 255 - brightness;
    std::vector<BYTE> bytes(darkness.begin<BYTE>(), darkness.end<BYTE>());
    return MakePixelImage(Image::IK_Gray, darkness.cols, darkness.rows, bytes);
}

// A colour image from a blue, green, red matrix (CV_8UC3).
inline CPtr<Image::IImage> ColorFromMat(const cv::Mat& bgr)
{
    const cv::Mat continuous = bgr.clone();
    std::vector<BYTE> bytes(continuous.data, continuous.data + continuous.total() * 3);
    return MakePixelImage(Image::IK_Color, bgr.cols, bgr.rows, bytes);
}

// The brightness of a gray or colour image (colour by the mean of the channels).
inline cv::Mat BrightnessOf(Image::IImage& image)
{
    const CPtr<Image::IImageInfo> info = image.GetInfo();
    const int w = info->GetWidth();
    const int h = info->GetHeight();
    const std::vector<BYTE> bytes = PixelsOf(image);
    cv::Mat result(h, w, CV_8UC1);
    for(int i = 0; i < w * h; ++i) {
        result.data[i] = image.GetKind() == Image::IK_Color
            ? static_cast<BYTE>((bytes[3 * i] + bytes[3 * i + 1] + bytes[3 * i + 2]) / 3)
            : static_cast<BYTE>(255 - bytes[i]);
    }
    return result;
}

} // namespace ImageTest
