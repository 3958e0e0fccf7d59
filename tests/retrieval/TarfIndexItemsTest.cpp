// The entries of one image's TARF features: the point id packs the image,
// the rounded centroid of the three points and the ordinal among the
// image's features at that centroid; coordinates outside 0..4095, a 257th
// feature at one centroid and a negative image are refused. Entries built
// for one image take another's index; building only reads the keys, so
// threads may build at once.
#include "retrieval/TarfIndexItems.h"
#include "features/TexturedScene.h"
#include "features/TARFFeaturesExtractor.h"
#include "modelstore/PatternsManager.h"
#include "support/ErrorChecks.h"
#include "support/SharedRoots.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <climits>
#include <thread>
#include <vector>

namespace {

using Image::CTarfCentroid;

// Sets the three positions and nothing else, which is enough for centroids; the tests that build
// entries start from an extracted feature instead.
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
    // Halves tell the rounding rule apart: half to even would give 2 for 2.5, -2 for -2.5 and 4094
    // for 4094.5, where 3, -3 and 4095 are expected.
    const CCase cases[] = {{-0.4, 2.5, 0, 3}, {-0.5, 1.0, -1, 1}, {4094.5, 0.49, 4095, 0}, {10.0, -2.5, 10, -3}};
    for(const CCase& c : cases) {
        // The three points average to (X, Y).
        const CTarfCentroid centroid =
            Image::TarfFeatureCentroid(FeatureAt(c.X - 1, c.Y, c.X + 1, c.Y - 3, c.X, c.Y + 3));
        // The points differ on both axes, so the result depends on more than the central one: for
        // Y = 2.5 they lie at 2.5, -0.5 and 5.5, whose sum 7.5 over 3 is 2.5.
        EXPECT_EQ(centroid.X, c.RoundedX) << c.X;
        EXPECT_EQ(centroid.Y, c.RoundedY) << c.Y;
    }
}

