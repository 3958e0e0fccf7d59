// The CRAFT score maps from the network's blob, the threshold levels and the
// text-component test.
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "textdetect/CRAFTPostProcessor.h"
#include "textdetect/CRAFTScoreMaps.h"
#include "toolset/ImageAccess.h"
#include "vexml/MathEngine.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <vector>

using namespace Image;
using TestSupport::InternalErrorSource;

namespace {

// A blob of one object, width x height cells of (region, affinity).
BObj::CPtr<VexML::CDnnBlob> ScoreBlob(int width, int height, const std::vector<float>& values, int channels = 2,
    int batchLength = 1)
{
    auto blob = VexML::CDnnBlob::Create2DImageBlob(VexML::GetDefaultCpuMathEngine(), VexML::CT_Float, batchLength, 1,
        height, width, channels);
    blob->CopyFrom(values.data());
    return blob;
}

int Pixel(IImage* image, int x, int y)
{
    const BObj::CPtr<IGrayImageReader> reader = GetGrayImageReader(image);
    const int value = reader->GetLine(y)[x];
    reader->ReleaseLine(y);
    return value;
}

BObj::CPtr<IRegion> RectRegion(int left, int top, int right, int bottom)
{
    auto region = BObj::CreateObject<IRegion>(u"Image.Region");
    region->SetRect(BObj::CRect(left, top, right, bottom));
    return region;
}

} // namespace

TEST(CRAFTScoreMapsTest, LevelsOfThePresets)
{
    // Mask level of preset A: 89.25 rounds to 89; peak levels 140.25 and 204.
    EXPECT_EQ(89, CRAFTRoundedLevel(0.35));
    EXPECT_EQ(140, CRAFTRoundedLevel(0.55));
    EXPECT_EQ(204, CRAFTRoundedLevel(0.8));
    // 0.5 x 255 = 127.5 rounds away from zero; the truncated level keeps 127.
    EXPECT_EQ(128, CRAFTRoundedLevel(0.5));
    EXPECT_EQ(127, CRAFTTruncatedLevel(0.5));
    EXPECT_EQ(255, CRAFTRoundedLevel(1.5));
    EXPECT_EQ(0, CRAFTRoundedLevel(-0.5));
}

TEST(CRAFTScoreMapsTest, ChannelsAreNormalisedApartAndCombinedByTheirWeights)
{
    // Region scores 0..10; every affinity 3 (a constant channel becomes 0).
    const std::vector<float> values = {0, 3, 6, 3, 10, 3, 5, 3};
    const CCRAFTScoreMaps maps = BuildCRAFTScoreMaps(*ScoreBlob(2, 2, values), 0.5 / 0.6, 0.5 / 0.5, 1);
    EXPECT_EQ(0, Pixel(maps.Region.Ptr(), 0, 0));
    EXPECT_EQ(153, Pixel(maps.Region.Ptr(), 1, 0));
    EXPECT_EQ(255, Pixel(maps.Region.Ptr(), 0, 1));
    // 0.6 of the region threshold 0.6 alone: 127.5, rounded half away.
    EXPECT_EQ(128, Pixel(maps.Combined.Ptr(), 1, 0));
    EXPECT_EQ(213, Pixel(maps.Combined.Ptr(), 0, 1));
    EXPECT_EQ(106, Pixel(maps.Combined.Ptr(), 1, 1));

    const std::vector<float> affinityOnly = {4, 0, 4, 5, 4, 10, 4, 2};
    const CCRAFTScoreMaps affinity = BuildCRAFTScoreMaps(*ScoreBlob(2, 2, affinityOnly), 0.5 / 0.6, 0.5 / 0.5, 1);
    EXPECT_EQ(0, Pixel(affinity.Region.Ptr(), 1, 1));
    EXPECT_EQ(128, Pixel(affinity.Combined.Ptr(), 1, 0));
    EXPECT_EQ(255, Pixel(affinity.Combined.Ptr(), 0, 1));
}

TEST(CRAFTScoreMapsTest, ZeroThresholdsGiveFullOrEmptyCells)
{
    // A region threshold of 0 weighs the region score infinitely: any score
    // is full, no score (0 times infinity) is empty.
    const std::vector<float> values = {0, 0, 6, 0, 10, 10, 5, 0};
    const CCRAFTScoreMaps maps = BuildCRAFTScoreMaps(*ScoreBlob(2, 2, values), 0.5 / 0.0, 0.5 / 0.0, 1);
    EXPECT_EQ(0, Pixel(maps.Combined.Ptr(), 0, 0));
    EXPECT_EQ(255, Pixel(maps.Combined.Ptr(), 1, 0));
    EXPECT_EQ(255, Pixel(maps.Combined.Ptr(), 0, 1));
}

