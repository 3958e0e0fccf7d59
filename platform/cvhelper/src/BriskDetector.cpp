// BRISK: every point found, the describable ones with their descriptors
// (made once in Detect and reused when the same points are described on the
// same image).
#include "CvConversions.h"
#include "cvhelper/Exports.h"
#include <opencv2/features2d.hpp>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace cvHelper::Detail {

namespace {

constexpr int BriskBytes = 64;

bool SameSites(const std::vector<cv::KeyPoint>& a, const std::vector<cv::KeyPoint>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const cv::KeyPoint& p, const cv::KeyPoint& q) {
        return p.pt == q.pt && p.size == q.size && p.octave == q.octave;
    });
}

// The pyramid's smallest layer is the image shrunk 1.5 · 2^(octaves - 1)
// times; below one pixel (and below 3 pixels a side at all) the detector
// cannot run, and such an image has no points.
bool IsLargeEnough(const cv::Mat& image, int octaves)
{
    const double side = std::min(image.rows, image.cols);
    return side >= 3 && (octaves < 1 || side >= 1.5 * std::ldexp(1.0, octaves - 1));
}

class CBRISKFeaturePointsDetector : public IBRISKFeaturePointsDetector {
public:
    ~CBRISKFeaturePointsDetector() override = default;

    // The helper keeps a copy; the same pixels again keep the detection and
    // the descriptions made on them.
    void SetImage(const CGrayImage* record) override
    {
        const cv::Mat given = WrapGrayImage(record);
        if(image.size() == given.size() && std::memcmp(image.data, given.data, image.total()) == 0) {
            return;
        }
        image = given.clone();
        found.clear();
        filtered.clear();
        filteredDescriptors.release();
        described.clear();
        descriptors.release();
    }

    void Detect(int threshold, int octaves) override
    {
        RequireImage();
        Require(threshold >= 1 && octaves >= 0, "cvHelper: BRISK needs a threshold of 1 or more");
        Configure(threshold, octaves);
        std::vector<cv::KeyPoint> points;
        if(!IsLargeEnough(image, octaves)) {
            found.clear();
            filtered.clear();
            filteredDescriptors.release();
            return;
        }
        brisk->detect(image, points);
        std::vector<cv::KeyPoint> describable = points;
        cv::Mat rows;
        brisk->compute(image, describable, rows);
        found = std::move(points);
        filtered = std::move(describable);
        filteredDescriptors = rows;
    }

    int GetPointsCount() const override { return static_cast<int>(found.size()); }
    void GetPoint(CKeyPoint* point, int index) const override
    {
        RequireIndex(index, found.size());
        *point = ToRecord(found[static_cast<std::size_t>(index)]);
    }
    int GetFilteredPointsCount() const override { return static_cast<int>(filtered.size()); }
    void GetFilteredPoint(CKeyPoint* point, int index) const override
    {
        RequireIndex(index, filtered.size());
        *point = ToRecord(filtered[static_cast<std::size_t>(index)]);
    }

    void Describe(const CKeyPoint* points, int count) override
    {
        RequireImage();
        std::vector<cv::KeyPoint> given = FromRecords(points, count);
        if(!filtered.empty() && SameSites(given, filtered)) {
            described = filtered;
            descriptors = filteredDescriptors;
            return;
        }
        cv::Mat rows;
        if(!given.empty()) {
            Describer().compute(image, given, rows);
        }
        described = std::move(given);
        descriptors = rows;
    }

    int GetDescribedPointsCount() const override { return static_cast<int>(described.size()); }
    void GetDescribedPoint(int i, CKeyPoint* point, unsigned char* descriptor64) const override
    {
        RequireIndex(i, described.size());
        *point = ToRecord(described[static_cast<std::size_t>(i)]);
        std::memcpy(descriptor64, descriptors.ptr<unsigned char>(i), BriskBytes);
    }

    int FilterPoints(const CKeyPoint* points, int count, CKeyPoint* output) override
    {
        RequireImage();
        std::vector<cv::KeyPoint> given = FromRecords(points, count);
        Require(count == 0 || output != nullptr, "cvHelper: FilterPoints needs room for its output");
        if(given.empty()) {
            return 0;
        }
        cv::Mat rows;
        Describer().compute(image, given, rows);
        std::transform(given.begin(), given.end(), output, ToRecord);
        return static_cast<int>(given.size());
    }

private:
    cv::Mat image;
    cv::Ptr<cv::BRISK> brisk;
    std::vector<cv::KeyPoint> found;
    std::vector<cv::KeyPoint> filtered;
    cv::Mat filteredDescriptors;
    std::vector<cv::KeyPoint> described;
    cv::Mat descriptors;

    void RequireImage() const { Require(!image.empty(), "cvHelper: BRISK has no image"); }

    // One detector for the object's life: making one builds its sampling
    // pattern, which costs as much as a detection.
    void Configure(int threshold, int octaves)
    {
        if(brisk != nullptr) {
            brisk->setThreshold(threshold);
            brisk->setOctaves(octaves);
            if(brisk->getThreshold() == threshold && brisk->getOctaves() == octaves) {
                return;
            }
        }
        brisk = cv::BRISK::create(threshold, octaves);
    }

    // The detector of the last detection, or the default one: the pattern
    // that describes does not depend on the detection's settings.
    cv::BRISK& Describer()
    {
        if(brisk == nullptr) {
            brisk = cv::BRISK::create();
        }
        return *brisk;
    }
};

} // namespace

} // namespace cvHelper::Detail

using namespace cvHelper;

IBRISKFeaturePointsDetector* CreateBRISKFeaturePointsDetector()
{
    return Detail::NewObject<Detail::CBRISKFeaturePointsDetector>();
}
void ReleaseBRISKFeaturePointsDetector(IBRISKFeaturePointsDetector* object)
{
    delete static_cast<Detail::CBRISKFeaturePointsDetector*>(object);
}
