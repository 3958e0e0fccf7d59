// The CRAFT text assembly: dominant direction, region-map sharpening, seeds,
// their assignment and chaining, the cut, and the centre polyline.
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "textdetect/CRAFTTextAssembly.h"
#include "toolset/BWImageHelper.h"
#include "toolset/ImageAccess.h"
#include "brioobj/Factory.h"
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

using namespace Image;
using Zentrope::Geometry::CPolyline;
using TestSupport::InternalErrorSource;

namespace {

BObj::CPtr<IRegion> RectRegion(int left, int top, int right, int bottom)
{
    auto region = BObj::CreateObject<IRegion>(u"Image.Region");
    region->SetRect(BObj::CRect(left, top, right, bottom));
    return region;
}

// A seed of 3 x 3 pixels around the centre.
CCharacterSeed Seed(int x, int y)
{
    return {RectRegion(x - 1, y - 1, x + 2, y + 2), BObj::CPoint(x, y)};
}

CRegionList Regions(std::initializer_list<BObj::CPtr<IRegion>> regions)
{
    CRegionList list;
    for(const auto& region : regions) {
        list.Add(region);
    }
    return list;
}

int Pixel(IImage* image, int x, int y)
{
    const BObj::CPtr<IGrayImageReader> reader = GetGrayImageReader(image);
    const int value = reader->GetLine(y)[x];
    reader->ReleaseLine(y);
    return value;
}

// A context over a bright region map of the size.
struct CContextFixture {
    BObj::CPtr<IImage> Map;
    CCRAFTAssemblyContext Context;

    CContextFixture(int width, int height, int value = 255) :
        Map(TestSupport::MakeGrayImage(width, height, [value](int, int) { return value; }))
    {
        Context.WorkingRect = BObj::CRect(0, 0, width, height);
        Context.RegionMap = Map.Ptr();
        Context.MinArea = 1;
        Context.PeakLevel = 140;
    }
};

std::vector<BObj::CPoint> Points(const CPolyline& line)
{
    std::vector<BObj::CPoint> points;
    for(int i = 0; i < line.GetCount(); ++i) {
        points.push_back(line.GetPoint(i));
    }
    return points;
}

std::vector<BObj::CPoint> Centers(const CSeedGroup& group)
{
    std::vector<BObj::CPoint> centers;
    for(const CCharacterSeed& seed : group) {
        centers.push_back(seed.Center);
    }
    return centers;
}

} // namespace

TEST(CRAFTTextAssemblyTest, ComponentQuadrangleIsClampedIntoTheWorkingImage)
{
    const CQuadrangle inside = GetComponentQuadrangle(*RectRegion(2, 3, 12, 8), BObj::CRect(0, 0, 100, 100));
    EXPECT_EQ(BObj::CPoint(2, 3), inside.GetPoint(0));
    EXPECT_EQ(BObj::CPoint(12, 8), inside.GetPoint(2));
    const CQuadrangle clamped = GetComponentQuadrangle(*RectRegion(2, 3, 12, 8), BObj::CRect(0, 0, 10, 6));
    EXPECT_EQ(BObj::CPoint(9, 5), clamped.GetPoint(2));
}

TEST(CRAFTTextAssemblyTest, DominantDirectionFollowsMostElongatedComponents)
{
    const CContextFixture fixture(200, 200);
    EXPECT_EQ(Zentrope::Geometry::CFloatVector(1, 0), FindDominantDirection({}, fixture.Context));
    const CRegionList mostlyHorizontal =
        Regions({RectRegion(0, 0, 60, 10), RectRegion(0, 20, 50, 30), RectRegion(100, 100, 110, 140)});
    const auto horizontal = FindDominantDirection(mostlyHorizontal, fixture.Context);
    EXPECT_NEAR(1.0, horizontal.x, 1e-9);
    EXPECT_NEAR(0.0, horizontal.y, 1e-9);
    // A bar tilted by 45 degrees.
    auto tilted = BObj::CreateObject<IRegion>(u"Image.Region");
    const BObj::CPoint corners[4] = {{10, 10}, {14, 6}, {74, 66}, {70, 70}};
    tilted->SetPolygon(corners, 4);
    const auto diagonal = FindDominantDirection(Regions({tilted}), fixture.Context);
    EXPECT_NEAR(std::sqrt(0.5), diagonal.x, 0.05);
    EXPECT_NEAR(std::sqrt(0.5), diagonal.y, 0.05);
}