TEST(CRAFTScoreMapsTest, MapsComeOutAtTheWorkingSize)
{
    const std::vector<float> values(3 * 2 * 2, 1.0f);
    const CCRAFTScoreMaps maps = BuildCRAFTScoreMaps(*ScoreBlob(3, 2, values), 1, 1, 2);
    for(IImage* map : {maps.Region.Ptr(), maps.Combined.Ptr()}) {
        EXPECT_EQ(6, map->GetInfo()->GetWidth());
        EXPECT_EQ(4, map->GetInfo()->GetHeight());
        EXPECT_EQ(0, Pixel(map, 5, 3));
    }
}

TEST(CRAFTScoreMapsTest, RefusesBlobsOfAnotherShape)
{
    const auto threeChannels = ScoreBlob(2, 2, std::vector<float>(12), 3);
    EXPECT_EQ("CRAFTPostprocess", InternalErrorSource([&] { BuildCRAFTScoreMaps(*threeChannels, 1, 1, 1); }));
    const auto twoObjects = ScoreBlob(2, 2, std::vector<float>(16), 2, 2);
    EXPECT_EQ("CRAFTPostprocess", InternalErrorSource([&] { BuildCRAFTScoreMaps(*twoObjects, 1, 1, 1); }));
    CCRAFTPostProcessor postProcessor(CCRAFTPostProcessorParams{0.6, 0.5, 0.55, 1, 2, 0.35});
    EXPECT_EQ("CRAFTPostprocess", InternalErrorSource([&] { postProcessor.Analyse(nullptr); }));
    EXPECT_EQ("CRAFTPostprocess", InternalErrorSource([&] { postProcessor.BuildObjects(); }));
}

TEST(CRAFTScoreMapsTest, TextComponentNeedsTheAreaAndAPixelAboveThePeakLevel)
{
    // Brightest pixel of the left half exactly at the level 140, of the right half one above.
    const BObj::CPtr<IImage> map = TestSupport::MakeGrayImage(20, 10, [](int x, int) { return x < 10 ? 140 : 141; });
    EXPECT_FALSE(IsCRAFTTextComponent(RectRegion(0, 0, 10, 10).Ptr(), map.Ptr(), 1, 140));
    EXPECT_TRUE(IsCRAFTTextComponent(RectRegion(5, 2, 12, 4).Ptr(), map.Ptr(), 14, 140));
    // One pixel short of the minimum area.
    EXPECT_FALSE(IsCRAFTTextComponent(RectRegion(5, 2, 12, 4).Ptr(), map.Ptr(), 15, 140));
    EXPECT_EQ("CRAFTPostprocess", InternalErrorSource([&] { IsCRAFTTextComponent(nullptr, map.Ptr(), 1, 140); }));
}

TEST(CRAFTScoreMapsTest, AnalyseKeepsTheTextComponentsOfTheMask)
{
    // 8 x 4 cells: a strong blob at the left, a weak one (below the peak
    // level) at the right, joined by nothing.
    std::vector<float> values(8 * 4 * 2, 0.0f);
    const auto set = [&](int x, int y, float region) { values[static_cast<std::size_t>((y * 8 + x) * 2)] = region; };
    set(1, 1, 1.0f);
    set(2, 1, 1.0f);
    set(6, 2, 0.5f);
    CCRAFTPostProcessor postProcessor(CCRAFTPostProcessorParams{0.6, 0.5, 0.55, 1, 2, 0.35});
    postProcessor.Analyse(ScoreBlob(8, 4, values));
    EXPECT_EQ(BObj::CRect(0, 0, 16, 8), postProcessor.GetWorkingRect());
    ASSERT_EQ(1, postProcessor.GetComponents().Size());
    const BObj::CRect bounds = postProcessor.GetComponents()[0]->GetBoundingRect();
    EXPECT_LE(bounds.left, 2);
    EXPECT_GE(bounds.right, 6);
    EXPECT_LT(bounds.right, 10);
    EXPECT_EQ("CRAFTPostprocess", InternalErrorSource([&] { postProcessor.Analyse(ScoreBlob(8, 4, values)); }));
}
