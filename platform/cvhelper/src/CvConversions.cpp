/*
 * Checks callers' records before they become OpenCV values; a failed check throws, so no
 * half-converted result is returned.
 */
#include "CvConversions.h"
#include <stdexcept>

namespace cvHelper::Detail {

void Require(bool condition, const char* message)
{
    if(!condition) {
        throw std::invalid_argument(message);
    }
}

cv::Mat WrapGrayImage(const CGrayImage* image)
{
    Require(image != nullptr && image->data != nullptr && image->width > 0 && image->height > 0,
            "cvHelper: a gray image needs data and a positive size");
    // No stride is given, so rows must lie width bytes apart without padding, and the pixels must
    // outlive the matrix unless it is cloned.
    return cv::Mat(image->height, image->width, CV_8UC1, image->data);
}

CKeyPoint ToRecord(const cv::KeyPoint& point)
{
    return CKeyPoint{point.pt.x, point.pt.y, point.size, point.angle, point.response, point.octave};
}

cv::KeyPoint FromRecord(const CKeyPoint& point)
{
    // The record has no class_id, so a round trip resets it to -1.
    return cv::KeyPoint(point.x, point.y, point.size, point.angle, point.response, point.octave);
}

std::vector<cv::KeyPoint> FromRecords(const CKeyPoint* points, int count)
{
    // Runs before the reserve, where a negative count would cast to a huge size.
    Require(count >= 0 && (count == 0 || points != nullptr), "cvHelper: a point list needs its points");
    std::vector<cv::KeyPoint> result;
    result.reserve(static_cast<std::size_t>(count));
    for(int i = 0; i < count; ++i) {
        result.push_back(FromRecord(points[i]));
    }
    return result;
}

void RequireIndex(int index, std::size_t count)
{
    if(index < 0 || static_cast<std::size_t>(index) >= count) {
        throw std::out_of_range("cvHelper: index out of range");
    }
}

} // namespace cvHelper::Detail
