/*
 * Checks how the passport crop turns six network keypoints into two page outlines, how it picks
 * and keeps its implementation, and how its preprocessor sizes an image. The crop tests save a
 * network with a fixed answer into a model folder before they call Crop, so the drawn image
 * matters through its size and not its content. Expected corners follow from the keypoints and
 * that size by plain arithmetic. The preprocessor tests need parameters to be set before an image
 * is processed, and check the coordinate step as well as the resized image.
 */
#include "iddocs/PassportCrop.h"
#include "iddocs/PassportCropKeypointDetector.h"
#include "iddocs/PassportCropResizePreprocessor.h"
#include "PassportSpreads.h"
#include "support/ErrorChecks.h"
#include "cnnservices/SegmentationMetaParameters.h"
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace PassportTest;

// Each call makes a separate crop object, so no implementation chosen by an earlier call is
// carried over.
BObj::CPtr<Image::IPassportCrop> newCrop()
{
    return BObj::CreateObject<Image::IPassportCrop>(u"Image.Analysis.PassportCrop");
}

// Six keypoints of an upright spread on the image: 0 page 0's top-left, 5
// its top-right, 4 and 1 the right and left ends of the shared edge, 3 and 2
// page 1's bottom-right and bottom-left.
struct CLayout {
    // Printed with a failed check, to tell which layout it belongs to.
    const char* Name;
    // Twelve values, x and y of each keypoint in turn.
    TKeypoints Points;
};

// On a 200 x 100 image x goes to floor((x + 1) * 100) and y to floor((y + 1) * 50).
const BObj::CSize ImageSize(200, 100);

// Page 0 takes the keypoints 0, 5, 4, 1 as its corners 0 to 3, and page 1 takes 1, 4, 3, 2. Both
// therefore run clockwise from the top-left and share keypoints 1 and 4.
struct CValidLayout {
    CLayout Layout;
    TCorners Page0;
    TCorners Page1;
};

// In the upright layout x = -0.75 gives 0.25 * 100 = 25, y = -0.75 gives floor(12.5) = 12 and y =
// 0.75 gives floor(87.5) = 87. The values of 3e9 would overflow an int once scaled, so they must
// be limited to 1 << 29 before the conversion.
const CValidLayout ValidLayouts[] = {
    {{"upright", {-0.75f, -0.75f, -0.75f, 0.0f, -0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.0f, 0.75f, -0.75f}},
        RectCorners(25, 12, 175, 50), RectCorners(25, 50, 175, 87)},
    // (-1, -1) is the pixel (0, 0) and (1, 1) the point (W, H) one past the last pixel.
    {{"whole image", {-1.0f, -1.0f, -1.0f, 0.0f, -1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, -1.0f}},
        RectCorners(0, 0, 200, 50), RectCorners(0, 50, 200, 100)},
    // Turned a little, the spine slanting: page 0 is a convex non-rectangle.
    {{"slanted", {-0.5f, -0.875f, -0.625f, 0.125f, -0.75f, 0.875f, 0.5f, 0.75f, 0.625f, -0.125f, 0.75f, -0.875f}},
        {BObj::CPoint(50, 6), BObj::CPoint(175, 6), BObj::CPoint(162, 43), BObj::CPoint(37, 56)},
        {BObj::CPoint(37, 56), BObj::CPoint(162, 43), BObj::CPoint(150, 87), BObj::CPoint(25, 93)}},
    // Far outside any image: held at the coordinate bound.
    {{"huge", {-3e9f, -3e9f, -3e9f, 0.0f, -3e9f, 3e9f, 3e9f, 3e9f, 3e9f, 0.0f, 3e9f, -3e9f}},
        RectCorners(-(1 << 29), -(1 << 29), 1 << 29, 50), RectCorners(-(1 << 29), 50, 1 << 29, 1 << 29)},
};

// Each layout breaks a different condition: page 0 has to be a simple outline, the pages have to
// lie on opposite sides of the shared edge, and they need an area.
const CLayout InvalidLayouts[] = {
    // Page 0's top corners swapped: its outline crosses itself.
    {"self-intersecting page", {0.75f, -0.75f, -0.75f, 0.0f, -0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.0f, -0.75f, -0.75f}},
    // Page 1 folded back over page 0: its bottom corners above the shared edge.
    {"pages on one side", {-0.75f, -0.75f, -0.75f, 0.0f, -0.75f, -0.5f, 0.75f, -0.5f, 0.75f, 0.0f, 0.75f, -0.75f}},
    // All six points on one line.
    {"flat", {-0.75f, 0.0f, -0.5f, 0.0f, -0.25f, 0.0f, 0.25f, 0.0f, 0.5f, 0.0f, 0.75f, 0.0f}},
};

