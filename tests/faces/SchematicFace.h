// A schematic frontal face drawn with OpenCV in brightness, which the real
// frontal face cascade takes for a face: a light oval, dark eyes under dark
// brows, a shaded nose and a dark mouth.
#pragma once
#include <opencv2/imgproc.hpp>

namespace TestSupport {

// A face of width `size` centred at (cx, cy); the oval is 1.2 x size tall.
inline void DrawSchematicFace(cv::Mat& brightness, int cx, int cy, int size)
{
    const auto part = [size](int percent) { return size * percent / 100; };
    cv::ellipse(brightness, {cx, cy}, {size / 2, part(60)}, 0, 0, 360, cv::Scalar(190), cv::FILLED);
    for(const int side : {-1, 1}) {
        const int ex = cx + side * part(22);
        const int ey = cy - part(12);
        cv::ellipse(brightness, {ex, ey}, {part(11), part(6)}, 0, 0, 360, cv::Scalar(40), cv::FILLED);
        cv::rectangle(brightness, {ex - part(14), ey - part(14)}, {ex + part(14), ey - part(10)}, cv::Scalar(60),
                      cv::FILLED);
    }
    cv::ellipse(brightness, {cx, cy + part(12)}, {part(5), part(8)}, 0, 0, 360, cv::Scalar(150), cv::FILLED);
    cv::ellipse(brightness, {cx, cy + part(30)}, {part(17), part(5)}, 0, 0, 360, cv::Scalar(70), cv::FILLED);
}

} // namespace TestSupport
