// The language-group detector at the bounds of its rules: a single allowed
// group of value 0, the patch grid of a one-pixel image, region patches at
// the image's left edge and a large scale whose patches are exactly half of
// known text size. The patch network reads a patch's mean darkness: above
// 0.4 "Small", 0.2 to 0.4 "Normal", below 0.2 "Unknown" with a spread above
// 0.42.
#include "LanguageGroupTestNetworks.h"
#include "support/TestImages.h"
#include "toolset/ImageHelpers.h"
#include "pageclass/LanguageGroupDetector.h"
#include <gtest/gtest.h>

namespace {

using namespace Image::LanguageGroup;
using BObj::CRect;
using BObj::CSize;

BObj::CPtr<IDebugDetector> debugDetector()
{
    const BObj::CPtr<IDebugDetector> created = BObj::CreateObject<IDebugDetector>(DetectorClassName);
    EXPECT_NE(created, nullptr);
    return created;
}

TEST(LanguageGroupDetector, SingleAllowedLatinHasProbabilityOne)
{
    const LanguageGroupTest::CModelFolder folder;
    CLanguageGroupSet latin;
    latin.Add(TLanguageGroup::Latin);
    const BObj::CPtr<IDetector> detector = BObj::CreateObject<IDetector>(DetectorClassName);
    ASSERT_NE(detector, nullptr);
    const std::optional<CDetectionResult> result =
        detector->Detect(TestSupport::MakeGrayImage(10, 10, [](int, int) { return 0; }).Ptr(), latin);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->Groups, latin);
    for(int i = 0; i < LanguageGroupsCount; ++i) {
        EXPECT_EQ(result->Probabilities[i], i == 0 ? 1.0f : 0.0f) << i;
    }
}

// One pixel (or two reduced by 2 to one) needs one patch each way: ceil(1 / 256).
TEST(LanguageGroupDetector, PatchGridOfASinglePixel)
{
    EXPECT_EQ(debugDetector()->GetPatchGridSize(CSize(1, 1), 0), CSize(1, 1));
    EXPECT_EQ(debugDetector()->GetPatchGridSize(CSize(2, 2), 1), CSize(1, 1));
}

// Text 10 pixels high on 600 x 400: the working image is 1200 x 800 and the
// region (0, 100)-(50, 150) becomes (0, 200)-(100, 300), widened by 78 on
// each side and cut to the image: (0, 122)-(178, 378). Only the patch at its
// corner covers more than 30 % of a patch.
TEST(LanguageGroupDetector, RegionPatchesAtTheLeftEdge)
{
    const LanguageGroupTest::CModelFolder folder;
    folder.SavePatchNetwork();
    const BObj::CPtr<Image::IImage> page = TestSupport::MakeGrayImage(600, 400, [](int, int) { return 0; });
    const BObj::CPtr<Image::IRegion> region = Image::CreateRectRegion(CRect(0, 100, 50, 150));
    BObj::CArray<CPatch> patches;
    debugDetector()->GetRegionPatches(page.Ptr(), 10, patches, region.Ptr(), nullptr);
    ASSERT_EQ(patches.Size(), 1);
    EXPECT_EQ(patches[0].Rect, CRect(0, 122, 256, 378));
}

// A 1600 x 1024 page, dark left of x = 300. Scale 2 has patches of 4 x 256
// = 1024 pixels every round(0.7 · 1024) = 717: (0, 0)-(1024, 1024) of
// darkness 300 / 1024 = 0.29 ("Normal") and (717, 0)-(1741, 1024) without
// dark pixels ("Unknown"); the third would cover too little. Half of
// them know their text size, which is not more than half: scale 1 looks at
// the whole page, not only where text was small (nowhere).
TEST(LanguageGroupDetector, AScaleHalfOfKnownTextSizeSendsTheNextToTheWholeImage)
{
    const LanguageGroupTest::CModelFolder folder;
    folder.SavePatchNetwork();
    const BObj::CPtr<Image::IImage> page =
        TestSupport::MakeGrayImage(1600, 1024, [](int x, int) { return x < 300 ? 255 : 0; });
    BObj::CArray<CPatch> patches;
    debugDetector()->GetAllPatches(page.Ptr(), patches, nullptr, false);
    BObj::CArray<CPatch> scale2;
    CRect scale1Box;
    int scale1 = 0;
    for(const CPatch& patch : patches) {
        if(patch.ScaleIndex == 3) {
            scale2.Add(patch);
        } else if(patch.ScaleIndex == 2) {
            ++scale1;
            scale1Box.UnionRect(CRect(scale1Box), patch.Rect);
        }
    }
    ASSERT_EQ(scale2.Size(), 2);
    EXPECT_EQ(scale2[0].Rect, CRect(0, 0, 1024, 1024));
    EXPECT_EQ(scale2[0].Classification.TextSize, static_cast<int>(TTextSize::Normal));
    EXPECT_EQ(scale2[1].Rect, CRect(717, 0, 1741, 1024));
    EXPECT_EQ(scale2[1].Classification.TextSize, static_cast<int>(TTextSize::Unknown));
    EXPECT_GT(scale2[1].Classification.TextSizeSpread, 0.42);
    ASSERT_GT(scale1, 0);
    EXPECT_EQ(scale1Box.left, 0);
    EXPECT_EQ(scale1Box.top, 0);
    EXPECT_GE(scale1Box.right, 1600);
    EXPECT_GE(scale1Box.bottom, 1024);
}

} // namespace
