// ORB and SIFT: detection and description are separate calls, each with a
// detector made for it.
//
// A SIFT detection keeps the points it found before OpenCV keeps the
// strongest: a later detection on the same image whose threshold gives the
// same first test of the pixels serves itself from them without building the
// scale space again. OpenCV tests each pixel of the difference of Gaussians
// against floor(0.5 · threshold / layers · 255) and drops an interpolated
// point whose contrast · layers is below the threshold; nothing else depends
// on the threshold. A detection is therefore made at the lowest threshold
// that gives its pixel test (when that test is above 0): the points of any
// threshold at or above it with the same pixel test are those whose response
// passes, and removing the duplicates and keeping the strongest after that
// gives OpenCV's own result for that threshold.
#include "CvConversions.h"
#include "cvhelper/Exports.h"
#include <opencv2/features2d.hpp>
#include <cmath>
#include <cstring>
#include <limits>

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

    // The points `detector` finds on the kept image, not kept as detected.
    std::vector<cv::KeyPoint> Find(cv::Feature2D& detector) const
    {
        RequireImage();
        std::vector<cv::KeyPoint> points;
        detector.detect(image, points);
        return points;
    }
    void SetDetected(std::vector<cv::KeyPoint> points) { detected = std::move(points); }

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

// The first test OpenCV's SIFT puts each pixel of the difference of
// Gaussians to: its magnitude above this (the float scale space's unit).
// Thresholds too large for an int have no point to give: they share the
// largest.
int SiftPixelThreshold(double contrastThreshold, int layers)
{
    const double pixelThreshold = std::floor(0.5 * contrastThreshold / layers * 255);
    return pixelThreshold < std::numeric_limits<int>::max() ? static_cast<int>(pixelThreshold)
                                                             : std::numeric_limits<int>::max();
}

// The lowest threshold with the given pixel test (1 or more).
double LowestSiftThreshold(int pixelThreshold, int layers)
{
    constexpr double Up = std::numeric_limits<double>::infinity();
    double threshold = pixelThreshold * 2.0 * layers / 255;
    while(SiftPixelThreshold(threshold, layers) < pixelThreshold) {
        threshold = std::nextafter(threshold, Up);
    }
    while(threshold > 0 && SiftPixelThreshold(std::nextafter(threshold, 0.0), layers) == pixelThreshold) {
        threshold = std::nextafter(threshold, 0.0);
    }
    return threshold;
}

// SIFT's points of one image before the strongest are kept: what a
// detection with any threshold it serves is made from.
struct CSiftScan {
    bool Made = false;
    int Layers = 0;
    double EdgeThreshold = 0;
    double ContrastThreshold = 0;
    int PixelThreshold = 0;
    std::vector<cv::KeyPoint> Points;

    bool Serves(const CSIFTDetectionParams& params) const
    {
        return Made && Layers == params.octaveLayers && EdgeThreshold == params.edgeThreshold &&
               ContrastThreshold <= params.contrastThreshold &&
               PixelThreshold == SiftPixelThreshold(params.contrastThreshold, params.octaveLayers);
    }
};

// OpenCV's detection with the parameters from the points of a scan that
// serves them: those whose contrast passes (OpenCV's test, in single
// precision), without duplicates, the strongest kept. The scan's points are
// on the image (OpenCV's first octave doubles it): the selection runs on
// them as OpenCV has them then, at the doubled scale.
std::vector<cv::KeyPoint> SelectSiftPoints(const CSiftScan& scan, const CSIFTDetectionParams& params)
{
    const float threshold = static_cast<float>(params.contrastThreshold);
    std::vector<cv::KeyPoint> points;
    points.reserve(scan.Points.size());
    for(cv::KeyPoint point : scan.Points) {
        if(point.response * params.octaveLayers < threshold) {
            continue;
        }
        point.pt *= 2.0f;
        point.size *= 2.0f;
        point.octave = (point.octave & ~255) | ((point.octave + 1) & 255);
        points.push_back(point);
    }
    cv::KeyPointsFilter::removeDuplicatedSorted(points);
    cv::KeyPointsFilter::retainBest(points, params.maxPoints);
    for(cv::KeyPoint& point : points) {
        point.octave = (point.octave & ~255) | ((point.octave - 1) & 255);
        point.pt *= 0.5f;
        point.size *= 0.5f;
    }
    return points;
}

class CSIFTFeaturePointsExtractor : public ISIFTFeaturePointsExtractor {
public:
    ~CSIFTFeaturePointsExtractor() override = default;

    void SetImage(const CGrayImage* image) override
    {
        lists.SetImage(image);
        scan = CSiftScan{};
    }
    void Detect(const CSIFTDetectionParams* params) override
    {
        Require(params != nullptr && params->maxPoints > 0 && params->octaveLayers > 0 &&
                    params->contrastThreshold >= 0 && params->edgeThreshold >= 0,
                "cvHelper: SIFT detection parameters out of range");
        if(!scan.Serves(*params)) {
            const int pixelThreshold = SiftPixelThreshold(params->contrastThreshold, params->octaveLayers);
            CSiftScan made;
            made.Layers = params->octaveLayers;
            made.EdgeThreshold = params->edgeThreshold;
            made.PixelThreshold = pixelThreshold;
            made.ContrastThreshold = pixelThreshold >= 1 ? LowestSiftThreshold(pixelThreshold, params->octaveLayers)
                                                         : params->contrastThreshold;
            const cv::Ptr<cv::SIFT> sift =
                cv::SIFT::create(0, made.Layers, made.ContrastThreshold, made.EdgeThreshold);
            made.Points = lists.Find(*sift);
            made.Made = true;
            scan = std::move(made);
        }
        lists.SetDetected(SelectSiftPoints(scan, *params));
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
    CSiftScan scan;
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
