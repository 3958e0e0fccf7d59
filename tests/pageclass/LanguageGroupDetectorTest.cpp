// The language-group detector, created by name, on the small stored networks
// (text size from a patch's mean darkness, fixed postprocessing answers).
#include "LanguageGroupTestNetworks.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "toolset/ImageHelpers.h"
#include "pageclass/LanguageGroupDetector.h"
#include <gtest/gtest.h>
#include <map>

namespace {

using namespace Image::LanguageGroup;
using BObj::CRect;
using BObj::CSize;

BObj::CPtr<IDetector> detector()
{
    const BObj::CPtr<IDetector> created = BObj::CreateObject<IDetector>(DetectorClassName);
    EXPECT_NE(created, nullptr);
    return created;
}

BObj::CPtr<IDebugDetector> debugDetector()
{
    const BObj::CPtr<IDebugDetector> created = BObj::CreateObject<IDebugDetector>(DetectorClassName);
    EXPECT_NE(created, nullptr);
    return created;
}

// A white page with a black square of the side in its top-left corner.
BObj::CPtr<Image::IImage> pageWithDarkCorner(int width, int height, int side)
{
    return TestSupport::MakeGrayImage(width, height, [side](int x, int y) { return x < side && y < side ? 255 : 0; });
}

std::map<int, BObj::CArray<CPatch>> byScaleIndex(const BObj::CArray<CPatch>& patches)
{
    std::map<int, BObj::CArray<CPatch>> scales;
    for(const CPatch& patch : patches) {
        scales[patch.ScaleIndex].Add(patch);
    }
    return scales;
}

// The bounding box of the patches whose text size is "Small".
CRect smallBox(const BObj::CArray<CPatch>& patches)
{
    CRect box;
    for(const CPatch& patch : patches) {
        if(patch.Classification.TextSize == static_cast<int>(TTextSize::Small)) {
            box.UnionRect(CRect(box), patch.Rect);
        }
    }
    return box;
}

TEST(LanguageGroupDetector, NextScaleLooksOnlyWhereTextWasSmall)
{
    const LanguageGroupTest::CModelFolder folder;
    folder.SavePatchNetwork();
    // 1024 x 768 is its own working image; the black 400 x 400 corner makes
    // the top-left patch of scale 1 "Small" and none of its neighbours.
    const BObj::CPtr<Image::IImage> page = pageWithDarkCorner(1024, 768, 400);
    BObj::CArray<CPatch> patches;
    debugDetector()->GetAllPatches(page.Ptr(), patches, nullptr, false);
    std::map<int, BObj::CArray<CPatch>> scales = byScaleIndex(patches);

    // Scale 3 finds no patch covered enough; scale 2 one, without text size,
    // so scale 1 tiles the whole image.
    EXPECT_EQ(scales[4].Size(), 0);
    EXPECT_EQ(scales[3].Size(), 1);
    ASSERT_EQ(scales[2].Size(), 6);
    EXPECT_EQ(smallBox(scales[2]), CRect(0, 0, 512, 512));
    // Scale 0 only where scale 1 saw small text: a 3 x 3 block from (0, 0).
    ASSERT_EQ(scales[1].Size(), 9);
    for(const CPatch& patch : scales[1]) {
        EXPECT_LT(patch.Rect.left, 512);
        EXPECT_LT(patch.Rect.top, 512);
    }
    EXPECT_EQ(smallBox(scales[1]), CRect(0, 0, 435, 435));
    // Scale -1 only inside that box: 5 x 5 patches from (0, 0) to (360, 360).
    ASSERT_EQ(scales[0].Size(), 25);
    EXPECT_EQ(scales[0][24].Rect, CRect(360, 360, 488, 488));

    // Taking all, scale 0 tiles the whole image (6 columns, 4 rows).
    BObj::CArray<CPatch> all;
    debugDetector()->GetAllPatches(page.Ptr(), all, nullptr, true);
    EXPECT_EQ(byScaleIndex(all)[1].Size(), 24);

    // A white page has no small text: nothing below scale 1.
    BObj::CArray<CPatch> white;
    debugDetector()->GetAllPatches(pageWithDarkCorner(1024, 768, 0).Ptr(), white, nullptr, false);
    std::map<int, BObj::CArray<CPatch>> whiteScales = byScaleIndex(white);
    EXPECT_EQ(whiteScales[2].Size(), 6);
    EXPECT_EQ(whiteScales.count(1) + whiteScales.count(0), 0u);
}

TEST(LanguageGroupDetector, BatchPathKeepsTheNormalTextPatches)
{
    const LanguageGroupTest::CModelFolder folder;
    folder.SavePatchNetwork();
    // A gray band that the scale-1 patches of the top row see as normal text.
    const BObj::CPtr<Image::IImage> page =
        TestSupport::MakeGrayImage(1024, 768, [](int, int y) { return y < 160 ? 255 : 0; });
    BObj::CArray<CPatch> all;
    debugDetector()->GetAllPatches(page.Ptr(), all, nullptr, false);
    BObj::CArray<CPatch> normal;
    debugDetector()->GetNormalTextPatches(page.Ptr(), normal, nullptr);
    ASSERT_FALSE(normal.IsEmpty());
    int expected = 0;
    for(const CPatch& patch : all) {
        expected += patch.Classification.TextSize == static_cast<int>(TTextSize::Normal) ? 1 : 0;
    }
    EXPECT_EQ(normal.Size(), expected);
    for(const CPatch& patch : normal) {
        EXPECT_EQ(patch.Classification.TextSize, static_cast<int>(TTextSize::Normal));
        EXPECT_EQ(patch.Classification.LanguageGroupFeatures.Size(), 15);
    }
    EXPECT_THROW(debugDetector()->GetNormalTextPatches(page.Ptr(), normal, nullptr), BObj::CInternalError);
    EXPECT_THROW(debugDetector()->GetAllPatches(nullptr, all, nullptr, false), BObj::CInternalError);
}

TEST(LanguageGroupDetector, DetectAppliesThresholdsAndAllowedGroups)
{
    const LanguageGroupTest::CModelFolder folder;
    folder.SaveDesktopNetworks();
    const BObj::CPtr<Image::IImage> page = pageWithDarkCorner(1000, 700, 300);

    const std::optional<CDetectionResult> all = detector()->Detect(page.Ptr(), CLanguageGroupSet());
    ASSERT_TRUE(all.has_value());
    // Latin 0.9, Greek 0.5 and Kanji 0.99 pass; Cyrillic lies on its threshold.
    EXPECT_EQ(all->Groups.Mask(), (1u << 0) | (1u << 2) | (1u << 6));
    EXPECT_FLOAT_EQ(all->Probabilities[0], 0.9f);
    EXPECT_FLOAT_EQ(all->Probabilities[12], 0.1f);
    EXPECT_EQ(all->Probabilities[13], 0.0f);
    EXPECT_EQ(all->Probabilities[14], 0.0f);

    CLanguageGroupSet latinCyrillic;
    latinCyrillic.Add(TLanguageGroup::Latin);
    latinCyrillic.Add(TLanguageGroup::Cyrillic);
    const std::optional<CDetectionResult> some = detector()->Detect(page.Ptr(), latinCyrillic);
    ASSERT_TRUE(some.has_value());
    EXPECT_EQ(some->Groups.Mask(), 1u);
    EXPECT_FLOAT_EQ(some->Probabilities[1], 0.243112f);
    for(const int disallowed : {2, 6, 12}) {
        EXPECT_EQ(some->Probabilities[disallowed], 0.0f) << disallowed;
    }

    // Nothing passes: detected, with an empty set.
    const LanguageGroupTest::CModelFolder low;
    low.SavePatchNetwork();
    low.SavePostprocessorNetwork(std::vector<float>(13, 0.2f));
    const std::optional<CDetectionResult> empty = detector()->Detect(page.Ptr(), CLanguageGroupSet());
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->Groups.IsEmpty());
}

