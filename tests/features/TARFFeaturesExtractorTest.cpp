/*
 * Runs the TARF features extractor on rendered scenes and checks what holds for its features
 * whatever the detector kind: positions inside a margin, consistent point indexes, descriptors of
 * the right sort. A run sets the image first and then calls Extract with the parameters; the
 * helpers build the scene, the parameters and a new extractor for it. The last two tests handle
 * the extractor directly, since they need it without an image or used for two images in turn.
 */
#include "features/TARFFeaturesExtractor.h"
#include "TexturedScene.h"
#include "support/ErrorChecks.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <utility>

namespace {

using BObj::CArray;
using BObj::CPtr;
using Image::IImage;
using Image::ITARFDetectorParams;
using Image::ITARFFeaturesExtractor;
using TestSupport::InternalErrorSource;

constexpr int Width = 240;
constexpr int Height = 200;

// The seed is fixed, so calls with the same size give the same picture. The mapping returns its
// argument, which renders the scene without any distortion.
CPtr<IImage> sceneImage(int width = Width, int height = Height)
{
    const TestSupport::CTexturedScene scene(7, width, height, 70);
    return TestSupport::RenderScene(scene, width, height, [](double x, double y) { return TestSupport::CScenePoint{x, y}; });
}

// Values not set here keep the defaults of the parameters object, such as 7 neighbours for a
// central point.
CPtr<ITARFDetectorParams> params(int kind, bool pad = true, int central = 200)
{
    const CPtr<ITARFDetectorParams> p = BObj::CreateObject<ITARFDetectorParams>(u"Image.Analysis.TARFDetectorParams");
    p->SetDetectorKind(kind);
    p->SetPadImageBorders(pad);
    p->SetCentralPointsCount(central);
    return p;
}

CArray<CTARFFeature> extract(IImage* image, ITARFDetectorParams* p)
{
    // A new extractor for each call keeps anything left from an earlier image out of the result;
    // the reuse test relies on this for its reference.
    const CPtr<ITARFFeaturesExtractor> extractor =
        BObj::CreateObject<ITARFFeaturesExtractor>(u"Image.Analysis.TARFFeaturesExtractor");
    extractor->SetImage(image);
    CArray<CTARFFeature> features;
    extractor->Extract(p, features);
    return features;
}

// For a width of 240 the range is 4.5 <= x < 235.5. At a side of 9 it is 4.5 <= x < 4.5, which no
// point can satisfy.
void expectInside(const CFeaturePoint& p, int width, int height)
{
    EXPECT_GE(p.Position.x, 4.5);
    EXPECT_GE(p.Position.y, 4.5);
    EXPECT_LT(p.Position.x, width - 5.5 + 1);
    EXPECT_LT(p.Position.y, height - 5.5 + 1);
}

// Every point's index names one position: features sharing a point share its index.
void expectConsistentIndexes(const CArray<CTARFFeature>& features)
{
    // Central points and neighbours are numbered separately, so index 0 may name a different point
    // in each map.
    std::map<int, std::pair<double, double>> central;
    std::map<int, std::pair<double, double>> neighbours;
    const auto check = [](std::map<int, std::pair<double, double>>& seen, int index, const CFeaturePoint& p) {
        // The first sighting of an index records its position; emplace leaves that record alone on
        // later sightings, which must then match it exactly. Two indexes may still share one
        // position, as a central point with two orientations does.
        const auto [at, added] = seen.emplace(index, std::make_pair(p.Position.x, p.Position.y));
        EXPECT_TRUE(added || at->second == std::make_pair(p.Position.x, p.Position.y)) << index;
    };
    for(const CTARFFeature& f : features) {
        check(central, f.CentralPointIndex, f.CentralPoint.Point);
        check(neighbours, f.FirstNeighbourIndex, f.FirstNeighbour.Point);
        check(neighbours, f.SecondNeighbourIndex, f.SecondNeighbour.Point);
        EXPECT_NE(f.FirstNeighbourIndex, f.SecondNeighbourIndex);
        EXPECT_GT(f.SupportRadius, 0);
    }
}

TEST(TARFFeaturesExtractor, EveryKindGivesFeaturesInsideThePaddedImage)
{
    const CPtr<IImage> image = sceneImage();
    for(const int kind : {0, 1, 2, 3, 4, 5, 6}) {
        SCOPED_TRACE(kind);
        const CArray<CTARFFeature> features = extract(image.Ptr(), params(kind).Ptr());
        // The loop below would pass on an empty result, so a fair number of features is required
        // first.
        ASSERT_GT(features.Size(), 10);
        for(const CTARFFeature& f : features) {
            expectInside(f.CentralPoint.Point, Width, Height);
            expectInside(f.FirstNeighbour.Point, Width, Height);
            expectInside(f.SecondNeighbour.Point, Width, Height);
            // Asserted rather than expected, because a null neighbour descriptor would be
            // dereferenced just below.
            ASSERT_NE(f.CentralPoint.Descriptor, nullptr);
            ASSERT_NE(f.FirstNeighbour.Descriptor, nullptr);
            // Neighbours are described by BRISK (512 bits) except in kind 5 (SIFT, 128 floats).
            EXPECT_EQ(f.FirstNeighbour.Descriptor->IsBinary(), kind != 5);
        }
        expectConsistentIndexes(features);
    }
}

TEST(TARFFeaturesExtractor, WithoutPaddingPointsKeepAwayFromTheBorder)
{
    const CPtr<IImage> image = sceneImage();
    const CArray<CTARFFeature> features = extract(image.Ptr(), params(0, false).Ptr());
    ASSERT_FALSE(features.IsEmpty());
    for(const CTARFFeature& f : features) {
        expectInside(f.CentralPoint.Point, Width, Height);
        expectInside(f.SecondNeighbour.Point, Width, Height);
    }
    // Images about as small as the margins themselves. From side 11 on features are allowed but
    // not required; at 9 and 10 there must be none.
    for(const int side : {9, 10, 11, 16, 24}) {
        const CPtr<IImage> tiny = sceneImage(side, side);
        for(const int kind : {0, 1, 6}) {
            const CArray<CTARFFeature> few = extract(tiny.Ptr(), params(kind, false).Ptr());
            for(const CTARFFeature& f : few) {
                expectInside(f.CentralPoint.Point, side, side);
            }
            if(side <= 10) {
                EXPECT_TRUE(few.IsEmpty()) << side;
            }
        }
    }
}

TEST(TARFFeaturesExtractor, AkazeKeepsAtMostTheCentralPointsCount)
{
    const CPtr<IImage> image = sceneImage();
    const CArray<CTARFFeature> features = extract(image.Ptr(), params(1, true, 12).Ptr());
    ASSERT_FALSE(features.IsEmpty());
    std::set<int> centres;
    for(const CTARFFeature& f : features) {
        centres.insert(f.CentralPointIndex);
        EXPECT_TRUE(f.CentralPoint.Descriptor->IsBinary());
    }
    // The set is ordered, so its last element is the greatest index used; below 12 means that at
    // most 12 central points take part. The set is not empty, since the features are not.
    EXPECT_LT(*centres.rbegin(), 12);
}

TEST(TARFFeaturesExtractor, MisuseIsAnInternalError)
{
    const CPtr<ITARFFeaturesExtractor> extractor =
        BObj::CreateObject<ITARFFeaturesExtractor>(u"Image.Analysis.TARFFeaturesExtractor");
    CArray<CTARFFeature> features;
    EXPECT_NE(InternalErrorSource([&] { extractor->Extract(params(0).Ptr(), features); }), "") << "no image";
    const CPtr<IImage> image = sceneImage(60, 60);
    // With the image in place, the calls below have only their parameters to fail on.
    extractor->SetImage(image.Ptr());
    EXPECT_NE(InternalErrorSource([&] { extractor->Extract(nullptr, features); }), "");
    // The kinds run from 0 to 6. The setter lets 9 through, so Extract has to refuse it.
    EXPECT_NE(InternalErrorSource([&] { extractor->Extract(params(9).Ptr(), features); }), "");
    EXPECT_NE(InternalErrorSource([&] { extractor->Extract(params(-1).Ptr(), features); }), "");
}

// Kind 6 orients its central points by BRISK on the neighbour plane of the
// image being extracted: an extractor that saw another image before gives
// the very features a fresh one gives, and a fresh one has features at its
// first call.
TEST(TARFFeaturesExtractor, BriskOrientationUsesThePlaneOfThisCall)
{
    const CPtr<IImage> first = sceneImage();
    const TestSupport::CTexturedScene otherScene(11, Width, Height, 70);
    const CPtr<IImage> second = TestSupport::RenderScene(
        otherScene, Width, Height, [](double x, double y) { return TestSupport::CScenePoint{x, y}; });
    const CPtr<ITARFFeaturesExtractor> reused =
        BObj::CreateObject<ITARFFeaturesExtractor>(u"Image.Analysis.TARFFeaturesExtractor");
    // These features are not compared with anything. The call is there to leave the extractor in
    // the state that another image gives it, and to show that a first call finds features.
    CArray<CTARFFeature> before;
    reused->SetImage(first.Ptr());
    reused->Extract(params(6).Ptr(), before);
    ASSERT_FALSE(before.IsEmpty());
    CArray<CTARFFeature> after;
    reused->SetImage(second.Ptr());
    reused->Extract(params(6).Ptr(), after);
    const CArray<CTARFFeature> fresh = extract(second.Ptr(), params(6).Ptr());
    ASSERT_FALSE(fresh.IsEmpty());
    // Equal sizes are asserted before the loop, which indexes both arrays by the same i.
    ASSERT_EQ(after.Size(), fresh.Size());
    for(int i = 0; i < fresh.Size(); ++i) {
        EXPECT_EQ(after[i].CentralPoint.Point.Position.x, fresh[i].CentralPoint.Point.Position.x) << i;
        EXPECT_EQ(after[i].CentralPoint.Point.Position.y, fresh[i].CentralPoint.Point.Position.y) << i;
        // The angle is what would differ if the orientation were taken on the first image's plane;
        // the comparison is exact because both runs do the same arithmetic.
        EXPECT_EQ(after[i].CentralPoint.Point.Angle, fresh[i].CentralPoint.Point.Angle) << i;
        EXPECT_EQ(after[i].FirstNeighbourIndex, fresh[i].FirstNeighbourIndex) << i;
    }
}

} // namespace
