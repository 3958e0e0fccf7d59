// The ORB and SIFT extractors: their parameter objects, descriptor forms,
// and points from elsewhere.
#include "TexturedScene.h"
#include "features/DetectorParams.h"
#include "support/ErrorChecks.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>

namespace {

using BObj::CArray;
using BObj::CPtr;
using Image::IFeaturesExtractor;
using Image::IPointDescriptor;
using TestSupport::InternalErrorSource;

// The image is rendered on the first call and then shared by the tests through a function-local
// static, so a test must not change it. The mapping passed to RenderScene is the identity: image
// coordinates equal scene coordinates.
CPtr<Image::IImage> SceneImage()
{
    static const CPtr<Image::IImage> image = [] {
        const TestSupport::CTexturedScene scene(11, 200, 160, 90);
        return TestSupport::RenderScene(scene, 200, 160, [](double x, double y) {
            return TestSupport::CScenePoint{x, y};
        });
    }();
    return image;
}

// Makes a new extractor for each call and gives it its image straight away, as both detection and
// description work on the image set before. Nothing carries over from one test to the next except
// the shared picture.
CPtr<IFeaturesExtractor> ExtractorOn(const char16_t* name)
{
    const auto extractor = BObj::CreateObject<IFeaturesExtractor>(name);
    extractor->SetImage(SceneImage().Ptr(), nullptr);
    return extractor;
}

// Detection and description take separate parameter objects and treat null differently: detection
// refuses it, while description falls back to defaults.
TEST(ORBFeaturesExtractor, ParametersPerCall)
{
    const CPtr<IFeaturesExtractor> extractor = ExtractorOn(u"Image.Analysis.ORBFeaturesExtractor");
    EXPECT_TRUE(extractor->AreDescriptorsBinary());
    EXPECT_EQ(extractor->GetDescriptorSize(), 256);
    EXPECT_EQ(extractor->GetSupportRadiusFactor(), 1.0);
    CArray<CFeaturePoint> points;
    EXPECT_NE(InternalErrorSource([&] { extractor->DetectFeaturePoints(nullptr, points); }), "");
    // Parameters of another detector are refused as well; the extractor does not pick out the
    // settings it happens to know.
    const auto sift = BObj::CreateObject<Image::IFeaturesDetectorParams>(u"Image.Analysis.SIFTDetectorParams");
    EXPECT_NE(InternalErrorSource([&] { extractor->DetectFeaturePoints(sift.Ptr(), points); }), "");

    const auto params = BObj::CreateObject<Image::IORBDetectorParams>(u"Image.Analysis.ORBDetectorParams");
    params->SetMaxPointsCount(50);
    extractor->DetectFeaturePoints(params.Ptr(), points);
    // Stops the test if there are few points, since the checks below read element 0 of the points
    // and the descriptors.
    ASSERT_GT(points.Size(), 10);
    EXPECT_LE(points.Size(), 50);
    EXPECT_EQ(points[0].ClassId, 0);

    // Null description parameters: WTA-K 2 and patch size 31; another kind is refused.
    CArray<CPtr<IPointDescriptor>> descriptors;
    extractor->ComputeDescriptors(nullptr, points, descriptors);
    ASSERT_EQ(descriptors.Size(), points.Size());
    EXPECT_EQ(descriptors[0]->GetBitsCount(), 256);
    // 256 bits at 8 per byte make 32 bytes, with no padding at this length.
    EXPECT_EQ(descriptors[0]->GetBinaryData().Size(), 32);
    const auto defaults = BObj::CreateObject<Image::IORBExtractorParams>(u"Image.Analysis.ORBExtractorParams");
    // ComputeDescriptors may remove points from the list it is given, so the second run works on a
    // copy of the list the first run left. Both runs then describe the same points and can be
    // compared.
    CArray<CFeaturePoint> samePoints = points;
    CArray<CPtr<IPointDescriptor>> sameDescriptors;
    extractor->ComputeDescriptors(defaults.Ptr(), samePoints, sameDescriptors);
    ASSERT_EQ(sameDescriptors.Size(), descriptors.Size());
    EXPECT_EQ(sameDescriptors[0]->GetBinaryData(), descriptors[0]->GetBinaryData());
    // The detector's parameters are of the wrong kind here, although they belong to ORB too.
    EXPECT_NE(InternalErrorSource([&] { extractor->ComputeDescriptors(params.Ptr(), samePoints, sameDescriptors); }),
              "");
}

// No detection comes first: description depends on the image and on the points handed in. Points
// and descriptors must stay parallel, so a point that cannot be described leaves the list and does
// not keep an empty slot.
TEST(ORBFeaturesExtractor, DescribesPointsFromElsewhere)
{
    const CPtr<IFeaturesExtractor> extractor = ExtractorOn(u"Image.Analysis.ORBFeaturesExtractor");
    CArray<CFeaturePoint> points;
    CFeaturePoint inside;
    inside.Position = Image::CFloatPoint{100, 80};
    inside.Size = 31;
    points.Add(inside);
    // At (1, 1) a patch 31 pixels wide would reach far outside the image, whereas the first point
    // lies in the middle of the 200 by 160 picture.
    CFeaturePoint atTheBorder;
    atTheBorder.Position = Image::CFloatPoint{1, 1};
    atTheBorder.Size = 31;
    points.Add(atTheBorder);
    CArray<CPtr<IPointDescriptor>> descriptors;
    extractor->ComputeDescriptors(nullptr, points, descriptors);
    // The point too near the border to be described is dropped.
    ASSERT_EQ(points.Size(), 1);
    ASSERT_EQ(descriptors.Size(), 1);
    // Tells which of the two was dropped; the sizes alone would also fit if the wrong one had
    // stayed.
    EXPECT_EQ(points[0].Position.x, 100);
}

// SIFT gives 128 floats where ORB gives bits, so callers must ask AreDescriptorsBinary before
// choosing an accessor or a distance.
TEST(SIFTFeaturesExtractor, FloatDescriptorsOfAnyPoints)
{
    const CPtr<IFeaturesExtractor> extractor = ExtractorOn(u"Image.Analysis.SIFTFeaturesExtractor");
    EXPECT_FALSE(extractor->AreDescriptorsBinary());
    EXPECT_EQ(extractor->GetDescriptorSize(), 128);
    EXPECT_EQ(extractor->GetSupportRadiusFactor(), 10.60660171508789);
    CArray<CFeaturePoint> points;
    EXPECT_NE(InternalErrorSource([&] { extractor->DetectFeaturePoints(nullptr, points); }), "");
    const auto params = BObj::CreateObject<Image::ISIFTDetectorParams>(u"Image.Analysis.SIFTDetectorParams");
    params->SetMaxPointsCount(40);
    extractor->DetectFeaturePoints(params.Ptr(), points);
    ASSERT_GT(points.Size(), 10);
    EXPECT_LE(points.Size(), 41); // ties at the last response may keep one more
    // A hand-made point goes in after the detected ones, so it is found at index given - 1 as long
    // as order and count are kept.
    CFeaturePoint own;
    own.Position = Image::CFloatPoint{50, 60};
    own.Size = 8;
    points.Add(own);
    const int given = points.Size();
    CArray<CPtr<IPointDescriptor>> descriptors;
    extractor->ComputeDescriptors(nullptr, points, descriptors);
    // None of the points may be dropped here, in contrast to the ORB test above; a descriptor's
    // index equals its point's index.
    ASSERT_EQ(points.Size(), given);
    ASSERT_EQ(descriptors.Size(), given);
    EXPECT_EQ(descriptors[given - 1]->GetFloatsCount(), 128);
    EXPECT_EQ(points[given - 1].Position.x, 50);
    EXPECT_EQ(points[0].ClassId, 0);
}

} // namespace