TEST(LanguageGroupDetector, SingleAllowedGroupAnswersWithoutLookingAtTheImage)
{
    // No networks at all: a single group needs none.
    const LanguageGroupTest::CModelFolder folder;
    CLanguageGroupSet kanji;
    kanji.Add(TLanguageGroup::Kanji);
    const std::optional<CDetectionResult> result =
        detector()->Detect(pageWithDarkCorner(10, 10, 0).Ptr(), kanji);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->Groups, kanji);
    for(int i = 0; i < LanguageGroupsCount; ++i) {
        EXPECT_EQ(result->Probabilities[i], i == 6 ? 1.0f : 0.0f) << i;
    }
}

TEST(LanguageGroupDetector, ImagesBelowAQuarterPatchAreNotDetected)
{
    const LanguageGroupTest::CModelFolder folder;
    // No networks: the size check comes before any model is asked for.
    EXPECT_FALSE(detector()->Detect(pageWithDarkCorner(63, 1000, 0).Ptr(), CLanguageGroupSet()).has_value());
    EXPECT_FALSE(detector()->Detect(pageWithDarkCorner(1000, 63, 0).Ptr(), CLanguageGroupSet()).has_value());
    // 64 x 64 goes on to the cascade, which needs the patch network.
    EXPECT_ANY_THROW(detector()->Detect(pageWithDarkCorner(64, 64, 0).Ptr(), CLanguageGroupSet()));

    folder.SaveDesktopNetworks();
    // Its 256 x 256 working image is too small for a patch of any scale
    // that searches it: nothing detected.
    EXPECT_FALSE(detector()->Detect(pageWithDarkCorner(64, 64, 0).Ptr(), CLanguageGroupSet()).has_value());
    EXPECT_EQ(TestSupport::InternalErrorSource([] { detector()->Detect(nullptr, CLanguageGroupSet()); }),
              "LanguageGroupDetector");
}

