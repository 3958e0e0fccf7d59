// The entries of one image's TARF features: the point id packs the image,
// the rounded centroid of the three points and the ordinal among the
// image's features at that centroid; coordinates outside 0..4095, a 257th
// feature at one centroid and a negative image are refused.
#include "retrieval/TarfIndexItems.h"
#include "features/TexturedScene.h"
#include "features/TARFFeaturesExtractor.h"
#include "modelstore/PatternsManager.h"
#include "support/ErrorChecks.h"
#include "support/SharedRoots.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>

namespace {

using Image::CTarfCentroid;

CTARFFeature FeatureAt(double x0, double y0, double x1, double y1, double x2, double y2)
{
    CTARFFeature feature;
    feature.CentralPoint.Point.Position = {static_cast<float>(x0), static_cast<float>(y0)};
    feature.FirstNeighbour.Point.Position = {static_cast<float>(x1), static_cast<float>(y1)};
    feature.SecondNeighbour.Point.Position = {static_cast<float>(x2), static_cast<float>(y2)};
    return feature;
}

TEST(TarfIndexItems, CentroidsRoundHalfAwayFromZero)
{
    struct CCase {
        double X, Y;
        long RoundedX, RoundedY;
    };
    const CCase cases[] = {{-0.4, 2.5, 0, 3}, {-0.5, 1.0, -1, 1}, {4094.5, 0.49, 4095, 0}, {10.0, -2.5, 10, -3}};
    for(const CCase& c : cases) {
        // The three points average to (X, Y).
        const CTarfCentroid centroid =
            Image::TarfFeatureCentroid(FeatureAt(c.X - 1, c.Y, c.X + 1, c.Y - 3, c.X, c.Y + 3));
        EXPECT_EQ(centroid.X, c.RoundedX) << c.X;
        EXPECT_EQ(centroid.Y, c.RoundedY) << c.Y;
    }
}

TEST(TarfIndexItems, PointIdsPackImageCentroidAndOrdinal)
{
    EXPECT_EQ(Image::TarfPointId(7, CTarfCentroid{4095, 4095}, 255),
              static_cast<int64_t>((7ull << 32) | (4095ull << 20) | (4095ull << 8) | 255ull));
    EXPECT_EQ(Image::TarfPointId(0, CTarfCentroid{0, 0}, 0), 0);
    const struct {
        int Image;
        CTarfCentroid Centroid;
        int Ordinal;
    } refused[] = {{0, {4096, 0}, 0}, {0, {0, 4096}, 0}, {0, {-1, 0}, 0},
                   {0, {0, -1}, 0},   {0, {0, 0}, 256},  {-1, {0, 0}, 0}};
    for(const auto& r : refused) {
        EXPECT_NE(TestSupport::InternalErrorSource([&] { Image::TarfPointId(r.Image, r.Centroid, r.Ordinal); }), "")
            << r.Centroid.X << ", " << r.Centroid.Y << ", " << r.Ordinal;
    }
}

// Real features of a rendered scene moved onto chosen centroids.
class TarfIndexItemsOfAnImage : public testing::Test {
protected:
    TestSupport::CSharedRoots noRoots{""};
    Image::CTARFDescriptorsHashKeys keys;
    CTARFFeature feature;

    void SetUp() override
    {
        Image::ReleaseAnalysisPatternsManager();
        keys.Initialize(0);
        const TestSupport::CTexturedScene scene(31, 320, 240, 200);
        const auto image = TestSupport::RenderScene(scene, 320, 240, [](double x, double y) {
            return TestSupport::CScenePoint{x, y};
        });
        const auto params = BObj::CreateObject<Image::ITARFDetectorParams>(u"Image.Analysis.TARFDetectorParams");
        const auto extractor =
            BObj::CreateObject<Image::ITARFFeaturesExtractor>(u"Image.Analysis.TARFFeaturesExtractor");
        extractor->SetImage(image.Ptr());
        BObj::CArray<CTARFFeature> features;
        extractor->Extract(params.Ptr(), features);
        ASSERT_GT(features.Size(), 0);
        feature = features[0];
    }
    void TearDown() override { Image::ReleaseAnalysisPatternsManager(); }

    CTARFFeature At(float x, float y) const
    {
        CTARFFeature moved = feature;
        moved.CentralPoint.Point.Position = {x, y};
        moved.FirstNeighbour.Point.Position = {x, y};
        moved.SecondNeighbour.Point.Position = {x, y};
        return moved;
    }
};

TEST_F(TarfIndexItemsOfAnImage, OrdinalsCountTheFeaturesAtOneCentroid)
{
    BObj::CArray<CTARFFeature> features;
    features.Add(At(4095, 4095));
    features.Add(At(10, 20));
    features.Add(At(4095, 4095));
    const BObj::CArray<Image::CInvertedLshIndexItem> items = Image::BuildTarfIndexItems(2, features, keys);
    ASSERT_EQ(items.Size(), 3);
    EXPECT_EQ(items[0].Id, Image::TarfPointId(2, {4095, 4095}, 0));
    EXPECT_EQ(items[1].Id, Image::TarfPointId(2, {10, 20}, 0));
    EXPECT_EQ(items[2].Id, Image::TarfPointId(2, {4095, 4095}, 1));
    EXPECT_EQ(items[0].HashKeys.Size(), keys.GetIndexParams()->GetTablesCount());
    EXPECT_EQ(items[0].AuxData, keys.CalculateAuxData(features[0]));
}

TEST_F(TarfIndexItemsOfAnImage, The257thFeatureAtOneCentroidOrAnOutsideCentroidIsRefused)
{
    BObj::CArray<CTARFFeature> features;
    for(int i = 0; i < 256; i++) {
        features.Add(At(100, 100));
    }
    EXPECT_EQ(Image::BuildTarfIndexItems(0, features, keys).Size(), 256);
    features.Add(At(100, 100));
    EXPECT_NE(TestSupport::InternalErrorSource([&] { Image::BuildTarfIndexItems(0, features, keys); }), "");
    for(const CTARFFeature& outside : {At(4096, 5), At(5, -0.5f)}) {
        BObj::CArray<CTARFFeature> one;
        one.Add(outside);
        EXPECT_NE(TestSupport::InternalErrorSource([&] { Image::BuildTarfIndexItems(0, one, keys); }), "");
    }
}

} // namespace
