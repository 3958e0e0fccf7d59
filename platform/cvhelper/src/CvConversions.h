// The helper's records as OpenCV values, and the checks on what callers pass.
#pragma once
#include "cvhelper/Records.h"
#include <opencv2/core.hpp>
#include <vector>

namespace cvHelper::Detail {

// Throws std::invalid_argument with the message unless the condition holds.
void Require(bool condition, const char* message);

// The record's pixels as a one-channel matrix over the caller's bytes.
cv::Mat WrapGrayImage(const CGrayImage* image);

CKeyPoint ToRecord(const cv::KeyPoint& point);
cv::KeyPoint FromRecord(const CKeyPoint& point);
// Null points with count 0 give an empty list.
std::vector<cv::KeyPoint> FromRecords(const CKeyPoint* points, int count);

// Throws std::out_of_range unless 0 <= index < count.
void RequireIndex(int index, std::size_t count);

// A new object for a create export: null when it cannot be made.
template<class TObject>
TObject* NewObject() noexcept
{
    try {
        return new TObject;
    } catch(...) {
        return nullptr;
    }
}

} // namespace cvHelper::Detail
