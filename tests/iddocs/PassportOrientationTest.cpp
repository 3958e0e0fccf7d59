// The passport orientation classifier: the quarter-turn class of a real
// network's four scores, created by its registered name.
#include "PassportNetworks.h"
#include "iddocs/PassportOrientationClassifier.h"
#include "support/ErrorChecks.h"
#include <gtest/gtest.h>

using namespace Image;
using TestSupport::InternalErrorSource;

namespace {

// The content doesn't matter: the network's weights are zero, so its scores are the free terms
// whatever the pixels. The factors keep the channels within a byte, at most 39 * 6 = 234 and 29 *
// 8 = 232.
BObj::CPtr<IImage> AnyImage()
{
    return CnnTest::ColorImage(40, 30, [](int x, int y) { return CnnTest::TPixel{x * 6, y * 8, 100}; });
}

BObj::CPtr<CPassportOrientationClassifier> CreateClassifier()
{
    return BObj::CheckedCast<CPassportOrientationClassifier>(
        BObj::DoCreateObject(u"Image.Analysis.PassportOrientationClassifier"));
}

} // namespace

// Ties go to the lowest index: 0.7 at both 1 and 2 gives class 1, and four equal scores give 0.
TEST(PassportOrientationTest, ClassIsTheFirstLargestScore)
{
    struct CCase {
        std::vector<float> Scores;
        int Class;
    };
    const CCase cases[] = {
        {{0.1f, 0.7f, 0.7f, 0.1f}, 1},
        {{0.25f, 0.25f, 0.25f, 0.25f}, 0},
        {{0.1f, 0.2f, 0.3f, 0.9f}, 3},
        {{-3.0f, -1.0f, 2.5f, 2.0f}, 2},
    };
    for(const CCase& test : cases) {
        // The model has to be saved before the classifier is created, because creation itself
        // throws when there is no model. A fresh folder for each case keeps one case's scores from
        // reaching the next.
        const TestSupport::CModelFolder folder("passport-orientation");
        PassportTest::SaveFixedScores(folder, PassportOrientationModelName, test.Scores);
        const BObj::CPtr<CPassportOrientationClassifier> classifier = CreateClassifier();
        ASSERT_NE(nullptr, classifier);
        EXPECT_EQ(test.Class, classifier->Classify(AnyImage().Ptr())) << test.Scores[0] << " " << test.Scores[1];
        // The same object classifies again with the same network.
        EXPECT_EQ(test.Class, classifier->Classify(AnyImage().Ptr()));
    }
}

TEST(PassportOrientationTest, RefusesNullImagesAndOtherOutputSizes)
{
    const TestSupport::CModelFolder folder("passport-orientation");
    // Three scores instead of four. Creation stands outside the error checks, so the wrong count
    // has to surface in Classify, not earlier.
    PassportTest::SaveFixedScores(folder, PassportOrientationModelName, {0.1f, 0.7f, 0.2f});
    const BObj::CPtr<CPassportOrientationClassifier> classifier = CreateClassifier();
    EXPECT_NE("", InternalErrorSource([&] { classifier->Classify(AnyImage().Ptr()); }));
    EXPECT_NE("", InternalErrorSource([&] { classifier->Classify(nullptr); }));
}

TEST(PassportOrientationTest, MissingModelFails)
{
    // Nothing is saved into this folder, so creation finds no model.
    const TestSupport::CModelFolder folder("passport-orientation");
    EXPECT_ANY_THROW(CreateClassifier());
}