// The confidence is compared exactly, since the crop gives 1.0 or 0.0 here and nothing in between.
// A null page ends this helper but not the calling test.
void expectPage(const Image::IPassportCropHypothesis& spread, int page, const TCorners& corners, double confidence,
    const char* name)
{
    const BObj::CPtr<const Image::ICropHypothesis> crop = spread.GetPageCrop(page);
    ASSERT_NE(crop, nullptr) << name;
    EXPECT_EQ(CornersOf(*crop), corners) << name << " page " << page;
    EXPECT_EQ(crop->GetConfidence(), confidence) << name << " page " << page;
    for(int c = 0; c < 4; ++c) {
        EXPECT_EQ(crop->GetCornerMark(c), 0) << name;
    }
}

TEST(PassportCropTest, KeypointsGiveThePageCorners)
{
    const BObj::CPtr<Image::IImage> image = DrawPages(ImageSize, {});
    for(const CValidLayout& layout : ValidLayouts) {
        TestSupport::CModelFolder folder("passport-keypoints");
        SaveKeypointNetwork(folder, layout.Layout.Points);
        // For a usable outline the two keypoint modes must agree; each gets a new crop, so the
        // second result cannot come from the first object.
        for(const int mode : {Image::PCM_Keypoints, Image::PCM_KeypointsOnly}) {
            const BObj::CPtr<Image::IPassportCropHypothesis> spread = newCrop()->Crop(image.Ptr(), mode);
            ASSERT_NE(spread, nullptr);
            expectPage(*spread, 0, layout.Page0, 1.0, layout.Layout.Name);
            expectPage(*spread, 1, layout.Page1, 1.0, layout.Layout.Name);
            EXPECT_TRUE(Image::IsValidSpread(*spread)) << layout.Layout.Name;
        }
    }
}

// The fallback still gives two pages, but with confidence 0, which marks them as not found. With
// the odd height of 101 the split is at 101 / 2 = 50, and the lower half gets the extra row.
TEST(PassportCropTest, AnOutlineThatIsNoSpreadGivesTheHalvesOfTheImage)
{
    const BObj::CPtr<Image::IImage> image = DrawPages(BObj::CSize(201, 101), {});
    for(const CLayout& layout : InvalidLayouts) {
        TestSupport::CModelFolder folder("passport-keypoints");
        SaveKeypointNetwork(folder, layout.Points);
        const BObj::CPtr<Image::IPassportCropHypothesis> spread = newCrop()->Crop(image.Ptr(), Image::PCM_Keypoints);
        ASSERT_NE(spread, nullptr);
        expectPage(*spread, 0, RectCorners(0, 0, 201, 50), 0.0, layout.Name);
        expectPage(*spread, 1, RectCorners(0, 50, 201, 101), 0.0, layout.Name);
        // The halves share the edge at row 50, so the check answers false because of their
        // confidence instead of raising an error.
        EXPECT_FALSE(Image::IsValidSpread(*spread));
    }
}

// The check has two outcomes besides success: a page without confidence gives false, while pages
// whose edges do not meet raise an internal error.
TEST(PassportCropTest, SpreadCheckWantsConfidentPagesSharingTheirEdge)
{
    const TCorners page0 = RectCorners(10, 10, 90, 50);
    const TCorners page1 = RectCorners(10, 50, 90, 90);
    const auto spread = BObj::CreateObject<Image::IPassportCropHypothesis>(u"Image.Analysis.PassportCropHypothesis");
    spread->SetPageCrop(0, MakePage(page0, 1.0).Ptr());
    spread->SetPageCrop(1, MakePage(page1, 0.5).Ptr());
    EXPECT_TRUE(Image::IsValidSpread(*spread));
    // GetPageCrop gives access to the stored page, so this changes the spread itself.
    spread->GetPageCrop(1)->SetConfidence(0.0);
    EXPECT_FALSE(Image::IsValidSpread(*spread));
    // Pages that do not share the edge were not made by the keypoints.
    spread->SetPageCrop(1, MakePage(RectCorners(10, 51, 90, 90), 0.5).Ptr());
    // Page 1 now starts at row 51 while page 0 ends at row 50; a gap of one pixel is enough to be
    // refused.
    EXPECT_NE(TestSupport::InternalErrorSource([&] { Image::IsValidSpread(*spread); }), "");
}

