// "Image.Analysis.ORBFeaturesExtractor": ORB over helper objects made for
// each detection and each description; any points can be described.
#include "features/DetectorParams.h"
#include "features/OpenCvHelper.h"
#include "features/PointDescriptor.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"

namespace Image {

namespace {

// Bytes and bits of one descriptor, 32 * 8 = 256; the two must change together, because both are
// passed on with each descriptor.
constexpr int OrbBytes = 32;
constexpr int OrbBits = 256;

class CORBFeaturesExtractor : public IFeaturesExtractor {
public:
    // The gray copy is made here once and reused by every later detection and description, so this
    // has to be called before either of them.
    void SetImage(IImage* newImage, BObj::IObject* /*params*/) override { image.Set(newImage, OrbMemory); }

    void DetectFeaturePoints(IFeaturesDetectorParams* params, BObj::CArray<CFeaturePoint>& points) override
    {
        // Emptied first, so a call that fails on its parameters leaves no points of an earlier
        // detection behind.
        points.DeleteAll();
        IORBDetectorParams* orb = dynamic_cast<IORBDetectorParams*>(params);
        BObjAssert(orb != nullptr);
        // The block lives on the stack and is handed over by address, which is enough because the
        // helper object does not outlive this method. Any nonzero score type is passed as 1.
        const cvHelper::CORBDetectionParams block{orb->GetMaxPointsCount(), orb->GetScaleFactor(),
                                                  orb->GetLevelsCount(), orb->GetEdgeThreshold(),
                                                  orb->GetScoreType() != 0 ? 1 : 0};
        const COpenCvObjectHolder<cvHelper::IORBFeaturePointsExtractor> helper;
        helper.Call([&](cvHelper::IORBFeaturePointsExtractor& h) {
            h.SetImage(image.Record());
            h.Detect(&block);
        });
        TakeDetectedPoints(helper, points);
    }

    bool AreDescriptorsBinary() const override { return true; }
    int GetDescriptorSize() const override { return OrbBits; }

    void ComputeDescriptors(BObj::IObject* params, BObj::CArray<CFeaturePoint>& points,
                            BObj::CArray<BObj::CPtr<IPointDescriptor>>& descriptors) override
    {
        BObj::CPtr<IORBExtractorParams> orb = dynamic_cast<IORBExtractorParams*>(params);
        // Null parameters are accepted and replaced by a default object below; an object of
        // another type is an internal error, not a silent fall back to the defaults.
        BObjAssert(params == nullptr || orb != nullptr);
        if(orb == nullptr) {
            orb = BObj::CreateObject<IORBExtractorParams>(u"Image.Analysis.ORBExtractorParams");
        }
        const cvHelper::CORBDescriptionParams block{orb->GetWtaK(), orb->GetPatchSize()};
        const COpenCvObjectHolder<cvHelper::IORBFeaturePointsExtractor> helper;
        BObj::CArray<cvHelper::CKeyPoint> given;
        // The points are copied into the helper's form before the caller's array is resized and
        // overwritten with the results.
        ConvertToCvKeyPoints(points, given);
        const int described = helper.Call([&](cvHelper::IORBFeaturePointsExtractor& h) {
            h.SetImage(image.Record());
            h.Describe(&block, given.GetPtr(), given.Size());
            return h.GetDescribedPointsCount();
        });
        // The helper reports how many points it described, and the caller's array is rebuilt to
        // that count. Callers must not rely on indices from before the call; afterwards points[i]
        // belongs to descriptors[i].
        points.SetSize(described);
        descriptors.DeleteAll();
        for(int i = 0; i < described; ++i) {
            cvHelper::CKeyPoint point{};
            BYTE bits[OrbBytes] = {};
            helper.Call([&](cvHelper::IORBFeaturePointsExtractor& h) { h.GetDescribedPoint(i, &point, bits); });
            // The point is taken from the helper, not from the input, so its class id becomes 0
            // whatever the caller had set.
            points[i] = ConvertFromCvKeyPoint(point);
            const BObj::CPtr<CPointDescriptor> descriptor(new CPointDescriptor);
            descriptor->SetBinary(bits, OrbBytes, OrbBits);
            descriptors.Add(descriptor);
        }
    }

    double GetSupportRadiusFactor() const override { return 1.0; }

private:
    CCvHelperImage image;
};

} // namespace

BOBJ_REGISTER_CLASS(CORBFeaturesExtractor, u"Image.Analysis.ORBFeaturesExtractor");

} // namespace Image