TEST(TarfIndexItems, PointIdsPackImageCentroidAndOrdinal)
{
    // The largest coordinates and ordinal fill their 12, 12 and 8 bits completely, so the low 32
    // bits are all ones and the image number above them must still read 7.
    EXPECT_EQ(Image::TarfPointId(7, CTarfCentroid{4095, 4095}, 255),
              static_cast<int64_t>((7ull << 32) | (4095ull << 20) | (4095ull << 8) | 255ull));
    EXPECT_EQ(Image::TarfPointId(0, CTarfCentroid{0, 0}, 0), 0);
    // Each row breaks one limit by a single step and leaves the other values at zero, so a refusal
    // can come only from that limit.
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
    // Declared before the keys, so it is constructed before them and destroyed after them.
    TestSupport::CSharedRoots noRoots{""};
    Image::CTARFDescriptorsHashKeys keys;
    CTARFFeature feature;

    void SetUp() override
    {
        Image::ReleaseAnalysisPatternsManager();
        keys.Initialize(0);
        const TestSupport::CTexturedScene scene(31, 320, 240, 200);
        // The identity mapping: a point of the image is the same point of the scene.
        const auto image = TestSupport::RenderScene(scene, 320, 240, [](double x, double y) {
            return TestSupport::CScenePoint{x, y};
        });
        const auto params = BObj::CreateObject<Image::ITARFDetectorParams>(u"Image.Analysis.TARFDetectorParams");
        const auto extractor =
            BObj::CreateObject<Image::ITARFFeaturesExtractor>(u"Image.Analysis.TARFFeaturesExtractor");
        extractor->SetImage(image.Ptr());
        BObj::CArray<CTARFFeature> features;
        extractor->Extract(params.Ptr(), features);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // feature that was never filled; TearDown still runs.
        ASSERT_GT(features.Size(), 0);
        feature = features[0];
    }
    // Runs before the fixture's members are destroyed, so the keys and the roots still exist when
    // the manager is released.
    void TearDown() override { Image::ReleaseAnalysisPatternsManager(); }

    // With all three points on one spot the centroid is exactly (x, y). Everything else is copied
    // from the extracted feature, so moved features differ in position only.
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
    // A feature elsewhere stands between the two at (4095, 4095): the last one must still get
    // ordinal 1, so counting runs of adjacent features would not do. The entries keep the order of
    // the features.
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

TEST_F(TarfIndexItemsOfAnImage, EntriesBuiltForImageZeroTakeAnotherImageIndex)
{
    BObj::CArray<CTARFFeature> features;
    features.Add(At(4095, 4095));
    features.Add(At(10, 20));
    features.Add(At(10, 20));
    // Zero must leave the ids as they were built. INT_MAX fills bits 32 to 62 and leaves the sign
    // bit of the 64-bit id clear.
    for(const int image : {0, 1, 9, INT_MAX}) {
        BObj::CArray<Image::CInvertedLshIndexItem> items = Image::BuildTarfIndexItems(0, features, keys);
        Image::SetTarfItemsImageIndex(items, image);
        ASSERT_EQ(items.Size(), 3);
        EXPECT_EQ(items[0].Id, Image::TarfPointId(image, {4095, 4095}, 0)) << image;
        EXPECT_EQ(items[1].Id, Image::TarfPointId(image, {10, 20}, 0)) << image;
        EXPECT_EQ(items[2].Id, Image::TarfPointId(image, {10, 20}, 1)) << image;
        EXPECT_EQ(items[1].AuxData, keys.CalculateAuxData(features[1]));
    }
    // From another image's entries too.
    BObj::CArray<Image::CInvertedLshIndexItem> items = Image::BuildTarfIndexItems(5, features, keys);
    // The old image bits have to be replaced, not merged: 5 is 101 and 3 is 011 in binary, so
    // or-ing them would give 7 and adding them 8.
    Image::SetTarfItemsImageIndex(items, 3);
    EXPECT_EQ(items[2].Id, Image::TarfPointId(3, {10, 20}, 1));
    EXPECT_NE(TestSupport::InternalErrorSource([&] { Image::SetTarfItemsImageIndex(items, -1); }), "");
}

// Every feature of a rendered scene hashed on several threads at once, each
// building the entries of all of them, gives the words each point's nearest
// centres give when hashed one feature at a time.
TEST(TarfIndexItemsOfAScene, ThreadsBuildingAtOnceGiveTheKeysOfOneAtATime)
{
    const TestSupport::CSharedRoots noRoots{""};
    Image::ReleaseAnalysisPatternsManager();
    Image::CTARFDescriptorsHashKeys keys;
    keys.Initialize(0);
    const TestSupport::CTexturedScene scene(57, 400, 300, 300);
    const auto image = TestSupport::RenderScene(scene, 400, 300, [](double x, double y) {
        return TestSupport::CScenePoint{x, y};
    });
    const auto params = BObj::CreateObject<Image::ITARFDetectorParams>(u"Image.Analysis.TARFDetectorParams");
    const auto extractor = BObj::CreateObject<Image::ITARFFeaturesExtractor>(u"Image.Analysis.TARFFeaturesExtractor");
    extractor->SetImage(image.Ptr());
    BObj::CArray<CTARFFeature> features;
    extractor->Extract(params.Ptr(), features);
    ASSERT_GT(features.Size(), 20);
    // One feature at a time, the caches cleared before each: no word is
    // taken from another feature's points.
    std::vector<std::vector<uint64_t>> expected;
    for(const CTARFFeature& feature : features) {
        keys.ClearCaches();
        Image::CLshHashKeys hashKeys;
        keys.CalculateHashKeys(feature, hashKeys);
        expected.emplace_back(hashKeys.Keys.begin(), hashKeys.Keys.end());
    }
    // Through the const reference the workers can call only const members of the keys they share.
    const Image::CTARFDescriptorsHashKeys& shared = keys;
    constexpr int Threads = 4;
    // Sized before the threads start and never resized: each worker writes its own element, so no
    // lock is needed.
    std::vector<BObj::CArray<Image::CInvertedLshIndexItem>> built(Threads);
    std::vector<std::thread> workers;
    for(int t = 0; t < Threads; t++) {
        // The thread number is captured by value because the loop goes on changing it; the rest is
        // captured by reference and outlives the threads, which are joined below.
        workers.emplace_back([&, t] {
            // Repeating the build makes it likelier that the threads really overlap; the last
            // round's entries are the ones compared.
            for(int round = 0; round < 3; round++) {
                built[static_cast<std::size_t>(t)] = Image::BuildTarfIndexItems(t, features, shared);
            }
        });
    }
    // Joining makes the workers' writes visible here before they are read. A std::thread destroyed
    // while still joinable would end the program.
    for(std::thread& worker : workers) {
        worker.join();
    }
    for(int t = 0; t < Threads; t++) {
        const BObj::CArray<Image::CInvertedLshIndexItem>& items = built[static_cast<std::size_t>(t)];
        // Fatal, because the loop below uses the entry's position to index the expected keys, one
        // per feature.
        ASSERT_EQ(items.Size(), features.Size());
        for(int i = 0; i < items.Size(); i++) {
            EXPECT_EQ(std::vector<uint64_t>(items[i].HashKeys.begin(), items[i].HashKeys.end()),
                      expected[static_cast<std::size_t>(i)])
                << t << " " << i;
            // The hash keys are the same for every thread; the image number in the upper half of
            // the id is what tells their entries apart.
            EXPECT_EQ(static_cast<uint64_t>(items[i].Id) >> 32, static_cast<uint64_t>(t));
        }
    }
    Image::ReleaseAnalysisPatternsManager();
}

TEST_F(TarfIndexItemsOfAnImage, The257thFeatureAtOneCentroidOrAnOutsideCentroidIsRefused)
{
    BObj::CArray<CTARFFeature> features;
    // Ordinals 0 to 255 are used up by these 256 features, and the next would need 256, which does
    // not fit in 8 bits. The limit itself is still accepted.
    for(int i = 0; i < 256; i++) {
        features.Add(At(100, 100));
    }
    EXPECT_EQ(Image::BuildTarfIndexItems(0, features, keys).Size(), 256);
    features.Add(At(100, 100));
    EXPECT_NE(TestSupport::InternalErrorSource([&] { Image::BuildTarfIndexItems(0, features, keys); }), "");
    // 4096 is the first value past the range. -0.5 rounds away from zero to -1 and is refused,
    // whereas -0.4 would round to 0 and be accepted.
    for(const CTARFFeature& outside : {At(4096, 5), At(5, -0.5f)}) {
        BObj::CArray<CTARFFeature> one;
        one.Add(outside);
        EXPECT_NE(TestSupport::InternalErrorSource([&] { Image::BuildTarfIndexItems(0, one, keys); }), "");
    }
}

} // namespace
