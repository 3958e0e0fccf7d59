// The 800 x 640 textured gray image the feature benchmarks run on, its
// brightness for OpenCV (the image module keeps darkness), and a guard that
// runs OpenCV on one thread for the duration of a workload.
#pragma once
#include "OneOpenCVThread.h"
#include "TexturedScene.h"
#include "toolset/ImageAccess.h"
#include <opencv2/core.hpp>

namespace FeatureScene {

constexpr int Width = 800;
constexpr int Height = 640;

inline const BObj::CPtr<Image::IImage>& SceneImage()
{
    static const BObj::CPtr<Image::IImage> image = [] {
        const TestSupport::CTexturedScene scene(21, Width, Height, 900);
        return TestSupport::RenderScene(scene, Width, Height, [](double x, double y) {
            return TestSupport::CScenePoint{x, y};
        });
    }();
    return image;
}

// The image's brightness (the image module keeps darkness) for OpenCV.
inline cv::Mat BrightnessOf(Image::IImage* image)
{
    const BObj::CPtr<Image::IGrayImageReader> reader = Image::GetGrayImageReader(image);
    const BObj::CPtr<Image::IImageInfo> info = image->GetInfo();
    cv::Mat brightness(info->GetHeight(), info->GetWidth(), CV_8U);
    for(int y = 0; y < brightness.rows; ++y) {
        const BObj::BYTE* row = reader->GetLine(y);
        for(int x = 0; x < brightness.cols; ++x) {
            brightness.at<BObj::BYTE>(y, x) = static_cast<BObj::BYTE>(255 - row[x]);
        }
        reader->ReleaseLine(y);
    }
    return brightness;
}

inline cv::Mat Brightness()
{
    return BrightnessOf(SceneImage().Ptr());
}

using COneThread = BenchPeers::COneOpenCVThread;

} // namespace FeatureScene
