// ORB and SIFT: detection and description are separate calls, each with a
// detector made for it.
#include "CvConversions.h"
#include "cvhelper/Exports.h"
#include <opencv2/features2d.hpp>
#include <cstring>

namespace cvHelper::Detail {

namespace {

constexpr int OrbBytes = 32;
constexpr int SiftFloats = 128;

// The kept image, the detected points and the described points with their
// descriptor rows.
class CPointLists {
public:
    void SetImage(const CGrayImage* record)
    {
        image = WrapGrayImage(record);
        detected.clear();
        described.clear();
        descriptors.release();
    }

    void Detect(cv::Feature2D& detector)
    {
        RequireImage();
        std::vector<cv::KeyPoint> points;
        detector.detect(image, points);
        detected = std::move(points);
    }

    void Describe(cv::Feature2D& describer, const CKeyPoint* points, int count)
    {
        RequireImage();
        std::vector<cv::KeyPoint> given = FromRecords(points, count);
        cv::Mat rows;
        if(!given.empty()) {
            describer.compute(image, given, rows);
        }
        described = std::move(given);
        descriptors = rows;
    }

    int DetectedCount() const { return static_cast<int>(detected.size()); }
    void GetDetected(CKeyPoint* point, int index) const
    {
        RequireIndex(index, detected.size());
        *point = ToRecord(detected[static_cast<std::size_t>(index)]);
    }
    int DescribedCount() const { return static_cast<int>(described.size()); }
    void GetDescribed(int i, CKeyPoint* point, void* descriptor, std::size_t bytes) const
    {
        RequireIndex(i, described.size());
        Require(descriptors.cols * descriptors.elemSize() == bytes, "cvHelper: unexpected descriptor length");
        *point = ToRecord(described[static_cast<std::size_t>(i)]);
        std::memcpy(descriptor, descriptors.ptr(i), bytes);
    }

private:
    cv::Mat image;
    std::vector<cv::KeyPoint> detected;
    std::vector<cv::KeyPoint> described;
    cv::Mat descriptors;

    void RequireImage() const { Require(!image.empty(), "cvHelper: no image was set"); }
};

class CORBFeaturePointsExtractor : public IORBFeaturePointsExtractor {
public:
    ~CORBFeaturePointsExtractor() override = default;

    void SetImage(const CGrayImage* image) override { lists.SetImage(image); }
    void Detect(const CORBDetectionParams* params) override
    {
        Require(params != nullptr && params->maxPoints > 0 && params->scaleFactor > 0 && params->levels > 0 &&
                    params->edgeThreshold > 0,
                "cvHelper: ORB detection parameters out of range");
        const auto score = params->scoreFlag != 0 ? cv::ORB::FAST_SCORE : cv::ORB::HARRIS_SCORE;
        const cv::Ptr<cv::ORB> orb = cv::ORB::create(params->maxPoints, static_cast<float>(params->scaleFactor),
                                                     params->levels, params->edgeThreshold, 0, 2, score);
        lists.Detect(*orb);
    }
    int GetPointsCount() const override { return lists.DetectedCount(); }
    void GetPoint(CKeyPoint* point, int index) const override { lists.GetDetected(point, index); }
    void Describe(const CORBDescriptionParams* params, const CKeyPoint* points, int count) override
    {
        Require(params != nullptr && params->wtaK >= 2 && params->wtaK <= 4 && params->patchSize > 0,
                "cvHelper: ORB description parameters out of range");
        const cv::Ptr<cv::ORB> orb =
            cv::ORB::create(500, 1.2f, 8, params->patchSize, 0, params->wtaK, cv::ORB::HARRIS_SCORE, params->patchSize);
        lists.Describe(*orb, points, count);
    }
    int GetDescribedPointsCount() const override { return lists.DescribedCount(); }
    void GetDescribedPoint(int i, CKeyPoint* point, unsigned char* descriptor32) const override
    {
        lists.GetDescribed(i, point, descriptor32, OrbBytes);
    }

private:
    CPointLists lists;
};

class CSIFTFeaturePointsExtractor : public ISIFTFeaturePointsExtractor {
public:
    ~CSIFTFeaturePointsExtractor() override = default;

    void SetImage(const CGrayImage* image) override { lists.SetImage(image); }
    void Detect(const CSIFTDetectionParams* params) override
    {
        Require(params != nullptr && params->maxPoints > 0 && params->octaveLayers > 0 &&
                    params->contrastThreshold >= 0 && params->edgeThreshold >= 0,
                "cvHelper: SIFT detection parameters out of range");
        const cv::Ptr<cv::SIFT> sift =
            cv::SIFT::create(params->maxPoints, params->octaveLayers, params->contrastThreshold, params->edgeThreshold);
        lists.Detect(*sift);
    }
    int GetPointsCount() const override { return lists.DetectedCount(); }
    void GetPoint(CKeyPoint* point, int index) const override { lists.GetDetected(point, index); }
    void Describe(const CKeyPoint* points, int count) override { lists.Describe(*cv::SIFT::create(), points, count); }
    int GetDescribedPointsCount() const override { return lists.DescribedCount(); }
    void GetDescribedPoint(int i, CKeyPoint* point, float* descriptor128) const override
    {
        lists.GetDescribed(i, point, descriptor128, SiftFloats * sizeof(float));
    }

private:
    CPointLists lists;
};

} // namespace

} // namespace cvHelper::Detail

using namespace cvHelper;

IORBFeaturePointsExtractor* CreateORBFeaturePointsExtractor()
{
    return Detail::NewObject<Detail::CORBFeaturePointsExtractor>();
}
void ReleaseORBFeaturePointsExtractor(IORBFeaturePointsExtractor* object)
{
    delete static_cast<Detail::CORBFeaturePointsExtractor*>(object);
}
ISIFTFeaturePointsExtractor* CreateSIFTFeaturePointsExtractor()
{
    return Detail::NewObject<Detail::CSIFTFeaturePointsExtractor>();
}
void ReleaseSIFTFeaturePointsExtractor(ISIFTFeaturePointsExtractor* object)
{
    delete static_cast<Detail::CSIFTFeaturePointsExtractor*>(object);
}
