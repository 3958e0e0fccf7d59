// The SURF algorithm over an integral image: box-filter approximations of
// the Hessian determinant over octaves and scales, 3 x 3 x 3 maxima with
// sub-pixel and sub-scale interpolation, the dominant orientation of Haar
// responses in a sliding 60-degree window, and the 64-value descriptor.
#pragma once
#include <opencv2/core.hpp>
#include <algorithm>
#include <vector>

namespace Image::Detail::Surf {

constexpr int DescriptorLength = 64;
// The descriptor window is 20 scales wide; a point's size is its filter side
// L, whose scale is 1.2 L / 9. So the window's half-side over half the size
// is 10 * 1.2 / 9 * 2.
constexpr double SupportRadiusFactor = 24.0 / 9.0;

struct CDetectionSettings {
    int OctavesCount = 4;
    int OctaveLayersCount = 2;
    double Threshold = 0.004;
    // The threshold is a fraction of the image's largest response, and so
    // are the reported responses.
    bool RelativeThreshold = false;
};

// A detected point: position in pixels, filter side, octave and response.
struct CDetectedPoint {
    double X = 0;
    double Y = 0;
    double FilterSide = 0;
    int Octave = 0;
    double Response = 0;
};

// The integral image of the brightness (255 - darkness) / 255.
class CIntegralImage {
public:
    explicit CIntegralImage(const cv::Mat& darkness);
    int Width() const { return width; }
    int Height() const { return height; }
    // The sum over rows [top, top + rows) and columns [left, left + cols),
    // clipped to the image.
    double Box(int top, int left, int rows, int cols) const
    {
        const int y0 = std::clamp(top, 0, height);
        const int x0 = std::clamp(left, 0, width);
        const int y1 = std::clamp(top + rows, 0, height);
        const int x1 = std::clamp(left + cols, 0, width);
        return y1 <= y0 || x1 <= x0 ? 0.0 : InnerBox(y0, x0, y1, x1);
    }
    // The sum over rows [y0, y1) and columns [x0, x1), which lie inside the image.
    double InnerBox(int y0, int x0, int y1, int x1) const
    {
        const std::size_t stride = static_cast<std::size_t>(width) + 1;
        return sums[y1 * stride + x1] - sums[y0 * stride + x1] - sums[y1 * stride + x0] + sums[y0 * stride + x0];
    }

private:
    int width = 0;
    int height = 0;
    std::vector<double> sums; // (width + 1) x (height + 1), row by row
};

// The points of the strongest responses first.
std::vector<CDetectedPoint> DetectPoints(const CIntegralImage& image, const CDetectionSettings& settings);
// The scale of a filter side.
inline double ScaleOf(double filterSide) { return 1.2 * filterSide / 9.0; }
// The dominant orientation in radians, in [0, 2 pi).
double DominantOrientation(const CIntegralImage& image, double x, double y, double scale);
// The unit-length descriptor of the window turned by the angle.
void Describe(const CIntegralImage& image, double x, double y, double scale, double angle,
    float descriptor[DescriptorLength]);

} // namespace Image::Detail::Surf
