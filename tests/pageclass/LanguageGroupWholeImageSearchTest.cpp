// In take-all mode every scale of the language-group cascade searches the
// whole image, from its first column and row: a patch at the left edge that
// covers barely more than the needed share of the image keeps its place.
#include "LanguageGroupTestNetworks.h"
#include "support/TestImages.h"
#include "pageclass/LanguageGroupDetector.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

namespace {

using namespace Image::LanguageGroup;
using BObj::CRect;

// A 256 × 256 image. Scale 0 has patches of 256 every round(0.7 · 256) = 179
// and keeps a patch that covers more than round(0.3 · 256²) = 19661 image
// pixels. (0, 0) covers all; (179, 0) and (0, 179) cover 77 × 256 = 19712 > 19661
// (without the image's first column the latter would cover 77 × 255 = 19635
// and be dropped); (179, 179) covers 77² = 5929. The larger scales need more
// than 78643, 314573 and 1258291 pixels of the 65536 there are: none.
TEST(LanguageGroupWholeImageSearch, TakeAllKeepsTheLeftEdgePatchOfTheLastRow)
{
    const LanguageGroupTest::CModelFolder folder;
    folder.SavePatchNetwork();
    const BObj::CPtr<IDebugDetector> detector = BObj::CreateObject<IDebugDetector>(DetectorClassName);
    ASSERT_NE(detector, nullptr);
    const BObj::CPtr<Image::IImage> page =
        TestSupport::MakeGrayImage(256, 256, [](int x, int y) { return (x / 8 + y / 8) % 2 == 0 ? 40 : 220; });
    BObj::CArray<CPatch> patches;
    detector->GetAllPatches(page.Ptr(), patches, nullptr, true);
    std::vector<CRect> scale0;
    for(const CPatch& patch : patches) {
        EXPECT_LE(patch.ScaleIndex, 1);
        if(patch.ScaleIndex == 1) {
            scale0.push_back(patch.Rect);
        }
    }
    EXPECT_EQ(scale0, (std::vector<CRect>{CRect(0, 0, 256, 256), CRect(179, 0, 435, 256), CRect(0, 179, 256, 435)}));
}

} // namespace
