// "Image.Experimental.SURFDetectorParams", "Image.Experimental.SURFFeaturesExtractor"
// and "Image.Experimental.SURFFeaturesDetector".
#include "CvImage.h"
#include "SettingChecks.h"
#include "SurfCore.h"
#include "image/SurfFeatures.h"
#include "brioobj/Archive.h"
#include "brioobj/Errors.h"
#include "brioobj/Registration.h"
#include <cmath>
#include <memory>

namespace Image::Detail {

namespace {

// SetOctavesCount and SetOctaveLayersCount spell these bounds out in their error texts as "1 to
// 8", so a new cap needs a new text as well.
constexpr int MaxOctavesCount = 8;
constexpr int MaxOctaveLayersCount = 8;

// 0 is refused, which leaves -1 as the one accepted value that DetectFeaturePoints does not treat
// as a limit.
bool IsMaxPointsCount(int value) { return value == -1 || value >= 1; }
bool IsOctavesCount(int value) { return value >= 1 && value <= MaxOctavesCount; }
bool IsOctaveLayersCount(int value) { return value >= 1 && value <= MaxOctaveLayersCount; }
// NaN would already fail the comparison; isfinite is there for positive infinity, which would pass
// it.
bool IsThreshold(double value) { return std::isfinite(value) && value >= 0; }

// The setters and Serialize share the checks above, so a changed range applies to new values and
// to stored ones alike.
class CSURFDetectorParams : public ISURFDetectorParams {
public:
    int GetMaxPointsCount() const override { return maxPointsCount; }
    void SetMaxPointsCount(int count) override
    {
        CheckSetting(IsMaxPointsCount(count), u"MaxPointsCount", count, u"-1 (no limit) or 1 and more");
        maxPointsCount = count;
    }
    int GetOctavesCount() const override { return octavesCount; }
    void SetOctavesCount(int count) override
    {
        CheckSetting(IsOctavesCount(count), u"OctavesCount", count, u"1 to 8");
        octavesCount = count;
    }
    int GetOctaveLayersCount() const override { return octaveLayersCount; }
    void SetOctaveLayersCount(int count) override
    {
        CheckSetting(IsOctaveLayersCount(count), u"OctaveLayersCount", count, u"1 to 8");
        octaveLayersCount = count;
    }
    bool GetUpright() const override { return upright; }
    void SetUpright(bool value) override { upright = value; }
    double GetThreshold() const override { return threshold; }
    void SetThreshold(double value) override
    {
        CheckSetting(IsThreshold(value), u"Threshold", value, u"0 and more, finite");
        threshold = value;
    }

    // Version 1: max points count, octaves count, octave layers count (ints),
    // upright (bool), threshold (double). Stored values out of range are bad
    // data; a failed load may leave the settings read before the bad one.
    void Serialize(BObj::CArchive& archive) override
    {
        archive.SerializeVersion(1, 1);
        // The calls run in the order of the stored fields. Swapping two of them would make
        // existing archives load values into the wrong settings.
        SerializeSetting(archive, maxPointsCount, IsMaxPointsCount);
        SerializeSetting(archive, octavesCount, IsOctavesCount);
        SerializeSetting(archive, octaveLayersCount, IsOctaveLayersCount);
        archive.Serialize(upright);
        SerializeSetting(archive, threshold, IsThreshold);
    }

private:
    // These defaults satisfy the checks above and repeat those of Surf::CDetectionSettings, apart
    // from the two settings that it does not have.
    int maxPointsCount = -1;
    int octavesCount = 4;
    int octaveLayersCount = 2;
    bool upright = false;
    double threshold = 0.004;
};

// A float descriptor.
class CFloatDescriptor : public IPointDescriptor {
public:
    // The descriptor needs its own copy of the values: ComputeDescriptors passes a local array
    // that is gone after the loop step.
    explicit CFloatDescriptor(const float* values, int count) { floats.Add(values, count); }
    bool IsBinary() const override { return false; }
    // A float descriptor has no bits to give, so the two binary getters raise an internal error.
    // Ask IsBinary before choosing a getter.
    int GetBitsCount() const override { BObj::GenerateInternalError(__FILE__, __LINE__); }
    const BObj::CArray<BYTE>& GetBinaryData() const override { BObj::GenerateInternalError(__FILE__, __LINE__); }
    int GetFloatsCount() const override { return floats.Size(); }
    const BObj::CArray<float>& GetFloatData() const override { return floats; }
private:
    BObj::CArray<float> floats;
};

// What both classes share: the image's integral image and the detection.
class CSurfBase : public IFeaturesExtractor {
public:
    void SetImage(IImage* image, BObj::IObject*) override
    {
        if(image == nullptr) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        // The new integral image is built aside and moved in at the end. If building it throws,
        // the previous image stays in use.
        std::unique_ptr<Surf::CIntegralImage> next;
        GuardPixelWork([&] { next = std::make_unique<Surf::CIntegralImage>(ReadAsGray(*image)); });
        integral = std::move(next);
    }

