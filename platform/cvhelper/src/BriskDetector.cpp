// BRISK: every point found, the describable ones with their descriptors
// (made once in Detect and reused when the same points are described on the
// same image, or left to the description of the points a caller picks).
//
// OpenCV's detector holds its sampling pattern at every scale and rotation
// (about 45 MB) and builds it when made. One detector with the default
// pattern serves every object of the process for what needs the pattern:
// the border test of the points and their descriptions; those only read it,
// so any number of threads use it at once. Each object finds its points with
// a detector of its own whose pattern is a single point: the same points
// (the search does not use the pattern) with a border test that keeps at
// least those the default pattern keeps; describing them with the shared one
// then drops the others and orients the rest, as OpenCV's detection with the
// default pattern does. The pattern is built on a thread of its own from the
// moment the first object is made, while the objects find their first
// points.
#include "CvConversions.h"
#include "cvhelper/Exports.h"
#include <opencv2/features2d.hpp>
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <future>
#include <vector>

namespace cvHelper::Detail {

namespace {

constexpr int BriskBytes = 64;

// The process's detector with the default pattern, started when first
// asked for (the language makes that thread-safe; where no thread can be
// started it is built by its first user) and never changed after. It is
// built in the default floating-point environment, whatever its starter's.
const std::shared_future<cv::Ptr<cv::BRISK>>& StartSharedPattern()
{
    static const std::shared_future<cv::Ptr<cv::BRISK>> shared =
        std::async(std::launch::async | std::launch::deferred, [] {
            std::fenv_t caller;
            std::fegetenv(&caller);
            std::fesetenv(FE_DFL_ENV);
            cv::Ptr<cv::BRISK> made;
            try {
                made = cv::BRISK::create();
            } catch(...) {
                std::fesetenv(&caller);
                throw;
            }
            std::fesetenv(&caller);
            return made;
        }).share();
    return shared;
}

// A build that failed (out of memory) is tried again by each later user
// until one succeeds.
cv::BRISK& SharedPattern()
{
    try {
        return *StartSharedPattern().get();
    } catch(...) {
        static const cv::Ptr<cv::BRISK> retried = cv::BRISK::create();
        return *retried;
    }
}

// A detector whose pattern is one point at the centre: a few kilobytes a
// scale instead of the default's rings.
cv::Ptr<cv::BRISK> NewPointFinder(int threshold, int octaves)
{
    return cv::BRISK::create(threshold, octaves, std::vector<float>{0.0f}, std::vector<int>{1});
}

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
        filteredDescribed = false;
        described.clear();
        descriptors.release();
    }

    void Detect(int threshold, int octaves) override { detect(threshold, octaves, true); }
    void DetectWithoutDescriptors(int threshold, int octaves) override { detect(threshold, octaves, false); }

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
        if(filteredDescribed && !filtered.empty() && SameSites(given, filtered)) {
            described = filtered;
            descriptors = filteredDescriptors;
            return;
        }
        cv::Mat rows;
        if(!given.empty()) {
            SharedPattern().compute(image, given, rows);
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
        SharedPattern().compute(image, given, rows);
        std::transform(given.begin(), given.end(), output, ToRecord);
        return static_cast<int>(given.size());
    }

private:
    cv::Mat image;
    cv::Ptr<cv::BRISK> finder;
    std::vector<cv::KeyPoint> found;
    std::vector<cv::KeyPoint> filtered;
    cv::Mat filteredDescriptors;
    // Whether `filteredDescriptors` holds the descriptors of `filtered`.
    bool filteredDescribed = false;
    std::vector<cv::KeyPoint> described;
    cv::Mat descriptors;

    void RequireImage() const { Require(!image.empty(), "cvHelper: BRISK has no image"); }

    void detect(int threshold, int octaves, bool describe)
    {
        RequireImage();
        Require(threshold >= 1 && octaves >= 0, "cvHelper: BRISK needs a threshold of 1 or more");
        Configure(threshold, octaves);
        found.clear();
        filtered.clear();
        filteredDescriptors.release();
        filteredDescribed = false;
        if(!IsLargeEnough(image, octaves)) {
            return;
        }
        std::vector<cv::KeyPoint> points;
        finder->detect(image, points);
        // The default pattern drops the points too near the border for it
        // and orients the rest, as OpenCV's detection with it does;
        // describing them all as well costs about as much again.
        cv::Mat rows;
        if(describe) {
            SharedPattern().compute(image, points, rows);
        } else {
            SharedPattern().detectAndCompute(image, cv::noArray(), points, cv::noArray(), true);
        }
        found = points;
        filtered = std::move(points);
        filteredDescriptors = rows;
        filteredDescribed = describe;
    }

    // One point finder for the object's life, its settings changed as
    // asked.
    void Configure(int threshold, int octaves)
    {
        if(finder != nullptr) {
            finder->setThreshold(threshold);
            finder->setOctaves(octaves);
            if(finder->getThreshold() == threshold && finder->getOctaves() == octaves) {
                return;
            }
        }
        finder = NewPointFinder(threshold, octaves);
    }
};

} // namespace

} // namespace cvHelper::Detail

using namespace cvHelper;

IBRISKFeaturePointsDetector* CreateBRISKFeaturePointsDetector()
{
    try {
        Detail::StartSharedPattern();
    } catch(...) {
        // Built by its first user instead.
    }
    return Detail::NewObject<Detail::CBRISKFeaturePointsDetector>();
}
void ReleaseBRISKFeaturePointsDetector(IBRISKFeaturePointsDetector* object)
{
    delete static_cast<Detail::CBRISKFeaturePointsDetector*>(object);
}
