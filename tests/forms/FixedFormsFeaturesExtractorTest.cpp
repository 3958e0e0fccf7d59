#include "FormFixtures.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>
#include <numbers>

namespace {

using namespace FormsTest;
using TestSupport::InternalErrorSource;

// A blank image: the SRIF extractor describes given points, it reads no pixel.
BObj::CPtr<Image::IImage> blank()
{
    return TestSupport::MakeGrayImage(64, 64, [](int, int) { return 0; });
}

struct CDescribed {
    BObj::CArray<BObj::CPtr<Image::IPointDescriptor>> Descriptors;
};

// Descriptors of the points with n neighbours among them in subsets of k;
// the markup is one region, needed whatever the source.
CDescribed describe(const std::vector<CFPoint>& positions, int n, int k, int source = Image::SNS_KeyPoints,
    const BObj::CArray<BObj::CPtr<Image::IRegion>>& markup = {RectRegion(0, 0, 4, 4)})
{
    const auto params = DetectorParams();
    params->SetMarkupObjects(markup);
    params->SetDescriptorParams(SRIFParams(n, k, source).Ptr());
    const auto extractor = Extractor(Image::FixedFormsFeaturesExtractorClassName);
    extractor->SetImage(blank().Ptr(), nullptr);
    BObj::CArray<CFeaturePoint> points = KeyPoints(positions);
    CDescribed described;
    extractor->ComputeDescriptors(params.Ptr(), points, described.Descriptors);
    return described;
}

// Seven points less than 25 pixels apart on either axis, so that the first
// search square around any of them holds them all, even scaled by 2.
const std::vector<CFPoint> layout{CFPoint(100, 100), CFPoint(107, 101), CFPoint(98, 110), CFPoint(115, 112),
    CFPoint(105, 117), CFPoint(94, 98), CFPoint(110, 95)};

int binomial(int n, int k)
{
    int value = 1;
    for(int i = 0; i < k; ++i) {
        value = value * (n - i) / (i + 1);
    }
    return value;
}

TEST(SRIFExtractor, DescriptorLengthIsSubsetsTimesPairsTimesTwo)
{
    const std::pair<int, int> shapes[] = {{4, 3}, {3, 2}, {5, 3}, {4, 4}, {6, 2}};
    for(const auto& [n, k] : shapes) {
        const CDescribed described = describe(layout, n, k);
        ASSERT_EQ(described.Descriptors.Size(), static_cast<int>(layout.size()));
        for(const auto& descriptor : described.Descriptors) {
            EXPECT_FALSE(descriptor->IsBinary());
            EXPECT_EQ(descriptor->GetFloatsCount(), binomial(n, k) * binomial(k, 2) * 2) << n << " " << k;
        }
    }
}

TEST(SRIFExtractor, DescriptorsDoNotChangeWithTurnAndScale)
{
    // The layout turned by a quarter and doubled stays on whole pixels, so
    // the rounded angles and the ratios are exactly the same.
    std::vector<CFPoint> turned;
    for(const CFPoint& p : layout) {
        turned.emplace_back(500 - 2 * p.y, 40 + 2 * p.x);
    }
    const CDescribed a = describe(layout, 4, 3);
    const CDescribed b = describe(turned, 4, 3);
    for(int i = 0; i < a.Descriptors.Size(); ++i) {
        const auto& va = a.Descriptors[i]->GetFloatData();
        const auto& vb = b.Descriptors[i]->GetFloatData();
        ASSERT_EQ(va.Size(), 24);
        for(int j = 0; j < va.Size(); ++j) {
            EXPECT_FLOAT_EQ(va[j], vb[j]) << i << " " << j;
        }
    }
}

TEST(SRIFExtractor, AnglesAndRatiosOfPairs)
{
    // Key point 0 in the middle of (-10, 0) and (20, 0), a third point above:
    // with n = k = 2 the pair of nearest neighbours is the two on the line.
    const CDescribed straight = describe({CFPoint(0, 0), CFPoint(-10, 0), CFPoint(20, 0), CFPoint(0, 40)}, 2, 2);
    const auto& values = straight.Descriptors[0]->GetFloatData();
    ASSERT_EQ(values.Size(), 2);
    EXPECT_FLOAT_EQ(values[0], static_cast<float>(std::numbers::pi));
    EXPECT_FLOAT_EQ(values[1], 0.5f);
    // A neighbour on the key point itself gives the angle 0 and the ratio 0.
    const CDescribed onItself = describe({CFPoint(0, 0), CFPoint(0, 0), CFPoint(30, 0), CFPoint(0, 40)}, 2, 2);
    const auto& own = onItself.Descriptors[0]->GetFloatData();
    EXPECT_EQ(own[0], 0.0f);
    EXPECT_EQ(own[1], 0.0f);
}

TEST(SRIFExtractor, KeyPointSourceNeedsMoreKeyPointsThanNeighbours)
{
    const std::vector<CFPoint> four(layout.begin(), layout.begin() + 4);
    EXPECT_NE(InternalErrorSource([&] { describe(four, 4, 3); }), "");
    const std::vector<CFPoint> five(layout.begin(), layout.begin() + 5);
    EXPECT_EQ(describe(five, 4, 3).Descriptors.Size(), 5);
}

TEST(SRIFExtractor, MarkupSourceRanksEveryMarkupPoint)
{
    // The markup lies far from the key points: its four centres are the
    // neighbours of every key point, nearest first.
    const BObj::CArray<BObj::CPtr<Image::IRegion>> markup{RectRegion(1000, 1000, 1010, 1010),
        RectRegion(1100, 1000, 1110, 1010), RectRegion(1000, 1200, 1010, 1210), RectRegion(1300, 1300, 1310, 1310)};
    const CDescribed described = describe({CFPoint(0, 0), CFPoint(5, 5)}, 4, 3, Image::SNS_MarkupKeyPoints, markup);
    EXPECT_EQ(described.Descriptors.Size(), 2);
    EXPECT_EQ(described.Descriptors[0]->GetFloatsCount(), 24);
    EXPECT_NE(InternalErrorSource([&] { describe({CFPoint(0, 0)}, 5, 3, Image::SNS_MarkupKeyPoints, markup); }), "");
}

TEST(SRIFExtractor, RefusedSettingsAndCalls)
{
    EXPECT_NE(InternalErrorSource([] { describe(layout, 3, 4); }), "");
    EXPECT_NE(InternalErrorSource([] { describe(layout, 4, 1); }), "");
    EXPECT_NE(InternalErrorSource([] { describe(layout, 4, 3, 2); }), "");
    EXPECT_NE(InternalErrorSource([] { describe(layout, 4, 3, Image::SNS_KeyPoints, {}); }), "");
    EXPECT_EQ(describe(layout, 4, 4).Descriptors[0]->GetFloatsCount(), 12);

    const auto extractor = Extractor(Image::FixedFormsFeaturesExtractorClassName);
    const auto params = DetectorParams();
    params->SetMarkupObjects({RectRegion(0, 0, 4, 4)});
    BObj::CArray<CFeaturePoint> points = KeyPoints(layout);
    BObj::CArray<BObj::CPtr<Image::IPointDescriptor>> descriptors;
    // No image yet, then no descriptor parameters.
    EXPECT_NE(InternalErrorSource([&] { extractor->ComputeDescriptors(params.Ptr(), points, descriptors); }), "");
    extractor->SetImage(blank().Ptr(), nullptr);
    EXPECT_NE(InternalErrorSource([&] { extractor->ComputeDescriptors(params.Ptr(), points, descriptors); }), "");
    params->SetDescriptorParams(SRIFParams(4, 3, Image::SNS_KeyPoints).Ptr());
    BObj::CArray<CFeaturePoint> none;
    EXPECT_NE(InternalErrorSource([&] { extractor->ComputeDescriptors(params.Ptr(), none, descriptors); }), "");
    EXPECT_NE(InternalErrorSource([&] { extractor->ComputeDescriptors(nullptr, points, descriptors); }), "");
    EXPECT_NE(InternalErrorSource([&] { extractor->SetImage(nullptr, nullptr); }), "");
    EXPECT_NE(InternalErrorSource([&] { extractor->GetDescriptorSize(); }), "");
    EXPECT_NE(InternalErrorSource([&] { extractor->GetSupportRadiusFactor(); }), "");
    EXPECT_FALSE(extractor->AreDescriptorsBinary());
    EXPECT_TRUE(descriptors.IsEmpty());
}

TEST(SRIFExtractor, PolygonCentresAreAppendedAndAnEmptyCollectionGivesNone)
{
    const auto extractor = Extractor(Image::FixedFormsFeaturesExtractorClassName);
    extractor->SetImage(blank().Ptr(), nullptr);
    const auto params = DetectorParams();
    params->SetKeyPointPolygons(SquaresAround({CFPoint(10.5, 20), CFPoint(30, 40.25)}).Ptr());
    BObj::CArray<CFeaturePoint> points;
    extractor->DetectFeaturePoints(params.Ptr(), points);
    extractor->DetectFeaturePoints(params.Ptr(), points);
    ASSERT_EQ(points.Size(), 4);
    EXPECT_DOUBLE_EQ(points[1].Position.x, 30);
    EXPECT_DOUBLE_EQ(points[1].Position.y, 40.25);
    EXPECT_EQ(points[3].Size, -1);
    EXPECT_EQ(points[3].Angle, -1);

    // An empty collection does not fall back to the separator crossings of
    // the (here ruled) image.
    CRuledForm form{300, 300, 0.0, {{CFPoint(50, 150), CFPoint(250, 150)}, {CFPoint(150, 50), CFPoint(150, 250)}}};
    extractor->SetImage(form.Render().Ptr(), nullptr);
    params->SetKeyPointPolygons(Image::CreateDetectedObjects().Ptr());
    BObj::CArray<CFeaturePoint> fromEmpty;
    extractor->DetectFeaturePoints(params.Ptr(), fromEmpty);
    EXPECT_TRUE(fromEmpty.IsEmpty());
}

TEST(MarkupExtractor, ReplacesThePointsByTheMarkupCentres)
{
    const auto extractor = Extractor(Image::FixedFormsMarkupFeaturesExtractorClassName);
    const auto params = DetectorParams();
    params->SetMarkupObjects({RectRegion(10, 10, 20, 30), RectRegion(10, 10, 20, 30)});
    BObj::CArray<CFeaturePoint> points = KeyPoints(layout);
    EXPECT_NE(InternalErrorSource([&] { extractor->DetectFeaturePoints(params.Ptr(), points); }), "");
    extractor->SetImage(blank().Ptr(), nullptr);
    extractor->DetectFeaturePoints(params.Ptr(), points);
    ASSERT_EQ(points.Size(), 2);
    EXPECT_DOUBLE_EQ(points[0].Position.x, 15);
    EXPECT_DOUBLE_EQ(points[0].Position.y, 20);
    EXPECT_DOUBLE_EQ(points[1].Position.y, 20);

    // A failure leaves the array as it was.
    params->SetMarkupObjects({});
    EXPECT_NE(InternalErrorSource([&] { extractor->DetectFeaturePoints(params.Ptr(), points); }), "");
    EXPECT_EQ(points.Size(), 2);
    BObj::CArray<BObj::CPtr<Image::IPointDescriptor>> descriptors;
    EXPECT_NE(InternalErrorSource([&] { extractor->ComputeDescriptors(params.Ptr(), points, descriptors); }), "");
}

} // namespace