TEST(PassportCropTest, RefusesUnknownModesAndOutputsOfAnotherSize)
{
    const BObj::CPtr<Image::IImage> image = DrawPages(ImageSize, {});
    TestSupport::CModelFolder folder("passport-keypoints");
    SaveKeypointNetwork(folder, ValidLayouts[0].Layout.Points);
    for(const int mode : {-1, 5, 100}) {
        EXPECT_NE(TestSupport::InternalErrorSource([&] { newCrop()->Crop(image.Ptr(), mode); }), "") << mode;
    }
    // The detector is used straight after construction, with nothing set on it. It refuses an
    // image and a mode that a crop made by newCrop() accepts with the same model folder.
    Image::CPassportCropKeypointDetectorImpl detector;
    EXPECT_NE(TestSupport::InternalErrorSource([&] { detector.Crop(image.Ptr(), Image::PCM_Keypoints); }), "");

    // Six points need 12 values; these sizes are five points and seven, one short and one too
    // many.
    for(const std::size_t size : {std::size_t{10}, std::size_t{14}}) {
        SaveKeypointNetwork(folder, TKeypoints(size, 0.0f));
        EXPECT_NE(TestSupport::InternalErrorSource([&] { newCrop()->Crop(image.Ptr(), Image::PCM_Keypoints); }), "")
            << size;
    }
}

// Follows which object does the work. The two keypoint modes share one implementation, the two
// segmentation modes share another, and a change between these groups replaces the one in use.
TEST(PassportCropTest, KeepsOneImplementationUntilTheMethodChanges)
{
    const BObj::CPtr<Image::IImage> image = DrawPages(ImageSize, {});
    TestSupport::CModelFolder folder("passport-keypoints");
    SaveKeypointNetwork(folder, ValidLayouts[0].Layout.Points);
    const auto crop = BObj::CheckedCast<Image::CPassportCrop>(newCrop());
    // Nothing is made until the first call of Crop.
    EXPECT_EQ(crop->GetImplementation(), nullptr);
    crop->Crop(image.Ptr(), Image::PCM_Keypoints);
    // Held, so that a later implementation cannot take its place in memory.
    const BObj::CPtr<const Image::IPassportCrop> first(crop->GetImplementation());
    ASSERT_NE(first, nullptr);
    crop->Crop(image.Ptr(), Image::PCM_KeypointsOnly);
    crop->Crop(image.Ptr(), Image::PCM_Keypoints);
    // The pointer is the same after both keypoint modes, so going from one to the other does not
    // make a new object.
    EXPECT_EQ(crop->GetImplementation(), first.Ptr());

    // The segmentation method is made even by a call it refuses.
    EXPECT_NE(TestSupport::InternalErrorSource([&] { crop->Crop(nullptr, Image::PCM_Segmentation); }), "");
    // Held for the same reason as the first one: the comparisons of addresses below mean something
    // only while both objects exist.
    const BObj::CPtr<const Image::IPassportCrop> second(crop->GetImplementation());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second.Ptr(), first.Ptr());
    EXPECT_NE(TestSupport::InternalErrorSource([&] { crop->Crop(nullptr, Image::PCM_ScanSegmentation); }), "");
    EXPECT_EQ(crop->GetImplementation(), second.Ptr());

    crop->Crop(image.Ptr(), Image::PCM_Keypoints);
    // The crop does not go back to its first implementation. Returning to the keypoints makes a
    // third object, different from both earlier ones.
    EXPECT_NE(crop->GetImplementation(), first.Ptr());
    EXPECT_NE(crop->GetImplementation(), second.Ptr());
}

// The parameters are those of the segmentation networks: the maximum size is used as the length of
// the longer side, the size multiple as the step of the shorter. The preprocessor keeps the given
// object itself, not a copy.
BObj::CPtr<Image::Cnn::IImagePreprocessor> resizePreprocessor(int target, int multiple)
{
    const auto params = BObj::CheckedCast<Image::Cnn::CSegmentationMetaParameters>(
        BObj::CreateObject<BObj::IObject>(Image::Cnn::SegmentationMetaParametersName));
    params->SetMaxSize(target);
    params->SetSizeMultiple(multiple);
    const auto preprocessor =
        BObj::CreateObject<Image::Cnn::IImagePreprocessor>(u"Image.Analysis.PassportCropResizePreprocessor");
    preprocessor->SetParams(params.Ptr());
    EXPECT_EQ(preprocessor->GetParams().Ptr(), params.Ptr());
    return preprocessor;
}

