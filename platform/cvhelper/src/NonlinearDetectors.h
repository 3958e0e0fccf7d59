// The state the AKAZE and KAZE detectors share: the kept image, the points
// of the last detection with their descriptors, and the selected indices.
#pragma once
#include "cvhelper/Interfaces.h"
#include <opencv2/features2d.hpp>
#include <vector>

namespace cvHelper::Detail {

constexpr int AkazeBinaryBytes = 61; // 486 bits
constexpr int FloatValues = 64;

class CNonlinearPoints {
public:
    void SetImage(const CGrayImage* record, cv::Ptr<cv::Feature2D> newDetector);
    void Detect();
    int Count() const { return static_cast<int>(points.size()); }
    void GetPoint(CKeyPoint* point, int index) const;
    void SelectPoints(const int* indices, int count);
    int DescribedCount() const { return static_cast<int>(selected.size()); }
    void GetBinary(int i, int* index, CKeyPoint* point, unsigned char* bits) const;
    void GetFloats(int i, int* index, CKeyPoint* point, float* values) const;

private:
    cv::Mat image;
    cv::Ptr<cv::Feature2D> detector;
    std::vector<cv::KeyPoint> points;
    cv::Mat descriptors;
    std::vector<int> selected;

    // Described point i (its angle in radians) and the bytes of its row,
    // which must be of the type and byte length.
    const unsigned char* Described(int i, int* index, CKeyPoint* point, int type, int bytes) const;
};

} // namespace cvHelper::Detail