TEST(CRAFTTextAssemblyTest, ComponentsOnTheLastColumnAndLineStillVote)
{
    // Clamped into the working rectangle, the quadrangle of a one-pixel-wide
    // component on the last column has no width; its elongation is taken
    // from the region's own rectangle.
    const CContextFixture fixture(100, 50);
    const auto direction = FindDominantDirection(
        Regions({RectRegion(99, 0, 100, 40), RectRegion(99, 49, 100, 50), RectRegion(0, 49, 60, 50)}), fixture.Context);
    EXPECT_NEAR(0.0, direction.x, 1e-9);
    EXPECT_NEAR(1.0, direction.y, 1e-9);
}

TEST(CRAFTTextAssemblyTest, ShortComponentsChainAlongTheDominantDirection)
{
    CContextFixture fixture(100, 100);
    fixture.Context.DominantDirection = Zentrope::Geometry::CFloatVector(0, 1);
    // 20 x 15: less than 1.5 times longer than wide.
    const auto direction = GetComponentDirection(*RectRegion(0, 0, 20, 15), 1.5, fixture.Context);
    EXPECT_EQ(Zentrope::Geometry::CFloatVector(0, 1), direction);
    const auto own = GetComponentDirection(*RectRegion(0, 0, 40, 15), 1.5, fixture.Context);
    EXPECT_GT(own.x, 0);
    EXPECT_EQ(0, own.y);
}

TEST(CRAFTTextAssemblyTest, NormalisationBrightensWeakComponentsAndDimsStrongOnes)
{
    // Left component: all 100 (median 100, factor 1.53). Right one: 255 with
    // a column of 100 (median 255, factor 0.6: only pixels up to 140 change).
    const BObj::CPtr<IImage> map = TestSupport::MakeGrayImage(40, 10, [](int x, int) {
        return x < 20 ? 100 : (x == 25 ? 100 : 255);
    });
    BObj::CPtr<IImage> mask;
    const BObj::CPtr<IImage> normalized =
        NormalizeRegionMap(map.Ptr(), Regions({RectRegion(0, 0, 20, 10), RectRegion(20, 0, 40, 10)}), 0.6, 0.55, mask);
    EXPECT_EQ(153, Pixel(normalized.Ptr(), 5, 5));
    EXPECT_EQ(255, Pixel(normalized.Ptr(), 30, 5));
    EXPECT_EQ(60, Pixel(normalized.Ptr(), 25, 5));
    // The source map is unchanged; the mask holds what is above 153.
    EXPECT_EQ(100, Pixel(map.Ptr(), 5, 5));
    BObj::CPtr<IRegion> foreground;
    BWImageHelper::CreateRegionFromImage(foreground, mask.Ptr());
    EXPECT_EQ(BObj::CRect(20, 0, 40, 10), foreground->GetBoundingRect());
    EXPECT_EQ(190, foreground->GetArea());
}

TEST(CRAFTTextAssemblyTest, SeedsAreTheOpenedBlobsOfTheRegionMask)
{
    // Two 5 x 5 blobs joined by a line one pixel thin.
    auto blobs = RectRegion(2, 2, 7, 7);
    blobs->UniteWithRect(BObj::CRect(13, 2, 18, 7));
    blobs->UniteWithRect(BObj::CRect(7, 4, 13, 5));
    BObj::CPtr<IImage> mask;
    BWImageHelper::CreateImageFromRegion(mask, blobs.Ptr(), BObj::CSize(20, 10), 0);
    const std::vector<CCharacterSeed> seeds = FindCharacterSeeds(mask.Ptr(), 1);
    ASSERT_EQ(2u, seeds.size());
    EXPECT_EQ(BObj::CPoint(4, 4), seeds[0].Center);
    EXPECT_EQ(BObj::CPoint(15, 4), seeds[1].Center);
    EXPECT_EQ(25, seeds[0].Region->GetArea());
    EXPECT_EQ("CRAFTPostprocess", InternalErrorSource([] { FindCharacterSeeds(nullptr, 1); }));
}

