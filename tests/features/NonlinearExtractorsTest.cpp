// The AKAZE and KAZE extractors: descriptor kinds and sizes, the bit order of
// the binary descriptor, which points they describe, and the caller's
// floating-point state around the helper calls.
#include "TexturedScene.h"
#include "features/DetectorParams.h"
#include "features/ExtractorPointIds.h"
#include "features/OpenCvHelper.h"
#include "support/ErrorChecks.h"
#include "brioobj/Factory.h"
#include "brioobj/Trace.h"
#include <gtest/gtest.h>
#include <cfenv>
#include <numbers>
#include <string>
#include <vector>

namespace {

using BObj::CArray;
using BObj::CPtr;
using Image::IFeaturesExtractor;
using Image::IPointDescriptor;
using TestSupport::InternalErrorSource;

// The seed alone decides the content, so two calls with the same seed show the same scene in
// separate image objects.
CPtr<Image::IImage> SceneImage(unsigned seed)
{
    const TestSupport::CTexturedScene scene(seed, 200, 160, 90);
    return TestSupport::RenderScene(scene, 200, 160, [](double x, double y) { return TestSupport::CScenePoint{x, y}; });
}

CPtr<Image::IAKAZEDetectorParams> AkazeParams(int kind)
{
    const auto params = BObj::CreateObject<Image::IAKAZEDetectorParams>(u"Image.Analysis.AKAZEDetectorParams");
    params->SetDescriptorKind(kind);
    return params;
}

// Descriptors[i] belongs to Points[i].
struct CResult {
    CArray<CFeaturePoint> Points;
    CArray<CPtr<IPointDescriptor>> Descriptors;
};

// Expects an extractor whose image has been set. Both steps run with null as their first argument,
// so the settings in force are those from SetImage.
CResult DetectAndDescribe(IFeaturesExtractor& extractor)
{
    CResult result;
    extractor.DetectFeaturePoints(nullptr, result.Points);
    extractor.ComputeDescriptors(nullptr, result.Points, result.Descriptors);
    return result;
}

// Collects the trace lines written while it lives.
class CTraceLines {
public:
    // Installing the sink returns the one that was active, which the destructor puts back. The
    // sink holds this object's address, so the object must stay in place while it is installed.
    // Lines is declared before previous and therefore already exists when the first text can
    // arrive.
    CTraceLines() : previous(BObj::SetTraceSink([this](const BObj::CUnicodeString& text) { lines.push_back(text); })) {}
    ~CTraceLines() { BObj::SetTraceSink(previous); }
    std::vector<BObj::CUnicodeString> lines;

private:
    BObj::TTraceSink previous;
};

TEST(AKAZEFeaturesExtractor, BinaryDescriptorsByDefault)
{
    const auto extractor = BObj::CreateObject<IFeaturesExtractor>(u"Image.Analysis.AKAZEFeaturesExtractor");
    // Asked before an image is set, the extractor already answers with its defaults.
    EXPECT_TRUE(extractor->AreDescriptorsBinary());
    EXPECT_EQ(extractor->GetDescriptorSize(), 486);
    EXPECT_EQ(extractor->GetSupportRadiusFactor(), 12.0);
    // The image is held by a temporary that ends with this statement, so the detection below works
    // with what the extractor has kept of it.
    extractor->SetImage(SceneImage(1).Ptr(), nullptr);
    CResult result;
    extractor->DetectFeaturePoints(nullptr, result.Points);
    ASSERT_GT(result.Points.Size(), 10);
    for(int i = 0; i < result.Points.Size(); ++i) {
        // Detection leaves the angle at -1, the value of a default point. It is filled in when the
        // descriptors are computed, which is why this test runs the two steps apart.
        EXPECT_EQ(result.Points[i].Angle, -1);
        // The index in the class id is the point's position in the detected list.
        // ComputeDescriptors uses the id to recognise its own points.
        EXPECT_EQ(result.Points[i].ClassId, Image::MakeExtractorPointClassId(Image::EPT_AKAZE, i));
    }
    extractor->ComputeDescriptors(nullptr, result.Points, result.Descriptors);
    ASSERT_EQ(result.Descriptors.Size(), result.Points.Size());
    bool oriented = false;
    for(int i = 0; i < result.Points.Size(); ++i) {
        const IPointDescriptor& descriptor = *result.Descriptors[i];
        ASSERT_TRUE(descriptor.IsBinary());
        EXPECT_EQ(descriptor.GetBitsCount(), 486);
        const CArray<BObj::BYTE>& bytes = descriptor.GetBinaryData();
        // 486 bits fill 60 bytes and 6 bits of the next one. Bits are counted from the high end,
        // so the two low bits of byte 60 are unused and must be zero, like the three bytes that
        // pad the data to 64.
        ASSERT_EQ(bytes.Size(), 64);
        EXPECT_EQ(bytes[60] & 0x03, 0);
        EXPECT_EQ(bytes[61] | bytes[62] | bytes[63], 0);
        // Orientation from the helper in radians.
        EXPECT_GE(result.Points[i].Angle, 0);
        EXPECT_LT(result.Points[i].Angle, 2 * std::numbers::pi + 1e-6);
        // At least one angle above pi shows that the values cover the full turn and not just half
        // of it.
        oriented = oriented || result.Points[i].Angle > std::numbers::pi;
    }
    EXPECT_TRUE(oriented);
}

TEST(AKAZEFeaturesExtractor, BitsReversedInEveryByte)
{
    const CPtr<Image::IImage> image = SceneImage(2);
    const auto extractor = BObj::CreateObject<IFeaturesExtractor>(u"Image.Analysis.AKAZEFeaturesExtractor");
    extractor->SetImage(image.Ptr(), nullptr);
    const CResult result = DetectAndDescribe(*extractor);
    ASSERT_GT(result.Points.Size(), 0);

    // The helper's own bits of the first point, on a copy of the same image.
    Image::CCvHelperImage copy;
    copy.Set(image.Ptr(), Image::AkazeMemory);
    const Image::COpenCvObjectHolder<cvHelper::IAKAZEFeaturePointsDetector> helper;
    // These settings must find the same first point as the extractor does with its defaults, or
    // the two descriptors compared below would belong to different points.
    const cvHelper::CAKAZEParams params{0.001, 1};
    // 486 bits need 61 bytes, without the padding that the extractor's own descriptor has.
    unsigned char raw[61] = {};
    int index = -1;
    helper.Call([&](cvHelper::IAKAZEFeaturePointsDetector& h) {
        h.SetImage(copy.Record(), &params);
        h.Detect();
        // Selecting point 0 alone makes it the first and only entry, so the descriptor is read at
        // position 0 and the reported index must be 0 as well.
        const int first = 0;
        h.SelectPoints(&first, 1);
        cvHelper::CKeyPoint point{};
        h.GetBinaryDescriptor(0, &index, &point, raw);
    });
    // The index started at -1, so this also shows that the helper filled in the output.
    ASSERT_EQ(index, 0);
    const CArray<BObj::BYTE>& bytes = result.Descriptors[0]->GetBinaryData();
    for(int j = 0; j < 486; ++j) {
        // The helper counts bits from the low end of a byte and the descriptor from the high end.
        // Bit 10, for example, is mask 0x04 in raw[1] and mask 0x20 in bytes[1].
        const bool helperBit = (raw[j / 8] & (1 << (j % 8))) != 0;
        const bool ourBit = (bytes[j / 8] & (0x80 >> (j % 8))) != 0;
        ASSERT_EQ(helperBit, ourBit) << "bit " << j;
    }
}

TEST(AKAZEFeaturesExtractor, FloatDescriptorsAndBadKind)
{
    const auto extractor = BObj::CreateObject<IFeaturesExtractor>(u"Image.Analysis.AKAZEFeaturesExtractor");
    // Kind 0 selects float descriptors, and both the answer about the kind and the size change
    // with it: 64 floats in place of 486 bits.
    extractor->SetImage(SceneImage(1).Ptr(), AkazeParams(0).Ptr());
    EXPECT_FALSE(extractor->AreDescriptorsBinary());
    EXPECT_EQ(extractor->GetDescriptorSize(), 64);
    const CResult result = DetectAndDescribe(*extractor);
    ASSERT_GT(result.Descriptors.Size(), 0);
    EXPECT_FALSE(result.Descriptors[0]->IsBinary());
    EXPECT_EQ(result.Descriptors[0]->GetFloatsCount(), 64);

    EXPECT_NE(InternalErrorSource([&] { extractor->SetImage(SceneImage(1).Ptr(), AkazeParams(2).Ptr()); }), "");
    // After the refused kind the extractor does not fall back to the float setting used before.
    // Questions that depend on the kind are internal errors too.
    EXPECT_NE(InternalErrorSource([&] { extractor->AreDescriptorsBinary(); }), "");
    EXPECT_NE(InternalErrorSource([&] { extractor->GetDescriptorSize(); }), "");
}

TEST(AKAZEFeaturesExtractor, OtherParametersGiveDefaults)
{
    const auto extractor = BObj::CreateObject<IFeaturesExtractor>(u"Image.Analysis.AKAZEFeaturesExtractor");
    const auto orb = BObj::CreateObject<BObj::IObject>(u"Image.Analysis.ORBDetectorParams");
    // Parameters of a foreign type are not an error; the extractor goes on with its defaults,
    // which give binary descriptors.
    extractor->SetImage(SceneImage(1).Ptr(), orb.Ptr());
    EXPECT_TRUE(extractor->AreDescriptorsBinary());
}

TEST(AKAZEFeaturesExtractor, DescribesOnlyItsOwnPoints)
{
    const auto extractor = BObj::CreateObject<IFeaturesExtractor>(u"Image.Analysis.AKAZEFeaturesExtractor");
    extractor->SetImage(SceneImage(3).Ptr(), nullptr);
    CArray<CFeaturePoint> points;
    extractor->DetectFeaturePoints(nullptr, points);
    ASSERT_GE(points.Size(), 4);
    CArray<CFeaturePoint> given;
    given.Add(points[0]);
    // Only the tag is changed here. The position and the index 1 still fit a detected point, so
    // the tag alone must make the extractor skip it.
    CFeaturePoint kazePoint = points[1];
    kazePoint.ClassId = Image::MakeExtractorPointClassId(Image::EPT_KAZE, 1);
    given.Add(kazePoint);
    // The id is right but the position is off by 0.02, beyond the tolerance. Together with the
    // 0.009 below, this places the limit between the two values.
    CFeaturePoint moved = points[2];
    moved.Position.x += 0.02;
    given.Add(moved);
    CFeaturePoint nudged = points[3];
    nudged.Position.y -= 0.009; // within the tolerance
    given.Add(nudged);

    CArray<CPtr<IPointDescriptor>> descriptors;
    // An old entry in the output shows whether the array is replaced or added to; the final size
    // of 2 is right only if it is replaced.
    descriptors.Add(CPtr<IPointDescriptor>());
    // Created after detection, so it collects only what ComputeDescriptors writes.
    const CTraceLines trace;
    extractor->ComputeDescriptors(nullptr, given, descriptors);
    // The caller's list is shortened to the points that were described, and those keep their
    // order: the first and the fourth remain.
    ASSERT_EQ(given.Size(), 2);
    ASSERT_EQ(descriptors.Size(), 2);
    EXPECT_EQ(given[0].ClassId, points[0].ClassId);
    EXPECT_EQ(given[1].ClassId, points[3].ClassId);
    // The two skipped points are reported in one line with their number, not one line each.
    ASSERT_EQ(trace.lines.size(), 1u);
    EXPECT_EQ(trace.lines[0],
              BObj::CUnicodeString(u"CAKAZEFeaturesExtractor::ComputeDescriptors, WARNING: 2 points skipped\n"));
}

TEST(AKAZEFeaturesExtractor, NoPointsNoDescriptors)
{
    const auto extractor = BObj::CreateObject<IFeaturesExtractor>(u"Image.Analysis.AKAZEFeaturesExtractor");
    extractor->SetImage(SceneImage(3).Ptr(), nullptr);
    CArray<CFeaturePoint> points;
    extractor->DetectFeaturePoints(nullptr, points);
    CArray<CFeaturePoint> none;
    CArray<CPtr<IPointDescriptor>> descriptors;
    // The old entry must be gone afterwards, even though there is nothing to describe.
    descriptors.Add(CPtr<IPointDescriptor>());
    extractor->ComputeDescriptors(nullptr, none, descriptors);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_TRUE(descriptors.IsEmpty());
}

TEST(AKAZEFeaturesExtractor, NextImageReplacesTheFirst)
{
    const CPtr<Image::IImage> second = SceneImage(5);
    const auto reused = BObj::CreateObject<IFeaturesExtractor>(u"Image.Analysis.AKAZEFeaturesExtractor");
    reused->SetImage(SceneImage(4).Ptr(), nullptr);
    CArray<CFeaturePoint> first;
    // Detecting in the first image gives the extractor points of its own, so anything left over
    // from them would show after the next SetImage.
    reused->DetectFeaturePoints(nullptr, first);
    reused->SetImage(second.Ptr(), nullptr);
    const CResult again = DetectAndDescribe(*reused);
    const auto fresh = BObj::CreateObject<IFeaturesExtractor>(u"Image.Analysis.AKAZEFeaturesExtractor");
    fresh->SetImage(second.Ptr(), nullptr);
    const CResult expected = DetectAndDescribe(*fresh);
    // The sizes are asserted first, because the loop uses one index for both results. The
    // comparisons are exact, as the same image must give the same points and bits however the
    // extractor was used before.
    ASSERT_EQ(again.Points.Size(), expected.Points.Size());
    for(int i = 0; i < again.Points.Size(); ++i) {
        EXPECT_EQ(again.Points[i].Position.x, expected.Points[i].Position.x);
        EXPECT_EQ(again.Points[i].Position.y, expected.Points[i].Position.y);
        EXPECT_EQ(again.Descriptors[i]->GetBinaryData(), expected.Descriptors[i]->GetBinaryData());
    }
}

TEST(AKAZEFeaturesExtractor, CallersRoundingIsKeptAndNotSeenByTheHelper)
{
    const CPtr<Image::IImage> image = SceneImage(6);
    const auto extractor = BObj::CreateObject<IFeaturesExtractor>(u"Image.Analysis.AKAZEFeaturesExtractor");
    extractor->SetImage(image.Ptr(), nullptr);
    const CResult nearest = DetectAndDescribe(*extractor);
    // fesetround returns 0 on success. If upward rounding could not be set, the rest of the test
    // would prove nothing.
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    const CResult upward = DetectAndDescribe(*extractor);
    // The mode is read right after the calls and set back before any further check. A failing
    // ASSERT leaves the function at once, and upward rounding would otherwise stay on for later
    // tests.
    const int rounding = std::fegetround();
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(rounding, FE_UPWARD);
    ASSERT_EQ(upward.Points.Size(), nearest.Points.Size());
    for(int i = 0; i < upward.Points.Size(); ++i) {
        // Exact equality is meant here: had the helper run with upward rounding, small differences
        // in the last digits could appear.
        EXPECT_EQ(upward.Points[i].Position.x, nearest.Points[i].Position.x);
        EXPECT_EQ(upward.Points[i].Response, nearest.Points[i].Response);
    }
}

TEST(KAZEFeaturesExtractor, FloatDescriptorsOfItsOwnPoints)
{
    const auto extractor = BObj::CreateObject<IFeaturesExtractor>(u"Image.Analysis.KAZEFeaturesExtractor");
    EXPECT_FALSE(extractor->AreDescriptorsBinary());
    EXPECT_EQ(extractor->GetDescriptorSize(), 64);
    EXPECT_EQ(extractor->GetSupportRadiusFactor(), 12.0);
    // The descriptor kind of the parameters does not matter to KAZE.
    extractor->SetImage(SceneImage(1).Ptr(), AkazeParams(1).Ptr());
    CResult result;
    extractor->DetectFeaturePoints(nullptr, result.Points);
    ASSERT_GT(result.Points.Size(), 1);
    // The second point is checked because its index 1 shows that the id carries both the KAZE tag
    // and the position in the list.
    EXPECT_EQ(result.Points[1].ClassId, Image::MakeExtractorPointClassId(Image::EPT_KAZE, 1));
    // A copy of the first point with an AKAZE id. Its position and index are those of a real
    // point, so the tag is the only reason to skip it.
    CFeaturePoint akazePoint = result.Points[0];
    akazePoint.ClassId = Image::MakeExtractorPointClassId(Image::EPT_AKAZE, 0);
    result.Points.Add(akazePoint);
    // The foreign point was added at the end, so the detected points number one less than the list
    // now holds, and that many must remain.
    const int own = result.Points.Size() - 1;
    const CTraceLines trace;
    extractor->ComputeDescriptors(nullptr, result.Points, result.Descriptors);
    ASSERT_EQ(result.Points.Size(), own);
    ASSERT_EQ(result.Descriptors.Size(), own);
    EXPECT_EQ(result.Descriptors[0]->GetFloatsCount(), 64);
    ASSERT_EQ(trace.lines.size(), 1u);
    EXPECT_EQ(trace.lines[0],
              BObj::CUnicodeString(u"CKAZEFeaturesExtractor::ComputeDescriptors, WARNING: 1 points skipped\n"));
}

} // namespace