// The longer side becomes the target exactly. The shorter is scaled, rounded to a whole pixel,
// then rounded to the nearest multiple with halves going up, and is never less than one multiple.
TEST(PassportCropTest, ResizePreprocessorGivesTheLongerSideTheTargetSize)
{
    struct CCase {
        BObj::CSize Size;
        int Target;
        int Multiple;
        BObj::CSize Expected;
    };
    // The target itself is not brought to a multiple: {3, 2000} with target 100 and step 8 keeps a
    // height of 100, although 100 is no multiple of 8.
    const CCase cases[] = {
        // R(1000 * 512 / 1500) = 341, 341 + 16 = 357, 357 - 5 = 352.
        {{1000, 1500}, 512, 32, {352, 512}},
        {{1500, 1000}, 512, 32, {512, 352}},
        // 256 is a multiple already; R(94 * 512 / 1000) = 48 lies halfway and goes up to 64,
        // R(90 * 512 / 1000) = 46 goes down to 32.
        {{100, 50}, 512, 32, {512, 256}},
        {{1000, 94}, 512, 32, {512, 64}},
        {{1000, 90}, 512, 32, {512, 32}},
        // R(170.67) = 171 goes up to 176 with a step of 16 (171 + 8 = 179, 179 - 3).
        {{48, 16}, 512, 16, {512, 176}},
        // The shorter side would round to 0: it keeps one size step.
        {{4000, 5}, 512, 32, {512, 32}},
        {{3, 2000}, 100, 8, {8, 100}},
        // Equal sides are the target size.
        {{300, 300}, 512, 32, {512, 512}},
    };
    for(const CCase& c : cases) {
        EXPECT_EQ(Image::PassportCropResizedSize(c.Size, c.Target, c.Multiple), c.Expected)
            << c.Size.cx << " x " << c.Size.cy;
    }

    const BObj::CPtr<Image::IImage> image =
        TestSupport::MakeGrayImage(1000, 1500, [](int x, int y) { return (x + y) % 256; }, 300);
    const auto converter =
        BObj::CreateObject<Image::ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
    // One call gives both the resized image and the coordinate step that is added to the
    // converter.
    const BObj::CPtr<Image::IImage> resized = resizePreprocessor(512, 32)->Preprocess(image.Ptr(), converter.Ptr());
    EXPECT_EQ(SizeOf(*resized), BObj::CSize(352, 512));
    // 300 * 352 / 1000 and 300 * 512 / 1500, truncated.
    EXPECT_EQ(resized->GetInfo()->GetHorizontalResolution(), 105);
    EXPECT_EQ(resized->GetInfo()->GetVerticalResolution(), 102);
    // The far corner of the result must land on the far corner of the source. The axes need
    // separate factors, 1000 / 352 and 1500 / 512, because rounding the width to a multiple
    // changed the proportions slightly.
    double x = 352;
    double y = 512;
    converter->ConvertFloatPointBack(x, y);
    EXPECT_NEAR(x, 1000, 1e-6);
    EXPECT_NEAR(y, 1500, 1e-6);
}

// An image that already has the right size is returned as the same object. A step is still added,
// so that a converter has a result size and a step to match however the image was treated.
TEST(PassportCropTest, ResizePreprocessorKeepsAnImageOfTheSizeWithAnIdentityStep)
{
    const BObj::CPtr<Image::IImage> image = TestSupport::MakeGrayImage(512, 512, [](int, int) { return 9; });
    const auto converter =
        BObj::CreateObject<Image::ICompoundCoordinatesConverter>(u"Image.CompoundCoordinatesConverter");
    const auto preprocessor = resizePreprocessor(512, 32);
    EXPECT_EQ(preprocessor->Preprocess(image.Ptr(), converter.Ptr()).Ptr(), image.Ptr());
    ASSERT_EQ(converter->GetStepsCount(), 1);
    EXPECT_EQ(converter->GetResultSize(), BObj::CSize(512, 512));
    double x = 17.5;
    double y = 300.25;
    converter->ConvertFloatPoint(x, y);
    // Exact equality is meant: an identity step must not disturb even fractional coordinates.
    EXPECT_EQ(x, 17.5);
    EXPECT_EQ(y, 300.25);
    EXPECT_EQ(preprocessor->Preprocess(image.Ptr(), nullptr).Ptr(), image.Ptr());

    // The parameters are set here, so the missing image is what gets refused.
    EXPECT_NE(TestSupport::InternalErrorSource([&] { preprocessor->Preprocess(nullptr, nullptr); }), "");
    // A preprocessor without parameters can be made and asked for them, but not used: it has no
    // target size to work with.
    const auto empty =
        BObj::CreateObject<Image::Cnn::IImagePreprocessor>(u"Image.Analysis.PassportCropResizePreprocessor");
    EXPECT_EQ(empty->GetParams(), nullptr);
    EXPECT_NE(TestSupport::InternalErrorSource([&] { empty->Preprocess(image.Ptr(), nullptr); }), "");
    // Parameters of another preprocessor are refused when they are set, not later when an image
    // arrives.
    const BObj::CPtr<Image::Cnn::CRotationPreprocessorParams> other(new Image::Cnn::CRotationPreprocessorParams);
    EXPECT_NE(TestSupport::InternalErrorSource([&] { empty->SetParams(other.Ptr()); }), "");
    EXPECT_NE(TestSupport::InternalErrorSource([&] { empty->SetParams(nullptr); }), "");
}

} // namespace