TEST(CRAFTTextAssemblyTest, SeedsGoToTheNearestComponentAboveThatHoldsThem)
{
    const CRegionList components =
        Regions({RectRegion(0, 0, 50, 50), RectRegion(10, 10, 40, 20), RectRegion(60, 0, 90, 10)});
    const std::vector<CCharacterSeed> seeds = {Seed(20, 15), Seed(5, 40), Seed(70, 30), Seed(75, 5)};
    const std::vector<CSeedGroup> groups = AssignSeedsToComponents(components, seeds);
    ASSERT_EQ(3u, groups.size());
    // The inner component starts nearer above (20, 15) than the outer one.
    EXPECT_EQ(std::vector<BObj::CPoint>({{5, 40}}), Centers(groups[0]));
    EXPECT_EQ(std::vector<BObj::CPoint>({{20, 15}}), Centers(groups[1]));
    // (70, 30) lies below the third component: no group.
    EXPECT_EQ(std::vector<BObj::CPoint>({{75, 5}}), Centers(groups[2]));
    EXPECT_TRUE(AssignSeedsToComponents({}, seeds).empty());
}

TEST(CRAFTTextAssemblyTest, SeedsMergeBelowFivePixels)
{
    const CContextFixture fixture(100, 20);
    const auto component = RectRegion(0, 0, 60, 10);
    // 4 pixels: squared distance 16 < 25, merged into the first seed.
    CSeedGroup near = {Seed(5, 5), Seed(9, 5)};
    CRegionList parts;
    const BObj::CPtr<IRegion> merged = ChainSeeds(component, near, parts, fixture.Context);
    ASSERT_EQ(1u, near.size());
    EXPECT_EQ(18, near[0].Region->GetArea());
    EXPECT_TRUE(merged->IsEqual(*component));
    EXPECT_TRUE(parts.IsEmpty());
    // 5 pixels: 25 is not below the limit; chained as the next seed.
    CSeedGroup apart = {Seed(10, 5), Seed(5, 5)};
    ChainSeeds(component, apart, parts, fixture.Context);
    EXPECT_EQ(std::vector<BObj::CPoint>({{5, 5}, {10, 5}}), Centers(apart));
    EXPECT_TRUE(parts.IsEmpty());
}

TEST(CRAFTTextAssemblyTest, SeedOffTheChainDirectionIsCutOffForTheNextRound)
{
    const CContextFixture fixture(100, 40);
    const auto component = RectRegion(0, 0, 100, 40);
    component->Subtract(*RectRegion(60, 0, 100, 20));
    // 20 degrees off the long side: chained.
    CSeedGroup chained = {Seed(10, 10), Seed(29, 17)};
    CRegionList parts;
    const BObj::CPtr<IRegion> whole = ChainSeeds(component, chained, parts, fixture.Context);
    EXPECT_EQ(2u, chained.size());
    EXPECT_TRUE(whole->IsEqual(*component));
    // 40 degrees off (cos 40 < cos 30): the chain stops after the first seed.
    CSeedGroup stopped = {Seed(10, 10), Seed(25, 23)};
    const BObj::CPtr<IRegion> cut = ChainSeeds(component, stopped, parts, fixture.Context);
    ASSERT_EQ(1u, stopped.size());
    EXPECT_EQ(BObj::CPoint(10, 10), stopped[0].Center);
    EXPECT_TRUE(cut->ContainsPoint(BObj::CPoint(10, 10)));
    EXPECT_FALSE(cut->ContainsPoint(BObj::CPoint(25, 23)));
    ASSERT_EQ(1, parts.Size());
    EXPECT_TRUE(parts[0]->ContainsPoint(BObj::CPoint(25, 23)));
    EXPECT_LT(parts[0]->GetArea(), component->GetArea());
}

