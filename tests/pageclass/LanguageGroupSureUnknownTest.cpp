// The language-group cascade sends the scale after a large one to the whole
// image when one of the large scale's patches is surely of unknown text size
// (text-size spread below 0.42), even when most of its patches know their
// text size and none saw small text.
//
// The patch network reads a patch's mean darkness d (0 white, 1 black):
//   "TextSize" = (Small 0, Normal 0.4 - 0.2 d, Large L, Unknown 0.6 d),
// so Small never wins, d = 0 and d = 0.3 are "Normal" (0.4 > 0, 0.34 > 0.18)
// and d = 1 is "Unknown" (0.6 > 0.2). At d = 1 the scores are (0, 0.2, L, 0.6):
//   L = -0.55: sum 0.25, squares 0.7025, variance 0.7025 / 4 - 0.0625^2
//              = 0.17171875, spread 0.41439 (below 0.42);
//   L = -0.6:  sum 0.2, squares 0.76, variance 0.19 - 0.05^2 = 0.1875,
//              spread sqrt(3) / 4 = 0.43301 (above 0.42).
//
// The page is 2458 x 1024, white (byte 0) left of x = 1434 and black (byte
// 255) from there on.
// Scale 2 (patches of 1024 every 717, kept above round(0.3 * 1024^2) = 314573
// covered pixels) keeps (0, 0), (717, 0) and (1434, 0) only: the next column
// and row cover 307 * 1024 = 314368 pixels. Their darkness is 0, 307 / 1024
// and 1: two "Normal" patches (known share 2 / 3 > 0.5) and one "Unknown".
// With the sure "Unknown" patch scale 1 (patches of 512 every 358, kept above
// 78643) searches the whole page: columns 0 .. 2148 (the last covers 310
// columns) by rows 0 .. 716 (the last covers 308 rows), 310 * 308 = 95480
// pixels at the corner. Without it scale 1 searches the small-text patches
// of scale 2, of which there are none, and looks nowhere.
#include "LanguageGroupTestNetworks.h"
#include "support/TestImages.h"
#include "pageclass/LanguageGroupDetector.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace Image::LanguageGroup;
using BObj::CRect;

void savePatchNetwork(const LanguageGroupTest::CModelFolder& folder, float largeScore)
{
    using namespace LanguageGroupTest;
    Image::Cnn::CStorageBuilder builder;
    builder.AddSource("image");
    builder.SetFiller("image", DarknessFiller(BObj::CSize(0, 0)).Ptr());
    AddMeanDarkness(builder, "mean", "image", 256);
    const std::vector<float> sizeSlopes{0, -0.2f, 0, 0.6f};
    const std::vector<float> sizeTerms{0, 0.4f, largeScore, 0};
    AddDarknessOutput(builder, "TextSize", "mean", sizeSlopes, sizeTerms);
    AddDarknessOutput(builder, "TextSizeFeatures", "mean", sizeSlopes, sizeTerms);
    AddDarknessOutput(builder, "LanguageGroup", "mean", std::vector<float>(15, 1.0f), std::vector<float>(15, 0.0f));
    AddDarknessOutput(builder, "LanguageGroupFeatures", "mean", std::vector<float>(15, 1.0f),
                      std::vector<float>(15, 0.0f));
    folder.Save(builder, PatchClassifierModelName);
}

std::vector<CRect> wholePageScale1()
{
    std::vector<CRect> rects;
    for(int y = 0; y <= 716; y += 358) {
        for(int x = 0; x <= 2148; x += 358) {
            rects.emplace_back(x, y, x + 512, y + 512);
        }
    }
    return rects;
}

struct CSureUnknownCase {
    const char* Name;
    float LargeScore;
    double UnknownSpread;
    std::vector<CRect> Scale1;
};

TEST(LanguageGroupSureUnknown, SureUnknownPatchOfScale2WidensTheSearchOfScale1)
{
    const std::vector<CSureUnknownCase> cases{
        {"spread below 0.42", -0.55f, 0.41439, wholePageScale1()},
        {"spread above 0.42", -0.6f, 0.43301, {}},
    };
    const BObj::CPtr<Image::IImage> page =
        TestSupport::MakeGrayImage(2458, 1024, [](int x, int) { return x < 1434 ? 0 : 255; });
    for(const CSureUnknownCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const LanguageGroupTest::CModelFolder folder;
        savePatchNetwork(folder, c.LargeScore);
        const BObj::CPtr<IDebugDetector> detector = BObj::CreateObject<IDebugDetector>(DetectorClassName);
        ASSERT_NE(detector, nullptr);
        BObj::CArray<CPatch> patches;
        detector->GetAllPatches(page.Ptr(), patches, nullptr, false);

        std::vector<CRect> scale2;
        std::vector<int> scale2Sizes;
        double unknownSpread = -1;
        std::vector<CRect> scale1;
        for(const CPatch& patch : patches) {
            EXPECT_GE(patch.ScaleIndex, 2);
            if(patch.ScaleIndex == 3) {
                scale2.push_back(patch.Rect);
                scale2Sizes.push_back(patch.Classification.TextSize);
                if(patch.Classification.TextSize == static_cast<int>(TTextSize::Unknown)) {
                    unknownSpread = patch.Classification.TextSizeSpread;
                }
            } else if(patch.ScaleIndex == 2) {
                scale1.push_back(patch.Rect);
            }
        }
        ASSERT_EQ(scale2, (std::vector<CRect>{CRect(0, 0, 1024, 1024), CRect(717, 0, 1741, 1024),
                                              CRect(1434, 0, 2458, 1024)}));
        const int normal = static_cast<int>(TTextSize::Normal);
        ASSERT_EQ(scale2Sizes, (std::vector<int>{normal, normal, static_cast<int>(TTextSize::Unknown)}));
        EXPECT_NEAR(unknownSpread, c.UnknownSpread, 1e-4);
        EXPECT_EQ(scale1, c.Scale1);
    }
}

} // namespace
