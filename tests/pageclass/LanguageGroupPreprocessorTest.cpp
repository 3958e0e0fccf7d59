// The working image and the patch grids of the language-group detector.
#include "support/TestImages.h"
#include "toolset/ImageHelpers.h"
#include "pageclass/LanguageGroupPreprocessor.h"
#include "features/ImageToGray.h"
#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace {

using namespace Image::LanguageGroup;
using BObj::CRect;
using BObj::CSize;

// The pixel function gives darkness, so 0 is white and 255 is black.
BObj::CPtr<Image::IImage> whitePage(int width, int height)
{
    return TestSupport::MakeGrayImage(width, height, [](int, int) { return 0; });
}

CSize sizeOf(Image::IImage* image)
{
    return CSize(image->GetInfo()->GetWidth(), image->GetInfo()->GetHeight());
}

// Both sides are rounded up to a multiple of 256: 1000 becomes 1024 and 700 becomes 768. A longer
// side above 3840 is first scaled down to it, so 5000 x 2000 shrinks by 0.768 to 3840 x 1536,
// which already is a multiple.
TEST(LanguageGroupPreprocessor, WorkingImageIsGrayCappedAndRoundedToThePatch)
{
    const CPreprocessor preprocessor;
    const struct {
        CSize Source;
        CSize Working;
    } cases[] = {
        {CSize(1000, 700), CSize(1024, 768)},
        {CSize(5000, 2000), CSize(3840, 1536)},
        {CSize(64, 64), CSize(256, 256)},
    };
    for(const auto& c : cases) {
        const BObj::CPtr<Image::IImage> working =
            preprocessor.Prepare(whitePage(c.Source.cx, c.Source.cy).Ptr(), nullptr);
        EXPECT_EQ(sizeOf(working.Ptr()), c.Working) << c.Source.cx << " x " << c.Source.cy;
        EXPECT_EQ(working->GetKind(), Image::IK_Gray);
    }
}

// The factor is 20 divided by the text height, so height 10 doubles the page, and 260 stays
// although it is no multiple of 256. Height -1 leaves the size alone, while 0 is an error. Height
// 1 asks for 6000 x 2600, which the cap of 3840 reduces to a factor of 12.8, giving 3840 x 1664.
TEST(LanguageGroupPreprocessor, TextHeightScalingNeverRoundsToThePatch)
{
    const CPreprocessor preprocessor;
    const BObj::CPtr<Image::IImage> page = whitePage(300, 130);
    EXPECT_EQ(sizeOf(preprocessor.PrepareForTextHeight(page.Ptr(), 10, nullptr).Ptr()), CSize(600, 260));
    EXPECT_EQ(sizeOf(preprocessor.PrepareForTextHeight(page.Ptr(), -1, nullptr).Ptr()), CSize(300, 130));
    EXPECT_EQ(sizeOf(preprocessor.PrepareForTextHeight(page.Ptr(), 1, nullptr).Ptr()), CSize(3840, 1664));
    EXPECT_THROW(preprocessor.PrepareForTextHeight(page.Ptr(), 0, nullptr), BObj::CInternalError);
}

TEST(LanguageGroupPreprocessor, ScaleSizesFollowThePowersOfTwo)
{
    const CPreprocessor preprocessor;
    const BObj::CPtr<Image::IImage> page = whitePage(300, 200);
    const struct {
        int Scale;
        // 256 times two to the power of the scale, so scale -1 has half of 256.
        int Side;
        // Seven tenths of the side, rounded to the nearest: 89.6 gives 90, 179.2 gives 179 and
        // 716.8 gives 717. Neighbouring patches thus overlap by about 30 %.
        int Step;
    } cases[] = {{-1, 128, 90}, {0, 256, 179}, {1, 512, 358}, {2, 1024, 717}, {3, 2048, 1434}};
    for(const auto& c : cases) {
        CScalePatches entry;
        preprocessor.SetUpScale(c.Scale, entry, page.Ptr());
        // Scales start at -1 and indexes at 0, hence the shift by one.
        EXPECT_EQ(entry.ScaleIndex, c.Scale + 1);
        // The image size is stored as it is, even for scales whose patch is larger than the image.
        EXPECT_EQ(entry.ImageSize, CSize(300, 200));
        EXPECT_EQ(entry.PatchSize, CSize(c.Side, c.Side));
        EXPECT_EQ(entry.Step, CSize(c.Step, c.Step));
    }
}