TEST(CRAFTTextAssemblyTest, CutExtendsTheChainEndsInsideTheComponent)
{
    const CContextFixture fixture(100, 20);
    // A line three pixels high with a stub below its left end.
    const auto component = RectRegion(0, 4, 80, 7);
    component->UniteWithRect(BObj::CRect(0, 7, 2, 20));
    CSeedGroup chain = {Seed(20, 5), Seed(30, 5)};
    CRegionList parts;
    const BObj::CPtr<IRegion> region = CutChainRegion(*component, chain, parts, fixture.Context);
    // From (20, 5) towards (10, 5), from (30, 5) towards (40, 5), the targets not reached.
    EXPECT_EQ(std::vector<BObj::CPoint>({{11, 5}, {20, 5}, {30, 5}, {39, 5}}), Centers(chain));
    EXPECT_EQ(nullptr, chain.front().Region);
    EXPECT_TRUE(region->ContainsPoint(BObj::CPoint(40, 5)));
    EXPECT_TRUE(region->ContainsPoint(BObj::CPoint(10, 5)));
    EXPECT_TRUE(region->ContainsPoint(BObj::CPoint(20, 7)));
    // The rest of the component comes back in parts, without the chain's pixels.
    bool right = false;
    bool stub = false;
    for(int i = 0; i < parts.Size(); ++i) {
        EXPECT_FALSE(parts[i]->ContainsPoint(BObj::CPoint(20, 5)));
        right = right || parts[i]->ContainsPoint(BObj::CPoint(60, 5));
        stub = stub || parts[i]->ContainsPoint(BObj::CPoint(1, 15));
    }
    EXPECT_TRUE(right);
    EXPECT_TRUE(stub);
    CSeedGroup empty;
    CRegionList none;
    EXPECT_EQ("CRAFTPostprocess",
              InternalErrorSource([&] { CutChainRegion(*component, empty, none, fixture.Context); }));
}

TEST(CRAFTTextAssemblyTest, CutOfSeedsWithEmptyLinesBetweenThem)
{
    // The seeds' union has lines without pixels between them.
    const CContextFixture fixture(100, 40);
    const auto component = RectRegion(0, 0, 60, 30);
    CSeedGroup chain = {Seed(20, 5), Seed(30, 20)};
    CRegionList parts;
    const BObj::CPtr<IRegion> region = CutChainRegion(*component, chain, parts, fixture.Context);
    EXPECT_TRUE(region->ContainsPoint(BObj::CPoint(20, 5)));
    EXPECT_TRUE(region->ContainsPoint(BObj::CPoint(30, 20)));
    EXPECT_FALSE(parts.IsEmpty());
}

TEST(CRAFTTextAssemblyTest, SeedsInLineWithTheChainJoinNearestFirst)
{
    const CContextFixture fixture(200, 20);
    const auto component = RectRegion(0, 0, 200, 12);
    // Exactly in line, and one seed a pixel off the line.
    CSeedGroup group = {Seed(20, 5), Seed(40, 5), Seed(60, 6), Seed(80, 5), Seed(100, 5)};
    CRegionList parts;
    const BObj::CPtr<IRegion> whole = ChainSeeds(component, group, parts, fixture.Context);
    EXPECT_EQ(std::vector<BObj::CPoint>({{20, 5}, {40, 5}, {60, 6}, {80, 5}, {100, 5}}), Centers(group));
    EXPECT_TRUE(parts.IsEmpty());
    EXPECT_TRUE(whole->IsEqual(*component));
}

TEST(CRAFTTextAssemblyTest, CenterLineKeepsEndsAndMidpointsOfInnerPairs)
{
    CPolyline line{{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}};
    SimplifyCenterLine(line);
    EXPECT_EQ(std::vector<BObj::CPoint>({{0, 0}, {15, 0}, {40, 0}}), Points(line));
    // Mostly vertical: sorted by y; midpoints round half away from zero.
    CPolyline vertical{{3, 0}, {1, 21}, {2, 10}, {5, 30}};
    SimplifyCenterLine(vertical);
    EXPECT_EQ(std::vector<BObj::CPoint>({{3, 0}, {2, 16}, {5, 30}}), Points(vertical));
    CPolyline single{{4, 4}};
    SimplifyCenterLine(single);
    EXPECT_EQ(1, single.GetCount());
    CPolyline closed{{4, 4}, {4, 4}};
    EXPECT_EQ("CRAFTPostprocess", InternalErrorSource([&] { SimplifyCenterLine(closed); }));
}

