// "Image.Analysis.AKAZEFeaturesExtractor" and "Image.Analysis.KAZEFeaturesExtractor":
// extractors over the helper's nonlinear scale-space detectors. The helper
// keeps the points it detected; only those points can be described, found
// again by the class id (extractor tag and index) and the position.
#include "features/DetectorParams.h"
#include "features/ExtractorPointIds.h"
#include "features/OpenCvHelper.h"
#include "features/PointDescriptor.h"
#include "frame/FloatingPointStateGuard.h"
#include "brioobj/Factory.h"
#include "brioobj/Registration.h"
#include "brioobj/Trace.h"
#include <array>
#include <cmath>
#include <type_traits>

namespace Image {

namespace {

constexpr int FloatDescriptorKind = 0;
constexpr int BinaryDescriptorKind = 1;
constexpr int AkazeBinaryBits = 486;
// 486 bits fill 60 whole bytes and 6 bits of one more.
constexpr int AkazeHelperBytes = 61;
constexpr int NonlinearFloats = 64;
constexpr double PositionTolerance = 0.01;
constexpr float DegreesPerRadian = 57.29578f;

// The kind arrives from the parameters as a plain int, so it is checked where it decides a size or
// a kind of output.
void RequireDescriptorKind(int kind)
{
    BObjAssert(kind == FloatDescriptorKind || kind == BinaryDescriptorKind);
}

// A byte with its bit order reversed.
constexpr BYTE ReversedBits(BYTE value)
{
    // Bit n moves to bit 7 - n: 0x06, with bits 1 and 2 set, becomes 0x60.
    BYTE result = 0;
    for(int bit = 0; bit < 8; ++bit) {
        if((value & (1 << bit)) != 0) {
            result = static_cast<BYTE>(result | (0x80 >> bit));
        }
    }
    return result;
}

// The table is built at compile time, which leaves one lookup per byte at run time.
constexpr auto ReversedBitsTable = [] {
    std::array<BYTE, 256> table{};
    for(int value = 0; value < 256; ++value) {
        table[static_cast<std::size_t>(value)] = ReversedBits(static_cast<BYTE>(value));
    }
    return table;
}();

// The helper's bit j (byte j / 8, mask 1 << j % 8) becomes the descriptor's
// bit j (byte j / 8, mask 0x80 >> j % 8).
void ReverseBitsInBytes(const BYTE* helperBits, BYTE* bits, int bytesCount)
{
    for(int b = 0; b < bytesCount; ++b) {
        bits[b] = ReversedBitsTable[helperBits[b]];
    }
}

// The extractor's own parameters, or defaults made by name.
BObj::CPtr<IAKAZEDetectorParams> TakeParams(BObj::IObject* params)
{
    // Null and an object of another class both fail the cast and lead to the defaults.
    IAKAZEDetectorParams* own = dynamic_cast<IAKAZEDetectorParams*>(params);
    if(own != nullptr) {
        return own;
    }
    return BObj::CreateObject<IAKAZEDetectorParams>(u"Image.Analysis.AKAZEDetectorParams");
}

// The shared body of both extractors; IsAkaze picks the tag, the memory setting and the parameter
// block at compile time. The helper holds the image and the detected points, so the calls must
// come in the order SetImage, DetectFeaturePoints, ComputeDescriptors. Class ids carry indices
// into the helper's current list of points, which ties the points a caller holds to the detection
// that made them.
template<class THelper>
class CNonlinearFeaturesExtractor : public IFeaturesExtractor {
    static constexpr bool IsAkaze = std::is_same_v<THelper, cvHelper::IAKAZEFeaturePointsDetector>;
    static constexpr TExtractorPointTag Tag = IsAkaze ? EPT_AKAZE : EPT_KAZE;

public:
    void SetImage(IImage* newImage, BObj::IObject* newParams) override
    {
        params = TakeParams(newParams);
        if constexpr(IsAkaze) {
            // KAZE ignores the kind in the parameters and stays with the float kind set by the
            // field's initialiser.
            descriptorKind = params->GetDescriptorKind();
        }
        // The image is held in a field, so its record outlives this call and is still there when
        // detection runs later.
        image.Set(newImage, IsAkaze ? AkazeMemory : KazeMemory);
        if constexpr(IsAkaze) {
            RequireDescriptorKind(descriptorKind);
            const cvHelper::CAKAZEParams block{params->GetThreshold(), descriptorKind == BinaryDescriptorKind ? 1 : 0};
            helper.Call([&](THelper& h) { h.SetImage(image.Record(), &block); });
        } else {
            const cvHelper::CKAZEParams block{params->GetThreshold()};
            helper.Call([&](THelper& h) { h.SetImage(image.Record(), &block); });
        }
    }

