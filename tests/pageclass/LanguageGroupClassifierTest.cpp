// The patch classifier of the language-group detector on the small patch
// network (text size from the patch's mean darkness).
#include "LanguageGroupTestNetworks.h"
#include "support/TestImages.h"
#include "pageclass/LanguageGroupClassifier.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

using namespace Image::LanguageGroup;

// A 256 x 256 patch whose first `darkRows` rows are black.
BObj::CPtr<Image::IImage> patchImage(int darkRows)
{
    // Rows count from 0, so darkRows = 0 is a white patch, 256 a black one, and the mean darkness
    // is darkRows / 256.
    return TestSupport::MakeGrayImage(256, 256, [darkRows](int, int y) { return y < darkRows ? 255 : 0; });
}

TEST(LanguageGroupClassifier, TextSizeClassTakesTheFirstLargestScore)
{
    const struct {
        float Scores[4];
        int Class;
    } cases[] = {
        {{0.3f, 0.3f, 0.2f, 0.2f}, 0},
        {{0.1f, 0.2f, 0.2f, 0.5f}, 3},
        {{0.1f, 0.4f, 0.4f, 0.1f}, 1},
    };
    // In the first and third cases the largest score occurs twice, and the lower index must win:
    // 0.4 at 1 and 2 gives 1. In the second the tie is between smaller scores and does not matter.
    for(const auto& c : cases) {
        EXPECT_EQ(TextSizeClass(c.Scores), c.Class);
    }
}

TEST(LanguageGroupClassifier, SpreadIsThePopulationStandardDeviation)
{
    const float equal[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    const float one[4] = {1, 0, 0, 0};
    EXPECT_DOUBLE_EQ(ScoreSpread(equal, 4), 0.0);
    // The mean is 0.25 and the mean square 0.25, so the variance is 0.25 - 0.0625 = 0.1875 and the
    // spread about 0.433. Dividing by n - 1 would give 0.5 instead.
    EXPECT_NEAR(ScoreSpread(one, 4), std::sqrt(0.25 - 0.0625), 1e-12);
}

TEST(LanguageGroupClassifier, SinglePatchReadsTheFourOutputs)
{
    const LanguageGroupTest::CModelFolder folder;
    folder.SavePatchNetwork();
    const CClassifier classifier;
    // Half dark: d = 0.5, Small 0.4 against Normal 0.2.
    const CPatchClassification half = classifier.ClassifyWithDefaultModel(patchImage(128).Ptr());
    EXPECT_EQ(half.TextSize, static_cast<int>(TTextSize::Small));
    EXPECT_NEAR(half.TextSizeScores[0], 0.4f, 1e-5);
    // A negative score is expected here: the text size scores are the network's outputs as they
    // are, not probabilities.
    EXPECT_NEAR(half.TextSizeScores[3], -0.4f, 1e-5);
    EXPECT_NEAR(half.LanguageGroupScores[0], 0.5f, 1e-5);
    EXPECT_NEAR(half.LanguageGroupScores[14], 0.14f, 1e-5);
    EXPECT_NEAR(half.LanguageGroupSpread, ScoreSpread(half.LanguageGroupScores, 15), 1e-12);
    ASSERT_EQ(half.LanguageGroupFeatures.Size(), 15);
    EXPECT_NEAR(half.LanguageGroupFeatures[7], 0.5f, 1e-5);
    ASSERT_EQ(half.TextSizeFeatures.Size(), 4);
    EXPECT_NEAR(half.TextSizeFeatures[0], 0.4f, 1e-5);

    const struct {
        int DarkRows;
        TTextSize Size;
    } cases[] = {{0, TTextSize::Unknown}, {77, TTextSize::Normal}, {256, TTextSize::Small}};
    // The mean darkness is 0, 77 / 256 = 0.30 and 1, one value inside the range of each text size.
    for(const auto& c : cases) {
        EXPECT_EQ(classifier.ClassifyWithDefaultModel(patchImage(c.DarkRows).Ptr()).TextSize, static_cast<int>(c.Size))
            << c.DarkRows;
    }
}

TEST(LanguageGroupClassifier, BatchMatchesSinglePatchesAndKeepsTheirPlaces)
{
    const LanguageGroupTest::CModelFolder folder;
    folder.SavePatchNetwork();
    const CClassifier classifier;
    const BObj::CPtr<Image::Cnn::IStorage> model = CClassifier::GetDefaultModel();
    BObj::CArray<BObj::CPtr<Image::IImage>> images;
    BObj::CArray<CPatch> patches;
    // The three patches fall into three different text sizes, with darkness 0, 0.30 and 0.78, so
    // results written to the wrong patch would not match the single runs.
    for(const int rows : {0, 77, 200}) {
        images.Add(patchImage(rows));
        CPatch patch;
        patch.Rect = BObj::CRect(rows, 1, rows + 256, 257);
        patch.GridPosition = BObj::CPoint(rows, 2);
        patch.ScaleIndex = 3;
        patches.Add(patch);
    }
    // Images and patches are paired by index. The call fills in Classification and must leave the
    // place fields set above untouched.
    classifier.ClassifyBatch(images, model.Ptr(), patches);
    for(int i = 0; i < patches.Size(); ++i) {
        const CPatchClassification single = classifier.Classify(images[i].Ptr(), model.Ptr());
        const CPatchClassification& batch = patches[i].Classification;
        EXPECT_EQ(batch.TextSize, single.TextSize);
        EXPECT_DOUBLE_EQ(batch.TextSizeSpread, single.TextSizeSpread);
        EXPECT_DOUBLE_EQ(batch.LanguageGroupSpread, single.LanguageGroupSpread);
        EXPECT_TRUE(batch.LanguageGroupFeatures == single.LanguageGroupFeatures);
        EXPECT_TRUE(batch.TextSizeFeatures == single.TextSizeFeatures);
        // The batch does not attach the images to the patches; the caller keeps them in its own
        // array.
        EXPECT_EQ(patches[i].Image, nullptr);
        EXPECT_EQ(patches[i].GridPosition.y, 2);
        EXPECT_EQ(patches[i].ScaleIndex, 3);
    }

    // Now three images face two patches, and the unequal lengths must be refused.
    patches.DeleteLast();
    EXPECT_THROW(classifier.ClassifyBatch(images, model.Ptr(), patches), BObj::CInternalError);
    BObj::CArray<CPatch> none;
    // Here the lengths agree, both being 0, so it is the empty batch itself that is refused.
    EXPECT_THROW(classifier.ClassifyBatch({}, model.Ptr(), none), BObj::CInternalError);
    EXPECT_THROW(classifier.Classify(nullptr, model.Ptr()), BObj::CInternalError);
    EXPECT_THROW(classifier.Classify(images[0].Ptr(), nullptr), BObj::CInternalError);
}

} // namespace