TEST(CRAFTTextAssemblyTest, LinesNeedSeedsAndAStrongRegionMap)
{
    const CContextFixture fixture(100, 50);
    const BObj::CPtr<IImage> combined = TestSupport::MakeGrayImage(100, 50, [](int, int) { return 51; });
    const CRegionList components = Regions({RectRegion(10, 10, 40, 20), RectRegion(50, 10, 90, 20)});
    // The second component has no seed.
    const std::vector<CCRAFTTextLine> lines =
        AssembleTextLines(components, {Seed(20, 15)}, combined.Ptr(), fixture.Context);
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(std::vector<BObj::CPoint>({{20, 15}}), Points(lines[0].CenterLine));
    EXPECT_EQ(BObj::CPoint(10, 10), lines[0].Quadrangle.GetPoint(0));
    EXPECT_EQ(BObj::CPoint(40, 20), lines[0].Quadrangle.GetPoint(2));
    EXPECT_NEAR(0.2, lines[0].Confidence, 1e-12);
    // Under a weak region map the component is no text component any more.
    const CContextFixture weak(100, 50, 140);
    EXPECT_TRUE(AssembleTextLines(components, {Seed(20, 15)}, combined.Ptr(), weak.Context).empty());
}

TEST(CRAFTTextAssemblyTest, TwoLinesInOneComponentComeOutApart)
{
    // Two rows of characters joined at the left by a bridge.
    const CContextFixture fixture(200, 60);
    const BObj::CPtr<IImage> combined = TestSupport::MakeGrayImage(200, 60, [](int, int) { return 255; });
    const auto component = RectRegion(10, 10, 150, 20);
    component->UniteWithRect(BObj::CRect(10, 30, 150, 40));
    component->UniteWithRect(BObj::CRect(10, 20, 14, 30));
    std::vector<CCharacterSeed> seeds;
    for(int x = 20; x < 150; x += 20) {
        seeds.push_back(Seed(x, 15));
        seeds.push_back(Seed(x, 35));
    }
    const std::vector<CCRAFTTextLine> lines =
        AssembleTextLines(Regions({component}), seeds, combined.Ptr(), fixture.Context);
    ASSERT_EQ(2u, lines.size());
    // The first line is cut out of the component; the second is the rest,
    // which keeps the bridge.
    EXPECT_LE(lines[0].Quadrangle.GetBoundingRect().Height(), 16);
    EXPECT_GE(lines[0].Quadrangle.GetBoundingRect().Width(), 120);
    const int rows[2] = {15, 35};
    for(int i = 0; i < 2; ++i) {
        const CPolyline& center = lines[static_cast<std::size_t>(i)].CenterLine;
        EXPECT_EQ(rows[i], center.GetPoint(0).y);
        EXPECT_EQ(rows[i], center.GetPoint(center.GetCount() - 1).y);
        EXPECT_LE(center.GetPoint(0).x, 20);
        EXPECT_GE(center.GetPoint(center.GetCount() - 1).x, 140);
    }
}

TEST(CRAFTTextAssemblyTest, ChainStepStaysInsideTheComponent)
{
    // A line 12 high with a notch from the top between two seeds in line:
    // the step from (20, 5) to (40, 5) walks 21 pixels, both ends included.
    // A notch 2 wide leaves 19 of them inside (0.905 > 0.9): chained; one 3
    // wide leaves 18 (0.857): the chain stops and the rest is cut off.
    const CContextFixture fixture(120, 20);
    const struct {
        int NotchWidth;
        std::size_t Chained;
    } cases[] = {{2, 2}, {3, 1}};
    for(const auto& c : cases) {
        const auto component = RectRegion(0, 0, 100, 12);
        component->Subtract(*RectRegion(30, 0, 30 + c.NotchWidth, 8));
        CSeedGroup group = {Seed(40, 5), Seed(20, 5)};
        CRegionList parts;
        ChainSeeds(component, group, parts, fixture.Context);
        ASSERT_EQ(c.Chained, group.size()) << c.NotchWidth;
        EXPECT_EQ(BObj::CPoint(20, 5), group[0].Center) << c.NotchWidth;
        EXPECT_EQ(c.Chained == 2, parts.IsEmpty()) << c.NotchWidth;
    }
}