    void DetectFeaturePoints(IFeaturesDetectorParams* /*params*/, BObj::CArray<CFeaturePoint>& points) override
    {
        // The guard comes before the reset so that it meets the caller's floating-point state and
        // not the reset one.
        const CFloatingPointStateGuard guard;
        ResetFloatingPointControl();
        helper.Call([](THelper& h) { h.Detect(); });
        points.DeleteAll();
        const int count = helper.Call([](THelper& h) { return h.GetPointsCount(); });
        for(int i = 0; i < count; ++i) {
            cvHelper::CKeyPoint point = helperPoint(i);
            // As in OpenCV, -1 marks a point without orientation; ComputeDescriptors supplies the
            // angle later.
            point.angle = -1;
            // The index in the class id is how ComputeDescriptors finds the point again. A caller
            // may drop or reorder points, but must leave their class id and position unchanged.
            points.Add(ConvertFromCvKeyPoint(point, MakeExtractorPointClassId(Tag, i)));
        }
    }

    bool AreDescriptorsBinary() const override
    {
        RequireDescriptorKind(descriptorKind);
        return descriptorKind == BinaryDescriptorKind;
    }

    int GetDescriptorSize() const override
    {
        RequireDescriptorKind(descriptorKind);
        // The size counts bits for binary descriptors (486) and floats for the others (64).
        return descriptorKind == BinaryDescriptorKind ? AkazeBinaryBits : NonlinearFloats;
    }

    // Maps the caller's points to the helper's indices, has the helper describe that selection,
    // then rebuilds both lists from what it reports. Afterwards points[i] belongs to
    // descriptors[i]. The points are made anew from the helper's records, so skipped points
    // disappear and changes the caller made to the others are lost.
    void ComputeDescriptors(BObj::IObject* /*params*/, BObj::CArray<CFeaturePoint>& points,
                            BObj::CArray<BObj::CPtr<IPointDescriptor>>& descriptors) override
    {
        const CFloatingPointStateGuard guard;
        ResetFloatingPointControl();
        const BObj::CArray<int> indices = selectOwnPoints(points);
        helper.Call([&](THelper& h) { h.SelectPoints(indices.GetPtr(), indices.Size()); });
        const int described = helper.Call([](THelper& h) { return h.GetDescribedPointsCount(); });
        // The helper's count, not the size of the selection, sets the length of both lists. The
        // old points are no longer needed, as their indices were taken above.
        points.SetSize(described);
        descriptors.DeleteAll();
        for(int i = 0; i < described; ++i) {
            int index = 0;
            cvHelper::CKeyPoint point{};
            descriptors.Add(describedPoint(i, index, point));
            // The angle is turned from radians into degrees, so about 1.5708 becomes about 90. A
            // negative angle means no orientation and must not be scaled.
            if(point.angle >= 0) {
                point.angle *= DegreesPerRadian;
            }
            points[i] = ConvertFromCvKeyPoint(point, MakeExtractorPointClassId(Tag, index));
        }
    }

    double GetSupportRadiusFactor() const override { return 12.0; }

private:
    COpenCvObjectHolder<THelper> helper;
    CCvHelperImage image;
    BObj::CPtr<IAKAZEDetectorParams> params;
    // Until SetImage is called, AKAZE thus reports binary descriptors and KAZE float ones.
    int descriptorKind = IsAkaze ? BinaryDescriptorKind : FloatDescriptorKind;

