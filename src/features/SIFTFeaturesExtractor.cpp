// "Image.Analysis.SIFTFeaturesExtractor": SIFT over helper objects made for
// each detection and each description, under the floating-point guard; any
// points can be described.
#include "features/DetectorParams.h"
#include "features/OpenCvHelper.h"
#include "features/PointDescriptor.h"
#include "frame/FloatingPointStateGuard.h"
#include "brioobj/Registration.h"

namespace Image {

namespace {

constexpr int SiftFloats = 128;

class CSIFTFeaturesExtractor : public IFeaturesExtractor {
public:
    void SetImage(IImage* newImage, BObj::IObject* /*params*/) override { image.Set(newImage, SiftMemory); }

    void DetectFeaturePoints(IFeaturesDetectorParams* params, BObj::CArray<CFeaturePoint>& points) override
    {
        ISIFTDetectorParams* sift = dynamic_cast<ISIFTDetectorParams*>(params);
        BObjAssert(sift != nullptr);
        const cvHelper::CSIFTDetectionParams block{sift->GetMaxPointsCount(), sift->GetOctaveLayersCount(),
                                                   sift->GetContrastThreshold(), sift->GetEdgeThreshold()};
        const COpenCvObjectHolder<cvHelper::ISIFTFeaturePointsExtractor> helper;
        helper.Call([&](cvHelper::ISIFTFeaturePointsExtractor& h) { h.SetImage(image.Record()); });
        {
            const CFloatingPointStateGuard guard;
            ResetFloatingPointControl();
            helper.Call([&](cvHelper::ISIFTFeaturePointsExtractor& h) { h.Detect(&block); });
        }
        points.DeleteAll();
        TakeDetectedPoints(helper, points);
    }

    bool AreDescriptorsBinary() const override { return false; }
    int GetDescriptorSize() const override { return SiftFloats; }

    void ComputeDescriptors(BObj::IObject* /*params*/, BObj::CArray<CFeaturePoint>& points,
                            BObj::CArray<BObj::CPtr<IPointDescriptor>>& descriptors) override
    {
        const COpenCvObjectHolder<cvHelper::ISIFTFeaturePointsExtractor> helper;
        BObj::CArray<cvHelper::CKeyPoint> given;
        ConvertToCvKeyPoints(points, given);
        helper.Call([&](cvHelper::ISIFTFeaturePointsExtractor& h) { h.SetImage(image.Record()); });
        int described = 0;
        {
            const CFloatingPointStateGuard guard;
            ResetFloatingPointControl();
            described = helper.Call([&](cvHelper::ISIFTFeaturePointsExtractor& h) {
                h.Describe(given.GetPtr(), given.Size());
                return h.GetDescribedPointsCount();
            });
        }
        BObjAssert(described <= given.Size());
        points.SetSize(described);
        descriptors.DeleteAll();
        for(int i = 0; i < described; ++i) {
            cvHelper::CKeyPoint point{};
            float values[SiftFloats] = {};
            helper.Call([&](cvHelper::ISIFTFeaturePointsExtractor& h) { h.GetDescribedPoint(i, &point, values); });
            points[i] = ConvertFromCvKeyPoint(point);
            const BObj::CPtr<CPointDescriptor> descriptor(new CPointDescriptor);
            descriptor->SetFloat(values, SiftFloats);
            descriptors.Add(descriptor);
        }
    }

    // 7.5 * sqrt(2) in single precision.
    double GetSupportRadiusFactor() const override { return 10.60660171508789; }

private:
    CCvHelperImage image;
};

} // namespace

BOBJ_REGISTER_CLASS(CSIFTFeaturesExtractor, u"Image.Analysis.SIFTFeaturesExtractor");

} // namespace Image