// Scale 0 on a 1024 x 768 page whose columns from 600 on are black.
TEST(LanguageGroupPreprocessor, ScaleZeroGridKeepsPatchesCoveredMoreThanThirtyPercent)
{
    const CPreprocessor preprocessor;
    const BObj::CPtr<Image::IImage> page =
        TestSupport::MakeGrayImage(1024, 768, [](int x, int) { return x >= 600 ? 255 : 0; });
    CScalePatches entry;
    preprocessor.CutScalePatches(0, page.Ptr(), entry, false);
    std::set<int> columns;
    std::set<int> rows;
    for(const CPatch& patch : entry.Patches) {
        columns.insert(patch.Rect.left);
        rows.insert(patch.Rect.top);
        EXPECT_EQ(patch.Rect.Size(), CSize(256, 256));
        EXPECT_EQ(patch.ScaleIndex, 1);
        // Grid positions count steps from the origin of the tiling, here the page corner: a patch
        // at x = 537 is in column 3.
        EXPECT_EQ(patch.GridPosition, BObj::CPoint(patch.Rect.left / 179, patch.Rect.top / 179));
        EXPECT_EQ(sizeOf(patch.Image.Ptr()), CSize(256, 256));
    }
    // x = 1074 and y = 895 cover nothing; the row y = 716 covers 52 rows only.
    EXPECT_EQ(columns, (std::set<int>{0, 179, 358, 537, 716, 895}));
    EXPECT_EQ(rows, (std::set<int>{0, 179, 358, 537}));
    // Six columns by four rows. The column at 895 stays because 129 of its 256 columns lie on the
    // page, about 50 %, while 52 rows of 256 are only about 20 %.
    EXPECT_EQ(entry.Patches.Size(), 24);

    // The patch at x = 895 holds the 129 columns of the page in its left part, white after them.
    const CPatch& border = entry.Patches[5];
    ASSERT_EQ(border.Rect, CRect(895, 0, 1151, 256));
    std::vector<BObj::BYTE> pixels;
    Image::ReadGrayPixels(border.Image.Ptr(), pixels);
    // Patch columns 0 and 127 are page columns 895 and 1022, both in the black part. Column 130
    // would be page column 1025, past the right edge, so it must be filled with white.
    EXPECT_EQ(pixels[10 * 256 + 0], 255);
    EXPECT_EQ(pixels[10 * 256 + 127], 255);
    EXPECT_EQ(pixels[10 * 256 + 130], 0);
    EXPECT_EQ(pixels[250 * 256 + 255], 0);
}

TEST(LanguageGroupPreprocessor, RestrictedTilingStartsAtTheRegionsBox)
{
    const CPreprocessor preprocessor;
    const BObj::CPtr<Image::IImage> page = whitePage(1024, 768);
    CScalePatches entry;
    // The region has to be in the entry before the call, which takes the origin of the grid from
    // its bounding box.
    entry.SearchRegion = Image::CreateRectRegion(CRect(500, 400, 800, 700));
    preprocessor.CutScalePatches(0, page.Ptr(), entry, true);
    ASSERT_FALSE(entry.Patches.IsEmpty());
    EXPECT_EQ(entry.Patches[0].Rect.TopLeft(), BObj::CPoint(500, 400));
    // Positions are counted from the corner of the box and not from the page, so the patch at
    // (500, 400) is (0, 0).
    EXPECT_EQ(entry.Patches[0].GridPosition, BObj::CPoint(0, 0));
    for(const CPatch& patch : entry.Patches) {
        // The step of scale 0 stays 179, with the columns at 500, 679 and so on.
        EXPECT_TRUE((patch.Rect.left - 500) % 179 == 0 && (patch.Rect.top - 400) % 179 == 0);
    }
}

TEST(LanguageGroupPreprocessor, BrokenInputsAreInternalErrors)
{
    const CPreprocessor preprocessor;
    const BObj::CPtr<Image::IImage> page = whitePage(300, 300);
    const BObj::CPtr<Image::IImage> blackWhite = TestSupport::MakeBlackWhiteImage({"#.", ".#"});
    CScalePatches entry;
    EXPECT_THROW(preprocessor.Prepare(nullptr, nullptr), BObj::CInternalError);
    // The patches are cut from gray images only, the kind that Prepare returns.
    EXPECT_THROW(preprocessor.CutScalePatches(0, blackWhite.Ptr(), entry, false), BObj::CInternalError);
    // The entry has not been set up for this page, so there is no valid patch size or step to tile
    // with.
    EXPECT_THROW(preprocessor.TilePatches(page.Ptr(), entry, false), BObj::CInternalError);
    // The rectangle starts at x = 400 on a page 300 wide. A patch that hangs over the edge is
    // filled up with white, but one that misses the page altogether is an error.
    EXPECT_THROW(preprocessor.CutPatch(page.Ptr(), CRect(400, 0, 656, 256), CSize(256, 256)), BObj::CInternalError);
}

} // namespace
