/*
 * Runs the text fragment orientation classifier on plain gray fragments with small networks saved
 * for each test. One kind of network answers fixed scores, the other answers by the gray value of
 * the fragment. The networks are saved through a COrientationModels object before classifier()
 * creates the object that uses them, and each call of classifier() creates a new one.
 */
#include "OrientationTestNetworks.h"
#include "support/ErrorChecks.h"
#include "support/TestImages.h"
#include <gtest/gtest.h>

using namespace Image;

namespace {

BObj::CPtr<ITextFragmentOrientationClassifer> classifier()
{
    return BObj::CreateObject<ITextFragmentOrientationClassifer>(FragmentOrientationClassifierClassName);
}

BObj::CPtr<IImage> fragment(int gray)
{
    return TestSupport::MakeGrayImage(90, 24, [gray](int, int) { return gray; });
}

} // namespace

TEST(FragmentOrientationClassifierTest, BestScoreMustReachTheThreshold)
{
    // 0.85 is accepted and 0.84 is not. The scores need not add up to 1 (the third row adds up to
    // 1.85) and must come back unchanged.
    struct CCase {
        std::vector<float> Scores;
        int Orientation;
    };
    const CCase cases[] = {
        {{0.85f, 0.05f, 0.05f, 0.05f}, FO_HorizontalNormal},
        {{0.84f, 0.06f, 0.05f, 0.05f}, FO_Unknown},
        {{0.05f, 0.9f, 0.9f, 0.0f}, FO_HorizontalInverted}, // a tie goes to the lower class
        {{0.0f, 0.0f, 0.0f, 0.97f}, FO_VerticalInverted},
    };
    for(const CCase& c : cases) {
        const OrientationTest::COrientationModels models;
        models.SaveFixedFragmentNetwork(c.Scores);
        const CFragmentOrientationResult result = classifier()->Classify(fragment(0).Ptr());
        EXPECT_EQ(c.Orientation, result.Orientation) << c.Scores[0];
        for(int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(c.Scores[static_cast<std::size_t>(i)], result.Probabilities[i]);
        }
    }
}

TEST(FragmentOrientationClassifierTest, TheNetworkReadsTheFragment)
{
    const OrientationTest::COrientationModels models;
    models.SaveDarknessFragmentNetwork();
    for(int k = 0; k < 4; ++k) {
        EXPECT_EQ(k, classifier()->Classify(fragment(OrientationTest::OrientationGray[k]).Ptr()).Orientation);
    }
    // Class 1 leads with about 0.82, which is under the 0.85 needed, so the answer is unknown
    // while the probabilities are still reported.
    const CFragmentOrientationResult unsure = classifier()->Classify(fragment(OrientationTest::UnsureGray).Ptr());
    EXPECT_EQ(FO_Unknown, unsure.Orientation);
    EXPECT_NEAR(0.82f, unsure.Probabilities[1], 0.01f);
}

TEST(FragmentOrientationClassifierTest, BadInputAndOutputShapesAreInternalErrors)
{
    const OrientationTest::COrientationModels models;
    models.SaveFixedFragmentNetwork({0.9f, 0.1f, 0.0f, 0.0f});
    // A valid network is stored at this point, so the error can only come from the null image.
    EXPECT_EQ("TextFragmentOrientationClassifier",
              TestSupport::InternalErrorSource([] { classifier()->Classify(nullptr); }));
    models.SaveFixedFragmentNetwork({0.9f, 0.1f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ("TextFragmentOrientationClassifier",
              TestSupport::InternalErrorSource([] { classifier()->Classify(fragment(0).Ptr()); }));
}
