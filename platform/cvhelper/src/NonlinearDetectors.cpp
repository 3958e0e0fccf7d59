// AKAZE and KAZE: detection describes every point at once (the nonlinear
// scale space is built once), selection picks rows of that description.
#include "CvConversions.h"
#include "NonlinearDetectors.h"
#include "cvhelper/Exports.h"
#include <opencv2/features2d.hpp>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace cvHelper::Detail {

// Runs an OpenCV detector over a kept image and hands out its points and descriptor rows, through
// two thin wrappers that differ in how they create the detector and which descriptor kinds they
// expose. The calls build on each other: SetImage stores the image and detector and empties
// earlier results, Detect fills the points and their descriptors, SelectPoints records indices
// into them, and the descriptor getters read by position in that selection. Replacing the points
// also clears the selection, so a kept index stays valid for the current points.
void CNonlinearPoints::SetImage(const CGrayImage* record, cv::Ptr<cv::Feature2D> newDetector)
{
    image = WrapGrayImage(record);
    detector = std::move(newDetector);
    points.clear();
    descriptors.release();
    selected.clear();
}

void CNonlinearPoints::Detect()
{
    Require(detector != nullptr, "cvHelper: Detect before SetImage");
    std::vector<cv::KeyPoint> found;
    cv::Mat described;
    // Results go to locals first, so if OpenCV throws here the previous points, descriptors and
    // selection remain intact and consistent.
    detector->detectAndCompute(image, cv::noArray(), found, described);
    points = std::move(found);
    descriptors = described;
    selected.clear();
}

void CNonlinearPoints::GetPoint(CKeyPoint* point, int index) const
{
    RequireIndex(index, points.size());
    *point = ToRecord(points[static_cast<std::size_t>(index)]);
}

void CNonlinearPoints::SelectPoints(const int* indices, int count)
{
    // A null array is accepted with a count of 0, which just empties the selection.
    Require(count >= 0 && (count == 0 || indices != nullptr), "cvHelper: a selection needs its indices");
    selected.clear();
    for(int i = 0; i < count; ++i) {
        // Indices out of range are skipped, not rejected, so DescribedCount can be lower than
        // count. Order and duplicates are kept: with 3 points, {2, 5, -1, 2} becomes {2, 2}.
        if(indices[i] >= 0 && static_cast<std::size_t>(indices[i]) < points.size()) {
            selected.push_back(indices[i]);
        }
    }
}

const unsigned char* CNonlinearPoints::Described(int i, int* index, CKeyPoint* point, int type, int bytes) const
{
    RequireIndex(i, selected.size());
    // Compares the row length in bytes, 61 columns of 1 byte or 64 columns of 4, so the callers'
    // fixed-size copies match the row. It runs before the outputs are written.
    Require(descriptors.type() == type && descriptors.cols * static_cast<int>(descriptors.elemSize()) == bytes,
            "cvHelper: the detector was set for the other descriptor kind");
    const int kept = selected[static_cast<std::size_t>(i)];
    *index = kept;
    *point = ToRecord(points[static_cast<std::size_t>(kept)]);
    // OpenCV marks a point without orientation by -1, which passes through unchanged. Otherwise
    // degrees become radians, 90 giving about 1.571; GetPoint does not do this conversion.
    if(point->angle >= 0) {
        point->angle = static_cast<float>(point->angle * std::numbers::pi / 180.0);
    }
    return descriptors.ptr<unsigned char>(kept);
}

void CNonlinearPoints::GetBinary(int i, int* index, CKeyPoint* point, unsigned char* bits) const
{
    // The caller's buffer must hold 61 bytes. Described runs its checks before the copy starts, so
    // a failed check leaves the buffer untouched.
    std::memcpy(bits, Described(i, index, point, CV_8U, AkazeBinaryBytes), AkazeBinaryBytes);
}

void CNonlinearPoints::GetFloats(int i, int* index, CKeyPoint* point, float* values) const
{
    std::memcpy(values, Described(i, index, point, CV_32F, FloatValues * 4), FloatValues * sizeof(float));
}

class CAKAZEFeaturePointsDetector : public IAKAZEFeaturePointsDetector {
public:
    void SetImage(const CGrayImage* image, const CAKAZEParams* params) override
    {
        Require(params != nullptr, "cvHelper: AKAZE needs its parameters");
        const auto kind = params->binary != 0 ? cv::AKAZE::DESCRIPTOR_MLDB : cv::AKAZE::DESCRIPTOR_KAZE;
        // Descriptor size 0 asks for the full-length MLDB descriptor, and with 3 channels that is
        // 486 bits, the 61 bytes GetBinary expects.
        points.SetImage(image, cv::AKAZE::create(kind, 0, 3, static_cast<float>(params->threshold)));
    }
    void Detect() override { points.Detect(); }
    int GetPointsCount() const override { return points.Count(); }
    void GetPoint(CKeyPoint* point, int index) const override { points.GetPoint(point, index); }
    void SelectPoints(const int* indices, int count) override { points.SelectPoints(indices, count); }
    int GetDescribedPointsCount() const override { return points.DescribedCount(); }
    void GetBinaryDescriptor(int i, int* index, CKeyPoint* point, unsigned char* bits) const override
    {
        points.GetBinary(i, index, point, bits);
    }
    void GetFloatDescriptor(int i, int* index, CKeyPoint* point, float* values) const override
    {
        points.GetFloats(i, index, point, values);
    }
    ~CAKAZEFeaturePointsDetector() override = default;

private:
    CNonlinearPoints points;
};

class CKAZEFeaturePointsDetector : public IKAZEFeaturePointsDetector {
public:
    void SetImage(const CGrayImage* image, const CKAZEParams* params) override
    {
        Require(params != nullptr, "cvHelper: KAZE needs its parameters");
        // The first false keeps the descriptor at 64 floats, as GetFloats requires; the extended
        // form has 128. The second keeps orientations computed.
        points.SetImage(image, cv::KAZE::create(false, false, static_cast<float>(params->threshold)));
    }
    void Detect() override { points.Detect(); }
    int GetPointsCount() const override { return points.Count(); }
    void GetPoint(CKeyPoint* point, int index) const override { points.GetPoint(point, index); }
    void SelectPoints(const int* indices, int count) override { points.SelectPoints(indices, count); }
    int GetDescribedPointsCount() const override { return points.DescribedCount(); }
    void GetFloatDescriptor(int i, int* index, CKeyPoint* point, float* values) const override
    {
        points.GetFloats(i, index, point, values);
    }
    ~CKAZEFeaturePointsDetector() override = default;

private:
    CNonlinearPoints points;
};

} // namespace cvHelper::Detail

using namespace cvHelper;

IAKAZEFeaturePointsDetector* CreateAKAZEFeaturePointsDetector()
{
    return Detail::NewObject<Detail::CAKAZEFeaturePointsDetector>();
}
// The cast is unchecked, so the object must come from the matching Create function.
void ReleaseAKAZEFeaturePointsDetector(IAKAZEFeaturePointsDetector* object)
{
    delete static_cast<Detail::CAKAZEFeaturePointsDetector*>(object);
}
IKAZEFeaturePointsDetector* CreateKAZEFeaturePointsDetector()
{
    return Detail::NewObject<Detail::CKAZEFeaturePointsDetector>();
}
void ReleaseKAZEFeaturePointsDetector(IKAZEFeaturePointsDetector* object)
{
    delete static_cast<Detail::CKAZEFeaturePointsDetector*>(object);
}
