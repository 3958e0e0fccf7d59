// The mobile image type classifier with small stored text and type networks
// of both model versions: the two stages, the thresholds, the turning of
// landscape images and the refused inputs, versions and networks.
#include "TypeClassifierTestNetworks.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include "pageclass/ImageTypeClassifierMobile.h"
#include "pageclass/TypeClassifierPreprocessor.h"
#include <gtest/gtest.h>
#include <numeric>

namespace {

using namespace Image::ImageType;
using BObj::CPtr;
using Image::IImage;

// Each call makes a new classifier, so thresholds and a version set in one test or loop pass do
// not reach the next. The check is an EXPECT because ASSERT can only be used in functions that
// return void.
CPtr<IClassifierMobile> classifier()
{
    const CPtr<IClassifierMobile> created = BObj::CreateObject<IClassifierMobile>(ClassifierMobileClassName);
    EXPECT_NE(created, nullptr);
    return created;
}

// The callback gives darkness, not brightness: 0 everywhere is a white page.
CPtr<IImage> blank(int width, int height)
{
    return TestSupport::MakeGrayImage(width, height, [](int, int) { return 0; });
}

// The start value must be 0.0f: accumulate sums in the type of its start value, so a plain 0 would
// cut every partial sum to an integer and shares below 1 would vanish.
template<std::size_t N>
float sum(const std::array<float, N>& values)
{
    return std::accumulate(values.begin(), values.end(), 0.0f);
}

TEST(ImageTypeClassifierMobile, TextPagesRunTheTypeNetworkOfTheirVersion)
{
    const TypeClassifierTest::CModelFolder folder;
    folder.SaveMobileNetworks(0);
    folder.SaveMobileNetworks(1);
    const CPtr<IImage> page = TypeClassifierTest::TextPage(600, 800);
    // Both versions are stored side by side, and each pass takes a new classifier, so the expected
    // favourite has to come from the version set just before the call.
    for(const int version : {0, 1}) {
        const CPtr<IClassifierMobile> mobile = classifier();
        mobile->SetModelVersion(version);
        const CImageTypeMobileResult result = mobile->Classify(page.Ptr());
        EXPECT_EQ(result.TextClass, MobileTextRunsTypes) << version;
        EXPECT_NEAR(sum(result.TextProbabilities), 1.0f, 1e-5) << version;
        EXPECT_EQ(result.Type, TypeClassifierTest::TypeFavourites[version]) << version;
        EXPECT_NEAR(result.TypeProbabilities[static_cast<std::size_t>(result.Type)], 0.7416f, 1e-3) << version;
    }

    // A white page is text class 0: the type network does not run.
    const CImageTypeMobileResult white = classifier()->Classify(blank(600, 800).Ptr());
    EXPECT_EQ(white.TextClass, 0);
    EXPECT_EQ(white.Type, MobileTypeNotRun);
    // When the type network did not run, its probabilities stay all zero instead of summing to 1.
    // A reader has to look at Type before using them.
    EXPECT_EQ(white.TypeProbabilities, (std::array<float, MobileTypesCount>{}));
}

// One classifier is used throughout: new thresholds apply from the next call. The first run,
// without thresholds, measures the winning shares, and the later thresholds are set relative to
// them, so the test does not depend on exact network values.
TEST(ImageTypeClassifierMobile, ThresholdsDemoteWinnersBelowThem)
{
    const TypeClassifierTest::CModelFolder folder;
    folder.SaveMobileNetworks(0);
    const CPtr<IImage> page = TypeClassifierTest::TextPage(600, 800);
    const CPtr<IClassifierMobile> mobile = classifier();
    const CImageTypeMobileResult plain = mobile->Classify(page.Ptr());
    const float typeShare = plain.TypeProbabilities[5];
    const float textShare = plain.TextProbabilities[MobileTextRunsTypes];

    // The braces zero every entry, so only type 5, the winner on this page, can fail its
    // threshold.
    std::array<float, MobileTypesCount> typeThresholds{};
    typeThresholds[5] = typeShare + 0.01f;
    mobile->SetTypeThresholds(typeThresholds);
    const CImageTypeMobileResult lowType = mobile->Classify(page.Ptr());
    EXPECT_EQ(lowType.Type, MobileTypeBelowThreshold);
    // Demotion changes the reported type only. The probabilities stay those of the plain run, and
    // they are compared exactly, so thresholds must not rescale or clear them.
    EXPECT_EQ(lowType.TypeProbabilities, plain.TypeProbabilities);
    EXPECT_EQ(lowType.TextClass, MobileTextRunsTypes);

    // A threshold equal to the share passes; the text class is demoted
    // after the type stage, which has run.
    typeThresholds[5] = typeShare;
    mobile->SetTypeThresholds(typeThresholds);
    // Only the third text class, the winning one, gets a threshold above its share. Type must
    // still be 5 afterwards: had the text class been demoted before the type stage, the type
    // network would not have run.
    mobile->SetTextThresholds({0, 0, textShare + 0.01f});
    const CImageTypeMobileResult lowText = mobile->Classify(page.Ptr());
    EXPECT_EQ(lowText.TextClass, MobileTextDemoted);
    EXPECT_EQ(lowText.Type, 5);
    EXPECT_EQ(lowText.TextProbabilities, plain.TextProbabilities);
}

TEST(ImageTypeClassifierMobile, LandscapeImagesAreTurnedInTheCropBranch)
{
    // The text network tells a darker top half of the crop (class 1) or a
    // darker bottom half (class 2) from even halves (class 0). The images are
    // dark on the left: turned, that half is at the top or the bottom.
    const TypeClassifierTest::CModelFolder folder;
    folder.SaveMobileNetworks(0, TypeClassifierTest::HalvesLogits);
    struct CCase {
        int Width;
        int Height;
        bool Turned;
    };
    // The square image is the boundary case: only a width greater than the height leads to a turn,
    // so 700 x 700 stays as it is, like the portrait image.
    const CCase cases[] = {{800, 600, true}, {600, 800, false}, {700, 700, false}};
    for(const CCase& c : cases) {
        const CPtr<IImage> image =
            TestSupport::MakeGrayImage(c.Width, c.Height, [&](int x, int) { return x < c.Width / 2 ? 200 : 0; });
        const int textClass = classifier()->Classify(image.Ptr()).TextClass;
        // Class 1 and class 2 both count as turned, so the test fixes that the image is turned but
        // not in which direction. An unturned image has equally dark top and bottom halves and
        // gives class 0.
        EXPECT_EQ(textClass != 0, c.Turned) << c.Width << " x " << c.Height << ": " << textClass;
    }
}

TEST(ImageTypeClassifierMobile, PreprocessedInputsOfOtherSizesAreRefused)
{
    const TypeClassifierTest::CModelFolder folder;
    folder.SaveMobileNetworks(0);
    const CPtr<IClassifierMobile> mobile = classifier();
    const CPtr<IImage> main = blank(216, 384);
    const CPtr<IImage> crop = blank(224, 224);
    // The accepted sizes go first, 216 x 384 for the main input and 224 x 224 for the crop. This
    // shows that the refusals below come from the changed argument and not from the networks.
    EXPECT_EQ(mobile->ClassifyPreprocessed(main.Ptr(), crop.Ptr()).TextClass, 0);
    struct CCase {
        // The cases hold plain pointers and own nothing. The CPtr variables around them must live
        // until the loop has ended.
        IImage* Main;
        IImage* Crop;
    };
    const CPtr<IImage> shortCrop = blank(224, 223);
    // The sides are swapped but the number of pixels is the same, so a check of the total size
    // alone would let this image through.
    const CPtr<IImage> wideMain = blank(384, 216);
    const CCase cases[] = {
        {main.Ptr(), shortCrop.Ptr()}, {wideMain.Ptr(), crop.Ptr()}, {nullptr, crop.Ptr()}, {main.Ptr(), nullptr}};
    for(const CCase& c : cases) {
        EXPECT_EQ(TestSupport::InternalErrorSource([&] { mobile->ClassifyPreprocessed(c.Main, c.Crop); }),
                  "ImageTypeClassifierMobile");
    }
    EXPECT_EQ(TestSupport::InternalErrorSource([&] { mobile->Classify(nullptr); }), "ImageTypeClassifierMobile");
}

TEST(ImageTypeClassifierMobile, ModelVersions)
{
    const TypeClassifierTest::CModelFolder folder;
    folder.SaveMobileNetworks(0);
    const CPtr<IImage> page = blank(300, 400);
    const CPtr<IClassifierMobile> mobile = classifier();
    EXPECT_EQ(TestSupport::InternalErrorSource([&] { mobile->SetModelVersion(2); }), "ImageTypeClassifierMobile");
    // Version 2 was refused: the classifier still works with version 0.
    EXPECT_EQ(mobile->Classify(page.Ptr()).TextClass, 0);
    // Unlike version 2, these values pass the setter and are refused only by Classify. The setter
    // call stands outside the checked lambda, so an error thrown there would fail the test.
    for(const int version : {3, -1}) {
        mobile->SetModelVersion(version);
        EXPECT_EQ(TestSupport::InternalErrorSource([&] { mobile->Classify(page.Ptr()); }), "ImageTypeClassifierMobile")
            << version;
    }
    // Version 1's networks are missing: the error names the file.
    mobile->SetModelVersion(1);
    try {
        mobile->Classify(page.Ptr());
        // Reached only if Classify returned normally. Without this line a missing error would let
        // the test pass.
        ADD_FAILURE() << "no error";
    } catch(const BObj::CFileException& e) {
        EXPECT_EQ(e.Type(), BObj::FE_NotFound);
        // Neither file of version 1 is stored, yet the error names the type network. It is
        // therefore asked for before the text network, and even for a blank page whose text class
        // would not need it.
        EXPECT_EQ(e.FileName(), BObj::CUnicodeString(MobileModels[1].TypeNetwork));
    }
}

TEST(ImageTypeClassifierMobile, NetworkOutputsOfOtherSizesAreRefused)
{
    // The page must have text: a blank one would end at text class 0, and the wrong number of type
    // outputs might go unnoticed.
    const CPtr<IImage> page = TypeClassifierTest::TextPage(600, 800);
    struct CCase {
        int TextOutputs;
        int TypeOutputs;
    };
    // The right counts are 3 text outputs and 8 type outputs. Each case moves one of them by one,
    // up or down, and keeps the other right.
    for(const CCase& c : {CCase{4, 8}, CCase{2, 8}, CCase{3, 7}, CCase{3, 9}}) {
        const TypeClassifierTest::CModelFolder folder;
        folder.SaveMobileNetworks(0, TypeClassifierTest::InkLogits, c.TextOutputs, c.TypeOutputs);
        EXPECT_EQ(TestSupport::InternalErrorSource([&] { classifier()->Classify(page.Ptr()); }),
                  "ImageTypeClassifierMobile")
            << c.TextOutputs << " " << c.TypeOutputs;
    }
}

} // namespace