    void DetectFeaturePoints(IFeaturesDetectorParams* params, BObj::CArray<CFeaturePoint>& points) override
    {
        const auto* surfParams = dynamic_cast<const ISURFDetectorParams*>(params);
        // The cast gives null both for null params and for params of another kind, so one test
        // covers both. SetImage must have succeeded before this call.
        if(surfParams == nullptr || integral == nullptr) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        // The old points go after the checks. If the detection then throws, the caller is left
        // with an empty list.
        points.DeleteAll();
        Surf::CDetectionSettings settings;
        settings.OctavesCount = surfParams->GetOctavesCount();
        settings.OctaveLayersCount = surfParams->GetOctaveLayersCount();
        settings.Threshold = surfParams->GetThreshold();
        // The same Threshold means different things in the two derived classes. 0.004 is an
        // absolute response for the extractor, but 0.4% of the image's largest response for the
        // detector.
        settings.RelativeThreshold = relativeThreshold;
        std::vector<Surf::CDetectedPoint> found;
        GuardPixelWork([&] { found = Surf::DetectPoints(*integral, settings); });
        const int limit = surfParams->GetMaxPointsCount();
        // The strongest points come first, so cutting the tail keeps the best ones: with a limit
        // of 100 and 250 found, the last 150 go. Cutting before the loop also saves computing
        // orientations for dropped points.
        if(limit > 0 && static_cast<int>(found.size()) > limit) {
            found.resize(static_cast<std::size_t>(limit));
        }
        for(const Surf::CDetectedPoint& p : found) {
            CFeaturePoint point;
            point.Position = {p.X, p.Y};
            point.Size = p.FilterSide;
            point.Octave = p.Octave;
            point.Response = p.Response;
            // 0 is a real angle, which ComputeDescriptors keeps. The detector's -1 instead asks
            // the extractor to find the orientation later.
            point.Angle = surfParams->GetUpright() ? 0.0 : orientationOf(p);
            points.Add(point);
        }
    }

    // The factor turns half of a point's Size into half of its window. For Size 9 the scale is 1.2
    // and the window is 24 pixels wide, so its half-side is 12 = 4.5 * 24 / 9.
    double GetSupportRadiusFactor() const override { return Surf::SupportRadiusFactor; }

protected:
    explicit CSurfBase(bool relative) : relativeThreshold(relative) {}

    // Null until SetImage has succeeded; ComputeDescriptors checks for that before use.
    const Surf::CIntegralImage* Integral() const { return integral.get(); }
    // The angle of a point that is not upright.
    virtual double orientationOf(const Surf::CDetectedPoint& point) const = 0;

private:
    const bool relativeThreshold;
    std::unique_ptr<Surf::CIntegralImage> integral;
};

// Points with their dominant orientation, described by 64 floats. Points
// given without an angle (negative) get their dominant orientation when
// described; points outside the image or without a size are dropped.
class CSurfFeaturesExtractor : public CSurfBase {
public:
    CSurfFeaturesExtractor() : CSurfBase(false) {}