TEST(LanguageGroupDetector, PatchGridSize)
{
    const BObj::CPtr<IDebugDetector> debug = debugDetector();
    EXPECT_EQ(debug->GetPatchGridSize(CSize(1000, 700), 0), CSize(4, 3));
    EXPECT_EQ(debug->GetPatchGridSize(CSize(1000, 700), 2), CSize(1, 1));
    EXPECT_EQ(debug->GetPatchGridSize(CSize(1000, 700), -1), CSize(4, 3));
    EXPECT_EQ(debug->GetPatchGridSize(CSize(0, 700), 1), CSize(0, 2));
    EXPECT_THROW(debug->GetPatchGridSize(CSize(1000, 700), -2), BObj::CInternalError);
}

TEST(LanguageGroupDetector, RegionPatchesCoverTheRegionAtTwentyPixelText)
{
    const LanguageGroupTest::CModelFolder folder;
    folder.SavePatchNetwork();
    const BObj::CPtr<Image::IImage> page = pageWithDarkCorner(600, 400, 0);
    // Text 10 pixels high: the working image is 1200 x 800, the region
    // (100, 100)-(150, 150) becomes (200, 200)-(300, 300), widened to a
    // patch; the grid from its corner keeps the two neighbours that cover
    // 77 of its 256 columns or rows (19712 pixels, more than 30 %).
    const BObj::CPtr<Image::IRegion> region = Image::CreateRectRegion(CRect(100, 100, 150, 150));
    BObj::CArray<CPatch> patches;
    debugDetector()->GetRegionPatches(page.Ptr(), 10, patches, region.Ptr(), nullptr);
    ASSERT_EQ(patches.Size(), 3);
    EXPECT_EQ(patches[0].Rect, CRect(122, 122, 378, 378));
    EXPECT_EQ(patches[1].Rect, CRect(301, 122, 557, 378));
    EXPECT_EQ(patches[2].Rect, CRect(122, 301, 378, 557));
    EXPECT_EQ(patches[0].ScaleIndex, 1);
    EXPECT_EQ(patches[0].Classification.TextSize, static_cast<int>(TTextSize::Unknown));
    EXPECT_THROW(debugDetector()->GetRegionPatches(page.Ptr(), 0, patches, nullptr, nullptr), BObj::CInternalError);
}

TEST(LanguageGroupDetector, EmptyBatchLeavesPatchesAlone)
{
    BObj::CArray<CPatch> patches;
    patches.Add(CPatch());
    patches[0].Classification.TextSize = 1;
    debugDetector()->ClassifyPatches({}, patches, nullptr);
    EXPECT_EQ(patches[0].Classification.TextSize, 1);
}

} // namespace
