// "Image.Analysis.SIFTFeaturesExtractor": SIFT over helper objects, under
// the floating-point guard; any points can be described. The detections on
// one image share a helper object, which makes a later detection with a
// higher threshold from the points of an earlier one; a description has a
// helper object of its own.
#include "features/DetectorParams.h"
#include "features/OpenCvHelper.h"
#include "features/PointDescriptor.h"
#include "frame/FloatingPointStateGuard.h"
#include "brioobj/Registration.h"
#include <memory>

namespace Image {

namespace {

// Floats in one SIFT descriptor (4 x 4 cells of 8 directions). It sizes the buffer
// GetDescribedPoint fills, so it must match what the helper writes.
constexpr int SiftFloats = 128;

class CSIFTFeaturesExtractor : public IFeaturesExtractor {
public:
    // Detects nothing yet: the helper for the new image is made by the first DetectFeaturePoints.
    void SetImage(IImage* newImage, BObj::IObject* /*params*/) override
    {
        // The old helper was given the previous image; if it were kept, the next detection would
        // run on that image.
        detector.reset();
        image.Set(newImage, SiftMemory);
    }

    // Null parameters and parameters of another detector both end in a null cast and fail the
    // assertion, before `points` is touched.
    void DetectFeaturePoints(IFeaturesDetectorParams* params, BObj::CArray<CFeaturePoint>& points) override
    {
        ISIFTDetectorParams* sift = dynamic_cast<ISIFTDetectorParams*>(params);
        BObjAssert(sift != nullptr);
        const cvHelper::CSIFTDetectionParams block{sift->GetMaxPointsCount(), sift->GetOctaveLayersCount(),
                                                   sift->GetContrastThreshold(), sift->GetEdgeThreshold()};
        // The helper is kept only once it has its image: if SetImage throws, `detector` stays null
        // and the next call starts afresh.
        if(detector == nullptr) {
            auto made = std::make_unique<COpenCvObjectHolder<cvHelper::ISIFTFeaturePointsExtractor>>();
            made->Call([&](cvHelper::ISIFTFeaturePointsExtractor& h) { h.SetImage(image.Record()); });
            detector = std::move(made);
        }
        const COpenCvObjectHolder<cvHelper::ISIFTFeaturePointsExtractor>& helper = *detector;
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

    // `points` is both input and output: it comes back holding the points the helper described, as
    // the helper returned them, with descriptor i belonging to point i. The separate helper leaves
    // the one kept for detections undisturbed.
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
        // Ensures that SetSize can only shorten the list: with 10 points given and 8 described,
        // the last two entries go and the loop overwrites the other eight.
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
    // The image both kinds of helper are given; a description reads it again on each call.
    CCvHelperImage image;
    // The helper object of the detections on `image`, given it.
    std::unique_ptr<COpenCvObjectHolder<cvHelper::ISIFTFeaturePointsExtractor>> detector;
};

} // namespace

BOBJ_REGISTER_CLASS(CSIFTFeaturesExtractor, u"Image.Analysis.SIFTFeaturesExtractor");

} // namespace Image