    cvHelper::CKeyPoint helperPoint(int index) const
    {
        cvHelper::CKeyPoint point{};
        helper.Call([&](THelper& h) { h.GetPoint(&point, index); });
        return point;
    }

    // The helper's indices of the given points that are its own, in order;
    // the others are traced as skipped.
    BObj::CArray<int> selectOwnPoints(const BObj::CArray<CFeaturePoint>& points) const
    {
        const int count = helper.Call([](THelper& h) { return h.GetPointsCount(); });
        BObj::CArray<int> indices;
        int skipped = 0;
        for(const CFeaturePoint& point : points) {
            const int index = GetExtractorPointIndex(point.ClassId);
            // The order of the tests matters: the helper is asked for a point only after the tag
            // and the upper limit of the index have passed, so with 100 points index 100 is
            // skipped without a call. The position test rejects an id left from an earlier
            // detection whose index now belongs to a point elsewhere.
            if(GetExtractorPointTag(point.ClassId) == Tag && index < count && isAt(helperPoint(index), point)) {
                indices.Add(index);
            } else {
                ++skipped;
            }
        }
        if(skipped > 0) {
            BObj::Trace(IsAkaze ? "CAKAZEFeaturesExtractor::ComputeDescriptors, WARNING: %i points skipped\n"
                                : "CKAZEFeaturesExtractor::ComputeDescriptors, WARNING: %i points skipped\n",
                        skipped);
        }
        return indices;
    }

    // Each coordinate is compared by itself, so 10.004 matches 10 while 10.02 does not.
    static bool isAt(const cvHelper::CKeyPoint& helperPoint, const CFeaturePoint& point)
    {
        return std::abs(static_cast<double>(helperPoint.x) - point.Position.x) <= PositionTolerance &&
               std::abs(static_cast<double>(helperPoint.y) - point.Position.y) <= PositionTolerance;
    }

    // Here i counts the described points, while the helper writes to index the point's place in
    // its list of detected points. The caller needs that index to rebuild the class id.
    BObj::CPtr<IPointDescriptor> describedPoint(int i, int& index, cvHelper::CKeyPoint& point) const
    {
        const BObj::CPtr<CPointDescriptor> descriptor(new CPointDescriptor);
        RequireDescriptorKind(descriptorKind);
        if(descriptorKind == BinaryDescriptorKind) {
            // The KAZE instance is compiled without this call and does not reach the branch,
            // because its kind stays float.
            if constexpr(IsAkaze) {
                BYTE helperBits[AkazeHelperBytes] = {};
                helper.Call([&](THelper& h) { h.GetBinaryDescriptor(i, &index, &point, helperBits); });
                BYTE bits[AkazeBinaryBits] = {};
                // The helper numbers bits from the low end of each byte and the descriptor from
                // the high end, so the bytes keep their order and only the bits within them are
                // reversed.
                ReverseBitsInBytes(helperBits, bits, AkazeHelperBytes);
                descriptor->SetBinary(bits, AkazeBinaryBits, AkazeBinaryBits);
            }
        } else {
            float values[NonlinearFloats] = {};
            helper.Call([&](THelper& h) { h.GetFloatDescriptor(i, &index, &point, values); });
            descriptor->SetFloat(values, NonlinearFloats);
        }
        return descriptor;
    }
};

// These classes give the registrations below plain names for the two template instances.
class CAKAZEFeaturesExtractor : public CNonlinearFeaturesExtractor<cvHelper::IAKAZEFeaturePointsDetector> {};
class CKAZEFeaturesExtractor : public CNonlinearFeaturesExtractor<cvHelper::IKAZEFeaturePointsDetector> {};

} // namespace

BOBJ_REGISTER_CLASS(CAKAZEFeaturesExtractor, u"Image.Analysis.AKAZEFeaturesExtractor");
BOBJ_REGISTER_CLASS(CKAZEFeaturesExtractor, u"Image.Analysis.KAZEFeaturesExtractor");

} // namespace Image