    bool AreDescriptorsBinary() const override { return false; }
    int GetDescriptorSize() const override { return Surf::DescriptorLength; }

    void ComputeDescriptors(BObj::IObject*, BObj::CArray<CFeaturePoint>& points,
        BObj::CArray<BObj::CPtr<IPointDescriptor>>& descriptors) override
    {
        const Surf::CIntegralImage* image = Integral();
        if(image == nullptr) {
            BObj::GenerateInternalError(__FILE__, __LINE__);
        }
        descriptors.DeleteAll();
        // Kept points are gathered in a second list, so that descriptor i belongs to point i even
        // when some given points are dropped.
        BObj::CArray<CFeaturePoint> described;
        for(const CFeaturePoint& given : points) {
            if(!isDescribable(*image, given)) {
                continue;
            }
            CFeaturePoint point = given;
            const double scale = Surf::ScaleOf(point.Size);
            // isDescribable has already dropped NaN and infinite angles, so what gets here is a
            // finite negative angle, such as the detector's -1.
            if(!(point.Angle >= 0)) {
                point.Angle = Surf::DominantOrientation(*image, point.Position.x, point.Position.y, scale);
            }
            float values[Surf::DescriptorLength];
            Surf::Describe(*image, point.Position.x, point.Position.y, scale, point.Angle, values);
            descriptors.Add(BObj::CPtr<IPointDescriptor>(new CFloatDescriptor(values, Surf::DescriptorLength)));
            // The stored copy carries the angle just found, so the caller sees the orientation
            // that the descriptor was computed with.
            described.Add(point);
        }
        // Swapped in at the end: if a step above throws, the caller's points are unchanged, though
        // the descriptors have been cleared.
        points.Swap(described);
    }

private:
    double orientationOf(const Surf::CDetectedPoint& point) const override
    {
        // Integral() is not tested here because DetectFeaturePoints, which calls this, has done
        // so.
        return Surf::DominantOrientation(*Integral(), point.X, point.Y, Surf::ScaleOf(point.FilterSide));
    }

    static bool isDescribable(const Surf::CIntegralImage& image, const CFeaturePoint& point)
    {
        const double x = point.Position.x;
        const double y = point.Position.y;
        // A NaN position fails the comparisons and is dropped. The last pixel centre is still
        // inside: in an image 640 wide, x = 639 passes and 639.5 does not. A negative angle
        // passes, since it is a request for the orientation.
        return std::isfinite(point.Size) && point.Size > 0 && point.Size < 1e6 && std::isfinite(point.Angle)
            && x >= 0 && y >= 0 && x <= image.Width() - 1 && y <= image.Height() - 1;
    }
};

// Points only, without orientation (angle -1) unless upright; the threshold
// and the responses are fractions of the image's largest response.
class CSurfFeaturesDetector : public CSurfBase {
public:
    CSurfFeaturesDetector() : CSurfBase(true) {}

    // This class finds points but does not describe them, so the descriptor calls raise an
    // internal error. Its points can be given to the extractor's ComputeDescriptors instead.
    bool AreDescriptorsBinary() const override { BObj::GenerateInternalError(__FILE__, __LINE__); }
    int GetDescriptorSize() const override { BObj::GenerateInternalError(__FILE__, __LINE__); }
    void ComputeDescriptors(BObj::IObject*, BObj::CArray<CFeaturePoint>&,
        BObj::CArray<BObj::CPtr<IPointDescriptor>>&) override
    {
        BObj::GenerateInternalError(__FILE__, __LINE__);
    }

private:
    double orientationOf(const Surf::CDetectedPoint&) const override { return -1; }
};

} // namespace

BOBJ_REGISTER_CLASS(CSURFDetectorParams, u"Image.Experimental.SURFDetectorParams");
BOBJ_REGISTER_CLASS(CSurfFeaturesExtractor, u"Image.Experimental.SURFFeaturesExtractor");
BOBJ_REGISTER_CLASS(CSurfFeaturesDetector, u"Image.Experimental.SURFFeaturesDetector");

} // namespace Image::Detail
